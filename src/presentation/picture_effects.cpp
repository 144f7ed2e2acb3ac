// Picture: setting the picture effects, and the property query of the information command.
#include <algorithm>

#include "data/script_arithmetic.h"
#include "presentation/picture.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// An effect colour channel: -200..200 halved, plus 100, within 0..200.
int32_t EffectChannel(int32_t value) {
    // Integer halving truncates toward zero. Examples: -200 gives 0, 200 gives 200, 50 gives 125,
    // and -3 gives -1 + 100 = 99.
    return ClampTo(static_cast<int64_t>(value / 2) + 100, 0, 200);
}

int32_t PackEffectColour(int32_t r, int32_t g, int32_t b) {
    // Red goes to bits 16..23, green to 8..15 and blue to 0..7; each channel is at most 200, so it
    // fits its byte.
    return EffectChannel(r) << 16 | EffectChannel(g) << 8 | EffectChannel(b);
}

// The packed tone reached so far, channel by channel, within 0..200.
int32_t CurrentPackedTone(int32_t target, int32_t start, int32_t remaining, int32_t total) {
    int32_t packed = 0;
    for (int shift : {16, 8, 0}) {
        const int32_t t = (target >> shift) & 0xFF, s = (start >> shift) & 0xFF;
        // value = t − (t − s) · remaining / total, so a full `remaining` gives s and 0 gives t.
        // Example: t 150, s 100, 10 of 40 left gives 150 − 50·10/40 = 138.
        const int64_t value = t - static_cast<int64_t>(t - s) * remaining / std::max(1, total);
        packed |= ClampTo(value, 0, 200) << shift;
    }
    return packed;
}

} // namespace

void Picture::SetEffect(int32_t type, int32_t a, int32_t b, int32_t c, int32_t frames) {
    // Effects count in updates, one a frame of the update, so durations shrink with the frame step.
    if (frames >= 2) frames /= std::max(1, CurrentRuntime().FrameStepFactor);
    switch (type) {
    case 0:
        flashColor = PackEffectColour(a, b, c);
        flashTotal = flashRemaining = frames;
        break;
    case 1:
        // The new tone starts from the blend reached so far, so a tone replaced mid-way does not
        // jump.
        toneColorStart = CurrentPackedTone(toneColor, toneColorStart, toneRemaining, toneTotal);
        toneColor = PackEffectColour(a, b, c);
        toneTotal = toneRemaining = frames;
        break;
    case 2:
        // The offset likewise restarts from its current interpolated value.
        offsetXStart = InterpolatePair(offsetX, offsetXStart, offsetRemaining, offsetTotal);
        offsetYStart = InterpolatePair(offsetY, offsetYStart, offsetRemaining, offsetTotal);
        offsetX = a;
        offsetY = b;
        offsetTotal = offsetRemaining = frames;
        break;
    case 3:
        // The shake lasts at least one frame; its phase starts at two half periods, and
        // `ShakeOffset` reads it against the half period.
        frames = std::max(1, frames);
        shakeX = a;
        shakeY = b;
        shakeSwings = c;
        shakeHalfPeriod = frames;
        shakePhase = WrapMul(2, frames);
        break;
    case 4: {
        const int32_t zoomNow = InterpolatePair(focusZoom, focusZoomStart, focusRemaining, focusTotal);
        // With no zoom in effect, the focus point jumps straight to the new point; otherwise it
        // moves from where it currently is.
        if (zoomNow == 100) {
            focusXStart = a;
            focusYStart = b;
        } else {
            focusXStart = InterpolatePair(focusX, focusXStart, focusRemaining, focusTotal);
            focusYStart = InterpolatePair(focusY, focusYStart, focusRemaining, focusTotal);
        }
        focusZoomStart = zoomNow;
        focusX = a;
        focusY = b;
        focusZoom = c;
        focusTotal = focusRemaining = frames;
        break;
    }
    case 5:
    case 6:
        blinkColor = PackEffectColour(a, b, c);
        blinkCounter = 0;
        blinkPeriod = frames;
        // Type 5 sets blink mode 0 and type 6 mode 1.
        blinkMode = type - 5;
        break;
    case 7:
        pulseX = a;
        pulseY = b;
        pulsePause = c;
        pulseHalfPeriod = frames;
        pulsePhase = WrapMul(2, frames);
        break;
    case 8:
    case 9:
    case 10:
        animFirst = a;
        animLast = b;
        animStep = animCountdown = frames;
        animCurrent = a;
        // Types 8, 9 and 10 set animation modes 0, 1 and 2.
        animMode = type - 8;
        break;
    // Unknown effect types change nothing.
    default:
        break;
    }
}

int32_t Picture::GetProperty(int32_t code) {
    int32_t sx = 0, sy = 0;
    // Scroll-linked pictures report positions with a quarter of the map scroll taken off; with no
    // map the scroll counts as 0.
    if (scrollLinked) {
        const link::MapState* map = CurrentRuntime().links.mapState;
        sx = map ? map->ScrollX() / 4 : 0;
        sy = map ? map->ScrollY() / 4 : 0;
    }
    // The mean of the four current corners, truncated toward zero.
    auto cornerAverage = [&](bool vertical) {
        int64_t sum = 0;
        for (size_t k = 0; k < 4; ++k)
            sum += vertical ? CurrentCornerY(k) : CurrentCornerX(k);
        return static_cast<int32_t>(sum / 4);
    };
    switch (code) {
    case 0:
        // Positions are reported with the scroll removed and the loop-wrap shift from the last
        // draw added back.
        return WrapAdd(WrapSub(freeTransform ? cornerAverage(false) : CurrentX(), sx), wrapShiftX);
    case 1:
        return WrapAdd(WrapSub(freeTransform ? cornerAverage(true) : CurrentY(), sy), wrapShiftY);
    case 2:
        // Shapes report their size scaled by the target zoom; other pictures report the unscaled
        // cell size.
        return isShape ? static_cast<int32_t>(static_cast<int64_t>(splitX) * zoomX / 100) : cellWidth;
    case 3:
        return isShape ? static_cast<int32_t>(static_cast<int64_t>(splitY) * zoomY / 100) : cellHeight;
    case 4:
        return pattern;
    case 5:
        return CurrentOpacity();
    case 6:
        return CurrentAngle();
    case 7: {
        const int32_t zx = CurrentZoomX();
        // The zoom X is reported unless it is 100, in which case the zoom Y is.
        return zx == 100 ? CurrentZoomY() : zx;
    }
    case 8: {
        if (erased) return 0;
        // `Draw(false)` refreshes the recorded box without rendering. The mouse test is inclusive,
        // and min/max lets flipped boxes still work.
        Draw(false);
        int32_t left, right, top, bottom;
        if (freeTransform) {
            // The seeds are passed by any corner inside ±999999; free corners use their bounding
            // box.
            left = top = 999999;
            right = bottom = -999999;
            for (size_t k = 0; k < 4; ++k) {
                left = std::min(left, drawnCornerX[k]);
                right = std::max(right, drawnCornerX[k]);
                top = std::min(top, drawnCornerY[k]);
                bottom = std::max(bottom, drawnCornerY[k]);
            }
        } else {
            left = std::min(drawnLeft, drawnRight);
            right = std::max(drawnLeft, drawnRight);
            top = std::min(drawnTop, drawnBottom);
            bottom = std::max(drawnTop, drawnBottom);
        }
        const InputState& input = CurrentRuntime().inputState;
        return input.mouseX >= left && input.mouseX <= right && input.mouseY >= top && input.mouseY <= bottom ? 1 : 0;
    }
    case 9:
        // Reports 0 once erased, or when an erase has run down to no frames left.
        return erased || (erasing && remaining <= 0) ? 0 : 1;
    case 10:
        // Returns -1 for pictures that are not text.
        return isString ? (text.IsTypingDone() ? 1 : 0) : -1;
    case 11:
        return CurrentZoomX();
    case 12:
        return CurrentZoomY();
    default:
        break;
    }
    // Codes 13..20 read corner pairs: 13 is x of corner 0, 14 is y of corner 0, and so on. For
    // example, 16 gives k = 1, odd, so y of corner 1. Without free corners they return -1.
    if (code >= 13 && code <= 20) {
        if (!freeTransform) return -1;
        const size_t k = static_cast<size_t>((code - 13) / 2);
        return (code - 13) % 2 == 0 ? WrapSub(CurrentCornerX(k), sx) : WrapSub(CurrentCornerY(k), sy);
    }
    // Any other code returns -1.
    return -1;
}

} // namespace tarn
