// Glyph drawing through the graphics kit: the atlas pages become images, glyphs are drawn as parts
// of them under the current blend mode, parameter, brightness and filter, tinted by their colour.
#pragma once

#include "platform/text/glyph_draw_backend.h"

#include <vector>

namespace tarn {

class GfxGlyphBackend : public GlyphDrawBackend {
public:
    void UpdatePage(int page, int pageSize, const uint8_t* pixels, int x, int y, int width, int height) override;
    bool DrawGlyph(int page, int sourceX, int sourceY, int width, int height, const GlyphQuad& quad,
                   uint32_t colour) override;

private:
    static constexpr int kFirstRows = 64;
    std::vector<int> pageImages_;
    std::vector<int> pageRows_; // how many of its page's rows each image holds
    std::vector<uint8_t> rgba_;
};

// The back end the fonts draw through when none was set: the graphics kit's while it runs, else null.
GfxGlyphBackend* DefaultGlyphBackend();

} // namespace tarn
