// TestPlayTools: what the function keys, the status line, the viewers and the debug text window keep
// between calls (one record on the Runtime, for the whole run).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/debug_text_window.h"
#include "tools/tool_text.h"

namespace tarn {

class TestPlayWindow;

// The status line's values kept between calls.
struct StatusLineValues {
    int32_t frameCounter = 0;  // calls in the current one-second window
    bool started = false;      // the second start is the tick of the first call
    int32_t secondStart = 0;   // ms
    int32_t DrawnFps = 0;      // calls counted in the last completed window
    double lastScale = 1.0;    // the window scale seen last
    int32_t noticeDeadline = 0;
    int32_t noticeSeconds = 0;
    int32_t previousMode = -1; // `StatusLineMode` at the end of the previous call
    int32_t lastDrawnRate = 60, lastInternalRate = 60, lastDrawSpeed = -1; // the player title shown last
};

struct TestPlayTools {
    int32_t MainWindowMaximised = 0;
    int32_t RestoreFullScreenPending = 0;
    int32_t VariableViewOffset = 0; // pixels
    StatusLineValues statusLine;
    // Null: the kit's main window. Not owned.
    TestPlayWindow* window = nullptr;
    // The debug text window: its view model, and the SDL window when one is open in a windowed run.
    DebugTextWindow debugWindow;
    // Where the screens' texts are logged as they are drawn (tests); null: not logged. Not owned.
    std::vector<DrawnText>* textLog = nullptr;
};

TestPlayWindow& WindowOf(TestPlayTools& tools);

} // namespace tarn
