// Held folders: descriptors of folders, and the identity walk up their ".." chain.
#include "platform/files/held_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <utility>

namespace tarn {

namespace fs = std::filesystem;

namespace {

// More levels than any path the system takes can have (PATH_MAX / 2 one-byte names): a chain this long is no chain.
constexpr int kMaxLevels = PATH_MAX / 2 + 2;

} // namespace

std::optional<FileIdentity> IdentityOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

size_t FileIdentityHash::operator()(const FileIdentity& identity) const {
    return std::hash<uint64_t>{}(static_cast<uint64_t>(identity.inode) * 0x9E3779B97F4A7C15ull ^
                                 static_cast<uint64_t>(identity.device));
}

int OpenFolderAt(int at, const char* path, int flags) {
    return ::openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC | flags);
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), shown_(std::move(other.shown_)) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        shown_ = std::move(other.shown_);
    }
    return *this;
}

HeldFolder::~HeldFolder() {
    if (fd_ >= 0) ::close(fd_);
}

HeldFolder HeldFolder::Open(const fs::path& path, int* error) {
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && error) *error = errno;
    return HeldFolder(fd, path);
}

HeldFolder HeldFolder::Duplicate() const {
    return HeldFolder(fd_ < 0 ? -1 : ::fcntl(fd_, F_DUPFD_CLOEXEC, 0), shown_);
}

fs::path HeldFolder::RealPath() const {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    std::string real(PATH_MAX, '\0');
    const ssize_t length = fd_ < 0 ? -1 : ::readlink(self, real.data(), real.size());
    if (length <= 0 || length >= PATH_MAX || real[0] != '/') return shown_;
    real.resize(static_cast<size_t>(length));
    return real;
}

int InsideFolders::Check(int fd) {
    std::optional<FileIdentity> here = IdentityOf(fd);
    if (!here) return errno;
    climbed_.clear();
    int at = fd;
    int owned = -1; // the descriptor of the level reached, once it is not `fd`
    int result = EXDEV;
    for (int level = 0; level < kMaxLevels; ++level) {
        if (known_.count(*here)) {
            known_.insert(climbed_.begin(), climbed_.end());
            result = 0;
            break;
        }
        climbed_.push_back(*here);
        const int up = OpenFolderAt(at, "..");
        if (up < 0) {
            result = errno;
            break;
        }
        if (owned >= 0) ::close(owned);
        owned = at = up;
        const std::optional<FileIdentity> above = IdentityOf(up);
        if (!above) {
            result = errno;
            break;
        }
        if (*above == *here) break; // the root is its own ".."
        here = above;
    }
    if (owned >= 0) ::close(owned);
    return result;
}

int LiesWithin(int fd, const FileIdentity& within) {
    return InsideFolders(within).Check(fd);
}

} // namespace tarn
