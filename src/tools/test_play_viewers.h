// The two modal test-play screens: the picture list (F7) and the variable viewer (F9), with their page bar
// and page wait.
#pragma once

#include <cstdint>

namespace tarn {

struct Runtime;

// Both do nothing outside test play. They draw over the last frame, present each page and wait; a window
// closing during a wait ends the game (`sceneMode` -1) and the screen returns at once.
void ShowPictureList(Runtime& runtime);
// `reset` 1 (from F9) starts at `VariableViewOffset` 0; 0 keeps it.
void ShowVariableView(Runtime& runtime, int32_t reset);
// The viewer's progress bar at the foot of the screen; a total of 0 draws the outline alone.
void DrawPageBar(Runtime& runtime, int32_t first, int32_t last, int32_t total);
// After the page's present: ends on a new confirm or left click, or once either was held through more than 30
// checks 16 ms apart; false when the window is closing (the game then ends). A headless run also ends it when
// nothing can change the input any more.
bool WaitPageAdvance(Runtime& runtime);

} // namespace tarn
