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
}

void MapScene::DispatchScene() {
    const int32_t scene = runtime_.gameSystem.sceneMode;
    if (scene >= 0 && scene < static_cast<int32_t>(SceneTable.size()))
        (this->*SceneTable[static_cast<size_t>(scene)])();
}

} // namespace tarn
