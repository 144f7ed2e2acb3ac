// MapState: construction, reset and taking a tileset's tables.
#include "world/map_state.h"

namespace tarn {

MapState::MapState() {
    Reset();
}

void MapState::Reset() {
    mapNumber = -1;
    ScrollX = ScrollY = 0;
    zoomTargetX = zoomStartX = zoomTargetY = zoomStartY = zoomX = zoomY = 0;
    zoomTargetPercent = zoomStartPercent = zoomPercent = 100;
    zoomTotal = zoomRemaining = 0;
    shakePowerX = shakeSpeedX = shakePowerY = shakeSpeedY = 0;
    shakeFramesX = shakeFramesY = shakeUnused = 0;
    shakeOffsetX = shakeOffsetY = shakeSignX = shakeSignY = 0;
    refreshPending = false;
    frameCounter = 0;
    events.clear();
    parallelCommons.clear();
    savedValues.clear();
}

bool MapState::ApplyTileset(int32_t number) {
    if (number < 0 || number >= tilesets.GetCount()) return false;
    const TileSet& source = tilesets.sets[static_cast<size_t>(number)];
    TileSet::Assign(tileset, source);
    tilesetImage = source.imageFiles[0];
    for (size_t i = 0; i < kAutotileCount; ++i)
        autotileImages[i] = source.imageFiles[i + 1];
    passageFlags.assign(source.flags.begin(), source.flags.end());
    loadedPassageFlags = passageFlags;
    tileTags = source.tags;
    return true;
}

} // namespace tarn
