// The LZ coding of compressed archive entries: the block head and the bounded decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarn {

constexpr size_t kArchiveLzHeadSize = 9; // decoded size, encoded size (with the head), escape byte

// The decoded size stated by the block's head, or -1 when the block is shorter than its head.
int64_t ArchiveLzDecodedSize(std::span<const uint8_t> block);

// Decodes `block` into `out`, which must be exactly the stated decoded size. False for a damaged
// block (an encoded size outside the block, a cut unit, a code with both low bits set, a distance
// before the start of the output, more or less output than stated); nothing outside the two
// buffers is read or written either way.
bool DecodeArchiveLz(std::span<const uint8_t> block, std::span<uint8_t> out);

} // namespace tarn
