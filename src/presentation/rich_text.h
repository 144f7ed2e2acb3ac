// RichText: the laid-out expanded text of a window or a string picture, its layout and typing state,
// per-line metrics, and the renderer that lays it out, draws it or measures it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/gfx.h"

namespace tarn {

// Owners (message window, choice window, string pictures) hold a RichText by value; it owns its strings
// and lists, and a copy copies every field. It keeps no handle: fonts and images are looked up in the
// runtime's font and graphics caches at every render.
class RichText {
public:
    // The kit's default font type becomes 0x22 and its default thickness 5 (global kit settings).
    RichText(int x = 0, int y = 0);

    // Starts the text over from `source`.
    void Restart();
    // The size actually used for a requested size.
    int32_t AdjustFontSize(int32_t size) const;
    // Records the metrics of the current line during a measuring render.
    void RecordLine(int32_t height);
    // `colours`[entry], or black for an entry outside the list.
    ColorValue Colour(int32_t entry) const;
    int32_t FontWeight() const { return 5; }
    void RequestColourReload() { reloadColours = true; }

    // Lays the text out; `draw` false only measures (recording the lines), true draws what is typed.
    // `angle` is in radians.
    void Render(bool draw, double zoomX, double zoomY, double angle);
    // A measuring render; the widest line and the lowest line bottom (game pixels). Answers the line count.
    int32_t Measure(int32_t& width, int32_t& height);

    // Once per frame: the typing step of windows and string pictures.
    void AdvanceTyping();
    bool IsFullyTyped() const;
    // The fully-typed test one frame of typing earlier, plus one (the picture property query).
    bool IsTypingDone() const;

    std::string text;
    std::string source;
    std::string laidOutSource;
    float x = 0, y = 0;
    int32_t penX = 0;
    int32_t penY = 0;
    int32_t line = 0;
    int32_t scanPos = 0;
    int32_t colour = 0;
    int32_t fontSize = 24;
    int32_t edge = 0;
    double speed = 240.0;
    double typed = 0.0;
    double typedBefore = 0.0;
    bool instant = false;
    std::vector<int32_t> lineWidths;
    std::vector<int32_t> lineTops;
    std::vector<int32_t> lineHeights;
    std::vector<int32_t> lineRawWidths;
    int32_t fontSlot = 0;
    bool choiceMode = false;
    bool paused = false;
    bool closeWhenShown = false;
    int32_t pauseStopPos = 0;
    int32_t pauseFrames = 0;
    int32_t keyWaitPos = 0;
    int32_t maxLineWidth = 0;
    int32_t maxRawLineWidth = 0;
    int32_t skippedBytes = 0;
    int32_t layoutScale = 1;
    bool reloadColours = true;
    int32_t edgeColour = -1;
    int32_t shadowColour = -1;
    std::vector<ColorValue> colours;

    // A failed glyph draw is reported once per text (the report waits for a key), not per character
    // every frame.
    bool drawFailureReported = false;
};

} // namespace tarn
