// The map scene's table and its construction.
#include "world/map_scene.h"

#include "shell/runtime.h"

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

} // namespace tarn
