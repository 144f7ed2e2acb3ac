// The live load's steps at the frame body's safe point.
#pragma once

#include <cstdint>

namespace tarn {

struct Runtime;

// Runs the pending live load of the Runtime's save manager, if any: the live records are reset and
// read from the verified file, system value 25 takes the slot, and the load command's transition is
// prepared (when none is) and started. Called after the interpreters of a frame; true when a load ran.
bool ApplyPendingLiveLoad(Runtime& runtime);

} // namespace tarn
