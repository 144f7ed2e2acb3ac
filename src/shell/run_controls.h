// Our own run controls for headless and scripted runs, read from the environment once at start-up.
#pragma once

#include <cstdint>
#include <string>

namespace tarn {

struct RunControls {
    int64_t frameLimit = 0;    // TARN_FRAMES: quit after this many frames; 0 runs until the window closes
    std::string dumpPath;      // TARN_DUMP: the variable store is written here at shut-down
    bool virtualClock = false; // TARN_VIRTUAL_CLOCK
    int64_t framesRun = 0;
    int64_t framesPresented = 0;

    void CountFrame() { ++framesRun; }
    void FramePresented() { ++framesPresented; }
    bool FrameBudgetSpent() const { return frameLimit > 0 && framesRun >= frameLimit; }
};

// TARN_FRAMES, TARN_DUMP and TARN_VIRTUAL_CLOCK. A TARN_FRAMES that is not a positive number is ignored.
RunControls ReadRunControls();

// The process's controls (tests set them directly).
RunControls& TheRunControls();

} // namespace tarn
