// The function keys of every run (window size, draw speed, status mode, cursor lock, full screen, reset,
// screenshots) and the author's test-play keys (debug window, picture list, variable viewer, data reload).
#pragma once

#include <string>

#include "events/store_links.h"

namespace tarn {

struct Runtime;

// `HandleFunctionKeys`: once per pass of the frame loop, after the frame body, drawn or not. Each row is
// tested on its own, so several keys can act in one frame.
void HandleFunctionKeys(Runtime& runtime);

// "ScreenShot_%d_%02d%02d_%02d_%02d_%02d.png" from a local date and time.
std::string ScreenshotFileName(const CalendarTime& time);

// The screenshot: the last drawn frame saved in the game folder under the calendar clock's name, then the
// notice until a key is pressed. False when the file could not be written (the notice says so).
bool TakeScreenshot(Runtime& runtime);

} // namespace tarn
