// Small shared utilities: folder creation along a game path, number to text, chip numbers, the game folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/path_resolver.h"

namespace tarn {

// Creates the folders named in the game path `path` before its last separator, one inside the other, in the game
// folder, and gives the place where the file it names is written (PathResolver::PlaceForWriting with its folders
// made): existing folders are matched without regard to case, each folder is the one the system resolves, and a path
// the writing rule refuses (one that leaves the game folder by its text or through a link, or that the system cannot
// resolve) is refused, after making no folder beyond what the system allowed on the way. The current directory is
// never changed.
WritePlace NormalizeFolderPath(std::string_view path);

// C's atoi on game text, saturating where the C runtime's does: leading blanks, a sign, digits; 0 for none.
int32_t TextToInt(std::string_view text);

// Decimal text of a signed 32-bit integer ("-" in front when negative).
std::string IntToText(int32_t value);

// A chip number as written in a map-chip command (0..7 autotiles, -11..-18 the other autotiles, 8 and up
// plain chips) to the tileset's chip number (0..15 autotiles, 16 and up plain chips); any other number
// is reported and gives 0.
int32_t ConvertChipNumber(int32_t chipNumber);
// The inverse: the tileset's chip number to the command's numbering; reported and 0 when out of range.
int32_t DrawIndexToChipNumber(int32_t drawIndex);

// The game folder (the original's executable folder) as a native path ending in '/'. Game files are
// reached through GameFolderResolver() with paths relative to it.
std::string GetExeFolder();

} // namespace tarn
