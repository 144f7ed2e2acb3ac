// A folder held open by its descriptor, so that what is made in it lands there whatever later happens to the names
// that led to it; and the check, by identity, that a held folder lies in another.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tarn {

// The identity of a file or folder: what stays the same however it is named (links, doubled separators, renames).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(int fd);
struct FileIdentityHash {
    size_t operator()(const FileIdentity& identity) const;
};

// Opens the folder `path` names from `at` (O_PATH, `flags` added) as the system resolves it.
int OpenFolderAt(int at, const char* path, int flags = 0);

// Owns one descriptor of a folder (O_PATH: it reads nothing, it only anchors the *at calls) and the path by which the
// folder was reached, for messages and for listings. Moving it moves the descriptor; it closes it when it goes.
class HeldFolder {
public:
    HeldFolder() = default;
    HeldFolder(int fd, std::filesystem::path shown) : fd_(fd), shown_(std::move(shown)) {}
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder();

    // The folder `path` names as the system resolves it (links followed wherever they lead); not held, with `error`
    // set, when it cannot be opened as a folder.
    static HeldFolder Open(const std::filesystem::path& path, int* error = nullptr);

    int Fd() const { return fd_; }
    const std::filesystem::path& Shown() const { return shown_; }
    explicit operator bool() const { return fd_ >= 0; }

    // Another descriptor of the same folder (not held when the system has none left).
    HeldFolder Duplicate() const;
    // Where the folder is now, as the system names it (its path through /proc/self/fd); Shown() where that is missing.
    std::filesystem::path RealPath() const;

private:
    int fd_ = -1;
    std::filesystem::path shown_;
};

// The folders known to lie in one folder (the base), by identity, for the links of one check: the base, and each folder
// a climb passed on its way to a known one. A folder counts as known only while the check holds it open (the base is
// held by the caller): an identity is only a number, and a folder let go of could be removed and its number taken by a
// new folder anywhere, which must not then pass for inside. A climb keeps the descriptors it opens anyway, and a
// duplicate of the one it started from, until the check ends.
//
// A check that follows many links climbs from each folder a link reaches only up to the first folder it holds as
// inside, not up to the base again at each link. The folders a walk enters without a link are learnt the same way, by
// the first climb that passes them, so that a walk that meets no link pays nothing for this. Descriptors are limited:
// a check holds at most a quarter of the process's soft limit (and no more than a few thousand), and where the system
// has none left it lets go of all it holds and goes on holding fewer. A folder not held is not known: a later climb
// that reaches it goes on above it, so the check stays right and only costs more. Kept for one check only, as any
// check says where a folder was when it looked.
class InsideFolders {
public:
    explicit InsideFolders(const FileIdentity& base) : base_(base) {}
    InsideFolders(const InsideFolders&) = delete;
    InsideFolders& operator=(const InsideFolders&) = delete;
    ~InsideFolders();
    // Whether the folder open as `fd` is a folder known inside or lies below one: its ".." chain, as the system walks
    // it (over mount points too), is followed up to the root, each folder compared by identity with those known. 0
    // when it meets one (the folders it passed are then known inside too, as far as they can be held), EXDEV when it
    // reaches the root without meeting one, or the errno of a step the system refused.
    int Check(int fd);

private:
    struct Level {
        FileIdentity identity;
        int fd = -1; // held by the check, or -1
    };
    bool Known(const FileIdentity& identity) const { return identity == base_ || held_.count(identity) > 0; }
    // Closes every descriptor held, but the one `keep`; those folders are known no more.
    void LetGo(int keep);

    FileIdentity base_;
    std::unordered_map<FileIdentity, int, FileIdentityHash> held_; // folders known inside, and their descriptors
    std::vector<Level> climb_;                                     // the folders of the climb under way
    size_t holding_ = 0;                                           // the descriptors the climb under way holds
    size_t budget_ = 0; // how many descriptors the check may hold; 0 until the first climb
};

// Whether the folder open as `fd` is the folder `within` or lies below it (InsideFolders::Check, one folder known).
int LiesWithin(int fd, const FileIdentity& within);

} // namespace tarn
