// The paced frame loop and the frame body of the map scene, in their order, and what the loop reads of the
// running game.
#pragma once

#include "audio_input/input_state.h"
#include "world/map_scene.h"

namespace tarn {

struct Runtime;

// What every input update reads of the running game: key configuration, screen, and the replay record
// with both replay flags (so the update records each frame, or plays one back).
InputSettings InputSettingsOf(Runtime& runtime);

// The period of the next pass. While a replay plays back, the devices (not the replayed keys) steer it:
// confirm held fast-forwards to 5 ms passes (1 ms with sub held too), cancel held ends it at the next pass.
void SteerReplay(Runtime& runtime, FramePacer& pacer);

// The kit's message pump together with the run's frame budget (TARN_FRAMES): true when the run is to
// end.
bool PumpRequestsQuit();

// TARN_SCREENSHOT and message boxes drawn in the game window: the screenshots of a frame are saved while the
// first such box of that frame is up (the box is gone by the frame's end), and not again after the frame.
void SaveScreenshotsOfWindowMessageBoxes();

// TARN_SCREENSHOT and TARN_DUMP_AT as the run ends: each request not taken (the run ended before its frame was
// done) is named in one line on stderr, once.
void SayFrameRequestsNeverReached();

} // namespace tarn
