// Writers of test images in every format the kit decodes, from RGBA8 pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::test {

struct TestImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // rows top to bottom
    uint8_t* at(int x, int y) { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
    const uint8_t* at(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// A w x h image whose pixel (x, y) is f(x, y) as 0xRRGGBBAA.
template <class F> TestImage MakeTestImage(int w, int h, F f) {
    TestImage img{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = f(x, y);
            uint8_t* p = img.at(x, y);
            p[0] = uint8_t(c >> 24), p[1] = uint8_t(c >> 16), p[2] = uint8_t(c >> 8), p[3] = uint8_t(c);
        }
    return img;
}

enum class PngKind { Rgba, Rgb, Palette, GreyAlpha, Grey16 };
// Palette: up to 256 distinct RGBA colours (a tRNS chunk carries the alphas). GreyAlpha and
// Grey16 take the red channel as grey (and alpha as alpha).
std::vector<uint8_t> WritePng(const TestImage& img, PngKind kind = PngKind::Rgba);
std::vector<uint8_t> WriteJpeg(const TestImage& img, int quality = 95);
std::vector<uint8_t> WriteTiff(const TestImage& img, bool alpha = true);
enum class BmpKind { Rgb24, Rgba32, Palette8, Rgb24TopDown };
std::vector<uint8_t> WriteBmp(const TestImage& img, BmpKind kind = BmpKind::Rgb24);

// A PNG whose header claims `width` x `height` (with a valid CRC) and holds no pixel data.
std::vector<uint8_t> WritePngHeaderOnly(uint32_t width, uint32_t height);

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFileBytes(const std::string& path);

} // namespace tarn::test
