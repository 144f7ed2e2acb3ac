// Extraction of a downloaded zip archive into a folder, with every entry kept inside that folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/held_folder.h"

namespace tarn {

struct ZipExtractLimits {
    uint64_t maxBytesWritten = uint64_t{1} << 30; // the walk ends once this much has been written
};

// What an extraction says: the entries refused because they lead out of the destination (a ".." or a drive letter in
// the name, a link out of it on the way), their count and the first one's name.
struct ZipExtractReport {
    int refused = 0;
    std::string firstRefused;
};

// `ExtractZipToFolder`: writes every entry of the archive at `zipPath` under `folder` (created when
// missing), sub-folders included. False only when the archive cannot be opened. Each entry is placed as every write
// of the game is (PathResolver::PlaceForWriting, with the destination as the folder it may not leave): one whose name
// leaves the folder (drive letter, "..") or whose folder a link takes out of it is refused; one 512 bytes or longer
// is skipped. Each file goes through the safe writer: a temporary file (unnamed while it is written) replaces the old
// one only when the entry was read whole, so a damaged entry keeps the old file (and, like a failed read, ends the
// walk), and a killed extraction leaves nothing the next one into that folder does not take away. Only folders and
// regular files with mode 0644 are made: no links, no execute bits.
bool ExtractZipToFolder(const std::filesystem::path& zipPath, const std::filesystem::path& folder,
                        const ZipExtractLimits& limits = {});
// The same from an archive open as `zipFd` into a folder already held (the download's own, checked at its start).
bool ExtractZipFromFile(int zipFd, HeldFolder folder, const ZipExtractLimits& limits = {},
                        ZipExtractReport* report = nullptr);
// The same over an archive held in memory (the fuzz target and tests).
bool ExtractZipFromMemory(const void* data, size_t size, const std::filesystem::path& folder,
                          const ZipExtractLimits& limits = {}, ZipExtractReport* report = nullptr);

// Where an entry lands: its name as a game path (code-page bytes, components joined by "/") under the
// destination, or nothing when the entry is skipped. `utf8Name` is the entry's flag bit 11: such names
// are split at every "/" and "\" byte and converted to the game's code page (a name that has no form
// there is skipped: the game could never name the file); other names are code-page bytes split under
// the lead-byte rule. Leading separators, empty and "." components are dropped, as appending the name to
// the folder makes them name the same place. `isFolder` tells a folder entry (a name ending with a
// separator).
std::optional<std::string> ZipEntryGamePath(std::string_view name, bool utf8Name, bool& isFolder);

// `CreateFolderPath`: every missing folder along `path`, the path itself included; false when one
// cannot be made.
bool CreateFolderPath(const std::filesystem::path& path);
// `PathExists`: a file or folder (a link counts as itself) is there.
bool PathExists(const std::filesystem::path& path);

} // namespace tarn
