// The safe file writer on POSIX: a locked temporary file (unnamed where the file system allows it), fsync, rename,
// folder fsync; the clean-up of what killed writes left; statvfs.
#include "platform/files/replacing_write.h"
#include "platform/files/plain_file.h"

#include "platform/files/held_folder.h"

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
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

namespace fs = std::filesystem;

namespace {

std::function<void()>& BeforeRenameHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<void(const std::string&)>& BeforeLockHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

std::atomic<bool> namedTemporaryForced{false};
std::atomic<bool> unnamedLinkRefused{false};
std::atomic<bool> locksPerProcess{false};

std::function<int64_t(int)>& FreeSpaceProbe() {
    static std::function<int64_t(int)> probe;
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
// anything there. Where its locks are per process (NFS), a lock tells nothing between two threads of this process:
// this process also keeps the identity of every temporary file it is writing, and its clean-up passes them by.
// The temporary files this process is writing, by identity. A file is listed as soon as it is made, before its name
// is checked, and the clean-up removes a leftover under the same lock only when it is not listed: so either the
// clean-up comes first and the writer's check finds its name gone (it takes another), or the file is listed and
// passed by.
class LiveTemporaries {
public:
    void Add(const FileIdentity& identity) {
        std::lock_guard lock(mutex_);
        live_.push_back(identity);
    }
    void Remove(const FileIdentity& identity) {
        std::lock_guard lock(mutex_);
        if (auto it = std::find(live_.begin(), live_.end(), identity); it != live_.end()) live_.erase(it);
    }
    void RemoveUnlessLive(int folder, const std::string& name, const FileIdentity& identity) {
        std::lock_guard lock(mutex_);
        if (std::find(live_.begin(), live_.end(), identity) == live_.end()) ::unlinkat(folder, name.c_str(), 0);
    }

private:
    std::mutex mutex_;
    std::vector<FileIdentity> live_;
};

LiveTemporaries& Live() {
    static LiveTemporaries live;
    return live;
}

// A temporary file being written: its descriptor, listed as live while it is open.
struct Temporary {
    int fd = -1;
    std::string name; // in the target's folder; empty while the file has none
    FileIdentity identity;

    // Takes `fd` and lists it as live; false (the descriptor closed) when its identity cannot be had.
    bool Take(int made) {
        const std::optional<FileIdentity> known = IdentityOf(made);
        if (!known) {
            ::close(made);
            return false;
        }
        fd = made;
        identity = *known;
        Live().Add(identity);
        return true;
    }
    // Closes it (so unlocking it) and takes it off the live list: only once it is renamed or removed.
    void Close() {
        if (fd < 0) return;
        Live().Remove(identity);
        ::close(fd);
        fd = -1;
    }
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

// Room a temporary name needs beside its prefix: "-" and 16 hex digits.
constexpr size_t kRandomPartSize = 17;

// "." NAME ".tmp": what every temporary name of the target NAME begins with. A name too long for that (the system
// takes NAME_MAX bytes) keeps its first bytes, cut at a character's start, and a hash of the whole name instead:
// "." FIRST "~" HASH ".tmp", still a name that only this target's writes make.
std::string TemporaryPrefix(const std::string& targetName) {
    std::string prefix = "." + targetName + ".tmp";
    if (prefix.size() + kRandomPartSize <= NAME_MAX) return prefix;
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const char c : targetName)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char hashText[17];
    std::snprintf(hashText, sizeof hashText, "%016llx", static_cast<unsigned long long>(hash));
    const size_t room = NAME_MAX - kRandomPartSize - (1 + 1 + 16 + 4); // ".", "~", the hash, ".tmp"
    size_t kept = std::min(room, targetName.size());
    while (kept > 0 && (static_cast<unsigned char>(targetName[kept]) & 0xC0) == 0x80)
        --kept; // not inside a UTF-8 character
    return "." + targetName.substr(0, kept) + "~" + hashText + ".tmp";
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
    if (rest.starts_with('-')) return rest.size() == kRandomPartSize && all(rest.substr(1), hex);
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
    if (locksPerProcess.load() || ::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    return errno != EWOULDBLOCK && errno != EINTR;
}

// Removes the leftovers of the target whose temporary names begin with `prefix`, in a folder this process may list
// (one it may only write and search is passed by: nothing can be told of what it holds).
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
        const int fd = OpenPlainFileAt(folder, name.c_str(), O_RDONLY | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat info {};
        if (::fstat(fd, &info) == 0 && (locksPerProcess.load() || ::flock(fd, LOCK_EX | LOCK_NB) == 0) &&
            NameHolds(folder, name, fd))
            Live().RemoveUnlessLive(folder, name, {info.st_dev, info.st_ino});
        ::close(fd);
    }
}

// A new named temporary file in `folder`, locked; fd -1 with `failure` set when none can be made.
Temporary CreateNamedTemporary(int folder, const std::string& prefix, int& failure) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = TemporaryName(prefix);
        const int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        Temporary temporary;
        if (fd < 0 || !temporary.Take(fd)) {
            failure = errno;
            if (fd >= 0) ::unlinkat(folder, name.c_str(), 0);
            return {};
        }
        if (BeforeLockHook()) BeforeLockHook()(name);
        if (LockOrNoLocks(fd) && NameHolds(folder, name, fd)) {
            temporary.name = std::move(name);
            return temporary;
        }
        temporary.Close();
    }
    failure = EEXIST;
    return {};
}

// A new temporary file in `folder`, locked: unnamed where the file system allows it.
Temporary CreateTemporary(int folder, const std::string& prefix, int& failure) {
    if (!namedTemporaryForced.load()) {
        const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
        if (fd >= 0) {
            Temporary temporary;
            if (!temporary.Take(fd)) {
                failure = errno;
                return {};
            }
            ::flock(fd, LOCK_EX | LOCK_NB); // nothing else can reach it yet
            return temporary;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            failure = errno;
            return {};
        }
    }
    return CreateNamedTemporary(folder, prefix, failure);
}

// Links the whole unnamed file under a temporary name: 0, or the errno of the failure. Where the system will not link
// it (no /proc, and a kernel that lets only a privileged process link a descriptor), its bytes go to a named temporary
// file, which takes its place.
int GiveName(int folder, const std::string& prefix, Temporary& temporary) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", temporary.fd);
    int refused = 0;
    for (int attempt = 0; attempt < 16 && refused == 0; ++attempt) {
        std::string name = TemporaryName(prefix);
        int linked = -1;
        if (unnamedLinkRefused.load()) {
            errno = EPERM;
        } else {
            linked = ::linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW);
            // Without /proc, a process that may read any file can still link it by its descriptor.
            if (linked != 0 && errno == ENOENT)
                linked = ::linkat(temporary.fd, "", folder, name.c_str(), AT_EMPTY_PATH);
        }
        if (linked == 0) {
            temporary.name = std::move(name);
            return 0;
        }
        if (errno == ENOENT || errno == EPERM || errno == EACCES || errno == EOPNOTSUPP)
            refused = errno;
        else if (errno != EEXIST)
            return errno;
    }
    if (refused == 0) return EEXIST;
    struct stat info {};
    if (::fstat(temporary.fd, &info) != 0) return errno;
    int failure = 0;
    Temporary named = CreateNamedTemporary(folder, prefix, failure);
    if (named.fd < 0) return failure;
    ::fchmod(named.fd, info.st_mode & 07777);
    failure = CopyRangeTo(temporary.fd, 0, info.st_size, named.fd);
    if (failure == 0 && ::fsync(named.fd) != 0) failure = errno;
    if (failure != 0) {
        ::unlinkat(folder, named.name.c_str(), 0);
        named.Close();
        return failure;
    }
    temporary.Close();
    temporary = std::move(named);
    return 0;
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

int64_t FreeBytesAt(int folder) {
    struct statvfs info {};
    if (::fstatvfs(folder, &info) != 0) return -1;
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

int64_t ProbeFreeBytes(int folder) {
    return FreeSpaceProbe() ? FreeSpaceProbe()(folder) : FreeBytesAt(folder);
}

int ReplacementRefusal(int folder, const std::string& name) {
    struct stat old {};
    if (::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    // The rename would replace a file that its owner made read-only; opening it for writing would not.
    if (S_ISREG(old.st_mode)) return ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
    if (!S_ISLNK(old.st_mode) && !S_ISDIR(old.st_mode)) return kNotPlainFileError;
    return 0;
}

FileWriteResult WriteFileReplacing(int folder, const std::string& name, const FileFill& fill, int* errorNumber) {
    int ignored = 0;
    int& failure = errorNumber ? *errorNumber : ignored;
    failure = 0;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        failure = EISDIR;
        return FileWriteResult::CannotCreate;
    }
    failure = ReplacementRefusal(folder, name);
    if (failure != 0) return FileWriteResult::CannotCreate;
    struct stat old {};
    const bool exists = ::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    const std::string prefix = TemporaryPrefix(name);
    RemoveLeftovers(folder, prefix);
    Temporary temporary = CreateTemporary(folder, prefix, failure);
    if (temporary.fd < 0) return FileWriteResult::CannotCreate;
    if (exists && S_ISREG(old.st_mode)) ::fchmod(temporary.fd, old.st_mode & 07777);
    failure = fill(temporary.fd);
    if (failure == 0 && ::fsync(temporary.fd) != 0) failure = errno;
    if (failure == 0 && temporary.name.empty()) failure = GiveName(folder, prefix, temporary);
    if (failure == 0 && BeforeRenameHook()) BeforeRenameHook()();
    bool written = false;
    if (failure == 0 && ::renameat(folder, temporary.name.c_str(), folder, name.c_str()) == 0) {
        // The folder's own flush needs it opened for reading, which a folder that may only be written and searched
        // refuses: the rename stands all the same.
        if (const int readable = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); readable >= 0) {
            ::fsync(readable);
            ::close(readable);
        }
        written = true;
    } else {
        if (failure == 0) failure = errno;
        if (!temporary.name.empty()) ::unlinkat(folder, temporary.name.c_str(), 0);
    }
    // Closed (and so unlocked) only once it is renamed or removed: no clean-up can take it for a leftover before.
    temporary.Close();
    if (written) return FileWriteResult::Written;
    return OutOfRoom(failure) ? FileWriteResult::DiskFull : FileWriteResult::CannotCreate;
}

int OpenScratchFile(int folder, int* errorNumber) {
    int ignored = 0;
    int& failure = errorNumber ? *errorNumber : ignored;
    failure = 0;
    const std::string prefix = TemporaryPrefix("scratch");
    RemoveLeftovers(folder, prefix);
    Temporary temporary = CreateTemporary(folder, prefix, failure);
    if (temporary.fd < 0) return -1;
    if (!temporary.name.empty()) ::unlinkat(folder, temporary.name.c_str(), 0);
    // Nameless now: no clean-up can reach it, and the caller closes it.
    Live().Remove(temporary.identity);
    return temporary.fd;
}

FileWriteResult WriteFileReplacing(const WritePlace& place, const FileFill& fill, int* errorNumber) {
    if (!place) {
        if (errorNumber) *errorNumber = place.error ? place.error : EINVAL;
        return FileWriteResult::CannotCreate;
    }
    return WriteFileReplacing(place.folder.Fd(), place.name, fill, errorNumber);
}

FileWriteResult WriteFileReplacing(const WritePlace& place, std::span<const uint8_t> bytes, int* errorNumber) {
    return WriteFileReplacing(
        place, [bytes](int fd) { return WriteAllTo(fd, bytes); }, errorNumber);
}

FileWriteResult WriteFileReplacing(const fs::path& target, const FileFill& fill, int* errorNumber) {
    int ignored = 0;
    int& failure = errorNumber ? *errorNumber : ignored;
    failure = 0;
    const HeldFolder folder =
        HeldFolder::Open(target.parent_path().empty() ? fs::path(".") : target.parent_path(), &failure);
    if (!folder) return FileWriteResult::CannotCreate;
    return WriteFileReplacing(folder.Fd(), target.filename().string(), fill, errorNumber);
}

FileWriteResult WriteFileReplacing(const fs::path& target, std::span<const uint8_t> bytes, int* errorNumber) {
    return WriteFileReplacing(
        target, [bytes](int fd) { return WriteAllTo(fd, bytes); }, errorNumber);
}

void SetBeforeRenameHookForTest(std::function<void()> hook) {
    BeforeRenameHook() = std::move(hook);
}

void SetBeforeLockHookForTest(std::function<void(const std::string&)> hook) {
    BeforeLockHook() = std::move(hook);
}

void SetNamedTemporaryForTest(bool named) {
    namedTemporaryForced.store(named);
}

void SetUnnamedLinkRefusedForTest(bool refused) {
    unnamedLinkRefused.store(refused);
}

void SetLocksPerProcessForTest(bool perProcess) {
    locksPerProcess.store(perProcess);
}

void SetFreeSpaceProbeForTest(std::function<int64_t(int)> probe) {
    FreeSpaceProbe() = std::move(probe);
}

} // namespace tarn
