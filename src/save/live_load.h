// The live load's steps at the frame body's safe point, and the seams for the records still to come.
#pragma once

#include <cstdint>
#include <functional>

namespace tarn {

struct Runtime;

// Steps of the live load that belong to records other work builds (screen buffers, the inserted common
// files). Each runs at its place in the order below when set; the record's own
// work sets it. Empty: that record does not exist yet and nothing is done.
struct LiveLoadSeams {
    std::function<void()> createScreenBuffers; // step 2: `CreateScreenBuffers`
    std::function<void()> emptyCommonImports;  // step 5: the index of inserted ".common" files
};
LiveLoadSeams& TheLiveLoadSeams();

// Runs the pending live load of the Runtime's save manager, if any: the live records are reset and
// read from the verified file, system value 25 takes the slot, and the load command's transition is
// prepared (when none is) and started. Called after the interpreters of a frame; true when a load ran.
bool ApplyPendingLiveLoad(Runtime& runtime);

} // namespace tarn
