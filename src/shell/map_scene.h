// The map-scene object as far as the shell drives it: the scene table, the paced frame loop and the
// frame body.
#pragma once

#include <array>
#include <cstdint>

#include "audio_input/input_state.h"
#include "shell/frame_pacer.h"

namespace tarn {

struct Runtime;

class MapScene {
public:
    using SceneFunction = void (MapScene::*)();

    explicit MapScene(Runtime& runtime);
    MapScene(const MapScene&) = delete;
    MapScene& operator=(const MapScene&) = delete;

    // Entry `sceneMode` of the scene table; only called while `sceneMode` is 1.
    void DispatchScene();
    void DoNothing() {}
    void RunGameScene() { RunGameLoop(); }
    // Passes of pacing, input, frame body and frame count until a quit or a scene change.
    void RunGameLoop();
    // One frame: the update part, then the draw part when the pacing and the draw speed allow.
    void RunFrame();
    // The fresh-start block's music restart: the kept BGM and BGS play again (fade 20); one played by file name is
    // registered again first.
    void RestartKeptMusic();

    std::array<SceneFunction, 2> SceneTable;
    FramePacer pacer;

private:
    void RunFreshStart();
    void Draw();

    Runtime& runtime_;
};

// What every input update reads of the running game: key configuration, screen, and the replay record
// with both replay flags (so the update records each frame, or plays one back).
InputSettings InputSettingsOf(Runtime& runtime);

// The period of the next pass. While a replay plays back, the devices (not the replayed keys) steer it:
// confirm held fast-forwards to 5 ms passes (1 ms with sub held too), cancel held ends it at the next pass.
void SteerReplay(Runtime& runtime, FramePacer& pacer);

// The kit's message pump together with the run's frame budget (TARN_FRAMES): true when the run is to
// end.
bool PumpRequestsQuit();

} // namespace tarn
