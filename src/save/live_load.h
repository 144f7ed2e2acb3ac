// The live load's steps at the frame body's safe point, and the seams for the records still to come.
#pragma once

#include <cstdint>
#include <functional>

namespace tarn {

struct Runtime;

// The live load's step that belongs to a record still to be built (the screen buffers of the windows and
// transitions). It runs at its place when set; empty, nothing is done.
struct LiveLoadSeams {
    std::function<void()> createScreenBuffers; // step 2: `CreateScreenBuffers`
};
LiveLoadSeams& TheLiveLoadSeams();

// Runs the pending live load of the Runtime's save manager, if any: the live records are reset and
// read from the verified file, system value 25 takes the slot, and the load command's transition is
// prepared (when none is) and started. Called after the interpreters of a frame; true when a load ran.
bool ApplyPendingLiveLoad(Runtime& runtime);

} // namespace tarn
