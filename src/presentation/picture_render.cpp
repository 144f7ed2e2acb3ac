// Picture::Draw, rendering half: the pattern and opacity, the brightness and additive passes, and the
// content by kind (images, turned and free-cornered images, texts, shapes, gradients and window pictures).
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "data/script_arithmetic.h"
#include "platform/graphics/gfx.h"
#include "presentation/picture.h"
#include "presentation/picture_draw.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Kit coordinates: game pixels times the screen scale, saturated to the int range (huge values are
// merely off-screen).
int Kit(int64_t gamePixels, int64_t scale) {
    // Example: 3 game pixels at screen scale 2 give kit coordinate 6.
    return ClampTo(MulDivSaturated(gamePixels, scale, 1), std::numeric_limits<int>::min(),
                   std::numeric_limits<int>::max());
}

// For values already in screen pixels: only the clamp, no scaling.
int KitInt(int64_t screenPixels) {
    return ClampTo(screenPixels, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// Blend types 5 to 14 have no mode of their own; they draw as type 0 (normal).
int32_t BlendType(int32_t blend) {
    return blend >= 0 && blend <= 4 ? blend : 0;
}

int BlendModeOf(int32_t blendType) {
    static constexpr int kModes[5] = {kBlendAlpha, kBlendAdd, kBlendSubtract, kBlendFadedMultiply,
                                      kBlendInvertedSource};
    // Takes BlendType's result, 0 to 4, which is exactly the table's range.
    return kModes[blendType];
}

// The gradient colour of three packed decimal digits: each digit times 29, at most 255.
std::array<int64_t, 3> GradientColour(int32_t digits) {
    std::array<int64_t, 3> colour{};
    const int32_t divisors[3] = {100, 10, 1};
    for (size_t c = 0; c < 3; ++c)
        colour[c] = std::clamp<int64_t>(digits / divisors[c] % 10 * 29, 0, 255);
    return colour;
}

// Holds references to the picture, its text and the frame geometry, so it lives only for one
// RenderPicture call; the scale is at least 1.
class Renderer {
public:
    // The text is the one part of the picture a draw changes: its render keeps the layout state.
    Renderer(const Picture& p, RichText& text, const PictureFrameGeometry& g, int handle)
        : p_(p), text_(text), g_(g), handle_(handle), scale_(std::max(1, CurrentRuntime().ScreenScale)) {}

    // The order of tests decides the kind: a string, then a shape with a negative code (a window),
    // another shape, a free-cornered image, a turned image, else the plain stretched image.
    // RenderPicture calls this twice when it adds the brightening pass.
    void DrawContent() {
        if (p_.isString) {
            const double q = static_cast<double>(g_.focusPercent);
            // Zoom and focus are both percents: zoomX 150 at focus 100 renders at 1.5.
            text_.Render(true, static_cast<double>(g_.zoomX) * 0.01 * q / 100,
                         static_cast<double>(g_.zoomY) * 0.01 * q / 100, 0.0);
        } else if (p_.isShape && p_.shapeCode < 0) {
            DrawWindow();
        } else if (p_.isShape) {
            DrawShape();
        } else if (p_.freeTransform) {
            // The corners go to the kit in the order 0, 1, 3, 2.
            GfxDrawImageQuad(Kit(g_.cornerX[0], scale_), Kit(g_.cornerY[0], scale_), Kit(g_.cornerX[1], scale_),
                             Kit(g_.cornerY[1], scale_), Kit(g_.cornerX[3], scale_), Kit(g_.cornerY[3], scale_),
                             Kit(g_.cornerX[2], scale_), Kit(g_.cornerY[2], scale_), handle_, 1);
        } else if (g_.rotated) {
            DrawRotated();
        } else {
            GfxDrawImageStretched(X(g_.left), Y(g_.top), X(g_.right), Y(g_.bottom), handle_, 1);
        }
    }

private:
    int X(int64_t v) const { return Kit(v, scale_); }
    int Y(int64_t v) const { return Kit(v, scale_); }
    int64_t Remaining() const { return p_.remaining; }

    // While moving, zoom goes from start to target as remaining falls: target 200, start 100,
    // focus 100, 5 of 10 left gives 200 + (100 - 200) * 5 / 10 = 150. Angles are tenths of a
    // degree, so 900 turns by pi / 2.
    void DrawRotated() {
        const int64_t q = g_.focusPercent;
        double zoom, turn;
        if (g_.isStatic) {
            zoom = static_cast<double>(MulDivSaturated(g_.uniformZoom, q, 100));
            turn = p_.angle * 3.1415926535 / 1800;
        } else {
            const int64_t target = MulDivSaturated(g_.uniformZoom, q, 100);
            const int64_t start = MulDivSaturated(g_.uniformZoomStart, q, 100);
            zoom = static_cast<double>(target + MulDivSaturated(start - target, Remaining(), p_.total));
            turn = static_cast<double>(InterpolatePair(p_.angle, p_.angleStart, p_.remaining, p_.total)) *
                   0.0017453292519444446;
        }
        GfxDrawImageRotated(X(g_.centreX), Y(g_.centreY), zoom * 0.01 * static_cast<double>(scale_), turn, handle_, 1,
                            0, 0);
    }

    void DrawShape() {
        const ColorValue white = GfxMakeColor(255, 255, 255);
        const int64_t x1 = X(g_.left), y1 = Y(g_.top), x2 = X(g_.right), y2 = Y(g_.bottom);
        const int fill = p_.filled;
        switch (p_.shapeCode) {
        case 0:
            GfxDrawRect(KitInt(x1), KitInt(y1), KitInt(x2), KitInt(y2), white, fill);
            break;
        case 1:
            GfxDrawLine(KitInt(x1), KitInt(y1), KitInt(x2), KitInt(y2), white, fill);
            break;
        case 2:
            // Centre is the midpoint and each radius half the extent: x1 0, x2 100 gives centre
            // 50, radius 50.
            GfxDrawEllipse(KitInt((x1 + x2) / 2), KitInt((y1 + y2) / 2), KitInt(std::llabs(x2 - x1) / 2),
                           KitInt(std::llabs(y2 - y1) / 2), white, fill, 1);
            break;
        case 3: {
            const int64_t mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
            int64_t t[6];
            // Param 1 spans the top edge with its tip at the bottom middle, 4 the reverse; 2 spans
            // the right edge pointing left, 3 the left edge pointing right. Any other param draws
            // nothing.
            switch (p_.shapeParam) {
            case 1:
                t[0] = x1, t[1] = y1, t[2] = x2, t[3] = y1, t[4] = mx, t[5] = y2;
                break;
            case 2:
                t[0] = x2, t[1] = y1, t[2] = x2, t[3] = y2, t[4] = x1, t[5] = my;
                break;
            case 3:
                t[0] = x1, t[1] = y1, t[2] = x1, t[3] = y2, t[4] = x2, t[5] = my;
                break;
            case 4:
                t[0] = x1, t[1] = y2, t[2] = x2, t[3] = y2, t[4] = mx, t[5] = y1;
                break;
            default:
                return;
            }
            GfxDrawTriangle(KitInt(t[0]), KitInt(t[1]), KitInt(t[2]), KitInt(t[3]), KitInt(t[4]), KitInt(t[5]), white,
                            fill);
            break;
        }
        case 4:
        case 5:
            DrawGradient(p_.shapeCode == 5, x1, y1, x2, y2);
            break;
        default:
            break;
        }
    }

    // Strips one screen scale wide from the start colour toward the end colour, then the rest in the end
    // colour. Strips off the surface are not submitted: the same image, bounded work for any width.
    void DrawGradient(bool vertical, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        // The param holds two three-digit colours: 925100 runs from 925 to 100.
        const std::array<int64_t, 3> from = GradientColour(p_.shapeParam / 1000);
        const std::array<int64_t, 3> to = GradientColour(p_.shapeParam % 1000);
        const int64_t a1 = vertical ? y1 : x1, a2 = vertical ? y2 : x2;
        const int64_t surface = vertical ? CurrentRuntime().DisplayHeight : CurrentRuntime().DisplayWidth;
        // One strip per screen scale of length: 11 kit pixels at scale 2 give 5 strips.
        const int64_t n = std::llabs(a2 - a1) / scale_;
        auto rect = [&](int64_t from, int64_t until, ColorValue colour) {
            if (vertical)
                GfxDrawRect(KitInt(x1), KitInt(from), KitInt(x2), KitInt(until), colour, 1);
            else
                GfxDrawRect(KitInt(from), KitInt(y1), KitInt(until), KitInt(y2), colour, 1);
        };
        // Only strips that can reach the surface are looped, with a strip of margin each side: a1
        // -10, scale 2 and a 640 surface start at strip 4 and stop at 326 or n, whichever is less.
        const int64_t first = std::clamp<int64_t>(-a1 / scale_ - 1, 0, n);
        const int64_t last = std::clamp<int64_t>((surface - a1) / scale_ + 1, 0, n);
        for (int64_t i = first; i < last; ++i) {
            const int64_t at = a1 + i * scale_;
            if (at + scale_ <= 0 || at >= surface) continue;
            int channel[3];
            for (size_t c = 0; c < 3; ++c)
                channel[c] = static_cast<int>(from[c] - (from[c] - to[c]) * i / n);
            rect(at, at + scale_, GfxMakeColor(channel[0], channel[1], channel[2]));
        }
        // The leftover shorter than one strip, 10 to 11 in the 11-pixel example, takes the end
        // colour.
        rect(a1 + n * scale_, a2,
             GfxMakeColor(static_cast<int>(to[0]), static_cast<int>(to[1]), static_cast<int>(to[2])));
    }

    void Piece(size_t k, int64_t left, int64_t top, int64_t right, int64_t bottom) {
        GfxDrawImageStretched(X(left), Y(top), X(right), Y(bottom), p_.pieces[k], 1);
    }

    // Untiled edges are stretched; tiled ones repeat the piece at screen scale from the given
    // offset and turn.
    void Edge(size_t k, int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t ox, int64_t oy, double turn) {
        if (!p_.tiledEdges) {
            Piece(k, left, top, right, bottom);
            return;
        }
        GfxDrawImageTiled(X(left), Y(top), X(right), Y(bottom), KitInt(ox), KitInt(oy), static_cast<double>(scale_),
                          turn, p_.pieces[k], 1);
    }

    // A 3 x 3 skin: corners at their own size, then the left, right, top edges, the centre, the bottom edge.
    void DrawWindow() {
        const int64_t cw = p_.cellWidth, ch = p_.cellHeight;
        const int64_t l = g_.left, t = g_.top, r = g_.right, b = g_.bottom;
        // Pieces run row by row, so 0, 2, 6 and 8 are the corners, each one cell in size.
        Piece(0, l, t, l + cw, t + ch);
        Piece(2, r - cw, t, r, t + ch);
        Piece(6, l, b - ch, l + cw, b);
        Piece(8, r - cw, b - ch, r, b);
        // Half of what is left after whole pairs of cells: 100 high with 16-pixel cells gives (84
        // % 32) / 2 = 10.
        const int64_t alongY = (b - t - ch) % (2 * ch) / 2, alongX = (r - l - cw) % (2 * cw) / 2;
        // The angle turns only the centre piece, interpolated like a turned image while moving.
        const int32_t angle = g_.isStatic ? p_.angle : InterpolatePair(p_.angle, p_.angleStart, p_.remaining, p_.total);
        const double turn = angle / 1800.0 * 3.1415926535;
        Edge(3, l, t + ch, l + cw, b - ch, 0, alongY, 0.0);
        Edge(5, r - cw, t + ch, r, b - ch, 0, alongY, 0.0);
        Edge(1, l + cw, t, r - cw, t + ch, alongX, 0, 0.0);
        Edge(4, l + cw, t + ch, r - cw, b - ch, alongX, alongY, turn);
        Edge(7, l + cw, b - ch, r - cw, b, alongX, 0, 0.0);
    }

    const Picture& p_;
    RichText& text_;
    const PictureFrameGeometry& g_;
    int handle_;
    int64_t scale_;
};

} // namespace

void RenderPicture(Picture& p, const PictureFrameGeometry& g) {
    int handle = -1;
    if (p.isShape && p.shapeCode < 0) {
        // A window picture needs its nine pieces, each at least one pixel (the tiling divides by them).
        if (p.pieces.size() < 9 || p.cellWidth < 1 || p.cellHeight < 1) return;
    } else if (!p.isShape && !p.isString) {
        // An animation overrides the pattern; patterns count from 1, so pattern 1 draws piece 0.
        const int32_t pattern = p.animStep > 0 ? p.animCurrent : p.pattern;
        // A pattern beyond the pieces draws nothing: a refused show keeps its pattern, and an animation or a
        // loaded save may name pieces the image does not have.
        if (pattern <= 0 || static_cast<size_t>(pattern) > p.pieces.size()) return;
        handle = p.pieces[static_cast<size_t>(pattern - 1)];
    }
    // A total of at least 1 keeps the divisions defined, and a negative remaining counts as 0.
    // Opacity 200 from 0 with 5 of 10 left gives 200 - 200 * 5 / 10 = 100.
    const int64_t total = std::max(1, p.total), remaining = p.remaining;
    const int64_t opacityNow =
        p.opacity + MulDivSaturated(int64_t{p.opacityStart} - p.opacity, std::max<int64_t>(0, remaining), total);
    // Returning here, before any kit state is set, leaves nothing to restore.
    if (opacityNow <= 0) return;

    const int32_t blendType = BlendType(p.blend);
    const bool atRest = g.isStatic && !p.erasing;
    int mode = BlendModeOf(blendType);
    int64_t alpha;
    // Erasing fades from the opacity toward 0 as remaining runs down, whatever opacityStart holds.
    if (p.erasing) {
        alpha = MulDivSaturated(p.opacity, remaining, total);
    } else if (atRest) {
        alpha = p.opacity;
        if (p.opacity == 255 && blendType == 0) mode = kBlendNone;
    } else {
        alpha = opacityNow;
    }
    const int alphaParam = ClampTo(alpha, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());

    std::array<int64_t, 3> toneNow{};
    bool brightens = false;
    for (size_t c = 0; c < 3; ++c) {
        toneNow[c] =
            atRest ? p.tone[c]
                   : p.tone[c] +
                         (remaining > 0 ? MulDivSaturated(int64_t{p.toneStart[c]} - p.tone[c], remaining, total) : 0);
        const int64_t effect = g.effectColour[c];
        // A second, additive pass is needed when any channel's tone plus effect reaches 1, at the
        // end value or, while moving, at the start value.
        brightens = brightens || p.tone[c] + effect >= 1 || (!atRest && p.toneStart[c] + effect >= 1);
    }
    // The first pass scales by value + 255: tone -100 gives 155 and darkens, +50 gives 255. The
    // second adds value clamped to 0..255: +50 adds 50, -100 adds nothing.
    auto brightness = [&](bool second, size_t c) {
        const int64_t value = toneNow[c] + g.effectColour[c];
        return static_cast<int>(second ? std::clamp<int64_t>(value, 0, 255) : std::clamp<int64_t>(value + 255, 0, 255));
    };

    // The renderer writes to the picture's own text, so a string picture's layout state is updated
    // by the draw.
    Renderer renderer(p, p.text, g, handle);
    GfxSetBlendMode(mode, alphaParam);
    GfxSetBrightness(brightness(false, 0), brightness(false, 1), brightness(false, 2));
    renderer.DrawContent();
    if (brightens) {
        GfxSetBrightness(brightness(true, 0), brightness(true, 1), brightness(true, 2));
        GfxSetBlendMode(kBlendAdd, alphaParam);
        renderer.DrawContent();
    }
    // Restores no blending and full brightness so later draws start from plain drawing.
    GfxSetBlendMode(kBlendNone, 255);
    GfxSetBrightness(255, 255, 255);
}

} // namespace tarn
