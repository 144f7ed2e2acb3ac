// Small shared utilities: folder creation along a game path, number to text, chip numbers, the game folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarn {

// Creates the folders named in the game path `path` before its last separator, one inside the other,
// under `baseFolder`, and returns the real path of the whole game path there (PathResolver::ResolveForWriting:
// the links on the way followed). Existing folders are matched without regard to case; "." and ".." components
// and leading separators are dropped, so the result stays under the base. A path the writing rule refuses (one
// that would leave the base through a symbolic link, or is longer than the system takes) gives an empty path and
// creates nothing. The current directory is never changed.
std::filesystem::path NormalizeFolderPath(std::string_view path, const std::filesystem::path& baseFolder);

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
