// Nearest-sample compositing of atlas glyphs onto an RGBA canvas.
#include "platform/text/glyph_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarn {

// Both sides are raised to at least 1, so the RGBA buffer (4 bytes a pixel) is never empty and the
// bound checks below always have a real range.
GlyphCanvas::GlyphCanvas(int width, int height)
    : width_(std::max(1, width)), height_(std::max(1, height)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0) {}

// Each pixel becomes R, G, B taken from 0xRRGGBB plus the given alpha; 0x102030 writes the bytes
// 0x10, 0x20, 0x30, alpha.
void GlyphCanvas::Clear(uint32_t colour, uint8_t alpha) {
    for (size_t i = 0; i < pixels_.size(); i += 4) {
        pixels_[i] = static_cast<uint8_t>(colour >> 16);
        pixels_[i + 1] = static_cast<uint8_t>(colour >> 8);
        pixels_[i + 2] = static_cast<uint8_t>(colour);
        pixels_[i + 3] = alpha;
    }
}

uint32_t GlyphCanvas::ColourAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
    // Packs the three colour bytes back into 0xRRGGBB and leaves alpha out; coordinates off the
    // canvas give 0, the same value as black.
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

uint8_t GlyphCanvas::AlphaAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4 + 3];
}

// Keeps a private copy of each atlas page. Only the given rectangle is copied, because `pixels` is
// the whole page and each row offset steps by pageSize in both buffers.
void GlyphCanvas::UpdatePage(int page, int pageSize, const uint8_t* pixels, int x, int y, int width, int height) {
    if (page < 0) return;
    // A new page size gives every held copy the wrong shape, so all copies are dropped and rebuilt
    // as pages are sent again.
    if (pageSize != pageSize_) {
        pages_.clear();
        pageSize_ = pageSize;
    }
    if (static_cast<size_t>(page) >= pages_.size()) pages_.resize(static_cast<size_t>(page) + 1);
    auto& copy = pages_[static_cast<size_t>(page)];
    // A new or dropped page starts as zero coverage, which DrawGlyph skips; resize leaves the
    // bytes of an existing page as they are.
    copy.resize(static_cast<size_t>(pageSize) * static_cast<size_t>(pageSize), 0);
    for (int row = y; row < y + height; ++row) {
        size_t offset = static_cast<size_t>(row) * static_cast<size_t>(pageSize) + static_cast<size_t>(x);
        std::memcpy(copy.data() + offset, pixels + offset, static_cast<size_t>(width));
    }
}

bool GlyphCanvas::DrawGlyph(int page, int sourceX, int sourceY, int width, int height, const GlyphQuad& quad,
                            uint32_t colour) {
    if (page < 0 || static_cast<size_t>(page) >= pages_.size() || width <= 0 || height <= 0) return false;
    const auto& source = pages_[static_cast<size_t>(page)];
    // The quad is a parallelogram: origin at corner 0, axes towards corners 1 and 3.
    double ox = quad.x[0], oy = quad.y[0];
    double ux = quad.x[1] - ox, uy = quad.y[1] - oy;
    double vx = quad.x[3] - ox, vy = quad.y[3] - oy;
    // det is the signed area of the parallelogram and the divisor that maps screen points back
    // into the quad's s, t coordinates.
    double det = ux * vy - uy * vx;
    if (!std::isfinite(det)) return false;
    // A quad with no area covers no pixels, so nothing is drawn, yet the call still reports
    // success.
    if (std::fabs(det) < 1e-9) return true;
    double minX = std::min({quad.x[0], quad.x[1], quad.x[2], quad.x[3]});
    double maxX = std::max({quad.x[0], quad.x[1], quad.x[2], quad.x[3]});
    double minY = std::min({quad.y[0], quad.y[1], quad.y[2], quad.y[3]});
    double maxY = std::max({quad.y[0], quad.y[1], quad.y[2], quad.y[3]});
    // Clamped as doubles first: a far-off quad must not overflow the conversion.
    int x0 = static_cast<int>(std::clamp(std::floor(minX), 0.0, double(width_)));
    int x1 = static_cast<int>(std::clamp(std::ceil(maxX), -1.0, double(width_ - 1)));
    int y0 = static_cast<int>(std::clamp(std::floor(minY), 0.0, double(height_)));
    int y1 = static_cast<int>(std::clamp(std::ceil(maxY), -1.0, double(height_ - 1)));
    uint8_t r = static_cast<uint8_t>(colour >> 16), g = static_cast<uint8_t>(colour >> 8),
            b = static_cast<uint8_t>(colour);
    for (int py = y0; py <= y1; ++py) {
        for (int px = x0; px <= x1; ++px) {
            // Pixel centre into the quad's unit square.
            double dx = px + 0.5 - ox, dy = py + 0.5 - oy;
            // Solves centre = origin + s*u + t*v by Cramer's rule; s and t both in [0, 1) mean the
            // pixel centre lies inside the quad.
            double s = (dx * vy - dy * vx) / det;
            double t = (ux * dy - uy * dx) / det;
            if (s < 0 || t < 0 || s >= 1 || t >= 1) continue;
            // Nearest sample: for a source 10 pixels wide and s = 0.37, the column read is sourceX
            // + 3.
            int sx = sourceX + static_cast<int>(s * width);
            int sy = sourceY + static_cast<int>(t * height);
            unsigned coverage =
                source[static_cast<size_t>(sy) * static_cast<size_t>(pageSize_) + static_cast<size_t>(sx)];
            if (coverage == 0) continue;
            uint8_t* p =
                &pixels_[(static_cast<size_t>(py) * static_cast<size_t>(width_) + static_cast<size_t>(px)) * 4];
            // Each channel is the rounded blend (coverage*colour + (255 - coverage)*destination) /
            // 255. For a white glyph over black at coverage 128: (255*128 + 127) / 255 = 128.
            p[0] = static_cast<uint8_t>((r * coverage + p[0] * (255 - coverage) + 127) / 255);
            p[1] = static_cast<uint8_t>((g * coverage + p[1] * (255 - coverage) + 127) / 255);
            p[2] = static_cast<uint8_t>((b * coverage + p[2] * (255 - coverage) + 127) / 255);
            // Alpha adds the remaining share of the old alpha to the coverage, so an opaque
            // destination stays at 255 (100 + 255*155/255 = 255).
            p[3] = static_cast<uint8_t>(coverage + p[3] * (255 - coverage) / 255);
        }
    }
    return true;
}

} // namespace tarn
