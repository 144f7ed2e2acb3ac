// The map scene: the scene table and the scene's state. Its frame loop and frame body are defined in
// shell/frame_body.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "presentation/character_sprite.h"
#include "presentation/draw_order.h"
#include "presentation/map_view.h"
#include "presentation/scroll_layer.h"
#include "presentation/text_windows.h"
#include "shell/frame_pacer.h"

namespace tarn {

struct Runtime;

class MapScene {
public:
    using SceneFunction = void (MapScene::*)();

    // Points the runtime's window links at this scene's windows; the destructor takes them back.
    explicit MapScene(Runtime& runtime);
    ~MapScene();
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
    // Carries out the pending transfer request of GameSystem: another map is loaded (its music
    // started, the sprites rebuilt), the hero placed and the view centred, the events refreshed and
    // updated once, the party gathered. Called only by the frame body (entering the start map, and
    // after the hero's update), never while the events update. A map that cannot be read ends the
    // game with the hero unmoved.
    void TransferMap();
    // The fresh-start block's music restart: the kept BGM and BGS play again (fade 20); one played by file name is
    // registered again first.
    void RestartKeptMusic();

    // The drawing side (map_scene_draw.cpp). RebuildSprites binds new sprites to the hero, the five party
    // slots and every map event, and builds a new map view, panorama and fog; it follows every release of
    // the graphics cache.
    void RebuildSprites();
    // The panorama, the lowest picture layers, the three tile passes with the characters in depth order
    // between them, and the fog.
    void DrawMapScene();
    void UpdateScrollLayers();
    // The view scroll in whole pixels (the map's quarter pixels, toward zero), once per frame.
    void TakeViewScroll();
    // Every map event's sheet again (the frame's sheet-reload flag).
    void ReloadEventSheets();

    // The reset point: the windows as made, then their skins from the databases just read.
    void ReleaseWindows();
    void LoadWindowSkins();

    // Members, in the record's order.
    CharacterSprite heroSprite;
    std::vector<CharacterSprite> partySprites;
    MapView mapView;
    ScrollLayer panorama;
    ScrollLayer fog;
    std::vector<CharacterSprite> eventSprites;
    DrawOrderBuckets drawOrder;
    std::array<SceneFunction, 2> SceneTable;
    FramePacer pacer;
    MessageWindow messageWindow;
    ChoiceWindow choiceWindow;

    // The frame's draw part alone, over a cleared screen, ending with the present.
    void Draw();

private:
    void RunFreshStart();

    Runtime& runtime_;
};

} // namespace tarn
