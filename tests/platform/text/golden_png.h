// Golden images of the text tests: RGBA PNG read and write, and a tolerant comparison.
#pragma once

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarn::test {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // RGBA rows
};

inline bool WriteRgbaPng(const std::string& path, const RgbaImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

inline bool ReadRgbaPng(const std::string& path, RgbaImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    return png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0;
}

// Golden comparison with a tolerance for rasteriser versions: a pixel differs when a channel is off
// by more than 32; at most 1% of pixels may differ, and the mean channel difference must stay at 2
// or below. Returns an empty text on a match, else what is wrong. With TARN_UPDATE_FIXTURES set the
// golden is rewritten instead; on a mismatch the actual image is written beside the build.
inline std::string CompareWithGolden(const RgbaImage& actual, const std::string& goldenPath,
                                     const std::string& actualPath) {
    if (std::getenv("TARN_UPDATE_FIXTURES"))
        return WriteRgbaPng(goldenPath, actual) ? "" : "cannot write " + goldenPath;
    RgbaImage golden;
    if (!ReadRgbaPng(goldenPath, golden)) return "cannot read " + goldenPath;
    if (golden.width != actual.width || golden.height != actual.height) return "size differs from " + goldenPath;
    size_t differing = 0;
    double total = 0;
    for (size_t i = 0; i < golden.pixels.size(); i += 4) {
        bool differs = false;
        for (size_t c = 0; c < 4; ++c) {
            int d = std::abs(int(golden.pixels[i + c]) - int(actual.pixels[i + c]));
            total += d;
            differs |= d > 32;
        }
        differing += differs;
    }
    size_t pixelCount = golden.pixels.size() / 4;
    double mean = total / static_cast<double>(golden.pixels.size());
    if (differing * 100 <= pixelCount && mean <= 2.0) return "";
    WriteRgbaPng(actualPath, actual);
    return goldenPath + ": " + std::to_string(differing) + " of " + std::to_string(pixelCount) +
           " pixels differ, mean difference " + std::to_string(mean) + "; actual image in " + actualPath;
}

} // namespace tarn::test
