// Seams of the pictures: the string picture's text layout until the rich-text record lands, and the
// draw-time geometry until picture drawing lands (each replaces its functions here).
#pragma once

#include <cstdint>
#include <string>

namespace tarn {

struct Picture;

// The string show's hand-over of its text: source text set, last laid-out copy emptied, instant typing off,
// typing speed of string pictures. Today it keeps the source text only.
void SetStringPictureText(Picture& picture, const std::string& text);
// `RichText::Measure`: the laid-out size of the picture's text. Today 0 x 0.
void MeasureStringPicture(const Picture& picture, int32_t& width, int32_t& height);
// `RichText::IsTypingDone`. Today always true: texts show whole.
bool StringPictureTypingDone(const Picture& picture);

// `Picture::Draw` with the draw flag off: records the drawn box (or corners) as for this frame. Today it
// leaves the recorded box as it stands.
void RecordDrawGeometry(Picture& picture);

} // namespace tarn
