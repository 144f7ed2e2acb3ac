// The safe file writer on POSIX: exclusive temporary file, fsync, rename, folder fsync; statvfs.
#include "platform/files/replacing_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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

// A name hidden beside the target, made of the process id and the attempt: another process never takes it, and a
// write of this process that holds it (on another thread) makes the next attempt take the next name.
fs::path TemporaryNameFor(const fs::path& target, int attempt) {
    std::string name(1, '.');
    name.append(target.filename().string());
    name.append(".tmp");
    name.append(std::to_string(::getpid()));
    name.push_back('-');
    name.append(std::to_string(attempt));
    return target.parent_path() / name;
}

void FlushFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool OutOfRoom(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

} // namespace

int WriteAllTo(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

int64_t FreeBytesAt(const fs::path& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return -1;
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

int64_t ProbeFreeBytes(const fs::path& folder) {
    return FreeSpaceProbe() ? FreeSpaceProbe()(folder) : FreeBytesAt(folder);
}

FileWriteResult WriteFileReplacing(const fs::path& target, const FileFill& fill, ReplaceOptions options,
                                   int* errorNumber) {
    int ignored = 0;
    int& failure = errorNumber ? *errorNumber : ignored;
    failure = 0;
    const fs::path folder = target.parent_path();
    std::error_code ec;
    // A folder that cannot be made is the cause to name, not the missing file the next step would find.
    if (options.createFolders && !folder.empty() && !fs::create_directories(folder, ec) && ec) {
        failure = ec.value();
        return FileWriteResult::CannotCreate;
    }
    // The rename would replace a file that its owner made read-only; opening it for writing would not.
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        failure = errno;
        return FileWriteResult::CannotCreate;
    }
    int fd = -1;
    fs::path temporary;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = TemporaryNameFor(target, attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        failure = errno;
        return FileWriteResult::CannotCreate;
    }
    if (exists && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
    failure = fill(fd);
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && BeforeRenameHook()) BeforeRenameHook()();
    if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) == 0) {
        FlushFolder(folder.empty() ? fs::path(".") : folder);
        return FileWriteResult::Written;
    }
    if (failure == 0) failure = errno;
    ::unlink(temporary.c_str());
    return OutOfRoom(failure) ? FileWriteResult::DiskFull : FileWriteResult::CannotCreate;
}

FileWriteResult WriteFileReplacing(const fs::path& target, std::span<const uint8_t> bytes, ReplaceOptions options,
                                   int* errorNumber) {
    return WriteFileReplacing(target, [bytes](int fd) { return WriteAllTo(fd, bytes); }, options, errorNumber);
}

void SetBeforeRenameHookForTest(std::function<void()> hook) {
    BeforeRenameHook() = std::move(hook);
}

void SetFreeSpaceProbeForTest(std::function<int64_t(const fs::path&)> probe) {
    FreeSpaceProbe() = std::move(probe);
}

} // namespace tarn
