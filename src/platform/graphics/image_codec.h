// Decoding of image files (PNG, JPEG, TIFF, BMP) into straight-alpha RGBA8 pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * height * 4 bytes, rows top to bottom
};

// Largest image the decoders accept: a larger size in a header is treated as damage, before any
// pixel memory is taken.
struct ImageSizeLimit {
    int maxSide = 16384;
    int64_t maxPixels = int64_t{32} * 1024 * 1024;
};
void SetImageSizeLimit(ImageSizeLimit limit);
ImageSizeLimit GetImageSizeLimit();

enum class ImageFormat { Unknown, Png, Jpeg, Tiff, Bmp };
ImageFormat DetectImageFormat(const uint8_t* data, size_t size);

// Decodes any supported format found by its signature. On failure returns false and sets `error`
// to a short English reason; `out` is then empty.
bool DecodeImage(const uint8_t* data, size_t size, RgbaImage& out, std::string* error = nullptr);

bool DecodePng(const uint8_t* data, size_t size, RgbaImage& out, std::string& error);
bool DecodeJpeg(const uint8_t* data, size_t size, RgbaImage& out, std::string& error);
bool DecodeTiff(const uint8_t* data, size_t size, RgbaImage& out, std::string& error);
bool DecodeBmp(const uint8_t* data, size_t size, RgbaImage& out, std::string& error);

// Checks a size against the limit (also used by blank images and render targets).
bool ImageSizeAllowed(int64_t width, int64_t height);

} // namespace tarn
