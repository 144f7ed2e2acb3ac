// Opening a file of the game folder without waiting on it: only a plain file is opened.
#pragma once

#include <filesystem>
#include <string>

namespace tarn {

// The error OpenPlainFile gives when the name holds something that is not a plain file (a FIFO, a socket, a device, a
// folder); it lies outside the system's error numbers. Said as kNotPlainFileReason.
inline constexpr int kNotPlainFileError = 0x10000;
inline constexpr char kNotPlainFileReason[] = "not a plain file";

// Opens `path` with `flags` (O_RDONLY; O_WRONLY with O_APPEND, O_CREAT, O_TRUNC...), adding O_NONBLOCK so that the
// open itself never waits (a FIFO without a writer would hold it for good, a FIFO without a reader a write), and
// O_CLOEXEC and O_NOCTTY. The descriptor is kept only when it names a plain file and is given
// back blocking again; otherwise it is closed. -1 on failure, with `*error` (when given) set to the system's error
// number or to kNotPlainFileError: a FIFO without a reader (ENXIO) is not a plain file either.
int OpenPlainFile(const std::filesystem::path& path, int flags, int* error = nullptr);
// The same for `name` in the folder open at `folder` (openat).
int OpenPlainFileAt(int folder, const char* name, int flags, int* error = nullptr);
// Opens `name` in the folder open at `folder` for reading, its links followed, only when what stands there is a plain
// file: it is looked at first without being opened (O_PATH), since opening a device can act on it (a serial line, a
// tape). Anything else is never opened (kNotPlainFileError); one put there between the look and the open is caught by
// the check after the open, before anything is read.
int OpenPlainFileForReadingAt(int folder, const char* name, int* error = nullptr);

// The reason to say for an error of OpenPlainFile or of a write: kNotPlainFileReason, or the system's text of the
// error number.
std::string FileFailureReason(int error);

} // namespace tarn
