// One line on stderr for a file the player could not use: what a newcomer sees when a start ends early or a
// damaged file is skipped, whatever else the game shows.
#pragma once

#include <filesystem>
#include <string_view>

namespace tarn {

// "tarn-player: FILE: REASON" on stderr. `file` is a game path (code-page bytes, relative to the game folder or
// under its game text; shown as the real path in UTF-8). A file with the same reason is named once per process,
// so that a sound played a hundred times gives one line. True when the line was written.
bool PrintFileProblem(std::string_view file, std::string_view reason);
// The same for a real path, shown as it is.
bool PrintRealFileProblem(const std::filesystem::path& file, std::string_view reason);

// "tarn-player: TEXT" on stderr, for a problem that belongs to no one file.
void PrintProblem(std::string_view text);

} // namespace tarn
