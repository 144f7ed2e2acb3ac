// Held folders: descriptors of folders, and the identity walk up their ".." chain.
#include "platform/files/held_folder.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// At most this many folders held by one check: past a few thousand (a climb can pass some 2,000) holding more only
// ties up the system's memory.
constexpr size_t kMaxHeld = 4096;

// How many descriptors a check may hold: a quarter of the soft limit, so that other threads opening files meanwhile
// still find some.
size_t HoldingBudget() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
    if (limit.rlim_cur == RLIM_INFINITY) return kMaxHeld;
    return std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur / 4), 1, kMaxHeld);
}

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

InsideFolders::~InsideFolders() {
    LetGo(-1);
}

void InsideFolders::LetGo(int keep) {
    for (const auto& [identity, fd] : held_)
        ::close(fd);
    held_.clear();
    for (Level& level : climb_) {
        if (level.fd >= 0 && level.fd != keep) ::close(level.fd);
        level.fd = -1;
    }
    holding_ = 0;
}

int InsideFolders::Check(int fd) {
    const std::optional<FileIdentity> start = IdentityOf(fd);
    if (!start) return errno;
    if (Known(*start)) return 0;
    if (budget_ == 0) budget_ = HoldingBudget();
    climb_.assign(1, Level{*start, -1}); // the caller's descriptor: duplicated once the climb ends inside
    holding_ = 0;
    int at = fd;
    int loose = -1; // the level reached when it is not held: open only until its ".." is
    int result = EXDEV;
    for (int level = 1; level < kMaxLevels; ++level) {
        int up = OpenFolderAt(at, "..");
        if (up < 0 && (errno == EMFILE || errno == ENFILE) && holding_ + held_.size() > 0) {
            // No descriptor left: the check lets go of what it holds (the level reached stays open until passed) and
            // holds half as many from now on.
            budget_ = std::max<size_t>(1, (holding_ + held_.size()) / 2);
            if (at != fd) loose = at;
            LetGo(at);
            up = OpenFolderAt(at, "..");
        }
        if (up < 0) {
            result = errno;
            break;
        }
        const std::optional<FileIdentity> above = IdentityOf(up);
        if (!above || *above == climb_.back().identity || Known(*above)) {
            result = !above ? errno : *above == climb_.back().identity ? EXDEV : 0; // the root is its own ".."
            ::close(up);
            break;
        }
        const bool hold = held_.size() + holding_ + 1 < budget_; // one left for the folder the climb started from
        climb_.push_back({*above, hold ? up : -1});
        holding_ += hold ? 1 : 0;
        if (loose >= 0) ::close(loose);
        loose = hold ? -1 : up;
        at = up;
    }
    if (loose >= 0) ::close(loose);
    if (result == 0 && held_.size() + holding_ < budget_) climb_[0].fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    for (Level& level : climb_) {
        // Learnt only when the climb ended inside, and only the folders held.
        if (level.fd >= 0 && (result != 0 || !held_.emplace(level.identity, level.fd).second)) ::close(level.fd);
        level.fd = -1;
    }
    holding_ = 0;
    return result;
}

int LiesWithin(int fd, const FileIdentity& within) {
    return InsideFolders(within).Check(fd);
}

} // namespace tarn
