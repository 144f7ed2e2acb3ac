// FreeType rasterising of one font style into coverage bitmaps: monochrome or anti-aliased, with an
// optional edge made by dilating the glyph's coverage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarn {

// Everything that decides how a glyph looks; fonts with equal styles share glyphs.
struct FontStyle {
    std::string path;         // face file
    int index = 0;            // face index in a collection
    std::string fallbackPath; // face for characters the first one lacks (may be empty)
    int fallbackIndex = 0;
    int size = 16;          // cell height in pixels (ascent + descent)
    int thickness = 6;      // 0..9; 7 and up embolden
    bool antialias = false; // false: monochrome, embedded bitmap strikes preferred
    int edge = 0;           // edge width in pixels; 0 none
    bool italic = false;
    bool operator==(const FontStyle&) const = default;
};

// An 8-bit coverage bitmap placed relative to the pen: `left` to the right of it, `top` below the
// top of the character cell.
struct CoverageImage {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    std::vector<uint8_t> pixels; // width * height, row by row

    bool Empty() const { return width == 0 || height == 0; }
    uint8_t At(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// One rasterised character.
struct RasterGlyph {
    int advance = 0;    // pen advance in pixels (the edge included when the glyph has ink)
    CoverageImage fill; // the glyph
    CoverageImage edge; // the dilated glyph, drawn under the fill; empty without edge
};

// The edge of `image`: its coverage dilated by `radius` pixels (a round pen), grown by `radius` on
// every side.
CoverageImage DilateCoverage(const CoverageImage& image, int radius);

// Widest and tallest glyph rendered, in pixels (1024 unless set): a larger one keeps its advance (no
// edge added) but gets no image, as it could not be drawn. Fuzzing sets it lower to bound the work.
void SetGlyphSizeLimit(int pixels);

class FontRasterizer {
public:
    // Opens the faces of `style`; null when the face file cannot be loaded.
    static std::unique_ptr<FontRasterizer> Open(const FontStyle& style);
    ~FontRasterizer();
    FontRasterizer(const FontRasterizer&) = delete;
    FontRasterizer& operator=(const FontRasterizer&) = delete;

    const FontStyle& Style() const { return style_; }
    int Ascent() const { return ascent_; } // pixels from the cell top to the baseline

    // Rasterises `codePoint`; `withImages` false computes only the advance.
    RasterGlyph Rasterize(char32_t codePoint, bool withImages);

private:
    struct SizedFace;
    explicit FontRasterizer(const FontStyle& style);
    FontStyle style_;
    std::unique_ptr<SizedFace> primary_;
    std::unique_ptr<SizedFace> fallback_;
    int ascent_ = 0;
};

} // namespace tarn
