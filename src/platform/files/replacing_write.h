// Writing a file safely: a new temporary file beside it, flushed, renamed over the old one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "platform/files/path_resolver.h"
#include "platform/files/plain_file.h"

namespace tarn {

enum class FileWriteResult { Written, CannotCreate, DiskFull };

// What fills the temporary file: writes to `fd` and answers 0, or the errno of the step that failed.
using FileFill = std::function<int(int fd)>;

// Writes what `fill` writes to a new temporary file in the folder open as `folder` (any descriptor of it, O_PATH
// too), flushes it, renames it over `name` in that folder and flushes the folder where the folder may be read. The
// temporary file has no name while it is written where the file system allows it, else a hidden name with a random
// part (shortened, with a hash of the target's name, where the target's name leaves no room for it); either way the
// writer holds a lock on it and this process keeps it in its own list of live temporary files, so that no other
// write of the same file takes it for a leftover, whatever the file system's locks. A write killed at any moment
// leaves the old file whole, and the next write of the same target removes what a killed write left beside it (in a
// folder it may list). A target that exists keeps its permission bits, and one this process may not write is refused
// as opening it for writing would be; one that is no plain file (a FIFO, a socket, a device) is never replaced
// (kNotPlainFileError, said as kNotPlainFileReason). `name` itself is replaced: a link of that name is replaced, never
// followed (callers resolve the names they follow: PathResolver::PlaceForWriting). On any failure the temporary file is
// removed and the target is left as it was; a write that runs out of room (or past the file-size limit) answers
// DiskFull. `errorNumber`, when given, receives the errno of the step that failed (0 after a write).
FileWriteResult WriteFileReplacing(int folder, const std::string& name, const FileFill& fill,
                                   int* errorNumber = nullptr);
FileWriteResult WriteFileReplacing(const WritePlace& place, const FileFill& fill, int* errorNumber = nullptr);
FileWriteResult WriteFileReplacing(const WritePlace& place, std::span<const uint8_t> bytes, int* errorNumber = nullptr);

// Why WriteFileReplacing refuses `name` in the folder open as `folder` before it makes its temporary file: the errno of
// a plain file this process may not write, kNotPlainFileError for something that is no plain file, 0 where it goes on
// (no file, a plain file it may write, a link or a folder, which only the rename can refuse).
int ReplacementRefusal(int folder, const std::string& name);

// The same for a path of the system's (the player's own files outside the game folder, tests): its folder as the
// system resolves it, which must exist.
FileWriteResult WriteFileReplacing(const std::filesystem::path& target, const FileFill& fill,
                                   int* errorNumber = nullptr);
FileWriteResult WriteFileReplacing(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                                   int* errorNumber = nullptr);

// A temporary file in the folder open as `folder` that is never renamed into place (a download's body that is only
// extracted or read): unnamed where the file system allows it, else under a hidden name removed at once, which a
// later scratch file of the same folder takes away when a kill came between. Open for reading and writing; -1, with
// `errorNumber` set, when none can be made.
int OpenScratchFile(int folder, int* errorNumber = nullptr);

// Writes all of `bytes` to `fd` (a short write is tried again): 0, or the errno of the failure.
int WriteAllTo(int fd, std::span<const uint8_t> bytes);

// Copies the bytes of the file open as `in` from offset `from` up to `to` to `out`, in pieces of a fixed size: 0, or
// the errno of the failure (EIO when `in` ends before `to`).
int CopyRangeTo(int in, int64_t from, int64_t to, int out);

// Bytes available to this process on the volume of the folder open as `folder` (statvfs); -1 when unknown.
int64_t FreeBytesAt(int folder);

// Test hooks (empty restores the real behaviour): one runs after the temporary file is written and flushed, before
// the rename (it has its name then); one runs in the named form after the temporary file is created, before it is
// locked, and is given its name; the third replaces the free-space query. SetNamedTemporaryForTest(true) makes the
// writer use the named form, as on a file system without unnamed files; SetUnnamedLinkRefusedForTest(true) has the
// system refuse to link an unnamed file, as a kernel before 6.10 without /proc does for a user without privileges;
// SetLocksPerProcessForTest(true) has every lock granted to this process, as a file system whose locks are per
// process (NFS) grants another thread's.
void SetBeforeRenameHookForTest(std::function<void()> hook);
void SetBeforeLockHookForTest(std::function<void(const std::string& temporary)> hook);
void SetNamedTemporaryForTest(bool named);
void SetUnnamedLinkRefusedForTest(bool refused);
void SetLocksPerProcessForTest(bool perProcess);
void SetFreeSpaceProbeForTest(std::function<int64_t(int folder)> probe);
int64_t ProbeFreeBytes(int folder);

} // namespace tarn
