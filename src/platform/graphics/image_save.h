// Encoding of RGBA8 pixels as PNG and JPEG (screenshots and captures), and the PNG file write.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace tarn {

// `pixels` holds width * height RGBA8 pixels, rows top to bottom. The PNG keeps the alpha channel
// when `keepAlpha`, else it is written as RGB. Level is zlib's 0..9. Returns false when the file
// cannot be written.
bool EncodePng(const uint8_t* pixels, int width, int height, bool keepAlpha, int level, std::vector<uint8_t>& out);
bool SavePngFile(const std::string& path, const uint8_t* pixels, int width, int height, bool keepAlpha, int level);

// Where an encoded image goes instead of a path: true when the bytes were kept (a file written whole, say).
using EncodedImageSink = std::function<bool(std::span<const uint8_t> bytes)>;

// Quality 1..100 (clamped). With `subsample` the colour planes are halved horizontally (2x1),
// else every pixel keeps its own colour (1x1).
bool EncodeJpeg(const uint8_t* pixels, int width, int height, int quality, bool subsample, std::vector<uint8_t>& out);

// Written whole or not at all: a failed write keeps the old file.
bool WriteWholeFile(const std::string& path, std::span<const uint8_t> bytes);

} // namespace tarn
