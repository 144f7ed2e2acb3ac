// The game builder's save files: head with given seeds, title, version, body sections and trailing junk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::test {

// One save file as the format lays it out. Sections are raw body bytes in file order (the replay
// section included, when wanted). Zero seeds give a plain file with check byte 0.
struct SaveFileSpec {
    uint8_t seeds[3] = {0x5A, 0xC3, 0x17};
    uint32_t fillerSeed = 1; // generator seed of the head's filler bytes
    std::string title = "Title";
    int16_t version = 128;
    uint8_t firstMarker = 25;
    uint8_t endMarker = 25;
    std::vector<std::vector<uint8_t>> sections{{0}}; // default: the replay section with flag 0
    std::vector<uint8_t> junk;                       // appended after the end marker, scrambled with the rest
};

std::vector<uint8_t> MakeSaveFile(const SaveFileSpec& spec);

// The replay section with flag 1 and these entries (kind, value).
std::vector<uint8_t> ReplaySectionBytes(const std::vector<std::pair<uint8_t, int32_t>>& entries);

} // namespace tarn::test
