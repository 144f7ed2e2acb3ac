// RichText's record operations: restart, font-size adjustment, line metrics, colours, measuring and typing.
#include "presentation/rich_text.h"

#include <algorithm>
#include <cmath>

#include "platform/text/font.h"
#include "shell/runtime.h"

namespace tarn {

RichText::RichText(int x_, int y_) : x(static_cast<float>(x_)), y(static_cast<float>(y_)) {
    FontSetDefaultType(kFontTypeAntialias);
    FontSetDefaultThickness(5);
}

// Setting laidOutSource here keeps Render from restarting again until source changes.
void RichText::Restart() {
    laidOutSource = source;
    lineWidths.clear();
    lineTops.clear();
    lineHeights.clear();
    maxLineWidth = maxRawLineWidth = 0;
    // Instant text starts with typed at 1000000 bytes, so a drawing render shows a text of up to
    // that many bytes at once.
    if (instant) {
        typed = 1000000;
    } else {
        typed = typedBefore = 0;
    }
    text = source;
    pauseStopPos = pauseFrames = keyWaitPos = skippedBytes = 0;
    paused = closeWhenShown = false;
    drawFailureReported = false;
    // The first frame's typing never runs past a speed code.
    const size_t p = text.find("\x01\x06\x0C");
    if (p != std::string::npos) {
        const int32_t step = std::max(1, CurrentRuntime().FrameStepFactor);
        speed = std::max(1.0, std::min(speed, (static_cast<double>(p) + 1) * 30.0 / step));
    }
}

// A screen scale of 2 uses the smaller range: 2..80 before behaviour version 220, only a floor of
// 2 from then on, and a cap of 200. Otherwise the range is 7..128 or a floor of 4, capped at 400;
// scale 1, version 200, size 5 gives 7. On platform ids below 2 the tables then swap the listed
// sizes.
int32_t RichText::AdjustFontSize(int32_t size) const {
    const Runtime& runtime = CurrentRuntime();
    const int32_t version = runtime.gameBasicInfo.number(BehaviourVersion);
    const bool oldWindows = runtime.gameSystem.osPlatformId < 2;
    if (runtime.ScreenScale == 2) {
        size = version >= 220 ? std::max(size, 2) : std::clamp(size, 2, 80);
        if (oldWindows) {
            static constexpr int32_t from[] = {4, 5, 9, 11, 13}, to[] = {3, 6, 8, 10, 12};
            for (size_t k = 0; k < std::size(from); ++k)
                if (size == from[k]) {
                    size = to[k];
                    break;
                }
        }
        return std::min(size, 200);
    }
    size = version >= 220 ? std::max(size, 4) : std::clamp(size, 7, 128);
    if (oldWindows) {
        static constexpr int32_t from[] = {8, 10, 11, 13, 18, 22, 26}, to[] = {7, 9, 9, 12, 17, 21, 25};
        for (size_t k = 0; k < std::size(from); ++k)
            if (size == from[k]) {
                size = to[k];
                break;
            }
    }
    return std::min(size, 400);
}

void RichText::RecordLine(int32_t height) {
    // All four lists grow to line + 1 entries filled with zeros, so a negative line writes entry
    // 0.
    const size_t count = static_cast<size_t>(std::max(line, 0)) + 1;
    for (std::vector<int32_t>* list : {&lineWidths, &lineTops, &lineHeights, &lineRawWidths})
        if (list->size() < count) list->resize(count, 0);
    const size_t at = count - 1;
    const int32_t scale = std::max(1, layoutScale);
    // Widths and tops are kept in game pixels: penX 96 at layout scale 4 records 96 * 2 / 4 = 48.
    const int32_t width = static_cast<int32_t>(int64_t{penX} * 2 / scale);
    // A line's width only grows, keeping its widest point with the matching raw width. Top and
    // height are overwritten, so the last call for the line wins.
    if (lineWidths[at] < width) {
        lineWidths[at] = width;
        lineRawWidths[at] = penX;
        maxLineWidth = std::max(maxLineWidth, width);
        maxRawLineWidth = std::max(maxRawLineWidth, penX);
    }
    lineTops[at] = static_cast<int32_t>(int64_t{penY} * 2 / scale);
    lineHeights[at] = height;
}

ColorValue RichText::Colour(int32_t entry) const {
    if (entry >= 0 && static_cast<size_t>(entry) < colours.size()) return colours[static_cast<size_t>(entry)];
    // An entry of -1, the default edge and shadow colour, lands here.
    static const ColorValue black = GfxMakeColor(0, 0, 0);
    return black;
}

int32_t RichText::Measure(int32_t& width, int32_t& height) {
    // The measuring render refills the line lists, which Measure then reads.
    Render(false, 1.0, 1.0, 0.0);
    width = height = 0;
    for (int32_t w : lineWidths)
        width = std::max(width, w);
    const size_t lines = std::min(lineTops.size(), lineHeights.size());
    for (size_t k = 0; k < lines; ++k)
        height = std::max(height, lineTops[k] + lineHeights[k]);
    return static_cast<int32_t>(lineWidths.size());
}

void RichText::AdvanceTyping() {
    const int32_t step = CurrentRuntime().FrameStepFactor;
    typedBefore = typed;
    // Typing adds step * speed / 30 bytes a frame, so speed 240 at step 1 types 8. A key wait or a
    // running pause stops it, and pause frames count down by the step.
    if (!paused && pauseFrames < 1) typed = std::min(50000000.0, typed + step * speed / 30.0);
    if (pauseFrames >= 1) pauseFrames -= step;
}

bool RichText::IsFullyTyped() const {
    // Control bytes counted in skippedBytes take no typing time, so they are added to the typed
    // count.
    return std::trunc(typed) + skippedBytes >= static_cast<double>(text.size());
}

bool RichText::IsTypingDone() const {
    const double step = CurrentRuntime().FrameStepFactor;
    // A 20-byte text with no skipped bytes, speed 240 and step 1 is done once trunc(typed) reaches
    // 27: 27 - 8 + 1 = 20.
    return static_cast<double>(text.size()) <= std::trunc(typed) + skippedBytes - step * speed / 30.0 + 1;
}

} // namespace tarn
