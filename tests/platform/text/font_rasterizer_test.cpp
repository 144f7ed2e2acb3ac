// Rasterising with a pinned face: widths, monochrome against anti-aliased coverage, edges.
#include "platform/text/font_rasterizer.h"

#include "pinned_fonts.h"
#include "support/font_file_writer.h"
#include "support/test_paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tarn {
namespace {

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30); // inclusive, pen space
    bool Empty() const { return right < left; }
};

Box InkBox(const CoverageImage& image) {
    Box box;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!image.At(x, y)) continue;
            box.left = std::min(box.left, image.left + x);
            box.right = std::max(box.right, image.left + x);
            box.top = std::min(box.top, image.top + y);
            box.bottom = std::max(box.bottom, image.top + y);
        }
    }
    return box;
}

std::unique_ptr<FontRasterizer> Open(int size, bool antialias, int edge = 0) {
    FontStyle style;
    style.path = test::kIpaGothic;
    style.size = size;
    style.antialias = antialias;
    style.edge = edge;
    return FontRasterizer::Open(style);
}

TEST(FontRasterizer, FullWidthAdvanceIsTwiceHalfWidth) {
    for (int size : {12, 16, 24, 40}) {
        auto font = Open(size, true);
        ASSERT_TRUE(font);
        int full = font->Rasterize(U'あ', false).advance;
        int half = font->Rasterize(U'A', false).advance;
        EXPECT_NEAR(full, size, 1) << size;
        EXPECT_NEAR(full, 2 * half, 1) << size;
        EXPECT_GT(font->Ascent(), size / 2);
        EXPECT_LE(font->Ascent(), size);
    }
}

TEST(FontRasterizer, MonochromeIsTwoLevelAndAntialiasedIsNot) {
    auto mono = Open(24, false);
    auto smooth = Open(24, true);
    RasterGlyph a = mono->Rasterize(U'あ', true);
    RasterGlyph b = smooth->Rasterize(U'あ', true);
    ASSERT_FALSE(a.fill.Empty());
    ASSERT_FALSE(b.fill.Empty());
    EXPECT_TRUE(std::all_of(a.fill.pixels.begin(), a.fill.pixels.end(), [](uint8_t v) { return v == 0 || v == 255; }));
    EXPECT_TRUE(std::any_of(b.fill.pixels.begin(), b.fill.pixels.end(), [](uint8_t v) { return v > 0 && v < 255; }));
    // Both shapes sit in the same place of the cell.
    Box boxA = InkBox(a.fill), boxB = InkBox(b.fill);
    EXPECT_NEAR(boxA.left, boxB.left, 1);
    EXPECT_NEAR(boxA.top, boxB.top, 1);
    EXPECT_NEAR(boxA.bottom, boxB.bottom, 1);
    // A space has an advance and no ink.
    RasterGlyph space = smooth->Rasterize(U' ', true);
    EXPECT_GT(space.advance, 0);
    EXPECT_TRUE(space.fill.Empty());
}

TEST(FontRasterizer, EdgeInkExtendsByTheEdgeOnEverySide) {
    for (bool antialias : {false, true}) {
        for (int edge : {1, 2, 4}) {
            auto plain = Open(24, antialias);
            auto edged = Open(24, antialias, edge);
            RasterGlyph p = plain->Rasterize(U'漢', true);
            RasterGlyph g = edged->Rasterize(U'漢', true);
            Box fill = InkBox(g.fill), ring = InkBox(g.edge);
            ASSERT_FALSE(ring.Empty());
            EXPECT_EQ(ring.left, fill.left - edge);
            EXPECT_EQ(ring.right, fill.right + edge);
            EXPECT_EQ(ring.top, fill.top - edge);
            EXPECT_EQ(ring.bottom, fill.bottom + edge);
            // The edge starts at the pen: the glyph moves by the edge, the advance grows by both sides.
            EXPECT_EQ(fill.left, InkBox(p.fill).left + edge);
            EXPECT_EQ(g.advance, p.advance + 2 * edge);
            EXPECT_EQ(edged->Rasterize(U' ', false).advance, plain->Rasterize(U' ', false).advance);
        }
    }
}

TEST(FontRasterizer, DilationUsesARoundPen) {
    CoverageImage dot{1, 1, 5, 7, {200}};
    CoverageImage one = DilateCoverage(dot, 1);
    EXPECT_EQ(one.width, 3);
    EXPECT_EQ(one.left, 4);
    EXPECT_EQ(one.top, 6);
    EXPECT_TRUE(std::all_of(one.pixels.begin(), one.pixels.end(), [](uint8_t v) { return v == 200; }));
    CoverageImage two = DilateCoverage(dot, 2);
    ASSERT_EQ(two.width, 5);
    EXPECT_EQ(two.At(0, 0), 0);   // corners stay empty
    EXPECT_EQ(two.At(0, 2), 200); // the pen reaches straight out by the full width
    EXPECT_EQ(two.At(1, 0), 200);
    EXPECT_EQ(DilateCoverage(dot, 0).width, 1);
}

TEST(FontRasterizer, MissingGlyphsComeFromTheFallbackFace) {
    FontStyle style;
    style.path = test::kDejaVuSans;
    style.size = 24;
    style.antialias = true;
    auto alone = FontRasterizer::Open(style);
    style.fallbackPath = test::kIpaGothic;
    auto linked = FontRasterizer::Open(style);
    RasterGlyph notdef = alone->Rasterize(U'漢', true);
    RasterGlyph real = linked->Rasterize(U'漢', true);
    EXPECT_NEAR(real.advance, 24, 1);
    EXPECT_NE(real.advance, notdef.advance);
    EXPECT_EQ(linked->Rasterize(U'A', false).advance, alone->Rasterize(U'A', false).advance);
    style.path = "/nonexistent/font.ttf";
    EXPECT_FALSE(FontRasterizer::Open(style));
}

// A glyph beyond the size limit keeps its advance but gets no image (with or without an edge).
TEST(FontRasterizer, GlyphsBeyondTheSizeLimitHaveNoImage) {
    for (int edge : {0, 2}) {
        auto font = Open(40, true, edge);
        ASSERT_TRUE(font);
        RasterGlyph drawn = font->Rasterize(U'あ', true);
        ASSERT_FALSE(drawn.fill.Empty());
        SetGlyphSizeLimit(drawn.fill.width / 2);
        RasterGlyph bounded = font->Rasterize(U'あ', true);
        SetGlyphSizeLimit(1024);
        EXPECT_TRUE(bounded.fill.Empty()) << edge;
        EXPECT_TRUE(bounded.edge.Empty()) << edge;
        EXPECT_EQ(bounded.advance, drawn.advance - 2 * edge) << edge; // no ink drawn, no edge added
    }
}

// The written box font loads with the metrics it was written with; it also seeds the font-file fuzzer,
// whose committed copy must match it (TARN_UPDATE_FIXTURES=1 rewrites the copy).
TEST(FontRasterizer, WrittenBoxFontHasItsMetricsAndSeedsTheFuzzer) {
    std::string bytes = test::WriteBoxFont("Tarn Box Face");
    test::TempDir folder;
    std::ofstream((folder.path() / "box.ttf"), std::ios::binary) << bytes;
    FontStyle style;
    style.path = (folder.path() / "box.ttf").string();
    style.size = 20;
    auto font = FontRasterizer::Open(style);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->Ascent(), 16);
    RasterGlyph a = font->Rasterize(U'A', true);
    EXPECT_EQ(a.advance, 10);
    Box box = InkBox(a.fill);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.right, 8);
    EXPECT_EQ(box.top, 2); // 700 units high, standing on the baseline at 16
    EXPECT_EQ(box.bottom, 15);
    EXPECT_EQ(font->Rasterize(U'あ', false).advance, 20);
    EXPECT_EQ(font->Rasterize(U'Z', true).advance, 10); // .notdef: no ink, the default advance

    std::filesystem::path seed = std::filesystem::path(TARN_SOURCE_DIR) / "fuzz/corpus/font_file/box_font.ttf";
    if (std::getenv("TARN_UPDATE_FIXTURES")) std::ofstream(seed, std::ios::binary) << bytes;
    std::ifstream in(seed, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

} // namespace
} // namespace tarn
