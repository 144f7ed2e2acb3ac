// The player's own reading of its arguments: --help, --version, and a first word that names the game folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

struct ProgramInvocation {
    enum class Kind { Play, Help, Version };
    Kind kind = Kind::Play;
    // The folder named by the first word when it holds a game; the game folder of this run.
    std::optional<std::filesystem::path> gameFolder;
    // The words the game sees: every argument after argv[0], less the folder word.
    std::vector<std::string> gameWords;
};

// `arguments` is the whole argument vector (argv[0] first). "--help" or "--version" as the only word asks for
// usage or the version; a first word naming a folder that holds a game ("Data/", "Data.tarn" or "Game.dat")
// is the game folder; every other word is the game's.
ProgramInvocation ParseProgramArguments(const std::vector<std::string>& arguments);

// What --help prints: how to start the player, its run controls and where to read more.
std::string UsageText();
// What --version prints: "tarn-player VERSION".
std::string VersionText();

} // namespace tarn
