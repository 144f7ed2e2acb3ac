// The game folder (what the game calls the executable's folder) and the process-wide resolver against it.
#pragma once

#include "platform/files/path_resolver.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// Whether `folder` holds a game: its data folder (`dataFolder`, "Data" by default), that folder's archive
// (`dataFolder` + ".tarn") or "Game.dat", each matched without regard to case.
bool HoldsGame(const std::filesystem::path& folder, std::string_view dataFolder = "Data");

// The data folder as the start takes it (the folder "-b" names followed by "/"; "Data/" by default) as the game
// holds it: its path inside `resolver`'s base followed by "/", or "" for the base itself ("-b" as the last word
// names no folder); nothing when it lies outside the base.
std::optional<std::string> DataFolderInside(PathResolver& resolver, std::string_view dataFolder);

// TARN_GAME_DIR when set; else the executable's own folder when it holds a data folder ("Data", or its
// archive "Data.tarn") or "Game.dat", matched without regard to case; else the current directory.
std::filesystem::path FindGameFolder();

// The resolver every game file access goes through. Its base starts as FindGameFolder(); start-up and
// tests may set it (SetBase) before the game runs.
PathResolver& GameFolderResolver();

} // namespace tarn
