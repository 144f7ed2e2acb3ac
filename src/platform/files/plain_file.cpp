// OpenPlainFile: open without waiting, then keep only a plain file.
#include "platform/files/plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarn {

namespace {

// Sets `*error` only when a place is given, and always returns -1 so that callers can return its
// result directly.
int Fail(int* error, int value) {
    if (error) *error = value;
    return -1;
}

// Takes ownership of `fd` and closes it on every failure before returning -1; a negative `fd`
// means the open itself failed and errno still holds why.
int KeepPlain(int fd, int* error) {
    if (fd < 0) return Fail(error, errno == ENXIO ? kNotPlainFileError : errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved first, since close may change errno.
        const int failure = errno;
        ::close(fd);
        return Fail(error, failure);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return Fail(error, kNotPlainFileError);
    }
    // Reads and writes of the file wait as usual again.
    const int status = ::fcntl(fd, F_GETFL);
    // If F_GETFL fails, the descriptor is given back still non-blocking.
    if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    if (error) *error = 0;
    return fd;
}

constexpr int kAdded = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

} // namespace

int OpenPlainFile(const std::filesystem::path& path, int flags, int* error) {
    // The mode 0644 matters only when `flags` hold O_CREAT.
    return KeepPlain(::open(path.c_str(), flags | kAdded, 0644), error);
}

int OpenPlainFileAt(int folder, const char* name, int flags, int* error) {
    return KeepPlain(::openat(folder, name, flags | kAdded, 0644), error);
}

int OpenPlainFileForReadingAt(int folder, const char* name, int* error) {
    const int looked = ::openat(folder, name, O_PATH | O_CLOEXEC);
    if (looked < 0) return Fail(error, errno);
    struct stat info {};
    // Zero only when fstat succeeds and the entry is a regular file; a failed fstat keeps its own
    // errno.
    const int failure = ::fstat(looked, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : kNotPlainFileError;
    ::close(looked);
    return failure ? Fail(error, failure) : OpenPlainFileAt(folder, name, O_RDONLY, error);
}

std::string FileFailureReason(int error) {
    return error == kNotPlainFileError ? std::string(kNotPlainFileReason) : std::string(std::strerror(error));
}

} // namespace tarn
