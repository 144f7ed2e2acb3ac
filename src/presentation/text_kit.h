// The kit operations that rich text and the text-entry field call, as one table: the real kit by
// default, a recorder in tests.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tarn {

struct TextKit {
    int (*FontDrawText)(int x, int y, std::string_view text, uint32_t colour, int handle, uint32_t edgeColour,
                        int vertical);
    int (*FontDrawTextScaled)(double x, double y, double zoomX, double zoomY, std::string_view text, uint32_t colour,
                              int handle, uint32_t edgeColour, int vertical);
    int (*FontDrawTextRotated)(double x, double y, double zoomX, double zoomY, double centreX, double centreY,
                               double angle, uint32_t colour, int handle, uint32_t edgeColour, int vertical,
                               std::string_view text);
    int (*FontMeasureText)(std::string_view text, int byteCount, int handle, int vertical);
    int (*GfxDrawImageStretched)(int x1, int y1, int x2, int y2, int handle, int trans);
    int (*GfxDrawImageRotatedXY)(double x, double y, double cx, double cy, double scaleX, double scaleY, double angle,
                                 int handle, int trans, int reverseX, int reverseY);
    int (*GfxGetSize)(int handle, int* width, int* height);
    int (*GfxSetFilterMode)(int mode);
    void (*FontSetDefaultType)(int fontType);
    void (*TextInputSetColors)(const std::array<int64_t, 17>& colours);
    int (*TextInputDraw)(int x, int y, int handle, int drawCandidateList);
};

// The real kit's operations.
const TextKit& RealTextKit();
// The table in force; SetTextKit(nullptr) goes back to the real kit.
const TextKit& CurrentTextKit();
void SetTextKit(const TextKit* kit);

} // namespace tarn
