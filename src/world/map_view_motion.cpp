// MapState's view: scroll with the map edges' clamp or wrap, the scripted scroll, screen shake and zoom.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "data/script_arithmetic.h"
#include "shell/runtime.h"
#include "world/map_state.h"

namespace tarn {

namespace {

constexpr int32_t Saturate(int64_t v) {
    return ClampTo(v, INT32_MIN, INT32_MAX);
}

int64_t TileUnit() {
    return CurrentRuntime().DrawTileSize;
}

// The map's size in quarter pixels along one axis.
int64_t MapSpan(int32_t tiles) {
    return 4 * int64_t{tiles} * TileUnit();
}

// The largest scroll that keeps the screen on the map; 0 when the map is the smaller.
int64_t ScrollLimit(int32_t tiles, int32_t screenPixels) {
    return std::max<int64_t>(0, MapSpan(tiles) - 4 * int64_t{screenPixels});
}

// Centring on a half-tile position; clamped unless the axis loops.
int32_t CentredScroll(int32_t position, int32_t tiles, int32_t screenPixels, bool loops) {
    const int64_t centred = 2 * TileUnit() * position - 2 * (int64_t{screenPixels} - TileUnit());
    if (loops) return Saturate(centred);
    return Saturate(std::clamp<int64_t>(centred, 0, ScrollLimit(tiles, screenPixels)));
}

int32_t ScrolledForward(int32_t scroll, int32_t d, int32_t tiles, int32_t screenPixels, bool loops) {
    if (loops) return WrapAdd(scroll, d);
    const int64_t moved = std::min<int64_t>(int64_t{scroll} + d, ScrollLimit(tiles, screenPixels));
    return Saturate(std::max<int64_t>(moved, 0));
}

int32_t ScrolledBack(int32_t scroll, int32_t d, int32_t tiles, bool loops) {
    if (!loops) return Saturate(std::max<int64_t>(0, int64_t{scroll} - d));
    // One truncating remainder: a step of more than a map's size stays negative.
    const int64_t span = MapSpan(tiles);
    return Saturate(span != 0 ? (int64_t{scroll} - d + span) % span : 0);
}

// 2^code as a channel's power or speed; the shake command gives 4-bit codes.
int32_t PowerOfTwo(int32_t code) {
    if (code < 0) return 0;
    return code > 30 ? INT32_MAX : int32_t{1} << code;
}

// One channel of the shake, one frame.
void UpdateShakeChannel(int32_t power, int32_t speed, int32_t& frames, int32_t& offset, int32_t& sign) {
    if (frames <= 0 && offset == 0) return;
    // The 32-bit results of the original integer arithmetic, wrap included.
    const int32_t step =
        WrapDiv(WrapDiv(WrapMul(WrapMul(WrapMul(power, speed), sign), 64), CurrentRuntime().FrameStepFactor), 10);
    if (frames <= 1 && WrapMul(WrapAdd(offset, step), offset) <= 0)
        offset = 0;
    else
        offset = WrapAdd(offset, step);
    const int32_t bound = WrapMul(128, power);
    if (offset > bound) sign = -1;
    if (offset < WrapNeg(bound)) sign = 1;
    if (frames >= 1) --frames;
}

} // namespace

int32_t MapState::ZoomBetween(int32_t target, int32_t start) const {
    // A save restores the zoom values raw: the total counts as at least 1.
    return Saturate(target - (int64_t{target} - start) * zoomRemaining / std::max(zoomTotal, 1));
}

void MapState::CentreOn(int32_t x, int32_t y) {
    const Runtime& runtime = CurrentRuntime();
    ScrollX = CentredScroll(x, Width(), runtime.GameScreenWidth, loopHorizontal);
    ScrollY = CentredScroll(y, Height(), runtime.GameScreenHeight, loopVertical);
}

void MapState::ScrollRight(int32_t d) {
    ScrollX = ScrolledForward(ScrollX, d, Width(), CurrentRuntime().GameScreenWidth, loopHorizontal);
}

void MapState::ScrollLeft(int32_t d) {
    ScrollX = ScrolledBack(ScrollX, d, Width(), loopHorizontal);
}

void MapState::ScrollDown(int32_t d) {
    ScrollY = ScrolledForward(ScrollY, d, Height(), CurrentRuntime().GameScreenHeight, loopVertical);
}

void MapState::ScrollUp(int32_t d) {
    ScrollY = ScrolledBack(ScrollY, d, Height(), loopVertical);
}

void MapState::StartScroll(int32_t dx, int32_t dy, int32_t speed) {
    scrollDirX = dx > 0 ? 6 : 4;
    scrollDirY = dy > 0 ? 2 : 8;
    const int64_t ax = std::llabs(int64_t{dx});
    const int64_t ay = std::llabs(int64_t{dy});
    scrollRemainX = Saturate(ax);
    scrollRemainY = Saturate(ay);
    if (ax == 0 && ay == 0) {
        // No distance: nothing to divide; a running scroll has just stopped.
        scrollSpeedX = scrollSpeedY = 1;
        return;
    }
    const double dist = std::sqrt(double(ax) * double(ax) + double(ay) * double(ay));
    auto perFrame = [&](int64_t along) {
        double base;
        if (speed == 8)
            base = 2.0 * double(TileUnit()) * double(along);
        else
            base = std::ldexp(1.0, speed < 8 ? std::max(speed, -64) + 1 : std::min(speed, 64));
        const int64_t v = TruncToInt64(std::floor(base * double(along) / dist));
        return std::clamp<int64_t>(v, 1, INT32_MAX);
    };
    scrollSpeedX = static_cast<int32_t>(perFrame(ax));
    scrollSpeedY = static_cast<int32_t>(perFrame(ay));
}

void MapState::StartShake(int32_t power, int32_t speed, int32_t channel, int32_t frames) {
    if (channel == 0) {
        shakePowerY = PowerOfTwo(power);
        shakeSpeedY = PowerOfTwo(speed);
        shakeFramesY = WrapAdd(frames, 1);
        shakeSignY = 1;
    } else if (channel == 1) {
        shakePowerX = PowerOfTwo(power);
        shakeSpeedX = PowerOfTwo(speed);
        shakeFramesX = WrapAdd(frames, 1);
        shakeSignX = 1;
    }
}

void MapState::StopShake() {
    shakeFramesX = shakeFramesY = 0;
}

void MapState::UpdateShake() {
    UpdateShakeChannel(shakePowerX, shakeSpeedX, shakeFramesX, shakeOffsetX, shakeSignX);
    UpdateShakeChannel(shakePowerY, shakeSpeedY, shakeFramesY, shakeOffsetY, shakeSignY);
}

void MapState::StartZoom(int32_t x, int32_t y, int32_t percent, int32_t frames) {
    // Continue from what is shown now.
    const int32_t shownPercent = ZoomBetween(zoomTargetPercent, zoomStartPercent);
    const int32_t shownX = ZoomBetween(zoomTargetX, zoomStartX);
    const int32_t shownY = ZoomBetween(zoomTargetY, zoomStartY);
    zoomStartPercent = shownPercent;
    zoomStartX = shownPercent == 100 ? x : shownX;
    zoomStartY = shownPercent == 100 ? y : shownY;
    zoomTargetX = x;
    zoomTargetY = y;
    zoomTargetPercent = percent;
    zoomRemaining = zoomTotal = frames;
}

} // namespace tarn
