// The table of kit operations behind rich text and the text-entry field.
#include "presentation/text_kit.h"

#include "platform/graphics/gfx.h"
#include "platform/text/font.h"
#include "platform/text/text_input.h"

namespace tarn {

namespace {

// The real operations, in the order of TextKit's fields; the four font calls are wrapped in
// lambdas that take exactly the field's parameters, and the others are stored by address.
const TextKit kRealKit{
    [](int x, int y, std::string_view text, uint32_t colour, int handle, uint32_t edgeColour, int vertical) {
        return tarn::FontDrawText(x, y, text, colour, handle, edgeColour, vertical);
    },
    [](double x, double y, double zoomX, double zoomY, std::string_view text, uint32_t colour, int handle,
       uint32_t edgeColour, int vertical) {
        return tarn::FontDrawTextScaled(x, y, zoomX, zoomY, text, colour, handle, edgeColour, vertical);
    },
    &tarn::FontDrawTextRotated,
    [](std::string_view text, int byteCount, int handle, int vertical) {
        return tarn::FontMeasureText(text, byteCount, handle, vertical);
    },
    &tarn::GfxDrawImageStretched,
    &tarn::GfxDrawImageRotatedXY,
    &tarn::GfxGetSize,
    &tarn::GfxSetFilterMode,
    &tarn::FontSetDefaultType,
    &tarn::TextInputSetColors,
    &tarn::TextInputDraw,
};

// The table set by SetTextKit, or null for the real kit; only the pointer is stored, so a table
// handed in must outlive its use.
const TextKit* current = nullptr;

} // namespace

const TextKit& RealTextKit() {
    return kRealKit;
}

const TextKit& CurrentTextKit() {
    // Looked up on each call, so a change through SetTextKit applies from the next call.
    return current ? *current : kRealKit;
}

void SetTextKit(const TextKit* kit) {
    current = kit;
}

} // namespace tarn
