// Drawing on the OpenGL back end (Mesa, headless): blend arithmetic, geometry and golden images.
// Golden images live in tests/data/graphics; TARN_UPDATE_GOLDEN=1 rewrites them from this run.
// Tolerance: each channel within 3 levels, except at most 1% of the pixels (rasterised edges).
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/graphics/gfx.h"
#include "platform/graphics/graphics_device.h"
#include "platform/graphics/screen.h"
#include "platform/system/window.h"
#include "support/golden_image.h"
#include "support/image_writer.h"

namespace tarn {
namespace {

class GfxDraw : public ::testing::Test {
protected:
    void Start(int w, int h) {
        ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
        ScreenSetMode(w, h, 32, 60);
        ASSERT_EQ(SysInitialize(), 0);
        width_ = w, height_ = h;
    }
    void TearDown() override { SysShutdown(); }

    uint32_t Pixel(int x, int y) {
        std::vector<uint8_t> px;
        EXPECT_TRUE(GfxReadScreen(x, y, 1, 1, px));
        return (uint32_t(px[0]) << 16) | (px[1] << 8) | px[2];
    }
    void ExpectGolden(const std::string& name) {
        std::vector<uint8_t> px;
        ASSERT_TRUE(GfxReadScreen(0, 0, width_, height_, px));
        std::string diff = test::CompareWithGolden(name, px, width_, height_);
        EXPECT_TRUE(diff.empty()) << diff;
    }
    static int Solid(int w, int h, uint32_t rgba) {
        test::TestImage img = test::MakeTestImage(w, h, [&](int, int) { return rgba; });
        return GfxCreateFromPixels(w, h, img.rgba.data());
    }
    int width_ = 0, height_ = 0;
};

void ExpectNearRgb(uint32_t got, int r, int g, int b, const char* what) {
    EXPECT_NEAR(int(got >> 16), r, 1) << what;
    EXPECT_NEAR(int((got >> 8) & 0xFF), g, 1) << what;
    EXPECT_NEAR(int(got & 0xFF), b, 1) << what;
}

// One source colour over one background in every blend mode; the expected values are the blend
// table worked by hand (straight alpha, parameter 128 of 255).
TEST_F(GfxDraw, BlendTable) {
    Start(16, 16);
    const int bgR = 200, bgG = 100, bgB = 40;
    struct Case {
        int mode;
        uint32_t src; // RGBA
        int r, g, b;
        const char* what;
    } cases[] = {
        {0, 0x4080C0FF, 0x40, 0x80, 0xC0, "none ignores the parameter"},
        {0, 0x4080C000, bgR, bgG, bgB, "none keeps the image's transparency"},
        {1, 0x4080C0FF, (0x40 * 128 + bgR * 127) / 255, (0x80 * 128 + bgG * 127) / 255, (0xC0 * 128 + bgB * 127) / 255,
         "alpha"},
        {2, 0x4080C0FF, std::min(255, bgR + 0x40 * 128 / 255), std::min(255, bgG + 0x80 * 128 / 255),
         std::min(255, bgB + 0xC0 * 128 / 255), "add"},
        {3, 0x4080C0FF, std::max(0, bgR - 0x40 * 128 / 255), std::max(0, bgG - 0x80 * 128 / 255),
         std::max(0, bgB - 0xC0 * 128 / 255), "subtract"},
        {4, 0x4080C0FF, bgR * 0x40 / 255, bgG * 0x80 / 255, bgB * 0xC0 / 255, "multiply ignores the parameter"},
        {11, 0x4080C0FF, bgR * (255 * 127 + 0x40 * 128) / 255 / 255, bgG * (255 * 127 + 0x80 * 128) / 255 / 255,
         bgB * (255 * 127 + 0xC0 * 128) / 255 / 255, "faded multiply"},
        {10, 0x4080C0FF, ((255 - 0x40) * 128 + bgR * 127) / 255, ((255 - 0x80) * 128 + bgG * 127) / 255,
         ((255 - 0xC0) * 128 + bgB * 127) / 255, "inverted source"},
    };
    int background = Solid(16, 16, (uint32_t(bgR) << 24) | (bgG << 16) | (bgB << 8) | 0xFF);
    for (const Case& c : cases) {
        int src = Solid(4, 4, c.src);
        GfxSetBlendMode(0, 255);
        GfxDrawImage(0, 0, background, 1);
        GfxSetBlendMode(c.mode, 128);
        GfxDrawImage(4, 4, src, 1);
        ExpectNearRgb(Pixel(5, 5), c.r, c.g, c.b, c.what);
        HandleDelete(src);
    }
    EXPECT_EQ(GfxSetBlendMode(5, 10), -1); // unknown modes are refused and change nothing
    EXPECT_EQ(GfxGetDrawState().blendMode, 10);
}

TEST_F(GfxDraw, BrightnessTintsImagesAndPrimitives) {
    Start(16, 8);
    int white = Solid(4, 4, 0xFFFFFFFF);
    GfxSetBrightness(255, 128, 0);
    GfxDrawImage(0, 0, white, 1);
    GfxDrawRect(8, 0, 12, 4, GfxMakeColor(200, 200, 200), 1);
    GfxSetBrightness(300, -5, 64); // clamped to 0..255
    EXPECT_EQ(GfxGetDrawState().r, 255);
    EXPECT_EQ(GfxGetDrawState().g, 0);
    GfxDrawImage(12, 4, white, 1);
    ExpectNearRgb(Pixel(1, 1), 255, 128, 0, "image");
    ExpectNearRgb(Pixel(9, 1), 200, 100, 0, "rectangle");
    ExpectNearRgb(Pixel(13, 5), 255, 0, 64, "clamped");
    ExpectGolden("brightness");
}

TEST_F(GfxDraw, RectanglesExcludeTheirRightAndBottomEdges) {
    Start(16, 16);
    ColorValue white = GfxMakeColor(255, 255, 255);
    GfxDrawRect(2, 2, 6, 5, white, 1);
    GfxDrawRect(8, 8, 14, 13, white, 0);
    EXPECT_EQ(Pixel(2, 2), 0xFFFFFFu);
    EXPECT_EQ(Pixel(5, 4), 0xFFFFFFu);
    EXPECT_EQ(Pixel(6, 4), 0u);
    EXPECT_EQ(Pixel(5, 5), 0u);
    // Outline: the frame is the filled rectangle's border pixels, the inside stays.
    EXPECT_EQ(Pixel(8, 8), 0xFFFFFFu);
    EXPECT_EQ(Pixel(13, 12), 0xFFFFFFu);
    EXPECT_EQ(Pixel(14, 12), 0u);
    EXPECT_EQ(Pixel(10, 10), 0u);
    // A horizontal line covers its start and stops before its end.
    GfxDrawLine(0, 15, 5, 15, white, 1);
    EXPECT_EQ(Pixel(0, 15), 0xFFFFFFu);
    EXPECT_EQ(Pixel(4, 15), 0xFFFFFFu);
    EXPECT_EQ(Pixel(5, 15), 0u);
}

// Shapes and fills reach the kit with coordinates anywhere in the int range (a picture zoomed far out):
// the widths and radii of the range's ends still draw, covering the screen, without overflowing.
TEST_F(GfxDraw, PrimitivesAtTheIntRangeEnds) {
    Start(8, 8);
    constexpr int kLow = std::numeric_limits<int>::min(), kHigh = std::numeric_limits<int>::max();
    ColorValue white = GfxMakeColor(255, 255, 255);
    EXPECT_EQ(GfxDrawRect(kLow, kLow, kHigh, kHigh, white, 0), 0);
    EXPECT_EQ(GfxDrawEllipse(4, 4, kLow, kHigh, white, 0, 1), 0);
    EXPECT_EQ(GfxDrawEllipse(4, 4, kHigh, kHigh, white, 1, 1), 0);
    EXPECT_EQ(Pixel(4, 4), 0xFFFFFFu);
    // A tiled fill (the edge of a window picture zoomed far out) finds its centre without overflowing.
    EXPECT_EQ(GfxDrawImageTiled(kHigh - 1, kHigh - 1, kHigh, kHigh, 0, 0, 1.0, 0.0, Solid(2, 2, 0xFF0000FF), 1), 0);
    EXPECT_EQ(GfxDrawImageTiled(kLow, kLow, kLow + 1, kLow + 1, 0, 0, 1.0, 0.0, Solid(2, 2, 0xFF0000FF), 1), 0);
    // Images placed at the range's end (a character scrolled far off), whole and in part.
    const int image = Solid(2, 2, 0xFF0000FF);
    EXPECT_EQ(GfxDrawImage(kHigh, kHigh, image, 1), 0);
    EXPECT_EQ(GfxDrawImageMasked(kHigh, kHigh, image, 1, image, 0, 1), 0);
    EXPECT_EQ(GfxDrawImagePart(kHigh, kHigh, 0, 0, 2, 2, image, 1, 1, 1), 0);
    EXPECT_EQ(GfxDrawImagePart(kLow, kLow, 1, 1, kHigh, kHigh, image, 1, 1, 1), 0);
}

TEST_F(GfxDraw, ReversedCornersMirror) {
    Start(16, 8);
    // Left half red, right half blue.
    test::TestImage img = test::MakeTestImage(4, 2, [](int x, int) { return x < 2 ? 0xFF0000FFu : 0x0000FFFFu; });
    int h = GfxCreateFromPixels(4, 2, img.rgba.data());
    GfxDrawImageStretched(0, 0, 8, 4, h, 1);  // as stored
    GfxDrawImageStretched(16, 4, 8, 8, h, 1); // both axes reversed
    EXPECT_EQ(Pixel(1, 1), 0xFF0000u);
    EXPECT_EQ(Pixel(6, 1), 0x0000FFu);
    EXPECT_EQ(Pixel(9, 5), 0x0000FFu);
    EXPECT_EQ(Pixel(14, 5), 0xFF0000u);
}

// The rule image is a horizontal ramp: border 0 shows the whole capture, 255 none of it, and 128
// a soft edge across the middle.
TEST_F(GfxDraw, RuleMaskAtBorders) {
    Start(64, 48);
    test::TestImage ramp = test::MakeTestImage(64, 16, [](int x, int) -> uint32_t {
        uint32_t v = uint32_t(x * 255 / 63);
        return (v << 24) | (v << 16) | (v << 8) | 0xFF;
    });
    int rule = GfxCreateFromPixels(64, 16, ramp.rgba.data());
    int capture = Solid(64, 16, 0xFFFFFFFF);
    GfxSetBlendMode(1, 255);
    for (int i = 0; i < 3; ++i)
        GfxDrawImageMasked(0, i * 16, capture, 0, rule, (int[]){0, 128, 255}[i], 64);
    EXPECT_EQ(Pixel(0, 2), 0xFFFFFFu); // border 0: darkest rule pixel still shown
    EXPECT_EQ(Pixel(63, 2), 0xFFFFFFu);
    EXPECT_EQ(Pixel(0, 34), 0u); // border 255: brightest rule pixel gone too
    EXPECT_EQ(Pixel(63, 34), 0u);
    EXPECT_EQ(Pixel(2, 18), 0u); // border 128: dark side gone, bright side shown
    EXPECT_EQ(Pixel(62, 18), 0xFFFFFFu);
    ExpectGolden("rule_mask");
}

// The table of draw operations: every operation in its cell, under one blend mode and filter.
void DrawOperationTable(int sprite, int mode) {
    test::TestImage bg = test::MakeTestImage(96, 64, [](int x, int y) -> uint32_t {
        uint32_t r = uint32_t(x * 255 / 95), g = uint32_t(y * 255 / 63), b = (x / 8 + y / 8) % 2 ? 160u : 60u;
        return (r << 24) | (g << 16) | (b << 8) | 0xFF;
    });
    int background = GfxCreateFromPixels(96, 64, bg.rgba.data());
    GfxSetBlendMode(0, 255);
    GfxDrawImage(0, 0, background, 1);
    HandleDelete(background);
    GfxSetBlendMode(mode, 170);
    ColorValue c = GfxMakeColor(250, 200, 60);
    GfxDrawImage(2, 2, sprite, 1);
    GfxDrawImagePart(26, 2, 2, 2, 6, 5, sprite, 1);
    GfxDrawImageStretched(50, 1, 70, 19, sprite, 1);
    GfxDrawImageRotated(84, 10, 1.7, 0.6, sprite, 1);
    GfxDrawImageQuad(2, 24, 20, 27, 16, 42, 4, 38, sprite, 1);
    GfxDrawImageTiled(26, 23, 46, 42, 3, 1, 1.5, 0.3, sprite, 1);
    GfxDrawRect(50, 24, 70, 40, c, 1);
    GfxDrawRect(74, 24, 94, 40, c, 0);
    GfxDrawLine(2, 46, 20, 62, c, 1);
    GfxDrawLine(10, 46, 22, 58, c, 3);
    GfxDrawEllipse(35, 54, 9, 7, c, 1);
    GfxDrawEllipse(59, 54, 9, 7, c, 0);
    GfxDrawTriangle(74, 62, 94, 62, 84, 46, c, 1);
    GfxSetBlendMode(0, 255);
}

TEST_F(GfxDraw, OperationsByBlendModeAndFilter) {
    Start(96, 64);
    // 8 x 8 sprite: colour gradients with an alpha ramp and a transparent corner.
    test::TestImage sprite = test::MakeTestImage(8, 8, [](int x, int y) -> uint32_t {
        uint32_t a = (x < 2 && y < 2) ? 0 : uint32_t(120 + x * 16);
        return (uint32_t(40 + x * 25) << 24) | (uint32_t(220 - y * 20) << 16) | (uint32_t(60 + (x ^ y) * 20) << 8) | a;
    });
    int handle = GfxCreateFromPixels(8, 8, sprite.rgba.data());
    for (int filter : {0, 1}) {
        for (int mode : {0, 1, 2, 3, 4, 10, 11}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " filter " + std::to_string(filter));
            GfxSetFilterMode(filter);
            DrawOperationTable(handle, mode);
            ExpectGolden("ops_blend" + std::to_string(mode) + "_filter" + std::to_string(filter));
        }
    }
}

// Batches of every make-up (textured, opaque, tiled, masked and solid vertices, alone and mixed) in every blend
// mode and filter: the variant each batch is drawn with gives the very pixels of the full shader.
TEST_F(GfxDraw, ShaderVariantsDrawAsTheFullShader) {
    Start(96, 64);
    test::TestImage sprite = test::MakeTestImage(8, 8, [](int x, int y) -> uint32_t {
        uint32_t a = (x < 2 && y < 2) ? 0 : uint32_t(120 + x * 16);
        return (uint32_t(40 + x * 25) << 24) | (uint32_t(220 - y * 20) << 16) | (uint32_t(60 + (x ^ y) * 20) << 8) | a;
    });
    const int handle = GfxCreateFromPixels(8, 8, sprite.rgba.data());
    test::TestImage ramp = test::MakeTestImage(32, 16, [](int x, int) -> uint32_t {
        uint32_t v = uint32_t(x * 255 / 31);
        return (v << 24) | (v << 16) | (v << 8) | 0xFF;
    });
    const int rule = GfxCreateFromPixels(32, 16, ramp.rgba.data());
    const int capture = Solid(32, 16, 0xC0A060B0);
    const ColorValue color = GfxMakeColor(90, 180, 240);
    auto draw = [&](int mode) {
        ScreenClear();
        DrawOperationTable(handle, mode);
        GfxSetBlendMode(mode, 200);
        GfxSetBrightness(230, 200, 160);
        GfxDrawRect(4, 4, 40, 20, color, 1); // solid alone
        GfxDrawImageStretched(44, 2, 90, 30, handle, 0); // opaque alone
        GfxDrawImage(60, 40, handle, 1);                 // joins the opaque batch
        GfxDrawImageTiled(0, 30, 40, 60, 1, 2, 2.0, 0.0, handle, 0); // tiled and opaque
        GfxDrawImageMasked(50, 36, capture, 1, rule, 100, 40);
        GfxDrawImageMasked(10, 10, capture, 0, rule, 30, 80);
        GfxDrawRect(60, 10, 80, 30, color, 0); // joins the masked batch
        GfxSetBrightness(255, 255, 255);
        GfxSetBlendMode(0, 255);
        std::vector<uint8_t> pixels;
        EXPECT_TRUE(GfxReadScreen(0, 0, width_, height_, pixels));
        return pixels;
    };
    for (int filter : {0, 1}) {
        for (int mode : {0, 1, 2, 3, 4, 10, 11}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " filter " + std::to_string(filter));
            GfxSetFilterMode(filter);
            Backend()->SetShaderChoice(ShaderChoice::FullOnly);
            const std::vector<uint8_t> full = draw(mode);
            Backend()->SetShaderChoice(ShaderChoice::PerBatch);
            const std::vector<uint8_t> variants = draw(mode);
            ASSERT_EQ(full.size(), variants.size());
            size_t differing = 0;
            for (size_t i = 0; i < full.size(); ++i)
                differing += full[i] != variants[i];
            EXPECT_EQ(differing, 0u);
        }
    }
    GfxSetFilterMode(0);
}

} // namespace
} // namespace tarn
