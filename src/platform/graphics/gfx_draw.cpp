// Drawing operations of the kit: the sticky draw state, and images and primitives turned into
// triangles for the back end.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/graphics/gfx.h"
#include "platform/graphics/graphics_device.h"
#include "platform/graphics/image_table.h"

namespace tarn {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Clamps into 0..255: -5 gives 0, 300 gives 255, 128 stays. Callers use it for every channel, the
// blend parameter and the mask border.
int Clamp255(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Only the seven values of BlendModeValue pass; 5 to 9 and anything else are refused, so
// GfxSetBlendMode answers -1 and leaves the state as it was.
bool KnownBlendMode(int mode) {
    return mode == kBlendNone || mode == kBlendAlpha || mode == kBlendAdd || mode == kBlendSubtract ||
           mode == kBlendMultiply || mode == kBlendInvertedSource || mode == kBlendFadedMultiply;
}

// The blend parameter as vertex alpha: "none" and plain multiply take no parameter.
uint8_t BlendAlpha(const GfxDrawState& s) {
    if (s.blendMode == kBlendNone || s.blendMode == kBlendMultiply) return 255;
    // The cast cannot wrap, since GfxSetBlendMode stores blendParam already clamped to 0..255.
    return static_cast<uint8_t>(s.blendParam);
}

struct Point {
    double x, y;
};

// What an image handle draws from: its texture and its rectangle there, in texels.
struct Source {
    int texture = 0;
    float x = 0, y = 0, w = 0, h = 0;
};

// Clips the entry's rectangle to its storage: a view at x 90, 20 wide, on 100-wide storage gives w
// = min(20, 100 - 90) = 10. A stale handle or an empty remainder answers false and leaves `src`
// untouched.
bool ResolveSource(int handle, Source& src) {
    ImageEntry* e = Images().Find(handle);
    if (!e) return false;
    const ImageStorage& s = Images().StorageOf(*e);
    int w = std::min(e->width, s.width - e->x), h = std::min(e->height, s.height - e->y);
    if (w <= 0 || h <= 0) return false;
    src = Source{s.texture, float(e->x), float(e->y), float(w), float(h)};
    return true;
}

// Turns points into vertices for one draw call: tint and batch key are taken from the sticky draw
// state once, at construction, so a state change takes effect only for later draws.
class Emitter {
public:
    Emitter(const Source* src, VertexKind kind, bool opaque) : src_(src), kind_(kind), opaque_(opaque) {
        const GfxDrawState& s = Device().state;
        tint_[0] = uint8_t(s.r), tint_[1] = uint8_t(s.g), tint_[2] = uint8_t(s.b), tint_[3] = BlendAlpha(s);
        // The rule texture stays 0 here; only SetRule sets it, so masked draws batch apart from
        // plain ones and from each other by rule texture.
        key_ = BatchKey{src ? src->texture : 0, 0, s.blendMode, s.filter};
    }
    void SetColor(ColorValue c) {
        const GfxDrawState& s = Device().state;
        // The colour channel is scaled by the brightness with rounding: red 200 at brightness 128
        // gives (200 * 128 + 127) / 255 = 100; brightness 255 leaves every channel as it is. Alpha
        // keeps the blend value from the constructor.
        tint_[0] = uint8_t((((c >> 16) & 0xFF) * s.r + 127) / 255);
        tint_[1] = uint8_t((((c >> 8) & 0xFF) * s.g + 127) / 255);
        tint_[2] = uint8_t(((c & 0xFF) * s.b + 127) / 255);
    }
    // `rule` must not be null: its texture is read at once.
    void SetRule(const Source* rule, double border, double range) {
        rule_ = rule, border_ = float(border), range_ = float(range);
        key_.rule = rule->texture;
    }
    // Each vertex carries the source's texel rectangle; with no source (solid draws) those fields
    // stay zero, as do u2 and v2 when not given.
    Vertex Make(Point p, Point uv, Point uv2 = {0, 0}) const {
        Vertex v{};
        v.x = float(p.x), v.y = float(p.y);
        v.u = float(uv.x), v.v = float(uv.y);
        v.r = tint_[0], v.g = tint_[1], v.b = tint_[2], v.a = tint_[3];
        if (src_) v.regionX = src_->x, v.regionY = src_->y, v.regionW = src_->w, v.regionH = src_->h;
        v.u2 = float(uv2.x), v.v2 = float(uv2.y);
        v.kind = float(static_cast<int>(kind_));
        v.border = border_, v.range = range_;
        v.opaque = opaque_ ? 1.0f : 0.0f;
        return v;
    }
    // Corners top-left, top-right, bottom-right, bottom-left; split along TR-BL.
    void Quad(const Point p[4], const Point uv[4], const Point* uv2 = nullptr) {
        static const Point zero[4] = {};
        if (!uv2) uv2 = zero;
        // Triangles (TL, TR, BL) and (TR, BR, BL), so both share the TR-BL edge; missing second
        // coordinates are taken as zero.
        Vertex v[6] = {Make(p[0], uv[0], uv2[0]), Make(p[1], uv[1], uv2[1]), Make(p[3], uv[3], uv2[3]),
                       Make(p[1], uv[1], uv2[1]), Make(p[2], uv[2], uv2[2]), Make(p[3], uv[3], uv2[3])};
        Backend()->Submit(key_, v, 6);
    }
    void SolidRect(double x1, double y1, double x2, double y2) {
        Point p[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
        Point uv[4] = {};
        Quad(p, uv);
    }
    // A single triangle with zero texture coordinates, used for filled triangles and ellipse fans.
    void Triangle(Point a, Point b, Point c) {
        Vertex v[3] = {Make(a, {0, 0}), Make(b, {0, 0}), Make(c, {0, 0})};
        Backend()->Submit(key_, v, 3);
    }

private:
    // Borrowed: the Source lives on the caller's stack and must outlive the emitter, which every
    // caller here keeps within one function.
    const Source* src_;
    const Source* rule_ = nullptr;
    VertexKind kind_;
    bool opaque_;
    uint8_t tint_[4];
    float border_ = 0, range_ = 0;
    BatchKey key_;
};

// A thick line from a to b whose pixels run from a up to, not including, b.
void LineQuad(Emitter& em, double x1, double y1, double x2, double y2, double thickness) {
    // A line from a point to itself has zero length and draws nothing.
    double dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0) return;
    double ux = dx / len, uy = dy / len, half = thickness / 2;
    // Through pixel centres, pulled back half a pixel so the start pixel is in and the end out.
    Point a{x1 + 0.5 - ux * 0.5, y1 + 0.5 - uy * 0.5}, b{x2 + 0.5 - ux * 0.5, y2 + 0.5 - uy * 0.5};
    // The normal, half the thickness long, is laid off on both sides of the centre line.
    double nx = -uy * half, ny = ux * half;
    Point p[4] = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
    Point uv[4] = {};
    em.Quad(p, uv);
}

// Every draw answers -1 while no back end exists.
bool Ready() {
    return Backend() != nullptr;
}

// Draws src's rectangle (sx, sy, sw, sh) (relative to the image) onto the four corners.
int DrawImageCorners(const Point p[4], int handle, int trans, double sx, double sy, double sw, double sh,
                     bool mirrorX = false, bool mirrorY = false) {
    Source src;
    if (!Ready() || !ResolveSource(handle, src)) return -1;
    // The part's offsets are relative to the image; adding src.x and src.y makes them texel
    // coordinates in the shared texture. Mirroring swaps texture coordinates, never the corners.
    double u0 = src.x + sx, v0 = src.y + sy, u1 = u0 + sw, v1 = v0 + sh;
    if (mirrorX) std::swap(u0, u1);
    if (mirrorY) std::swap(v0, v1);
    Point uv[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    // trans 0 draws opaque; any other value draws with alpha.
    Emitter em(&src, VertexKind::Textured, trans == 0);
    em.Quad(p, uv);
    return 0;
}

int ImageSize(int handle, int& w, int& h) {
    // Callers take a negative answer as a stale handle and draw nothing.
    return GfxGetSize(handle, &w, &h);
}

} // namespace

// ---- Draw state -----------------------------------------------------------------------------

int GfxSetBlendMode(int mode, int param) {
    GraphicsDevice& d = Device();
    // An unknown mode returns before RecordCall, so refused calls are not recorded; known ones
    // record the parameter as given, not as clamped.
    if (!KnownBlendMode(mode)) return -1;
    d.state.blendMode = mode;
    d.state.blendParam = Clamp255(param);
    RecordCall("GfxSetBlendMode", {double(mode), double(param)});
    return 0;
}

int GfxSetBrightness(int r, int g, int b) {
    GraphicsDevice& d = Device();
    d.state.r = Clamp255(r), d.state.g = Clamp255(g), d.state.b = Clamp255(b);
    RecordCall("GfxSetBrightness", {double(r), double(g), double(b)});
    return 0;
}

int GfxSetFilterMode(int mode) {
    // Any nonzero mode selects linear filtering.
    Device().state.filter = mode ? 1 : 0;
    RecordCall("GfxSetFilterMode", {double(mode)});
    return 0;
}

// Channels outside 0..255 are clamped, so a too-large value gives the full channel.
ColorValue GfxMakeColor(int r, int g, int b) {
    // Example: (300, -1, 128) gives 0xFF0080.
    return (ColorValue(Clamp255(r)) << 16) | (ColorValue(Clamp255(g)) << 8) | ColorValue(Clamp255(b));
}

int GfxSetUseColorKey(int) {
    return 0;
}
int GfxSetCreateFlag(int) {
    return 0;
}

GfxDrawState GfxGetDrawState() {
    // Answers a copy: changing it does not change the device's state.
    return Device().state;
}

// ---- Images ---------------------------------------------------------------------------------

// The corners of an image placed at (x, y), summed in doubles: a place near the int range's end
// (a character scrolled far off) must not overflow.
static void RectCorners(int x, int y, int w, int h, Point (&p)[4]) {
    // Example: x = INT_MAX - 5 with w = 10 gives right = INT_MAX + 5 exactly in a double, where an
    // int sum would overflow.
    const double left = x, top = y, right = left + w, bottom = top + h;
    p[0] = {left, top};
    p[1] = {right, top};
    p[2] = {right, bottom};
    p[3] = {left, bottom};
}

int GfxDrawImage(int x, int y, int handle, int trans) {
    // The call is recorded before any check, so a draw with a stale handle is recorded too.
    RecordCall("GfxDrawImage", {double(x), double(y), double(handle), double(trans)});
    int w, h;
    if (ImageSize(handle, w, h) < 0) return -1;
    Point p[4];
    RectCorners(x, y, w, h, p);
    return DrawImageCorners(p, handle, trans, 0, 0, w, h);
}

int GfxDrawImagePart(int x, int y, int srcX, int srcY, int width, int height, int handle, int trans, int reverseX,
                     int reverseY) {
    RecordCall("GfxDrawImagePart", {double(x), double(y), double(srcX), double(srcY), double(width), double(height),
                                    double(handle), double(trans), double(reverseX), double(reverseY)});
    int w, h;
    if (ImageSize(handle, w, h) < 0) return -1;
    // Only the part that lies inside the image is drawn, at its place within the requested rectangle.
    const int64_t srcX1 = int64_t{srcX} + width, srcY1 = int64_t{srcY} + height;
    int sx0 = std::max(srcX, 0), sy0 = std::max(srcY, 0);
    int sx1 = static_cast<int>(std::min<int64_t>(srcX1, w)), sy1 = static_cast<int>(std::min<int64_t>(srcY1, h));
    // A part entirely outside the image draws nothing and answers 0; a zero or negative width or
    // height answers -1.
    if (sx0 >= sx1 || sy0 >= sy1) return width > 0 && height > 0 ? 0 : -1;
    double dx0 = double(x) + double(reverseX ? srcX1 - sx1 : int64_t{sx0} - srcX);
    double dy0 = double(y) + double(reverseY ? srcY1 - sy1 : int64_t{sy0} - srcY);
    double dw = sx1 - sx0, dh = sy1 - sy0;
    Point p[4] = {{dx0, dy0}, {dx0 + dw, dy0}, {dx0 + dw, dy0 + dh}, {dx0, dy0 + dh}};
    return DrawImageCorners(p, handle, trans, sx0, sy0, dw, dh, reverseX != 0, reverseY != 0);
}

int GfxDrawImagePartStretched(int x1, int y1, int x2, int y2, int srcX, int srcY, int width, int height, int handle,
                              int trans) {
    RecordCall("GfxDrawImagePartStretched", {double(x1), double(y1), double(x2), double(y2), double(srcX), double(srcY),
                                             double(width), double(height), double(handle), double(trans)});
    int w, h;
    // No clipping here: the whole source rectangle must lie inside. Comparing srcX > w - width
    // avoids overflowing srcX + width.
    if (ImageSize(handle, w, h) < 0 || srcX < 0 || srcY < 0 || width <= 0 || height <= 0 || srcX > w - width ||
        srcY > h - height)
        return -1;
    Point p[4] = {
        {double(x1), double(y1)}, {double(x2), double(y1)}, {double(x2), double(y2)}, {double(x1), double(y2)}};
    return DrawImageCorners(p, handle, trans, srcX, srcY, width, height);
}

int GfxDrawImageStretched(int x1, int y1, int x2, int y2, int handle, int trans) {
    RecordCall("GfxDrawImageStretched",
               {double(x1), double(y1), double(x2), double(y2), double(handle), double(trans)});
    int w, h;
    if (ImageSize(handle, w, h) < 0) return -1;
    // Reversed corners map the image's left edge to x1 all the same, which mirrors it.
    Point p[4] = {
        {double(x1), double(y1)}, {double(x2), double(y1)}, {double(x2), double(y2)}, {double(x1), double(y2)}};
    return DrawImageCorners(p, handle, trans, 0, 0, w, h);
}

int GfxDrawImageRotatedXY(double x, double y, double cx, double cy, double scaleX, double scaleY, double angle,
                          int handle, int trans, int reverseX, int reverseY) {
    RecordCall("GfxDrawImageRotatedXY", {x, y, cx, cy, scaleX, scaleY, angle, double(handle), double(trans),
                                         double(reverseX), double(reverseY)});
    int w, h;
    if (ImageSize(handle, w, h) < 0) return -1;
    // With y growing downwards, a positive angle turns clockwise. Each corner is taken relative to
    // the pivot (cx, cy), scaled per axis, turned, then moved to (x, y); at angle 0, scale 1 and
    // pivot (0, 0) the top-left lands on (x, y).
    double c = std::cos(angle), s = std::sin(angle);
    Point local[4] = {{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}};
    Point p[4];
    for (int i = 0; i < 4; ++i) {
        double lx = (local[i].x - cx) * scaleX, ly = (local[i].y - cy) * scaleY;
        p[i] = {x + lx * c - ly * s, y + lx * s + ly * c};
    }
    return DrawImageCorners(p, handle, trans, 0, 0, w, h, reverseX != 0, reverseY != 0);
}

int GfxDrawImageRotated(double x, double y, double scale, double angle, int handle, int trans, int reverseX,
                        int reverseY) {
    RecordCall("GfxDrawImageRotated",
               {x, y, scale, angle, double(handle), double(trans), double(reverseX), double(reverseY)});
    int w, h;
    if (ImageSize(handle, w, h) < 0) return -1;
    double c = std::cos(angle), s = std::sin(angle);
    Point local[4] = {{0, 0}, {double(w), 0}, {double(w), double(h)}, {0, double(h)}};
    Point p[4];
    for (int i = 0; i < 4; ++i) {
        // The pivot is the image's centre: a 64 by 32 image at scale 2 has its top-left corner at
        // (-64, -32) before the turn.
        double lx = (local[i].x - w / 2.0) * scale, ly = (local[i].y - h / 2.0) * scale;
        p[i] = {x + lx * c - ly * s, y + lx * s + ly * c};
    }
    return DrawImageCorners(p, handle, trans, 0, 0, w, h, reverseX != 0, reverseY != 0);
}

int GfxDrawImageQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int handle, int trans) {
    RecordCall("GfxDrawImageQuad", {double(x1), double(y1), double(x2), double(y2), double(x3), double(y3), double(x4),
                                    double(y4), double(handle), double(trans)});
    int w, h;
    if (ImageSize(handle, w, h) < 0) return -1;
    // Corners are used as given; a quad that is no parallelogram shows the texture bending along
    // the TR-BL diagonal, as each triangle maps it affinely.
    Point p[4] = {
        {double(x1), double(y1)}, {double(x2), double(y2)}, {double(x3), double(y3)}, {double(x4), double(y4)}};
    return DrawImageCorners(p, handle, trans, 0, 0, w, h);
}

int GfxDrawImageTiled(int x1, int y1, int x2, int y2, int ox, int oy, double scale, double angle, int handle,
                      int trans) {
    RecordCall("GfxDrawImageTiled", {double(x1), double(y1), double(x2), double(y2), double(ox), double(oy), scale,
                                     angle, double(handle), double(trans)});
    Source src;
    if (!Ready() || !ResolveSource(handle, src) || scale <= 0 || !std::isfinite(scale) || !std::isfinite(angle))
        return -1;
    // Reversed corners are put in order, so, unlike GfxDrawImageStretched, the tiled fill never
    // mirrors; a zero-width or zero-height area draws nothing and answers 0.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x1 == x2 || y1 == y2) return 0;
    // The centre in doubles: corners may lie anywhere in the int range.
    double mx = (double(x1) + x2) / 2.0, my = (double(y1) + y2) / 2.0;
    // The cosine and sine of -angle undo the pattern's turn when mapping screen points back to
    // pattern coordinates.
    double c = std::cos(-angle), s = std::sin(-angle);
    Point p[4] = {
        {double(x1), double(y1)}, {double(x2), double(y1)}, {double(x2), double(y2)}, {double(x1), double(y2)}};
    Point uv[4];
    for (int i = 0; i < 4; ++i) {
        // Screen point -> pattern coordinates: undo the turn about the centre, the scale, the shift.
        double rx = p[i].x - mx, ry = p[i].y - my;
        // Example at angle 0, scale 2, ox 0: the corner 100 pixels right of x1 gets tx = 100 / 2 =
        // 50, so 50 texels span 100 pixels. With ox 4, texel 0 appears 8 pixels right of x1. The
        // coordinates are not wrapped and may run far past the region; they are passed with the
        // Tiled kind.
        double tx = (rx * c - ry * s + (mx - x1)) / scale - ox, ty = (rx * s + ry * c + (my - y1)) / scale - oy;
        uv[i] = {src.x + tx, src.y + ty};
    }
    Emitter em(&src, VertexKind::Tiled, trans == 0);
    em.Quad(p, uv);
    return 0;
}

int GfxDrawImageMasked(int x, int y, int handle, int trans, int rule, int border, int range) {
    RecordCall("GfxDrawImageMasked",
               {double(x), double(y), double(handle), double(trans), double(rule), double(border), double(range)});
    Source src, ruleSrc;
    // Both the image and the rule must resolve, or nothing is drawn.
    if (!Ready() || !ResolveSource(handle, src) || !ResolveSource(rule, ruleSrc)) return -1;
    int w, h;
    ImageSize(handle, w, h);
    Point p[4];
    RectCorners(x, y, w, h, p);
    // The image's resolved region fills the placed rectangle, and uv2 stretches the rule's whole
    // region over the same corners.
    Point uv[4] = {{src.x, src.y}, {src.x + src.w, src.y}, {src.x + src.w, src.y + src.h}, {src.x, src.y + src.h}};
    Point uv2[4] = {{ruleSrc.x, ruleSrc.y},
                    {ruleSrc.x + ruleSrc.w, ruleSrc.y},
                    {ruleSrc.x + ruleSrc.w, ruleSrc.y + ruleSrc.h},
                    {ruleSrc.x, ruleSrc.y + ruleSrc.h}};
    Emitter em(&src, VertexKind::Masked, trans == 0);
    // The border is clamped to 0..255 and a range below 1 becomes 1.
    em.SetRule(&ruleSrc, Clamp255(border), std::max(range, 1));
    em.Quad(p, uv, uv2);
    return 0;
}

// ---- Primitives -----------------------------------------------------------------------------

int GfxDrawRect(int x1, int y1, int x2, int y2, ColorValue color, int fill) {
    RecordCall("GfxDrawRect", {double(x1), double(y1), double(x2), double(y2), double(color), double(fill)});
    if (!Ready()) return -1;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Reversed corners are put in order; a zero-width or zero-height rectangle draws nothing and
    // answers 0.
    if (x1 == x2 || y1 == y2) return 0;
    Emitter em(nullptr, VertexKind::Solid, false);
    em.SetColor(color);
    // Widths in 64 bits: corners may lie anywhere in the int range.
    if (fill || int64_t{x2} - x1 <= 2 || int64_t{y2} - y1 <= 2) {
        em.SolidRect(x1, y1, x2, y2);
        return 0;
    }
    // Example (0, 0) to (10, 5): rows 0 and 4 full width, then columns 0 and 9 over rows 1 to 3,
    // so no pixel is drawn twice.
    em.SolidRect(x1, y1, x2, y1 + 1);
    em.SolidRect(x1, y2 - 1, x2, y2);
    em.SolidRect(x1, y1 + 1, x1 + 1, y2 - 1);
    em.SolidRect(x2 - 1, y1 + 1, x2, y2 - 1);
    return 0;
}

int GfxDrawLine(int x1, int y1, int x2, int y2, ColorValue color, int thickness) {
    RecordCall("GfxDrawLine", {double(x1), double(y1), double(x2), double(y2), double(color), double(thickness)});
    if (!Ready()) return -1;
    Emitter em(nullptr, VertexKind::Solid, false);
    em.SetColor(color);
    // A thickness below 1 becomes 1.
    LineQuad(em, x1, y1, x2, y2, std::max(thickness, 1));
    return 0;
}

int GfxDrawEllipse(int cx, int cy, int rx, int ry, ColorValue color, int fill, int thickness) {
    RecordCall("GfxDrawEllipse",
               {double(cx), double(cy), double(rx), double(ry), double(color), double(fill), double(thickness)});
    if (!Ready()) return -1;
    // Radii in 64 bits: the int range's ends have no int magnitude, nor do their sums.
    const int64_t radiusX = std::llabs(rx), radiusY = std::llabs(ry);
    if (radiusX == 0 && radiusY == 0) return 0;
    Emitter em(nullptr, VertexKind::Solid, false);
    em.SetColor(color);
    // Example: radii 10 and 10 give 40 segments; 3 and 3 give 12, raised to 16; large radii stop
    // at 512.
    const int segments = static_cast<int>(std::clamp<int64_t>((radiusX + radiusY) * 2, 16, 512));
    Point centre{cx + 0.5, cy + 0.5};
    double t = std::max(thickness, 1);
    // A point on the ring at angle step i: the radius plus half a pixel, less `shrink`, never
    // below 0. Step `segments` wraps to the first point, closing the ring.
    auto at = [&](int i, double shrink) {
        double a = 2 * kPi * i / segments;
        return Point{centre.x + std::max(static_cast<double>(radiusX) + 0.5 - shrink, 0.0) * std::cos(a),
                     centre.y + std::max(static_cast<double>(radiusY) + 0.5 - shrink, 0.0) * std::sin(a)};
    };
    for (int i = 0; i < segments; ++i) {
        if (fill) {
            em.Triangle(centre, at(i, 0), at(i + 1, 0));
        } else {
            // The outline is a band from the outer radius inwards by the thickness, one quad per
            // segment.
            Point p[4] = {at(i, 0), at(i + 1, 0), at(i + 1, t), at(i, t)};
            Point uv[4] = {};
            em.Quad(p, uv);
        }
    }
    return 0;
}

int GfxDrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, ColorValue color, int fill) {
    RecordCall("GfxDrawTriangle",
               {double(x1), double(y1), double(x2), double(y2), double(x3), double(y3), double(color), double(fill)});
    if (!Ready()) return -1;
    Emitter em(nullptr, VertexKind::Solid, false);
    em.SetColor(color);
    if (fill) {
        em.Triangle({double(x1), double(y1)}, {double(x2), double(y2)}, {double(x3), double(y3)});
    } else {
        // Each side stops short of its end corner, which the next side begins with, so every
        // corner pixel is drawn once.
        LineQuad(em, x1, y1, x2, y2, 1);
        LineQuad(em, x2, y2, x3, y3, 1);
        LineQuad(em, x3, y3, x1, y1, 1);
    }
    return 0;
}

} // namespace tarn
