// The cursor lock applied through the kit's cursor clip.
#include "audio_input/cursor_confinement.h"

#include "platform/input/window_cursor.h"

#include <algorithm>

namespace tarn {

// Stores the clamped mode, then clips the cursor to a rectangle that starts at the client origin
// and spans the surface size times the window scale; otherwise it frees the cursor. For example,
// origin (100, 50), scale 1.5 and 640 x 480 give right 1060 and bottom 770.
void ConfineCursor(int mode, int& cursorLockMode, const CursorConfineSettings& settings) {
    if (mode != -1) cursorLockMode = std::clamp(mode, 0, 1);
    if (settings.WindowModeFlag != 0 && cursorLockMode == 1 && settings.CursorLockAllowed != 0) {
        int x = 0, y = 0;
        WinClientToScreen(&x, &y);
        const double scale = WinGetScale();
        CursorClipRect rect;
        rect.left = x;
        rect.top = y;
        rect.right = static_cast<int>(x + scale * settings.ScreenWidth);
        rect.bottom = static_cast<int>(y + scale * settings.ScreenHeight);
        WinClipCursor(&rect);
    } else {
        WinClipCursor(nullptr);
    }
}

} // namespace tarn
