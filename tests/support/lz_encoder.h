// The game builder's LZ encoder for compressed archive entries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tarn::test {

// Encodes `data` as one LZ block (head included): greedy matches of 4 to 8195 bytes found through
// a hash of the next four bytes, distances up to 16 MiB, the least frequent byte as the escape.
std::vector<uint8_t> EncodeArchiveLz(std::span<const uint8_t> data);

} // namespace tarn::test
