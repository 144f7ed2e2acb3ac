// Our own run controls for headless and scripted runs, read from the environment once at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

// A PNG of the screen (or a dump of the variables) wanted after a frame's present (frames count from 1).
struct ScreenshotRequest {
    int64_t frame = 0;
    std::string path;
    bool done = false; // taken, or said to be never reached: nothing is left to do for it
};

struct RunControls {
    int64_t frameLimit = 0;    // TARN_FRAMES: quit after this many frames; 0 runs until the window closes
    std::string dumpPath;      // TARN_DUMP: the variable store is written here at shut-down
    std::vector<ScreenshotRequest> frameDumps; // TARN_DUMP_AT=FRAME:FILE,...: the store after these frames
    bool virtualClock = false; // TARN_VIRTUAL_CLOCK
    std::vector<ScreenshotRequest> screenshots; // TARN_SCREENSHOT=FRAME:FILE,...
    std::optional<int64_t> calendarTime;        // TARN_CALENDAR_TIME: the calendar clock stands at these seconds
    std::string replayOutPath;                  // TARN_REPLAY_OUT: the live replay record is written here at shut-down
    int64_t framesRun = 0;
    int64_t boxShotFrame = 0; // the frame whose screenshots a message box in the window took (0: none)
    int64_t framesPresented = 0;
    // For benchmarks, never from the environment: `drawWatcher` is called with true as a frame's drawing
    // begins and with false after its last draw call, before the present; `skipDrawing` runs every frame
    // without its drawing (the baseline of what drawing costs).
    std::function<void(bool begins)> drawWatcher;
    bool skipDrawing = false;

    void CountFrame() { ++framesRun; }
    void FramePresented() { ++framesPresented; }
    bool FrameBudgetSpent() const { return frameLimit > 0 && framesRun >= frameLimit; }
};

// TARN_FRAMES, TARN_DUMP, TARN_DUMP_AT, TARN_VIRTUAL_CLOCK, TARN_SCREENSHOT, TARN_CALENDAR_TIME and TARN_REPLAY_OUT.
// The start has refused bad values already (CheckRunControls); one that gets here anyway is ignored.
RunControls ReadRunControls();

// The strict forms of the values: a whole number of at least 1; any whole number; "FRAME:FILE,..." with every
// entry a frame of at least 1 and a file. Nothing for any other text.
std::optional<int64_t> ParsePositiveNumber(const std::string& text);
std::optional<int64_t> ParseWholeNumber(const std::string& text);
std::optional<std::vector<ScreenshotRequest>> ParseScreenshotRequests(const std::string& text);

// The process's controls (tests set them directly).
RunControls& TheRunControls();

} // namespace tarn
