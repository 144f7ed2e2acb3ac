// The map scene's table and its construction.
#include "world/map_scene.h"

#include "shell/runtime.h"
#include "world/hero.h"
#include "world/map_state.h"

namespace tarn {

MapScene::MapScene(Runtime& runtime)
    : SceneTable{&MapScene::DoNothing, &MapScene::RunGameScene}, pacer(runtime.systemState.drawSpeedFactor),
      runtime_(runtime) {
    // The band height of the draw order is fixed here, from the tile size of "Game.dat".
    drawOrder.Init(runtime.TileSizeOption, runtime.DrawTileSize);
    RebuildSprites();
    runtime.links.messageWindow = &messageWindow;
    runtime.links.choiceWindow = &choiceWindow;
}

MapScene::~MapScene() {
    if (runtime_.links.messageWindow == &messageWindow) runtime_.links.messageWindow = nullptr;
    if (runtime_.links.choiceWindow == &choiceWindow) runtime_.links.choiceWindow = nullptr;
}

void MapScene::ReleaseWindows() {
    messageWindow.Release();
    choiceWindow.Release();
}

void MapScene::LoadWindowSkins() {
    messageWindow.LoadSkin();
    choiceWindow.LoadSkin();
}

void MapScene::DispatchScene() {
    const int32_t scene = runtime_.gameSystem.sceneMode;
    if (scene >= 0 && scene < static_cast<int32_t>(SceneTable.size()))
        (this->*SceneTable[static_cast<size_t>(scene)])();
}

void MapScene::TransferMap() {
    GameSystem& game = runtime_.gameSystem;
    MapState& map = runtime_.mapState;
    Hero& hero = runtime_.hero;
    game.transferRequested = 0;
    bool newMap = false;
    if (game.transferMap != map.mapNumber) {
        runtime_.soundManager.ReleaseUnused(false);
        // A map that cannot be read ends the game (scene mode -1); the hero stays where it was.
        map.Load(game.transferMap);
        if (game.sceneMode == -1) return;
        newMap = true;
        map.ApplySettings();
    }
    hero.PlaceAndCentre(game.transferX, game.transferY, 1);
    hero.ResetAnimation();
    hero.loadedShadow = -1; // the hero's sprite loads its images again
    // The events take the new state and one update step at once.
    map.refreshPending = true;
    map.Update();
    if (newMap) {
        runtime_.graphicCache.ReleaseAllGraphics();
        RebuildSprites();
    }
    hero.GatherParty();
}

} // namespace tarn
