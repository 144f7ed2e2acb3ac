// The pictures' text seams: the text keeps its source only, measures, types and draws nothing.
#include "presentation/picture_seams.h"

#include "presentation/picture.h"

namespace tarn {

void SetStringPictureText(Picture& picture, const std::string& text) {
    picture.text.source = text;
}

void MeasureStringPicture(const Picture&, int32_t& width, int32_t& height) {
    width = 0;
    height = 0;
}

bool StringPictureTypingDone(const Picture&) {
    return true;
}

void AdvanceStringPictureTyping(Picture&) {}

void RenderStringPicture(Picture&, double, double) {}

} // namespace tarn
