// The safe file writer on POSIX: a locked temporary file (unnamed where the file system allows it), fsync, rename,
// folder fsync; the clean-up of what killed writes left; statvfs.
#include "platform/files/replacing_write.h"

#include "platform/files/path_resolver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarn {

namespace fs = std::filesystem;

namespace {

std::function<void()>& BeforeRenameHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<void(const fs::path&)>& BeforeLockHook() {
    static std::function<void(const fs::path&)> hook;
    return hook;
}

std::atomic<bool> namedTemporaryForced{false};

std::function<int64_t(const fs::path&)>& FreeSpaceProbe() {
    static std::function<int64_t(const fs::path&)> probe;
    return probe;
}

// The temporary file of a write, and what may become of it when the write is killed.
//
// It is made unnamed (O_TMPFILE in the target's folder) wherever the file system has it, and linked under a hidden
// name only once it is whole, just before the rename: a write killed while it fills the file (the long part, a copy
// of any length) leaves nothing at all. Where unnamed files are missing, it gets a hidden name with a random part
// (getrandom), created exclusively: no name that a killed or running writer holds, or that anything else put there,
// can make a write fail, as the process id and an attempt number did (every container's first process is 1).
//
// A write holds an flock on its temporary file from before the file has a name (or, named, from right after it is
// created) until it is renamed or removed. The lock, not the name, tells a live write from a leftover: the kernel
// drops it with the process, whatever killed it, and it needs no process ids, which another PID namespace or a
// reused id would make lie. So each write first removes the leftovers of its own target (names of the form it uses
// and the older "PID-ATTEMPT" form) that it can lock without waiting, and never one that a running write holds, in
// this process or another. A named file may be taken for a leftover by another write's clean-up in the moment
// between its creation and its lock: the writer checks after locking that the name still names its file, and else
// takes another name. Where the file system has no locks at all, a write goes on unlocked and no clean-up removes
// anything there.
struct Temporary {
    int fd = -1;
    std::string name; // in the target's folder; empty while the file has none
};

std::string RandomPart() {
    uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
        // Before the system's randomness is ready: the clock, the process and a counter still part the names.
        static std::atomic<uint64_t> counter{0};
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        value = static_cast<uint64_t>(now) ^ (static_cast<uint64_t>(::getpid()) << 32) ^
                (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// "." NAME ".tmp": what every temporary name of the target NAME begins with.
std::string TemporaryPrefix(const std::string& targetName) {
    return "." + targetName + ".tmp";
}

std::string TemporaryName(const std::string& prefix) {
    return prefix + "-" + RandomPart();
}

// Whether `name` is a temporary name of the target whose prefix is `prefix`: the form TemporaryName gives ("-" and
// 16 hex digits) or the older one (the process id, "-", the attempt).
bool IsTemporaryName(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return false;
    const std::string_view rest = name.substr(prefix.size());
    const auto all = [](std::string_view text, auto test) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) { return test(c); });
    };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto hex = [&](char c) { return digit(c) || (c >= 'a' && c <= 'f'); };
    if (rest.starts_with('-')) return rest.size() == 17 && all(rest.substr(1), hex);
    const size_t dash = rest.find('-');
    return dash != std::string_view::npos && all(rest.substr(0, dash), digit) && all(rest.substr(dash + 1), digit);
}

// Whether `name` in `folder` still names the file open as `fd`.
bool NameHolds(int folder, const std::string& name, int fd) {
    struct stat byName {};
    struct stat byFd {};
    return ::fstatat(folder, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &byFd) == 0 &&
           byName.st_dev == byFd.st_dev && byName.st_ino == byFd.st_ino;
}

// The lock of a write on its temporary file: false only when another holds it; a file system without locks
// answers true, as there is nothing to tell.
bool LockOrNoLocks(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    return errno != EWOULDBLOCK && errno != EINTR;
}

void RemoveLeftovers(int folder, const std::string& prefix) {
    const int listingFd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listingFd < 0) return;
    DIR* listing = ::fdopendir(listingFd);
    if (!listing) {
        ::close(listingFd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing))
        if (IsTemporaryName(entry->d_name, prefix)) names.emplace_back(entry->d_name);
    ::closedir(listing);
    for (const std::string& name : names) {
        const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            NameHolds(folder, name, fd))
            ::unlinkat(folder, name.c_str(), 0);
        ::close(fd);
    }
}

// A new temporary file in `folder`, locked; fd -1 with `failure` set when none can be made.
Temporary CreateTemporary(int folder, const fs::path& folderPath, const std::string& prefix, int& failure) {
    if (!namedTemporaryForced.load()) {
        const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB); // nothing else can reach it yet
            return {fd, {}};
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            failure = errno;
            return {};
        }
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = TemporaryName(prefix);
        const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            failure = errno;
            return {};
        }
        if (BeforeLockHook()) BeforeLockHook()(folderPath / name);
        if (LockOrNoLocks(fd) && NameHolds(folder, name, fd)) return {fd, std::move(name)};
        ::close(fd);
    }
    failure = EEXIST;
    return {};
}

// Links the whole unnamed file under a temporary name: 0, or the errno of the failure.
int GiveName(int folder, const std::string& prefix, Temporary& temporary) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", temporary.fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = TemporaryName(prefix);
        int linked = ::linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW);
        // Without /proc, a process that may read any file can still link it by its descriptor.
        if (linked != 0 && errno == ENOENT) linked = ::linkat(temporary.fd, "", folder, name.c_str(), AT_EMPTY_PATH);
        if (linked == 0) {
            temporary.name = std::move(name);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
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

int CopyRangeTo(int in, int64_t from, int64_t to, int out) {
    std::vector<uint8_t> buffer(64 * 1024);
    for (int64_t at = from; at < to;) {
        const auto want = static_cast<size_t>(std::min<int64_t>(to - at, static_cast<int64_t>(buffer.size())));
        const ssize_t got = ::pread(in, buffer.data(), want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got < 0 ? errno : EIO;
        if (const int failure = WriteAllTo(out, {buffer.data(), static_cast<size_t>(got)})) return failure;
        at += got;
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
    std::error_code ec;
    // A folder that cannot be made is the cause to name, not the missing file the next step would find.
    if (options.createFolders && !target.parent_path().empty() && !fs::create_directories(target.parent_path(), ec) &&
        ec) {
        failure = ec.value();
        return FileWriteResult::CannotCreate;
    }
    fs::path path = target;
    if (options.followLinks && (failure = FollowLinksOf(target, path)) != 0) return FileWriteResult::CannotCreate;
    const fs::path folderPath = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string name = path.filename().string();
    // The rename would replace a file that its owner made read-only; opening it for writing would not.
    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        failure = errno;
        return FileWriteResult::CannotCreate;
    }
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        failure = errno;
        return FileWriteResult::CannotCreate;
    }
    const std::string prefix = TemporaryPrefix(name);
    RemoveLeftovers(folder, prefix);
    Temporary temporary = CreateTemporary(folder, folderPath, prefix, failure);
    if (temporary.fd < 0) {
        ::close(folder);
        return FileWriteResult::CannotCreate;
    }
    if (exists && S_ISREG(old.st_mode)) ::fchmod(temporary.fd, old.st_mode & 07777);
    failure = fill(temporary.fd);
    if (failure == 0 && ::fsync(temporary.fd) != 0) failure = errno;
    if (failure == 0 && temporary.name.empty()) failure = GiveName(folder, prefix, temporary);
    if (failure == 0 && BeforeRenameHook()) BeforeRenameHook()();
    bool written = false;
    if (failure == 0 && ::renameat(folder, temporary.name.c_str(), folder, name.c_str()) == 0) {
        ::fsync(folder);
        written = true;
    } else {
        if (failure == 0) failure = errno;
        if (!temporary.name.empty()) ::unlinkat(folder, temporary.name.c_str(), 0);
    }
    // Closed (and so unlocked) only once it is renamed or removed: no clean-up can take it for a leftover before.
    ::close(temporary.fd);
    ::close(folder);
    if (written) return FileWriteResult::Written;
    return OutOfRoom(failure) ? FileWriteResult::DiskFull : FileWriteResult::CannotCreate;
}

FileWriteResult WriteFileReplacing(const fs::path& target, std::span<const uint8_t> bytes, ReplaceOptions options,
                                   int* errorNumber) {
    return WriteFileReplacing(target, [bytes](int fd) { return WriteAllTo(fd, bytes); }, options, errorNumber);
}

void SetBeforeRenameHookForTest(std::function<void()> hook) {
    BeforeRenameHook() = std::move(hook);
}

void SetBeforeLockHookForTest(std::function<void(const fs::path&)> hook) {
    BeforeLockHook() = std::move(hook);
}

void SetNamedTemporaryForTest(bool named) {
    namedTemporaryForced.store(named);
}

void SetFreeSpaceProbeForTest(std::function<int64_t(const fs::path&)> probe) {
    FreeSpaceProbe() = std::move(probe);
}

} // namespace tarn
