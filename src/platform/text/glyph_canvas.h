// A drawing back end in main memory: glyphs composited onto an RGBA canvas with alpha blending.
// Used where no GPU back end is set (tests, tools).
#pragma once

#include "platform/text/glyph_draw_backend.h"

#include <vector>

namespace tarn {

class GlyphCanvas : public GlyphDrawBackend {
public:
    GlyphCanvas(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Fills the canvas with one colour (0xRRGGBB) at the given alpha.
    void Clear(uint32_t colour, uint8_t alpha = 255);
    // RGBA bytes, row by row.
    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    uint32_t ColourAt(int x, int y) const; // 0xRRGGBB
    uint8_t AlphaAt(int x, int y) const;

    void UpdatePage(int page, int pageSize, const uint8_t* pixels, int x, int y, int width, int height) override;
    bool DrawGlyph(int page, int sourceX, int sourceY, int width, int height, const GlyphQuad& quad,
                   uint32_t colour) override;

private:
    int width_;
    int height_;
    std::vector<uint8_t> pixels_;
    int pageSize_ = 0;
    std::vector<std::vector<uint8_t>> pages_;
};

} // namespace tarn
