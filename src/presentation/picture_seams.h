// Seams of the pictures: the string picture's text layout, typing and drawing until the rich-text record
// lands (it replaces the functions here).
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

// `RichText::AdvanceTyping`: one frame of typing at the text's own speed. Today nothing to type.
void AdvanceStringPictureTyping(Picture& picture);
// `RichText::Render` with the draw flag on, at the text's draw position, scaled per axis (last argument
// 0.0). Today it draws nothing: the stand-in holds no laid-out text.
void RenderStringPicture(Picture& picture, double scaleX, double scaleY);

} // namespace tarn
