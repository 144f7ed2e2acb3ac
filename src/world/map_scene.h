// The map scene: the scene table and the scene's state. Its frame loop and frame body are defined in
// shell/frame_body.cpp.
#pragma once

#include <array>
#include <cstdint>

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

} // namespace tarn
