// Temporary folders for tests, whole-file reads, commands' output, and the leak suppressions every test program
// carries.
#include "test_paths.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/files/path_resolver.h"

namespace tarn::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    for (;;) {
        auto candidate =
            std::filesystem::temp_directory_path() / ("tarn-test-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(counter++) + "-" + std::to_string(rd() % 100000));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string OnXvfb(const std::string& serverArgs) {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return "";
    return "'" TARN_SOURCE_DIR "/tests/support/on-xvfb' '" + serverArgs + "'";
}

void SettleGameFolder(const std::filesystem::path& root) {
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_directory(ec)) utimensat(AT_FDCWD, it->path().c_str(), longAgo, 0);
    utimensat(AT_FDCWD, root.c_str(), longAgo, 0); // the walk leaves out the root itself
    struct stat parent {};
    if (stat(root.parent_path().c_str(), &parent) != 0) return;
    const auto changed =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(parent.st_mtim.tv_sec) + std::chrono::nanoseconds(parent.st_mtim.tv_nsec)));
    const auto settled = changed + std::chrono::nanoseconds(PathResolver::kSettleNs) + std::chrono::milliseconds(100);
    std::this_thread::sleep_until(settled);
}

size_t EntriesIn(const std::filesystem::path& folder) {
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string CommandOutput(const std::string& command, int* exitCode) {
    *exitCode = -1;
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe);
    if (WIFEXITED(status)) *exitCode = WEXITSTATUS(status);
    return out;
}

int AsNobody(const std::filesystem::path& folder, const std::function<int()>& act) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                                ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(kCannotBecomeNobody);
        if (::access(folder.c_str(), W_OK | X_OK) != 0) ::_exit(kCannotBecomeNobody);
        ::_exit(act());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool MakeFolderChain(const std::filesystem::path& folder) {
    int at = ::open(folder.is_absolute() ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const std::filesystem::path& part : folder.relative_path()) {
        if (at < 0) break;
        const std::string name = part.string();
        if (name.empty()) continue;
        int next = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && (::mkdirat(at, name.c_str(), 0777) == 0 || errno == EEXIST))
            next = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(at);
        at = next;
    }
    if (at < 0) return false;
    ::close(at);
    return true;
}

std::string MakeNullDevice(const std::filesystem::path& at) {
    return MakeCharacterDevice(at, 1, 3);
}

std::string MakeCharacterDevice(const std::filesystem::path& at, unsigned major, unsigned minor) {
    if (::mknod(at.c_str(), S_IFCHR | 0666, makedev(major, minor)) != 0)
        return std::string("mknod is refused here (it needs root): ") + std::strerror(errno);
    const int fd = ::open(at.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        const std::string why =
            std::string("a device made here cannot be opened (a nodev mount?): ") + std::strerror(errno);
        ::unlink(at.c_str());
        return why;
    }
    ::close(fd);
    return {};
}

} // namespace tarn::test

#if defined(__SANITIZE_ADDRESS__)
// The suppressions of tests/lsan.supp built in (keep the two alike): ctest passes LSAN_OPTIONS, but a test
// program run by hand gets no such setting. Leaks inside system libraries only.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGLX_mesa\nleak:libgallium\nleak:libLLVM\nleak:swrast_dri\nleak:libfontconfig\nleak:libdbus\n"
           "leak:libX11\nleak:libvorbisfile\n";
}

// The sanitizer runtime sizes the thread-local block of a library loaded at run time (the GL driver's LLVM) by
// guessing: a block that starts 16 bytes into a page is taken for an old C library's, and the allocator's chunk
// header in front of it for that library's header of start and size. Where the allocator happens to put the
// block decides it: now and then a run's exit check scans a made-up range and crashes ("Tracer caught signal
// 11"), failing a sound run. Not guessing loses no root: each block is a heap block that the thread's vector of
// thread-local blocks points to, and is scanned as such. The children that tests start get the same in
// kChildLsanOptions.
extern "C" const char* __lsan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif
