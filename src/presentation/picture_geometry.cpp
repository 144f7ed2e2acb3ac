// Picture::Draw, placing half: effect colours and offsets, interpolation, anchors, rotation, free corners,
// the scroll link with its loop wrap, and the recorded drawn box, corners and text position.
#include <algorithm>
#include <cmath>
#include <limits>

#include "data/script_arithmetic.h"
#include "presentation/picture.h"
#include "presentation/picture_draw.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Added to every position while it is worked out, so that truncating a float acts as rounding down for
// positions above -10000. Applied to local copies; the record is never touched.
constexpr int64_t kBias = 10000;
// Every coordinate is kept within this range: far off-screen, and products with 32-bit factors stay exact.
constexpr int64_t kCoordLimit = int64_t{1} << 50;

// Keeps every coordinate within ±2^50.
int64_t Bound(int64_t value) {
    return std::clamp(value, -kCoordLimit, kCoordLimit);
}

// Float to 64 bits, then bounded.
int64_t Trunc(double value) {
    return Bound(TruncToInt64(value));
}

// Saturates into the 32-bit range of the recorded fields.
int32_t ToInt32(int64_t value) {
    return ClampTo(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

int32_t ChannelDelta(int32_t packed, int shift) {
    // A packed channel of 0..200 becomes a delta of -100..100.
    return ((packed >> shift) & 0xFF) - 100;
}

// The effect colours: flash, tone and blink as brightness offsets per channel.
std::array<int32_t, 3> EffectColour(const Picture& p) {
    // Per channel, the flash fades with `flashRemaining`/`flashTotal`, the tone blends from start
    // to target, and the blink adds a weighted colour. Each delta is scaled by 5.1, so 100 becomes
    // 510. Example: flash delta 100 with 5 of 10 frames left gives trunc(510 · 5/10) = 255.
    std::array<int32_t, 3> offset{};
    const int shifts[3] = {16, 8, 0};
    for (size_t c = 0; c < 3; ++c) {
        const int shift = shifts[c];
        double value = 0.0;
        if (p.flashRemaining > 0)
            value =
                std::trunc(ChannelDelta(p.flashColor, shift) * 2.55 * 2 * p.flashRemaining / std::max(1, p.flashTotal));
        const int32_t target = ChannelDelta(p.toneColor, shift), start = ChannelDelta(p.toneColorStart, shift);
        const int64_t w = p.toneRemaining >= 1 ? target - MulDivSaturated(int64_t{target} - start, p.toneRemaining,
                                                                          std::max(1, p.toneTotal))
                                               : target;
        value = std::trunc(static_cast<double>(w) * 2.55 * 2 + value);
        // `blinkPeriod` > 0 guards the division. Mode 0 weights by |counter − period|, a fall then
        // rise; mode 1 by period − counter, a falling ramp.
        if (p.blinkPeriod > 0 && (p.blinkMode == 0 || p.blinkMode == 1)) {
            const int64_t k = p.blinkMode == 0 ? std::llabs(int64_t{p.blinkCounter} - p.blinkPeriod)
                                               : int64_t{p.blinkPeriod} - p.blinkCounter;
            value = std::trunc(ChannelDelta(p.blinkColor, shift) * 2.55 * 2 * static_cast<double>(k) / p.blinkPeriod +
                               value);
        }
        offset[c] = static_cast<int32_t>(value); // within +-2040: three offsets of at most 510 each
    }
    return offset;
}

// The triangular swing of a shake on one axis.
int64_t ShakeOffset(const Picture& p, int32_t amplitude) {
    // Odd swing counts push positive and even ones negative. The offset rises to the amplitude
    // over the first half period, then falls back. Example: amplitude 8, half 10, phase 15 gives 8
    // − 5·8/10 = 4.
    const int64_t sign = p.shakeSwings % 2 == 1 ? 1 : -1;
    const int64_t phase = p.shakePhase, half = std::max(1, p.shakeHalfPeriod);
    if (phase < half) return sign * MulDivSaturated(amplitude, phase, half);
    return sign * (amplitude - MulDivSaturated(phase - half, amplitude, half));
}

// How far the anchor point lies right of and below the top-left corner.
void AnchorOffsets(int32_t anchor, double w, double h, double zx, double zy, double& ax, double& ay) {
    // The same anchor rules as `AnchorShift` in the change code: 1 is the centre, 3 and 4 the
    // right edge, 2 and 4 the bottom edge.
    ax = anchor == 1 ? w / 2 * zx / 100 : (anchor == 3 || anchor == 4 ? w * zx / 100 : 0.0);
    ay = anchor == 1 ? h / 2 * zy / 100 : (anchor == 2 || anchor == 4 ? h * zy / 100 : 0.0);
}

// The middle of a rotated picture from its anchor point.
void RotatedCentre(int32_t anchor, double x, double y, double w, double h, double z, double& cx, double& cy) {
    // One zoom serves both axes. Example: anchor 0 at (10, 20), size 40×20, zoom 100 gives the
    // centre (30, 30).
    const double dx = w / 2 * z / 100, dy = h / 2 * z / 100;
    cx = anchor == 1 ? x : (anchor == 3 || anchor == 4 ? x - dx : x + dx);
    cy = anchor == 1 ? y : (anchor == 2 || anchor == 4 ? y - dy : y + dy);
}

// `r` is the frames left. When it is above 0, the value moves from start toward target by r /
// total; otherwise it is the target. Example for `Int`: target 100, start 200, r 1 of 4 gives 100
// + 100·1/4 = 125.
struct Interpolation {
    int64_t r, total;
    double Float(double target, double start) const {
        return r > 0 ? target + (start - target) * static_cast<double>(r) / static_cast<double>(total) : target;
    }
    int64_t Int(int64_t target, int64_t start) const {
        return r > 0 ? Bound(target + MulDivSaturated(start - target, r, total)) : target;
    }
};

// The twice-run loop wrap of one axis: below the margin one map length on, beyond the screen one back.
template <class Shift>
void WrapTwice(double position, int64_t mapLength, int64_t screen, int32_t& wrapShift, Shift&& shift, double unit) {
    // The margin is half of how far the screen exceeds the map, or 0. Two passes bring back a
    // position up to two map lengths out. `position` is a local copy; only `shift` moves the
    // geometry. `wrapShift` gathers the lengths moved for the property query.
    const int64_t margin = std::max<int64_t>(0, (screen - mapLength) / 2);
    for (int pass = 0; pass < 2; ++pass) {
        if (position < static_cast<double>(-margin)) {
            position += static_cast<double>(mapLength) * unit;
            shift(mapLength);
            wrapShift = WrapAdd(wrapShift, ToInt32(mapLength));
        }
        if (position > static_cast<double>(screen)) {
            position -= static_cast<double>(mapLength) * unit;
            shift(-mapLength);
            wrapShift = WrapSub(wrapShift, ToInt32(mapLength));
        }
    }
}

} // namespace

int64_t MulDivSaturated(int64_t a, int64_t b, int64_t d) {
    // The 128-bit product cannot overflow for 64-bit factors; only the quotient is saturated.
    const __int128 value = static_cast<__int128>(a) * b / d;
    if (value > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
    if (value < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

void Picture::Draw(bool draw) {
    // Erased or hidden pictures neither render nor update the recorded box.
    if (erased || hidden) return;
    // `total` divides in `Interpolation`, so it is kept at 1 or more.
    if (total < 1) total = 1;
    const Runtime& runtime = CurrentRuntime();
    const int64_t scale = std::max(1, runtime.ScreenScale);
    PictureFrameGeometry g;
    g.effectColour = EffectColour(*this);

    // Position offsets: the offset effect and the shake.
    int64_t ox = InterpolatePair(offsetX, offsetXStart, offsetRemaining, offsetTotal);
    int64_t oy = InterpolatePair(offsetY, offsetYStart, offsetRemaining, offsetTotal);
    if (shakeSwings > 0) {
        ox += ShakeOffset(*this, shakeX);
        oy += ShakeOffset(*this, shakeY);
    }
    // Zoom about a point.
    int64_t px = 0, py = 0, q = 100;
    // Without a focus zoom, the pivot stays 0 and q stays 100, so `place` adds no zoom term.
    if (focusZoom != 100 || focusZoomStart != 100) {
        // A focus count below 1 is treated as 0, which selects the targets.
        const Interpolation focus{focusRemaining < 1 ? 0 : focusRemaining, std::max(1, focusTotal)};
        px = focus.Int(focusX, focusXStart);
        py = focus.Int(focusY, focusYStart);
        q = focus.Int(focusZoom, focusZoomStart);
    }
    g.focusPercent = q;
    // Zoom pulse, on copies of the zooms.
    int64_t zx = zoomX, zxs = zoomXStart, zy = zoomY, zys = zoomYStart;
    // k = half − |phase − half| climbs from 0 to half and back as the phase runs from 0 to 2·half.
    // Example: half 10, phase 5, pulse 20 adds 5·20/10 = 10. Start and target both get the pulse,
    // so it also holds during a change; a negative phase turns it off.
    if (pulseHalfPeriod != 0 && pulsePhase >= 0) {
        const int64_t half = pulseHalfPeriod;
        const int64_t k = half - std::llabs(int64_t{pulsePhase} - half);
        zx += MulDivSaturated(k, pulseX, half);
        zxs += MulDivSaturated(k, pulseX, half);
        zy += MulDivSaturated(k, pulseY, half);
        zys += MulDivSaturated(k, pulseY, half);
    }

    // A static picture uses its targets: `at.r` is 0.
    g.isStatic = (erasing && !erased) || remaining == -1;
    const Interpolation at{g.isStatic ? 0 : remaining, total};
    g.zoomX = at.Int(zx, zxs);
    g.zoomY = at.Int(zy, zys);

    // Shapes and windows take their size from the shape; images and texts from the cell.
    const double w = isShape ? splitX : cellWidth, h = isShape ? splitY : cellHeight;
    const double ws = isShape ? splitX : cellWidthStart, hs = isShape ? splitY : cellHeightStart;
    // The bias makes positions above -10000 non-negative, so truncating floors them. Example: -3.5
    // becomes 9996.5, which truncates to 9996 and gives -4 after the bias is removed, whereas
    // plain truncation of -3.5 gives -3.
    const double bx = static_cast<double>(x) + kBias, by = static_cast<double>(y) + kBias;
    const double bxs = static_cast<double>(xStart) + kBias, bys = static_cast<double>(yStart) + kBias;
    double axT, ayT, axS, ayS;
    AnchorOffsets(anchor, w, h, static_cast<double>(zx), static_cast<double>(zy), axT, ayT);
    AnchorOffsets(anchorStart, ws, hs, static_cast<double>(zxs), static_cast<double>(zys), axS, ayS);
    // On a far anchor, that edge is taken straight from the anchor point instead of from the left
    // or top edge plus the size.
    const bool farX = anchor == 3 || anchor == 4, farY = anchor == 2 || anchor == 4;
    // The angle is in tenths of a degree (1800 is π below). Only images outside free-corner mode
    // rotate, and only while turning or when not at a whole turn.
    g.rotated = !isShape && !isString && !freeTransform && (angle != angleStart || angle % 3600 != 0);

    double textX = 0.0, textY = 0.0;
    if (freeTransform) {
        std::array<int64_t, 4> cx, cy;
        for (size_t k = 0; k < 4; ++k) {
            cx[k] = at.Int(cornerX[k], cornerXStart[k]) + kBias;
            cy[k] = at.Int(cornerY[k], cornerYStart[k]) + kBias;
        }
        const int64_t turn = at.Int(angle, angleStart);
        // Corners turn about their mean by `turn`/1800·π radians (900 is a quarter turn), then are
        // scaled away from the mean by the drawn zoom.
        const int64_t mx = (cx[0] + cx[1] + cx[2] + cx[3]) / 4, my = (cy[0] + cy[1] + cy[2] + cy[3]) / 4;
        const double theta = static_cast<double>(turn) / 1800 * 3.1415926535;
        const double cosT = std::cos(theta), sinT = std::sin(theta);
        for (size_t k = 0; k < 4; ++k) {
            const double dx = static_cast<double>(cx[k] - mx), dy = static_cast<double>(cy[k] - my);
            const int64_t rx = Trunc(static_cast<double>(mx) + cosT * dx - sinT * dy);
            const int64_t ry = Trunc(static_cast<double>(my) + sinT * dx + cosT * dy);
            g.cornerX[k] = Trunc(static_cast<double>(mx) + static_cast<double>(rx - mx) * g.zoomX / 100) - kBias;
            g.cornerY[k] = Trunc(static_cast<double>(my) + static_cast<double>(ry - my) * g.zoomY / 100) - kBias;
        }
    } else if (isString) {
        // In hundredths, so that the interpolation keeps two decimals.
        const int64_t left100 = Trunc(at.Float((bx - axT) * 100, (bxs - axS) * 100));
        const int64_t top100 = Trunc(at.Float((by - ayT) * 100, (bys - ayS) * 100));
        // Text positions end up in screen pixels (game pixels times scale), not game pixels.
        textX = (static_cast<double>(left100) / 100 - kBias) * static_cast<double>(scale);
        textY = (static_cast<double>(top100) / 100 - kBias) * static_cast<double>(scale);
    } else {
        double left, top, right, bottom, extraRight = 0.0, extraBottom = 0.0;
        // The static box uses the target zoom as it is; the moving box truncates left and top
        // before the size is added.
        if (g.isStatic) {
            left = bx - axT;
            top = by - ayT;
            right = farX ? bx : left + w * static_cast<double>(zx) / 100;
            bottom = top + h * static_cast<double>(zy) / 100;
            if (isShape && (anchor == 0 || anchor == 2)) extraRight = extraBottom = 0.5;
            if (isShape && farX && scale == 1) extraBottom = 0.5;
        } else {
            left = std::trunc(at.Float(bx - axT, bxs - axS));
            top = std::trunc(at.Float(by - ayT, bys - ayS));
            right = farX ? at.Float(bx, bxs) : left + w * static_cast<double>(g.zoomX) / 100;
            bottom = farY ? at.Float(by, bys) : top + h * static_cast<double>(g.zoomY) / 100;
            if (isShape && (anchor == 0 || anchor == 2)) extraRight = 0.5;
            if (isShape && anchor == 0) extraBottom = 0.5;
        }
        // The bias is removed only after truncation, so the edges are floored.
        g.left = Trunc(left) - kBias;
        g.top = Trunc(top) - kBias;
        g.right = Trunc(right + extraRight) - kBias;
        g.bottom = Trunc(bottom + extraBottom) - kBias;
        if (g.rotated) {
            // The zoom X is used unless it is 100, in which case the zoom Y is, matching property
            // code 7.
            g.uniformZoom = zx == 100 ? zy : zx;
            g.uniformZoomStart = zxs == 100 ? zys : zxs;
            double cx, cy, cxs, cys;
            RotatedCentre(anchor, bx, by, w, h, static_cast<double>(g.uniformZoom), cx, cy);
            RotatedCentre(anchorStart, bxs, bys, ws, hs, static_cast<double>(g.uniformZoomStart), cxs, cys);
            g.centreX = Trunc(at.Float(cx, cxs)) - kBias;
            g.centreY = Trunc(at.Float(cy, cys)) - kBias;
            // The recorded box of a turned picture is the unturned one, moved only by the offsets.
            drawnLeft = ToInt32(g.left + ox);
            drawnRight = ToInt32(g.right + ox);
            drawnTop = ToInt32(g.top + oy);
            drawnBottom = ToInt32(g.bottom + oy);
        }
    }

    // Scroll link and the loop wrap (free corners wrap after the offsets).
    const link::MapState* map = runtime.links.mapState;
    const int64_t screenW = runtime.DisplayWidth, screenH = runtime.DisplayHeight;
    // The map size is tiles times `DrawTileSize`; with no map it is 0 and there is no looping.
    const int64_t mapW = map ? int64_t{map->Width()} * runtime.DrawTileSize : 0;
    const int64_t mapH = map ? int64_t{map->Height()} * runtime.DrawTileSize : 0;
    const bool loopX = map && map->LoopsHorizontally(), loopY = map && map->LoopsVertically();
    if (scrollLinked) {
        // The wrap shifts are cleared each draw, so they hold only this frame's wraps.
        wrapShiftX = wrapShiftY = 0;
        const int64_t scrollX = map ? map->ScrollX() : 0, scrollY = map ? map->ScrollY() : 0;
        if (freeTransform) {
            for (size_t k = 0; k < 4; ++k) {
                g.cornerX[k] -= scrollX / 4;
                g.cornerY[k] -= scrollY / 4;
            }
        } else if (isString) {
            // Text scrolls in screen pixels: scroll times scale, quartered with integer division.
            textX -= static_cast<double>(scrollX * scale / 4);
            textY -= static_cast<double>(scrollY * scale / 4);
            const double unit = static_cast<double>(scale);
            // Text moves by map length times scale per wrap.
            if (loopX)
                WrapTwice(
                    textX, mapW, screenW, wrapShiftX, [&](int64_t m) { textX += m * unit; }, unit);
            if (loopY)
                WrapTwice(
                    textY, mapH, screenH, wrapShiftY, [&](int64_t m) { textY += m * unit; }, unit);
        } else {
            // The wrap is judged on the centre for rotated pictures and on the left/top edge
            // otherwise.
            int64_t& refX = g.rotated ? g.centreX : g.left;
            int64_t& refY = g.rotated ? g.centreY : g.top;
            if (g.rotated) {
                g.centreX -= scrollX / 4;
                g.centreY -= scrollY / 4;
            } else {
                g.left -= scrollX / 4;
                g.right -= scrollX / 4;
                g.top -= scrollY / 4;
                g.bottom -= scrollY / 4;
            }
            auto shiftX = [&](int64_t m) {
                if (g.rotated) {
                    g.centreX += m;
                } else {
                    g.left += m;
                    g.right += m;
                }
            };
            auto shiftY = [&](int64_t m) {
                if (g.rotated) {
                    g.centreY += m;
                } else {
                    g.top += m;
                    g.bottom += m;
                }
            };
            if (loopX) WrapTwice(static_cast<double>(refX), mapW, screenW, wrapShiftX, shiftX, 1.0);
            if (loopY) WrapTwice(static_cast<double>(refY), mapH, screenH, wrapShiftY, shiftY, 1.0);
        }
    }

    // Position offsets and the zoom about a point.
    // The zoom's product may have saturated: it is added to the position wide, then bounded.
    auto place = [&](int64_t v, int64_t pivot, int64_t offset) {
        // v + (v − pivot)(q − 100)/100 + offset. Example: v 150, pivot 100, q 200, offset 5 gives
        // 205. The sum is taken in 128 bits because the product may have saturated to the 64-bit
        // limits.
        const __int128 sum = __int128{MulDivSaturated(v - pivot, q - 100, 100)} + v + offset;
        return static_cast<int64_t>(std::clamp<__int128>(sum, -kCoordLimit, kCoordLimit));
    };
    auto placeX = [&](int64_t v) { return place(v, px, ox); };
    auto placeY = [&](int64_t v) { return place(v, py, oy); };
    if (freeTransform) {
        for (size_t k = 0; k < 4; ++k) {
            g.cornerX[k] = placeX(g.cornerX[k]);
            g.cornerY[k] = placeY(g.cornerY[k]);
        }
    } else if (isString) {
        const double s = static_cast<double>(scale), growth = static_cast<double>(q - 100) / 100;
        // The same formula in screen pixels, with the pivot and offset scaled.
        textX = (textX - static_cast<double>(px) * s) * growth + textX + static_cast<double>(ox) * s;
        textY = (textY - static_cast<double>(py) * s) * growth + textY + static_cast<double>(oy) * s;
    } else {
        g.left = placeX(g.left);
        g.right = placeX(g.right);
        g.top = placeY(g.top);
        g.bottom = placeY(g.bottom);
        g.centreX = placeX(g.centreX);
        g.centreY = placeY(g.centreY);
    }

    // Scroll-linked free corners wrap on their mean, after the offsets. Vertically the first test moves
    // them whenever the mean is at or below the top margin line, as games were made against.
    if (freeTransform && scrollLinked) {
        // The integer mean of the four corners.
        auto mean = [](const std::array<int64_t, 4>& v) { return (v[0] + v[1] + v[2] + v[3]) / 4; };
        auto shiftAll = [](std::array<int64_t, 4>& v, int64_t m) {
            for (int64_t& value : v)
                value += m;
        };
        if (loopX) {
            const int64_t margin = std::max<int64_t>(0, (screenW - mapW) / 2);
            for (int pass = 0; pass < 2; ++pass) {
                if (mean(g.cornerX) < -margin) {
                    shiftAll(g.cornerX, mapW);
                    wrapShiftX = WrapAdd(wrapShiftX, ToInt32(mapW));
                }
                if (mean(g.cornerX) > screenW) {
                    shiftAll(g.cornerX, -mapW);
                    wrapShiftX = WrapSub(wrapShiftX, ToInt32(mapW));
                }
            }
        }
        if (loopY) {
            // Each pass can move the corners one map height down, then back up if the mean lands
            // beyond the screen.
            const int64_t margin = std::max<int64_t>(0, (screenH - mapH) / 2);
            for (int pass = 0; pass < 2; ++pass) {
                if (mean(g.cornerY) >= -margin) {
                    shiftAll(g.cornerY, mapH);
                    wrapShiftY = WrapAdd(wrapShiftY, ToInt32(mapH));
                }
                if (mean(g.cornerY) > screenH) {
                    shiftAll(g.cornerY, -mapH);
                    wrapShiftY = WrapSub(wrapShiftY, ToInt32(mapH));
                }
            }
        }
    }

    // What the property query and the free-corner change read back.
    if (freeTransform) {
        for (size_t k = 0; k < 4; ++k) {
            // Free corners are recorded saturated to 32 bits, for property codes 13..20 and the
            // bounding box of code 8.
            drawnCornerX[k] = ToInt32(g.cornerX[k]);
            drawnCornerY[k] = ToInt32(g.cornerY[k]);
        }
    } else if (isString) {
        text.x = static_cast<float>(textX);
        text.y = static_cast<float>(textY);
        const double s = static_cast<double>(scale);
        // The text box is divided back into game pixels. Example: scale 2, textX 100, width 40,
        // zoom 100 gives left 50 and right (100 + 80)/2 = 90.
        drawnLeft = ToInt32(Trunc(textX / s));
        drawnRight = ToInt32(Trunc((textX + w * s * static_cast<double>(g.zoomX) / 100) / s));
        drawnTop = ToInt32(Trunc(textY / s));
        drawnBottom = ToInt32(Trunc((textY + h * s * static_cast<double>(g.zoomY) / 100) / s));
    } else if (!g.rotated) {
        drawnLeft = ToInt32(g.left);
        drawnRight = ToInt32(g.right);
        drawnTop = ToInt32(g.top);
        drawnBottom = ToInt32(g.bottom);
    }
    // Rendering happens only when asked; the property query passes false just to refresh the
    // record.
    if (draw) RenderPicture(*this, g);
}

} // namespace tarn
