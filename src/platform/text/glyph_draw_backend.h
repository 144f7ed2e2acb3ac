// What the font kit asks of a drawing back end: keep copies of the atlas pages and draw parts of
// them as coloured quads under the current draw state.
#pragma once

#include <cstdint>

namespace tarn {

// The four corners of a destination quad in screen pixels: top-left, top-right, bottom-right,
// bottom-left of the source rectangle.
struct GlyphQuad {
    float x[4];
    float y[4];
};

class GlyphDrawBackend {
public:
    virtual ~GlyphDrawBackend() = default;

    // The area (x, y, width, height) of atlas page `page` changed; `pixels` is the whole page of
    // pageSize x pageSize 8-bit coverage values. Called before any draw reads that area. A back end
    // that batches draws must finish the draws it holds from this page first.
    virtual void UpdatePage(int page, int pageSize, const uint8_t* pixels, int x, int y, int width, int height) = 0;

    // Draws the source rectangle of `page` onto `quad`, the coverage acting as alpha of `colour`
    // (0xRRGGBB). Returns false when the draw failed.
    virtual bool DrawGlyph(int page, int sourceX, int sourceY, int width, int height, const GlyphQuad& quad,
                           uint32_t colour) = 0;
};

// Sets the back end that glyphs are drawn through (null: the graphics kit's while it runs, else
// drawing does nothing and succeeds). The caller keeps ownership; every atlas page is handed to a new back end again before use.
void SetGlyphDrawBackend(GlyphDrawBackend* backend);
GlyphDrawBackend* GetGlyphDrawBackend();

} // namespace tarn
