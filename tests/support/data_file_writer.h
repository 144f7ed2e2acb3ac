// The game builder's data-file images: bodies written with the two-pass cursor, plain or scrambled heads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "data/data_file_buffer.h"
#include "data/data_file_head.h"

namespace tarn::test {

// Runs `writer` through the two-pass cursor and returns the image.
std::vector<uint8_t> WriteImage(const std::function<void(DataFileBuffer&)>& writer);

// How a data file's head is made.
struct HeadOptions {
    DataFileHead head = DataFileHead::Short;
    char kind = 'M';
    bool scrambled = false;
    uint8_t seeds[3] = {0x5A, 0xC3, 0x17}; // scrambled only
    uint32_t fillerSeed = 1;               // generator seed of the scrambled head's filler bytes
    bool gameDat = false;                  // "Game.dat": seeds at 0, 8 and 6, no checksum
};

// A whole file: head then `body`.
std::vector<uint8_t> MakeDataFile(std::span<const uint8_t> body, const HeadOptions& options = {});

void WriteBinaryFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);
std::vector<uint8_t> ReadBinaryFile(const std::filesystem::path& path);

} // namespace tarn::test
