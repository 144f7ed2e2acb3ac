// The game builder: a whole game folder (Game.dat, common events, tilesets, maps, archives) from a JSON description.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "json.h"

namespace tarn::test {

// The files of a built game by path relative to the game folder ("/" separators).
using GameFiles = std::map<std::string, std::vector<uint8_t>>;

// Builds the files that `spec` describes (the format is documented in tests/support/README.md).
// Throws JsonError on a spec that does not describe a valid game.
GameFiles BuildGameFiles(const Json& spec);

// Writes `files` under `folder`, creating folders as needed.
void WriteGameFiles(const GameFiles& files, const std::filesystem::path& folder);

// Both at once; `spec` is JSON text.
void BuildGame(const std::string& spec, const std::filesystem::path& folder);

} // namespace tarn::test
