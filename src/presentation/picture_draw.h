// The geometry one picture draw works out, handed from the placing half to the rendering half.
#pragma once

#include <array>
#include <cstdint>

namespace tarn {

struct Picture;

// Coordinates in game pixels with the frame's offsets, scroll and wrap applied; wide enough that huge
// positions and zooms stay exact until they are saturated for the kit.
struct PictureFrameGeometry {
    std::array<int32_t, 3> effectColour{}; // red, green, blue brightness offsets of the running effects
    bool isStatic = false;                 // targets only (erasing, or no change running)
    bool rotated = false;
    int64_t left = 0, right = 0, top = 0, bottom = 0;
    int64_t centreX = 0, centreY = 0; // rotated pictures
    std::array<int64_t, 4> cornerX{}, cornerY{};
    int64_t zoomX = 100, zoomY = 100; // as drawn: the targets, or interpolated while moving
    int64_t uniformZoom = 100, uniformZoomStart = 100;
    int64_t focusPercent = 100;
};

// The rendering half: the passes, the blend and brightness, and the content by kind.
void RenderPicture(Picture& picture, const PictureFrameGeometry& geometry);

// `a * b / d` truncated toward zero without overflow, saturated to 64 bits (d is not 0).
int64_t MulDivSaturated(int64_t a, int64_t b, int64_t d);

} // namespace tarn
