// The save writer's file steps on POSIX: exclusive temporary file, fsync, rename, folder fsync; statvfs.
#include "save/save_file_io.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace tarn {

namespace fs = std::filesystem;

namespace {

std::function<void()>& BeforeRenameHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<int64_t(const fs::path&)>& FreeSpaceProbe() {
    static std::function<int64_t(const fs::path&)> probe;
    return probe;
}

// A name no other writer uses: the process id and a counter, hidden beside the target.
fs::path TemporaryNameFor(const fs::path& target) {
    // The atomic counter gives each call in this process its own suffix, even across threads; for
    // a target "Save/SaveData01.sav" in process 4242, the first name is
    // "Save/.SaveData01.sav.tmp4242-0".
    static std::atomic<uint32_t> counter{0};
    std::string name(1, '.');
    name.append(target.filename().string());
    name.append(".tmp");
    name.append(std::to_string(::getpid()));
    name.push_back('-');
    name.append(std::to_string(counter.fetch_add(1)));
    return target.parent_path() / name;
}

void FlushFolder(const fs::path& folder) {
    // The folder is synced so that the rename itself survives a crash; a folder that cannot be
    // opened is skipped, since the file is already in place.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

int64_t FreeBytesAt(const fs::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return -1;
    // Blocks free to unprivileged users times the fragment size: for example, 1000 blocks of 4096
    // bytes give 4096000.
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

int64_t ProbeFreeBytes(const fs::path& folder) {
    // An installed test probe takes the place of the statvfs query.
    return FreeSpaceProbe() ? FreeSpaceProbe()(folder) : FreeBytesAt(folder);
}

SaveWriteResult WriteFileReplacing(const fs::path& target, std::span<const uint8_t> bytes, int* errorNumber) {
    int ignored = 0;
    // Binding to a local when no pointer is given lets every step below set `failure` without a
    // null check.
    int& failure = errorNumber ? *errorNumber : ignored;
    failure = 0;
    const fs::path folder = target.parent_path();
    std::error_code ec;
    // A folder that cannot be made is the cause to name, not the missing file the next step would find.
    if (!folder.empty() && !fs::create_directories(folder, ec) && ec) {
        failure = ec.value();
        return SaveWriteResult::CannotCreate;
    }
    int fd = -1;
    fs::path temporary;
    // O_EXCL makes a name already taken fail with EEXIST, which moves on to the next counter
    // value, up to 8 tries; any other error stops at once.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = TemporaryNameFor(target);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        failure = errno;
        return SaveWriteResult::CannotCreate;
    }
    size_t done = 0;
    bool full = false;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that stores zero bytes is counted as a full disk.
            failure = n == 0 ? ENOSPC : errno;
            full = n == 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
            break;
        }
        done += static_cast<size_t>(n);
    }
    bool ok = done == bytes.size() && ::fsync(fd) == 0;
    if (!ok && failure == 0) failure = errno;
    if (!ok && (errno == ENOSPC || errno == EDQUOT)) full = true;
    if (::close(fd) != 0 && ok) {
        failure = errno;
        ok = false;
    }
    // The hook runs only once the temporary file is wholly written, synced and closed.
    if (ok && BeforeRenameHook()) BeforeRenameHook()();
    if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) {
        FlushFolder(folder.empty() ? fs::path(".") : folder);
        return SaveWriteResult::Written;
    }
    // errno is taken from the rename only when every earlier step succeeded, so the first
    // failure's errno is the one reported.
    if (ok) failure = errno;
    ::unlink(temporary.c_str());
    return full ? SaveWriteResult::DiskFull : SaveWriteResult::CannotCreate;
}

void SetSaveBeforeRenameHookForTest(std::function<void()> hook) {
    BeforeRenameHook() = std::move(hook);
}

void SetFreeSpaceProbeForTest(std::function<int64_t(const fs::path&)> probe) {
    FreeSpaceProbe() = std::move(probe);
}

} // namespace tarn
