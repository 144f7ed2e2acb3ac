// Atlas pages as white images whose alpha is the coverage (each as far down as glyphs were placed); glyph colour
// through the brightness.
#include "platform/text/gfx_glyph_backend.h"

#include "platform/graphics/gfx.h"
#include "platform/graphics/graphics_device.h"
#include "platform/system/handle.h"

#include <algorithm>
#include <cmath>

namespace tarn {

namespace {

bool Live(int image) {
    return image > 0 && GfxGetSize(image, nullptr, nullptr) == 0;
}

// Whether the quad is an upright rectangle (no turn), so a part can be stretched into it.
bool Upright(const GlyphQuad& q) {
    return q.y[0] == q.y[1] && q.y[2] == q.y[3] && q.x[0] == q.x[3] && q.x[1] == q.x[2] && q.x[1] >= q.x[0] &&
           q.y[3] >= q.y[0];
}

} // namespace

void GfxGlyphBackend::UpdatePage(int page, int pageSize, const uint8_t* pixels, int x, int y, int width, int height) {
    if (page < 0) return;
    if (static_cast<size_t>(page) >= pageImages_.size()) {
        pageImages_.resize(static_cast<size_t>(page) + 1, -1);
        pageRows_.resize(static_cast<size_t>(page) + 1, 0);
    }
    int& image = pageImages_[static_cast<size_t>(page)];
    int& rows = pageRows_[static_cast<size_t>(page)];
    if (!Live(image)) rows = 0;
    // The image holds the page's top rows only, as far as glyphs were placed: a page fills from the top, and
    // a first text needs a strip of it, not the whole page. It grows by doubling, so its height stays a power
    // of two like the page's and a texel lands at the same place in either.
    if (y + height > rows) {
        int grown = std::min(pageSize, kFirstRows);
        while (grown < y + height && grown < pageSize)
            grown = std::min(pageSize, grown * 2);
        if (Live(image)) HandleDelete(image);
        image = -1;
        rows = grown;
        x = y = 0;
        width = pageSize;
        height = rows;
    }
    rgba_.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int row = 0; row < height; ++row) {
        const uint8_t* in =
            pixels + static_cast<size_t>(y + row) * static_cast<size_t>(pageSize) + static_cast<size_t>(x);
        uint8_t* out = rgba_.data() + static_cast<size_t>(row) * static_cast<size_t>(width) * 4;
        for (int column = 0; column < width; ++column) {
            out[column * 4] = out[column * 4 + 1] = out[column * 4 + 2] = 255;
            out[column * 4 + 3] = in[column];
        }
    }
    if (image < 0) {
        image = GfxCreateFromPixels(pageSize, rows, rgba_.data());
        if (image < 0) rows = 0;
    } else {
        GfxUpdatePixels(image, x, y, width, height, rgba_.data());
    }
}

bool GfxGlyphBackend::DrawGlyph(int page, int sourceX, int sourceY, int width, int height, const GlyphQuad& quad,
                                uint32_t colour) {
    if (page < 0 || static_cast<size_t>(page) >= pageImages_.size()) return false;
    int image = pageImages_[static_cast<size_t>(page)];
    if (!Live(image)) return false;
    GfxDrawState state = GfxGetDrawState();
    // The glyph's colour multiplies the brightness in force, as drawing a coloured image would.
    GfxSetBrightness(state.r * int((colour >> 16) & 0xFF) / 255, state.g * int((colour >> 8) & 0xFF) / 255,
                     state.b * int(colour & 0xFF) / 255);
    int result;
    if (Upright(quad)) {
        result = GfxDrawImagePartStretched(int(std::lround(quad.x[0])), int(std::lround(quad.y[0])),
                                           int(std::lround(quad.x[2])), int(std::lround(quad.y[2])), sourceX, sourceY,
                                           width, height, image, 1);
    } else {
        int view = GfxDeriveImage(sourceX, sourceY, width, height, image);
        double dx = quad.x[1] - quad.x[0], dy = quad.y[1] - quad.y[0];
        double ex = quad.x[3] - quad.x[0], ey = quad.y[3] - quad.y[0];
        result = GfxDrawImageRotatedXY(quad.x[0], quad.y[0], 0.0, 0.0, std::hypot(dx, dy) / width,
                                       std::hypot(ex, ey) / height, std::atan2(dy, dx), view, 1);
        HandleDelete(view);
    }
    GfxSetBrightness(state.r, state.g, state.b);
    return result == 0;
}

GfxGlyphBackend* DefaultGlyphBackend() {
    static auto* backend = new GfxGlyphBackend;
    return Backend() ? backend : nullptr;
}

} // namespace tarn
