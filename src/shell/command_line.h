// The player's own reading of its arguments: --help, --version, and a first word that names the game folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

struct ProgramInvocation {
    enum class Kind { Play, Help, Version };
    Kind kind = Kind::Play;
    // The folder named by the first word (absolute), and that word as typed: the game folder of this run, which
    // the start checks for a game.
    std::optional<std::filesystem::path> gameFolder;
    std::optional<std::string> folderWord;
    // The words the game sees: every argument after argv[0], less the folder word.
    std::vector<std::string> gameWords;
};

// `arguments` is the whole argument vector (argv[0] first). "--help" (or "-h") or "--version" as the only word
// asks for usage or the version; a first word that names an existing path or holds a "/" is the game folder,
// whether or not it holds a game; every other word is the game's.
ProgramInvocation ParseProgramArguments(const std::vector<std::string>& arguments);

// Why `folder` holds no game with `dataFolder` as its data folder (no "/" at the end): "there is no such
// folder", "it is not a folder", or which of the data folder, its archive and "Game.dat" it lacks; nothing when
// it holds one.
std::optional<std::string> WhyNoGame(const std::filesystem::path& folder, std::string_view dataFolder);

// What --help prints: how to start the player, its run controls and where to read more.
std::string UsageText();
// What --version prints: "tarn-player VERSION".
std::string VersionText();

} // namespace tarn
