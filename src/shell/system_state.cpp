// SystemState construction and its screen defaults.
#include "shell/system_state.h"

#include <algorithm>

namespace tarn {

SystemState::SystemState(const ScreenDefaults& screen) {
    ApplyScreenDefaults(screen);
}

void SystemState::ApplyScreenDefaults(const ScreenDefaults& screen) {
    // The game's own width is the surface width divided by the scale, or the surface width as it
    // is when the scale is 0 or below; a 1280 surface at scale 2 gives 640.
    const int32_t width = screen.ScreenScale > 0 ? screen.DisplayWidth / screen.ScreenScale : screen.DisplayWidth;
    defaultFontSize = width >= 800 ? 28 : width >= 640 ? 22 : 12;
    lineSpacing = width >= 640 ? 10 : 5;
    const double tile = screen.DrawTileSize;
    pauseCursorX = static_cast<int16_t>(screen.DrawTileSize * 10);
    // The result is truncated toward zero: a 32-pixel tile gives 137.6, stored as 137.
    pauseCursorOffsetY = static_cast<int16_t>(static_cast<int32_t>(tile * 4.3));
    textEntryX = static_cast<int16_t>(static_cast<int32_t>(tile * 4.7));
    textEntryY = static_cast<int16_t>(static_cast<int32_t>(tile * 12.5));
    frameCount = 0;
    bgmVolumeScale = bgsVolumeScale = seVolumeScale = 100;
    characterDrawOffset = 0;
    drawSpeedFactor = 1.0f;
    drawSpeedMode = screen.DrawSpeedMode;
    SetDrawSpeedMode(drawSpeedMode);
}

void SystemState::SetDrawSpeedMode(int32_t mode) {
    // The clamp keeps the index inside the three-entry table, so 5 becomes 2 (factor 0.25) and -1
    // becomes 0 (factor 1).
    drawSpeedMode = std::clamp(mode, 0, 2);
    static constexpr float kFactors[] = {1.0f, 0.5f, 0.25f};
    drawSpeedFactor = kFactors[drawSpeedMode];
}

} // namespace tarn
