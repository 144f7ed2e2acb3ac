// Image decoders: every format decodes to the pixels it was written from; hostile data fails cleanly.
#include "platform/graphics/image_codec.h"

#include <gtest/gtest.h>

#include "support/image_writer.h"

namespace tarn {
namespace {

using test::TestImage;

// A small image with distinct colours and alphas in every corner.
TestImage Sample(bool withAlpha) {
    // Channels are packed with red in the top byte down to alpha in the lowest. For x=1, y=2 this
    // gives r=36, g=120, b=(3%3)*120=0 and a=(5+22)%4*85=255.
    return test::MakeTestImage(7, 5, [&](int x, int y) -> uint32_t {
        uint32_t r = uint32_t(x * 36), g = uint32_t(y * 60), b = uint32_t((x + y) % 3 * 120);
        // Alpha cycles through 0, 85, 170 and 255. Fully transparent pixels still carry colour,
        // and the exact comparison checks that colour too; without alpha every pixel is 255.
        uint32_t a = withAlpha ? uint32_t((x * 5 + y * 11) % 4 * 85) : 255;
        return (r << 24) | (g << 16) | (b << 8) | a;
    });
}

// Reads the decoded bytes row-major at four per pixel and compares them with the source. The
// ASSERT inside the loops returns at the first channel that is off by more than tolerance, so a
// bad image reports one pixel. With compareAlpha false only the three colour channels are checked.
void ExpectPixels(const RgbaImage& got, const TestImage& want, int tolerance, bool compareAlpha = true) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            for (int c = 0; c < (compareAlpha ? 4 : 3); ++c) {
                int g = got.pixels[(size_t(y) * want.width + x) * 4 + c], w = want.at(x, y)[c];
                ASSERT_LE(std::abs(g - w), tolerance) << "pixel " << x << "," << y << " channel " << c;
            }
}

// Formats with no alpha channel get the opaque sample, so every case expects back exactly the
// pixels it was written from, with tolerance zero.
TEST(ImageCodec, LosslessFormatsDecodeExactly) {
    TestImage alpha = Sample(true), opaque = Sample(false);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const TestImage* want;
    } cases[] = {
        {"png rgba", test::WritePng(alpha, test::PngKind::Rgba), &alpha},
        {"png rgb", test::WritePng(opaque, test::PngKind::Rgb), &opaque},
        {"png palette with alpha", test::WritePng(alpha, test::PngKind::Palette), &alpha},
        {"tiff rgba", test::WriteTiff(alpha, true), &alpha},
        {"tiff rgb", test::WriteTiff(opaque, false), &opaque},
        {"bmp 24", test::WriteBmp(opaque, test::BmpKind::Rgb24), &opaque},
        {"bmp 24 top-down", test::WriteBmp(opaque, test::BmpKind::Rgb24TopDown), &opaque},
        {"bmp 32 alpha", test::WriteBmp(alpha, test::BmpKind::Rgba32), &alpha},
        {"bmp 8 palette", test::WriteBmp(opaque, test::BmpKind::Palette8), &opaque},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbaImage out;
        std::string error;
        // The error text is streamed only when decoding fails, so the trace shows why.
        ASSERT_TRUE(DecodeImage(c.bytes.data(), c.bytes.size(), out, &error)) << error;
        ExpectPixels(out, *c.want, 0);
    }
}

// A grey PNG comes back with its level copied into red, green and blue, and that level must equal
// the source's red channel.
TEST(ImageCodec, GreyPngsWidenToRgba) {
    TestImage img = Sample(true);
    RgbaImage out;
    auto greyAlpha = test::WritePng(img, test::PngKind::GreyAlpha);
    ASSERT_TRUE(DecodeImage(greyAlpha.data(), greyAlpha.size(), out));
    // The 16-bit grey image has no alpha channel, so alpha reads 255. Reducing 16 bits to 8 may
    // land one level off.
    auto grey16 = test::WritePng(img, test::PngKind::Grey16);
    RgbaImage out16;
    ASSERT_TRUE(DecodeImage(grey16.data(), grey16.size(), out16));
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = &out.pixels[(size_t(y) * img.width + x) * 4];
            const uint8_t* q = &out16.pixels[(size_t(y) * img.width + x) * 4];
            EXPECT_EQ(p[0], img.at(x, y)[0]);
            EXPECT_EQ(p[1], p[0]);
            EXPECT_EQ(p[2], p[0]);
            EXPECT_EQ(p[3], img.at(x, y)[3]);
            EXPECT_NEAR(q[0], img.at(x, y)[0], 1);
            EXPECT_EQ(q[3], 255);
        }
}

// Red runs from 60 to 180 and green from 40 to 160 in steps of 8, with blue fixed at 128. A
// tolerance of 6 covers the loss at quality 95.
TEST(ImageCodec, JpegDecodesCloseToItsSource) {
    // Smooth content: JPEG at quality 95 stays within a few levels of it.
    TestImage img = test::MakeTestImage(16, 16, [](int x, int y) -> uint32_t {
        return (uint32_t(x * 8 + 60) << 24) | (uint32_t(y * 8 + 40) << 16) | (uint32_t(128) << 8) | 255;
    });
    auto bytes = test::WriteJpeg(img, 95);
    RgbaImage out;
    ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), out));
    ExpectPixels(out, img, 6);
}

TEST(ImageCodec, HostileDataFailsCleanly) {
    TestImage img = Sample(true);
    auto png = test::WritePng(img), jpeg = test::WriteJpeg(Sample(false)), tiff = test::WriteTiff(img),
         bmp = test::WriteBmp(img, test::BmpKind::Rgba32);
    // Both headers have no pixel data after them. The 100000 by 100000 header must be refused. A
    // width of 16385 is refused as well, even with a height of 1 and so few pixels.
    auto huge = test::WritePngHeaderOnly(100000, 100000);
    auto wide = test::WritePngHeaderOnly(16385, 1);
    // Each copy has one little-endian header field overwritten in place, so the rest of the file
    // stays well-formed and only that field is hostile.
    auto bmpHuge = bmp;
    bmpHuge[18] = 0xFF, bmpHuge[19] = 0xFF, bmpHuge[20] = 0xFF, bmpHuge[21] = 0x00; // width 16M
    auto bmpOffset = bmp;
    bmpOffset[10] = 0xF0, bmpOffset[11] = 0xFF, bmpOffset[12] = 0xFF, bmpOffset[13] = 0x7F; // pixels past the end
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"png truncated", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)},
        {"png huge header", huge},
        {"png too wide", wide},
        {"jpeg truncated", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 40)},
        {"tiff truncated", std::vector<uint8_t>(tiff.begin(), tiff.begin() + 12)},
        {"bmp truncated", std::vector<uint8_t>(bmp.begin(), bmp.begin() + bmp.size() - 5)},
        {"bmp huge", bmpHuge},
        {"bmp pixel offset outside", bmpOffset},
        {"unknown", {'G', 'I', 'F', '8', '9', 'a'}},
        {"empty", {}},
    };
    // The empty case passes data() of an empty vector, which may be null, together with size 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbaImage out;
        std::string error;
        // Each case must fail, say why, and leave out with no pixels, so a caller never gets a
        // half-decoded image.
        EXPECT_FALSE(DecodeImage(c.bytes.data(), c.bytes.size(), out, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(out.pixels.empty());
    }
}

// Found by fuzzing: a bit-field BMP whose channel mask covers all 32 bits.
TEST(ImageCodec, BmpBitFieldMasksOfEveryWidth) {
    TestImage img = test::MakeTestImage(2, 1, [](int x, int) { return x ? 0x336699FFu : 0xFFFFFFFFu; });
    std::vector<uint8_t> bmp = test::WriteBmp(img, test::BmpKind::Rgba32);
    // Make it a bit-field image: compression 3, masks right after the 40-byte header.
    bmp[30] = 3;
    const uint8_t masks[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00};
    // The three masks go in at offset 54, right after the 14-byte file header and 40-byte info
    // header, which pushes the pixels back 12 bytes.
    bmp.insert(bmp.begin() + 54, masks, masks + 12);
    // Only the low byte of the pixel offset is rewritten. That is enough while 54 + 12 = 66 stays
    // under 256 and the upper bytes are zero.
    bmp[10] = 54 + 12;
    RgbaImage out;
    ASSERT_TRUE(DecodeImage(bmp.data(), bmp.size(), out));
    EXPECT_EQ(out.pixels[0], 255);             // the all-bits mask widens 0xFFFFFFFF to 255
    EXPECT_EQ(out.pixels[4 + 1], 0x66 & 0xFF); // green from bits 8..15 of 0xFF336699 (BGRA bytes)
    EXPECT_EQ(out.pixels[3], 255);             // no alpha mask: opaque
}

// The limit is global state. The first check is an EXPECT, so it does not return, and the saved
// limit is put back even when that check fails; later tests then see the usual limit.
TEST(ImageCodec, SizeLimitIsAdjustable) {
    auto png = test::WritePng(Sample(true));
    ImageSizeLimit saved = GetImageSizeLimit();
    SetImageSizeLimit({6, 1000});
    RgbaImage out;
    EXPECT_FALSE(DecodeImage(png.data(), png.size(), out)); // 7 pixels wide
    SetImageSizeLimit(saved);
    EXPECT_TRUE(DecodeImage(png.data(), png.size(), out));
}

} // namespace
} // namespace tarn
