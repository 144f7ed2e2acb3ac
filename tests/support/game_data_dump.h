// The game-data subcommands of tarn-dump: load a file through the real loaders and print the record as JSON.
#pragma once

#include <optional>
#include <string>

#include "json.h"

namespace tarn::test {

// Subcommands "gamedat", "commonevents", "common", "tileset" and "map" on the game path `path`
// (through the file layer in force, so archives are searched too). Returns the JSON of the loaded
// record with "loaded": whether the loader succeeded; empty for an unknown subcommand.
std::optional<Json> DumpGameData(const std::string& subcommand, const std::string& path);

} // namespace tarn::test
