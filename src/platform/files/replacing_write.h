// Writing a file safely: a new temporary file beside it, flushed, renamed over the old one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace tarn {

enum class FileWriteResult { Written, CannotCreate, DiskFull };

// What fills the temporary file: writes to `fd` and answers 0, or the errno of the step that failed.
using FileFill = std::function<int(int fd)>;

struct ReplaceOptions {
    bool createFolders = false; // make the missing folders of the target's parent first
    // A target that is a symbolic link is written where the link leads (through a chain of links too; a dangling
    // one creates the file it names), and the link stays. Otherwise the new file replaces the link itself.
    bool followLinks = false;
};

// Writes what `fill` writes to a new temporary file in the target's folder, flushes it, renames it over `target`
// and flushes the folder. The temporary file has no name while it is written where the file system allows it,
// else a hidden name with a random part; either way the writer holds a lock on it, so that no other write of the
// same file takes it for a leftover. A write killed at any moment leaves the old file whole, and the next write of
// the same target removes what a killed write left beside it. A target that exists keeps its permission bits, and
// one this process may not write is refused as opening it for writing would be. On any failure the temporary file
// is removed and `target` is left as it was; a write that runs out of room (or past the file-size limit) answers
// DiskFull. `errorNumber`, when given, receives the errno of the step that failed (0 after a write).
FileWriteResult WriteFileReplacing(const std::filesystem::path& target, const FileFill& fill,
                                   ReplaceOptions options = {}, int* errorNumber = nullptr);
FileWriteResult WriteFileReplacing(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                                   ReplaceOptions options = {}, int* errorNumber = nullptr);

// Writes all of `bytes` to `fd` (a short write is tried again): 0, or the errno of the failure.
int WriteAllTo(int fd, std::span<const uint8_t> bytes);

// Copies the bytes of the file open as `in` from offset `from` up to `to` to `out`, in pieces of a fixed size: 0, or
// the errno of the failure (EIO when `in` ends before `to`).
int CopyRangeTo(int in, int64_t from, int64_t to, int out);

// Bytes available to this process on the volume of `folder` (statvfs); -1 when unknown.
int64_t FreeBytesAt(const std::filesystem::path& folder);

// Test hooks (empty restores the real behaviour): one runs after the temporary file is written and flushed, before
// the rename (it has its name then); one runs in the named form after the temporary file is created, before it is
// locked, and is given its path; the third replaces the free-space query. SetNamedTemporaryForTest(true) makes the
// writer use the named form, as on a file system without unnamed files.
void SetBeforeRenameHookForTest(std::function<void()> hook);
void SetBeforeLockHookForTest(std::function<void(const std::filesystem::path& temporary)> hook);
void SetNamedTemporaryForTest(bool named);
void SetFreeSpaceProbeForTest(std::function<int64_t(const std::filesystem::path&)> probe);
int64_t ProbeFreeBytes(const std::filesystem::path& folder);

} // namespace tarn
