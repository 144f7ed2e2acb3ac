// The status line: the window title by `StatusLineMode` (help, frame rates, the scale notice), the replay
// clock, the drawn frames per second (system value 32) and the test-play overlay while F8 is held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

struct Runtime;

// `DrawStatusLine`: once per drawn frame, after every other draw and before the debug window's refresh.
void DrawStatusLine(Runtime& runtime);

// The overlay of test play while F8 is held: pictures, images, sounds, the running events.
void DrawDebugOverlay(Runtime& runtime);

// The titles, as pure functions of what they show (game text).
std::string HelpTitle(std::string_view title, std::string_view addition, int32_t cursorLockAllowed,
                      int32_t cursorLockMode);
// The largest update time and up to 21 marks: "|" below 10, a square every third from 10 to 25, a star every
// fifth above 25.
std::string EventTimeBar(int32_t largestMs);
std::string TestPlayRateTitle(int32_t drawnFps, int64_t lastDrawUs, int32_t drawSpeedMode, int32_t internalFps,
                              int32_t images, int32_t mouseX, int32_t mouseY, std::string_view bar);
std::string PlayerRateTitle(int32_t drawnFps, int32_t internalFps, int32_t drawSpeedMode, int32_t cursorLockAllowed,
                            int32_t cursorLockMode);
std::string ScaleNoticeTitle(int32_t seconds);
// Hours, minutes and seconds of played frames at 60 per second: "%.2i:%.2i:%.2i".
std::string ReplayClockText(uint32_t frames);

} // namespace tarn
