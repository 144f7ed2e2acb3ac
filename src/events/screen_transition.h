// Preparing and starting the screen transition: the steps of commands 161 and 162, shared with the live load
// and the transfer.
#pragma once

namespace tarn {

struct Runtime;

// Captures the screen and holds the transition; false while a window is open or one runs.
bool PrepareScreenTransition(Runtime& runtime);
// Prepares one when none is held, then starts it; false while one still runs.
bool ExecuteScreenTransition(Runtime& runtime);
// Starts the transition over the screen captured last: no longer held, running, all its frames to go.
void StartHeldTransition(Runtime& runtime);

} // namespace tarn
