// The archive-aware file layer behind the kit's stream table: settings, open archives, open files, path lookup.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/file_stream.h"

namespace tarn {

// Settings of the archive layer (start-up sets them).
void SetUseArchive(bool on);
void SetArchiveExtension(std::string_view extension);          // without the dot; empty or over 63 characters clears
void SetArchiveKeyString(std::optional<std::string_view> key); // first 12 bytes; empty counts as none
bool ArchivesOn();
std::string ArchiveExtension();                // "" for the default letters
std::optional<std::string> ArchiveKeyString(); // none when no key is set

// The archive-aware stream set, and its registration with the kit (done by every setter above and
// by LoadDataFile, so the layer is in force from the first read unless archives are switched off).
const FileStreamTable& ArchiveFileStreamTable();
void InstallArchiveFileLayer();

// Hands over the whole decoded content of a compressed archive entry opened through the archive
// set (`handle` from FileOpenRead, nothing read from it yet), so that a whole-file reader keeps the
// decoded bytes instead of copying them. The handle then stands at the end of the file. False for
// any other file: read it through FileRead.
bool TakeArchiveFileContent(FileHandle handle, std::unique_ptr<uint8_t[]>& content, uint64_t& size);

// True when `path` is served from inside an archive (the file exists in an archive that opens).
bool IsPathInArchive(std::string_view path);

// The first archive on the way to `path` that is there but does not open, before any that opens: its real path ("" when
// there is none), and the reason its file cannot be opened (FileFailureReason: not a plain file, no permission...), or
// "" when the file opens but not with the key set (a wrong key, or damage).
struct UnopenedArchive {
    std::string path;
    std::string openFailure;
};
UnopenedArchive ArchiveThatDoesNotOpen(std::string_view path);

// Back to the start state: archives on, default extension, no key; archives that no open file
// uses are closed and the prefix cache is cleared. For start-up after a change of key and for tests.
void ResetArchiveFileLayer();

// Limits of the layer's tables.
constexpr size_t kMaxOpenArchives = 4096;
constexpr size_t kMaxOpenFiles = 32768;

} // namespace tarn
