// Save files and scrambled data files as other readers want them: the save's parts as JSON, plain bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/data_file_head.h"
#include "support/json.h"

namespace tarn::test {

// The head (seeds, check byte, whether the check holds), the markers, the title (hex of its bytes), the
// version, each body section of the player's layout as the hex of the bytes it read (the replay section
// also decoded), and the count of bytes after the end marker. "whole" tells whether the player would
// load the file (title not compared).
Json DumpSaveFile(std::vector<uint8_t> image);

// How a scrambled file's head is laid out: the 10-byte head of most data files, the 20-byte head of
// maps and saves, or "Game.dat"'s.
enum class ScrambledHead { Short, Long, GameDat };
// The file with its body descrambled and its head kept as stored (plain files come back unchanged).
std::vector<uint8_t> PlainFileBytes(std::vector<uint8_t> image, ScrambledHead head);
// The head a file name suggests: ".sav" and ".mps" long, "Game.dat" its own, anything else short.
ScrambledHead HeadForFileName(const std::string& name);

} // namespace tarn::test
