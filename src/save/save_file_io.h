// Writing a save file safely: a new temporary file beside it, flushed, renamed over the old one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace tarn {

enum class SaveWriteResult { Written, CannotCreate, DiskFull };

// Creates the missing folders of `target`'s parent, writes `bytes` to a new temporary file in that
// folder (never following a link, never reusing a name), flushes it, renames it over `target` and
// flushes the folder. On any failure the temporary file is removed and `target` is left as it was;
// a write that runs out of room answers DiskFull. `errorNumber`, when given, receives the errno of the step
// that failed (0 after a write).
SaveWriteResult WriteFileReplacing(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                                   int* errorNumber = nullptr);

// Bytes available to this process on the volume of `folder` (statvfs); -1 when unknown.
int64_t FreeBytesAt(const std::filesystem::path& folder);

// Test hooks (empty restores the real behaviour): one runs after the temporary file is written and
// flushed, before the rename; the other replaces the free-space query.
void SetSaveBeforeRenameHookForTest(std::function<void()> hook);
void SetFreeSpaceProbeForTest(std::function<int64_t(const std::filesystem::path&)> probe);
int64_t ProbeFreeBytes(const std::filesystem::path& folder);

} // namespace tarn
