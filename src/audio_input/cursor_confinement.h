// Cursor confinement: locks the mouse cursor inside the game window's client area while the game runs in a window.
#pragma once

namespace tarn {

// What the confinement reads besides the lock mode: `GameSystem` CursorLockAllowed (system value 69) and the
// screen globals. The caller fills it; the defaults are those of a fresh game in a 640 x 480 window.
struct CursorConfineSettings {
    int CursorLockAllowed = 0;
    int WindowModeFlag = 1; // 1 windowed, 0 full screen, -1 full screen of the second kind
    int ScreenWidth = 640;  // drawing surface
    int ScreenHeight = 480;
};

// `GameSystem::ConfineCursor`: a mode of 0 or 1 (others clamped; -1 keeps the mode) is stored in
// `cursorLockMode` (the `GameSystem` field CursorLockMode, 0 when the record is made; system value 70), then the
// cursor is clipped to the client area when the game runs in a window with the lock on and allowed, and freed
// otherwise.
void ConfineCursor(int mode, int& cursorLockMode, const CursorConfineSettings& settings);

} // namespace tarn
