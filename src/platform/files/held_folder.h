// A folder held open by its descriptor, so that what is made in it lands there whatever later happens to the names
// that led to it; and the check, by identity, that a held folder lies in another.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace tarn {

// The identity of a file or folder: what stays the same however it is named (links, doubled separators, renames).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(int fd);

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

// Whether the folder open as `fd` is the folder `within` or lies below it: its ".." chain, as the system walks it (over
// mount points too), is followed up to the root, each folder compared with `within` by identity. 0 when it does,
// EXDEV when the chain reaches the root without meeting it, or the errno of a step the system refused.
int LiesWithin(int fd, const FileIdentity& within);

} // namespace tarn
