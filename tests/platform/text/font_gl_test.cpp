// Text drawn through the graphics kit on the OpenGL back end (Mesa, headless), against golden images:
// a line of mixed Japanese and Latin text in each of the four font types, and the draw state obeyed.
// The golden images are the canvas back end's (tests/data/text/line_*.png), so both back ends are
// held to one picture. Tolerance: each channel within 3 levels, except at most 1% of the pixels.
#include "platform/graphics/gfx.h"
#include "platform/graphics/screen.h"
#include "platform/system/window.h"

#include <algorithm>
#include <cmath>

#include "pinned_fonts.h"

namespace tarn {
namespace {

class FontGl : public test::PinnedFonts {
protected:
    void SetUp() override {
        test::PinnedFonts::SetUp();
        ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
        ScreenSetMode(kWidth, kHeight, 32, 60);
        ASSERT_EQ(SysInitialize(), 0);
        SetGlyphDrawBackend(nullptr);
    }
    void TearDown() override {
        FontDeleteAll();
        SysShutdown();
        test::PinnedFonts::TearDown();
    }
    std::vector<uint8_t> Screen() {
        std::vector<uint8_t> pixels;
        EXPECT_TRUE(GfxReadScreen(0, 0, kWidth, kHeight, pixels));
        return pixels;
    }
    static constexpr int kWidth = test::kGoldenWidth;
    static constexpr int kHeight = test::kGoldenHeight;
};

TEST_F(FontGl, FourTypesMatchTheirGoldenImages) {
    test::ExpectGoldenLines([&](int handle, const std::string& line) {
        int background = GfxCreateFromPixels(1, 1, std::vector<uint8_t>{0x20, 0x30, 0x60, 0xFF}.data());
        GfxSetBlendMode(0, 255);
        GfxDrawImageStretched(0, 0, kWidth, kHeight, background, 0);
        GfxSetBlendMode(1, 255);
        EXPECT_EQ(FontDrawText(4, 2, line, 0xFFFFFF, handle, 0xE04020), 0);
        return Screen();
    });
}

TEST_F(FontGl, GlyphsObeyBlendModeAndBrightness) {
    int handle = CreateFontToHandle("IPAGothic", 24, 5, kFontTypeMono);
    auto brightest = [&](int mode, int param, int r, int g, int b) {
        ScreenClear();
        GfxSetBlendMode(mode, param);
        GfxSetBrightness(r, g, b);
        EXPECT_EQ(FontDrawText(2, 2, "\x81\xA1", 0xFFFFFF, handle), 0); // ■
        GfxSetBrightness(255, 255, 255);
        GfxSetBlendMode(0, 255);
        std::vector<uint8_t> px = Screen();
        uint32_t best = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            best = std::max(best, uint32_t(px[i] << 16 | px[i + 1] << 8 | px[i + 2]));
        return best;
    };
    EXPECT_EQ(brightest(1, 255, 255, 255, 255), 0xFFFFFFu);
    uint32_t half = brightest(1, 128, 255, 255, 255);
    EXPECT_NEAR(int(half >> 16), 128, 2);
    uint32_t red = brightest(1, 255, 255, 0, 0);
    EXPECT_EQ(red, 0xFF0000u);
    EXPECT_EQ(brightest(2, 255, 0, 0, 255), 0x0000FFu); // add onto black
}

// A turned line is drawn from views of the atlas page: a quarter turn clockwise about the text's
// top-left corner puts a wide line of two glyphs below that corner, its tops to the left.
TEST_F(FontGl, TurnedTextLiesAlongItsAngle) {
    int handle = CreateFontToHandle("IPAGothic", 12, 5, kFontTypeMono);
    GfxSetBlendMode(1, 255);
    ASSERT_EQ(FontDrawTextRotated(20, 2, 1, 1, 0, 0, std::acos(0.0), 0xFFFFFF, handle, 0, 0, "\x81\xA1\x81\xA1"), 0);
    std::vector<uint8_t> px = Screen();
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (px[(size_t(y) * kWidth + x) * 4] > 128)
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                bottom = std::max(bottom, y);
    ASSERT_GE(right, 0);
    EXPECT_LE(right, 20);
    EXPECT_GE(left, 7);
    EXPECT_GE(top, 2);
    EXPECT_GE(bottom - top + 1, 2 * (right - left + 1) - 2);
}

TEST_F(FontGl, DeletingEveryImageDoesNotLoseTheGlyphs) {
    int handle = CreateFontToHandle("IPAGothic", 20, 5, kFontTypeAntialias);
    GfxSetBlendMode(1, 255);
    ASSERT_EQ(FontDrawText(0, 0, "AB", 0xFFFFFF, handle), 0);
    std::vector<uint8_t> first = Screen();
    GfxDeleteAllImages();
    ScreenClear();
    ASSERT_EQ(FontDrawText(0, 0, "AB", 0xFFFFFF, handle), 0);
    EXPECT_EQ(Screen(), first);
}

// The image of an atlas page holds the rows placed so far and is made anew, taller, as shelves are added below:
// a text drawn before and after that, scaled under the linear filter, lands on the same pixels.
TEST_F(FontGl, GlyphsDrawTheSameAfterTheirPageImageGrew) {
    int small = CreateFontToHandle("IPAGothic", 20, 5, kFontTypeAntialias);
    int large = CreateFontToHandle("IPAGothic", 60, 5, kFontTypeAntialias);
    GfxSetBlendMode(1, 255);
    GfxSetFilterMode(1);
    auto draw = [&] {
        ScreenClear();
        EXPECT_EQ(FontDrawTextScaled(3.5, 1.25, 1.3, 1.1, "Ag\x82\xA0", 0xFFFFFF, small), 0); // Agあ
        return Screen();
    };
    std::vector<uint8_t> before = draw();
    std::string kanji; // 48 large glyphs fill three shelves of 64 rows, down past row 128
    for (int i = 0; i < 48; ++i)
        kanji += {'\x88', static_cast<char>(0x9F + i)};
    EXPECT_EQ(FontDrawText(0, 0, kanji, 0xFFFFFF, large), 0);
    EXPECT_EQ(draw(), before);
    GfxSetFilterMode(0);
}

} // namespace
} // namespace tarn
