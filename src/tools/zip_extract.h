// Extraction of a downloaded zip archive into a folder, with every entry kept inside that folder.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Writes every entry of the archive open as `zipFd` (read by position)
// under the folder held as `folder` (the download's own, found and held at its start), sub-folders included. False
// only when the archive cannot be opened (or no folder is held). Each entry is placed as every write of the game is
// (PathResolver::PlaceForWriting, with the held folder as the base it may not leave): one whose name leaves the folder
// (drive letter, "..") or whose folder a link takes out of it is refused and counted in `report`; one 512 bytes or
// longer is skipped. Each file goes through the safe writer: a temporary file replaces the old one only when the entry
// was read whole, so a damaged entry keeps the old file (and, like a failed read, ends the walk); a killed extraction
// leaves at most a hidden temporary file (where the file system has no unnamed files), which the next write of that
// entry takes away. Only folders and regular files with mode 0644 are made: no links, no execute bits.
bool ExtractZipFromFile(int zipFd, HeldFolder folder, const ZipExtractLimits& limits = {},
                        ZipExtractReport* report = nullptr);

// Where an entry lands: its name as a game path (code-page bytes, components joined by "/") under the
// destination, or nothing when the entry is skipped. `utf8Name` is the entry's flag bit 11: such names
// are split at every "/" and "\" byte and converted to the game's code page (a name that has no form
// there is skipped: the game could never name the file); other names are code-page bytes split under
// the lead-byte rule. Leading separators, empty and "." components are dropped, as appending the name to
// the folder makes them name the same place. `isFolder` tells a folder entry (a name ending with a
// separator).
std::optional<std::string> ZipEntryGamePath(std::string_view name, bool utf8Name, bool& isFolder);

} // namespace tarn
