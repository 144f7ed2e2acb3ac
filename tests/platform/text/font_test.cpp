// Font handles, measuring game text, drawing through a canvas back end, the default font.
#include "platform/text/font.h"

#include "pinned_fonts.h"
#include "platform/text/glyph_canvas.h"

#include <cmath>

namespace tarn {
namespace {

// "ＭＳ ゴシック" in Shift-JIS.
const std::string kMsGothicSjis = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";

// Bounding box and count of the pixels of one exact colour, in canvas coordinates. When nothing
// matches, count stays 0 and the sentinels give a negative Width and Height, so check count before
// trusting the box.
struct Ink {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int count = 0;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

// Matching is on the whole colour value, so blended anti-aliased pixels are left out and only
// fully inked pixels of that colour shape the box.
Ink InkOf(const GlyphCanvas& canvas, uint32_t colour) {
    Ink ink;
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            if (canvas.ColourAt(x, y) != colour) continue;
            ++ink.count;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

// Draw must come before each drawing call: it wipes the canvas to white so ink from an earlier
// call cannot leak into the next measurement, and it points the glyph back end at this canvas.
// TearDown detaches the back end again.
class Font : public test::PinnedFonts {
protected:
    GlyphCanvas canvas{200, 80};
    void Draw() {
        canvas.Clear(0xFFFFFF);
        SetGlyphDrawBackend(&canvas);
    }
};

// Handle 1 is passed as the charset, so the Shift-JIS face name must resolve to a face with
// Japanese glyphs. Otherwise the full-width characters would not measure at the cell size.
TEST_F(Font, ShiftJisAndUtf8TwinsMeasureTheSame) {
    int handle = CreateFontToHandle(kMsGothicSjis, 24, 5, kFontTypeAntialias, 1);
    ASSERT_GT(handle, 0);
    const std::string sjis = "A\x82\xA0\x8A\xBF\x8E\x9A b\x95\x5C"; // Aあ漢字 b表
    const std::string utf8 = "Aあ漢字 b表";
    int width = FontMeasureText(sjis, -1, handle);
    EXPECT_EQ(width, FontMeasureTextUtf8(utf8, handle));
    // Four full-width characters (あ, 漢, 字, 表) at 24 and three half-width ones (A, space, b) at 12
    // give 96 + 36 = 132.
    EXPECT_EQ(width, 4 * 24 + 3 * 12);                    // a face named in Shift-JIS with real Japanese glyphs
    // Three bytes are "A" (one byte) plus あ (two bytes), so the width is 12 + 24.
    EXPECT_EQ(FontMeasureText(sjis, 3, handle), 12 + 24); // a byte count cuts the text
    EXPECT_EQ(FontMeasureText("a\nb", -1, handle), 24);   // control characters take no room
}

TEST_F(Font, HandlesLiveUntilDeletedAndCanBeRemadeInPlace) {
    int a = CreateFontToHandle("IPAGothic", 16, 5, kFontTypeMono);
    int b = CreateFontToHandle("IPAGothic", 16, 5, kFontTypeMono);
    ASSERT_GT(a, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(FontGetSize(a), 16);
    // Passing an existing handle as the last argument rebuilds that handle at 32 pixels instead of
    // allocating a new one.
    EXPECT_EQ(CreateFontToHandle("IPAGothic", 32, 5, kFontTypeMono, -1, -1, 0, a), a);
    EXPECT_EQ(FontGetSize(a), 32);
    EXPECT_EQ(FontDelete(a), 0);
    EXPECT_EQ(FontDelete(a), -1);
    EXPECT_EQ(FontMeasureText("x", -1, a), -1);
    Draw();
    EXPECT_EQ(FontDrawText(0, 0, "x", 0, a), -1);
    FontDeleteAll();
    EXPECT_FALSE(FontIsLive(b));
    // Handles are at least 1, so 0 never names a font and its size comes back as -1.
    EXPECT_EQ(FontGetSize(0), -1);
    FontUseOnlyFiles({"/nonexistent/font.ttf"});
    EXPECT_EQ(CreateFontToHandle("IPAGothic", 16, 5, 0), -1); // no face at all
}

// The fill is drawn in red and the edge in blue. The edge's bounding box must be the fill's box
// grown by exactly the edge width on all four sides, in both mono and anti-aliased edge types.
TEST_F(Font, EdgeIsDrawnUnderTheGlyphAndAroundItByItsWidth) {
    for (int type : {kFontTypeMonoEdge, kFontTypeAntialiasEdge}) {
        for (int edge : {1, 3}) {
            int handle = CreateFontToHandle("IPAGothic", 32, 5, type, 1, edge);
            Draw();
            ASSERT_EQ(FontDrawText(10, 10, "\x8A\xBF", 0xFF0000, handle, 0x0000FF), 0); // 漢
            Ink fill = InkOf(canvas, 0xFF0000), ring = InkOf(canvas, 0x0000FF);
            ASSERT_GT(fill.count, 0);
            EXPECT_EQ(ring.left, fill.left - edge) << type << " " << edge;
            EXPECT_EQ(ring.right, fill.right + edge);
            EXPECT_EQ(ring.top, fill.top - edge);
            EXPECT_EQ(ring.bottom, fill.bottom + edge);
        }
    }
}

// あ and g are drawn in black on white. Mono must leave only black or white pixels, while
// anti-aliasing must leave some pixels in between.
TEST_F(Font, MonochromeDrawsPureColourAndAntialiasingBlends) {
    for (int type : {kFontTypeMono, kFontTypeAntialias}) {
        int handle = CreateFontToHandle("IPAGothic", 24, 5, type);
        Draw();
        ASSERT_EQ(FontDrawText(4, 4, "\x82\xA0g", 0x000000, handle), 0);
        int pure = 0, blended = 0;
        for (int y = 0; y < canvas.Height(); ++y) {
            for (int x = 0; x < canvas.Width(); ++x) {
                uint32_t c = canvas.ColourAt(x, y);
                pure += c == 0x000000;
                blended += c != 0x000000 && c != 0xFFFFFF;
            }
        }
        EXPECT_GT(pure, 0);
        if (type == kFontTypeMono)
            EXPECT_EQ(blended, 0);
        else
            EXPECT_GT(blended, 0);
    }
}

TEST_F(Font, ScaledAndRotatedTextKeepsItsShape) {
    int handle = CreateFontToHandle("IPAGothic", 16, 5, kFontTypeMono);
    const std::string text = "\x8A\xBF\x8E\x9A"; // 漢字
    Draw();
    FontDrawText(20, 20, text, 0, handle);
    Ink plain = InkOf(canvas, 0);
    Draw();
    FontDrawTextScaled(20, 20, 2.0, 1.0, text, 0, handle);
    Ink wide = InkOf(canvas, 0);
    EXPECT_NEAR(wide.Width(), 2 * plain.Width(), 2);
    EXPECT_NEAR(wide.Height(), plain.Height(), 1);
    // The left end of the ink, measured from the draw origin at x = 20, doubles as well, which
    // shows the horizontal scale is applied about the draw origin.
    EXPECT_EQ(wide.left - 20, 2 * (plain.left - 20));
    Draw();
    // A quarter turn about the text's top-left corner at (60, 10): the text runs downwards.
    FontDrawTextRotated(60, 10, 1.0, 1.0, 0.0, 0.0, M_PI / 2, 0, handle, 0, 0, text);
    Ink turned = InkOf(canvas, 0);
    EXPECT_NEAR(turned.Width(), plain.Height(), 1);
    EXPECT_NEAR(turned.Height(), plain.Width(), 1);
    // After the quarter turn, width and height swap, and all ink lies left of x = 60 and below y =
    // 10.
    EXPECT_LE(turned.right, 60);
    EXPECT_GE(turned.top, 10);
    // A NaN scale and an infinite angle are both refused with -1.
    EXPECT_EQ(FontDrawTextScaled(0, 0, NAN, 1.0, text, 0, handle), -1);
    EXPECT_EQ(FontDrawTextRotated(0, 0, 1.0, 1.0, 0.0, 0.0, INFINITY, 0, handle, 0, 0, text), -1);
}

TEST_F(Font, ATinyAtlasDrawsTheSameAsALargeOne) {
    int handle = CreateFontToHandle("IPAGothic", 20, 5, kFontTypeAntialiasEdge, 1, 2);
    const std::string text = "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\x8A\xBF\x8E\x9A ABCxyz"; // あいうえお漢字
    GlyphCanvas big(300, 40), tiny(300, 40);
    big.Clear(0xFFFFFF);
    tiny.Clear(0xFFFFFF);
    SetGlyphDrawBackend(&big);
    FontDrawText(2, 2, text, 0x204080, handle, 0xFFFF00);
    FontStats before = FontGetStats();
    // The limits are restored straight after the second draw so that later tests run with the
    // usual 1024-pixel, four-page atlas. The drawn pixels must then equal the large-atlas draw
    // exactly.
    FontSetAtlasLimits(64, 2); // two glyphs a page: pages are recycled during the draw
    SetGlyphDrawBackend(&tiny);
    FontDrawText(2, 2, text, 0x204080, handle, 0xFFFF00);
    FontStats after = FontGetStats();
    FontSetAtlasLimits(1024, 4);
    EXPECT_GT(after.recycledPages, before.recycledPages);
    EXPECT_EQ(big.Pixels(), tiny.Pixels());
}

// A back end that lost its copies of the atlas pages (its images were deleted) until it is given them again.
class ForgetfulCanvas : public GlyphCanvas {
public:
    using GlyphCanvas::GlyphCanvas;
    // Set by the test to simulate lost pages. While set, every glyph draw fails until UpdatePage
    // hands a page over again.
    bool lost = false;
    int lastUpdateWidth = 0;
    void UpdatePage(int page, int size, const uint8_t* pixels, int x, int y, int width, int height) override {
        lost = false;
        // Records how wide the latest upload was, so the test can tell a full-page upload from a
        // partial one.
        lastUpdateWidth = width;
        GlyphCanvas::UpdatePage(page, size, pixels, x, y, width, height);
    }
    bool DrawGlyph(int page, int sx, int sy, int width, int height, const GlyphQuad& quad, uint32_t colour) override {
        return !lost && GlyphCanvas::DrawGlyph(page, sx, sy, width, height, quad, colour);
    }
};

// The first draw fills the page and uploads it. Setting lost after clearing makes the next draw's
// glyph draws fail. The draw must still succeed by uploading the full 1024-wide page again and
// must reproduce the first image pixel for pixel.
TEST_F(Font, APageTheBackEndLostIsHandedOverAgain) {
    int handle = CreateFontToHandle("IPAGothic", 20, 5, kFontTypeAntialias);
    ForgetfulCanvas canvas(120, 30);
    canvas.Clear(0xFFFFFF);
    SetGlyphDrawBackend(&canvas);
    ASSERT_EQ(FontDrawText(0, 0, "AB", 0, handle), 0);
    std::vector<uint8_t> first = canvas.Pixels();
    canvas.Clear(0xFFFFFF);
    canvas.lost = true;
    EXPECT_EQ(FontDrawText(0, 0, "AB", 0, handle), 0);
    EXPECT_EQ(canvas.lastUpdateWidth, 1024); // the whole page
    EXPECT_EQ(canvas.Pixels(), first);
}

// The rasterised-glyph counter must not move on the second draw: glyphs are cached per style
// (face, size, type), so a new handle with the same style reuses them.
TEST_F(Font, WarmGlyphsAreNotRasterisedAgain) {
    int handle = CreateFontToHandle("IPAGothic", 18, 5, kFontTypeAntialias);
    Draw();
    FontDrawText(0, 0, "warm \x82\xA0", 0, handle);
    int64_t cold = FontGetStats().glyphsRasterized;
    FontDeleteAll(); // the style's glyphs outlive its handles
    handle = CreateFontToHandle("IPAGothic", 18, 5, kFontTypeAntialias);
    FontDrawText(0, 30, "warm \x82\xA0", 0, handle);
    EXPECT_EQ(FontGetStats().glyphsRasterized, cold);
}

// These default settings are global and the fixture's TearDown does not reset them, so the test
// puts type and size back at its end. Mono at 12 pixels makes each of ABCD 6 wide, 4 × 6 = 24. At
// 24 pixels, two bytes are two half-width letters, 2 × 12.
TEST_F(Font, DefaultFontFollowsItsSettings) {
    FontSetDefaultFace("", -1);
    FontSetDefaultType(kFontTypeMono);
    FontSetDefaultSize(12);
    EXPECT_EQ(FontMeasureDefaultText("ABCD", -1), 4 * 6);
    FontSetDefaultSize(24);
    EXPECT_EQ(FontMeasureDefaultText("ABCD", 2), 2 * 12);
    EXPECT_EQ(FontGetSize(FontDefaultHandle()), 24);
    FontDeleteAll(); // the default font comes back on demand
    // The default handle was deleted, so this call has to recreate it at the current size 24: "AB"
    // is 2 × 12.
    EXPECT_EQ(FontMeasureDefaultText("AB", -1), 24);
    FontSetDefaultType(kFontTypeMonoEdge);
    Draw();
    EXPECT_EQ(FontDrawFormatted(5, 5, 0x00FF00, "%d%s", 42, "!"), 0);
    EXPECT_GT(InkOf(canvas, 0x00FF00).count, 0);
    EXPECT_GT(InkOf(canvas, 0x000000).count, 0); // the default edge colour
    FontSetDefaultType(kFontTypeMono);
    FontSetDefaultSize(16);
}

// A line of mixed Japanese and Latin text in each of the four types, on the canvas back end.
TEST_F(Font, FourTypesMatchTheirGoldenImages) {
    // The picture uses the golden size and colours. The back end is detached before returning
    // because the canvas lives only in this lambda.
    test::ExpectGoldenLines([](int handle, const std::string& line) {
        GlyphCanvas image(test::kGoldenWidth, test::kGoldenHeight);
        image.Clear(0x203060);
        SetGlyphDrawBackend(&image);
        EXPECT_EQ(FontDrawText(4, 2, line, 0xFFFFFF, handle, 0xE04020), 0);
        SetGlyphDrawBackend(nullptr);
        return image.Pixels();
    });
}

} // namespace
} // namespace tarn
