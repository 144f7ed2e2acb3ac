// The mouse cursor of the game window: shown or hidden, its clip rectangle, and the window mapping the mouse
// position goes through.
#pragma once

#include <SDL.h>

namespace tarn {

// How drawing-surface pixels lie in the window: window pixel = surface pixel x scale + offset. The window kit
// sets it whenever the window, its scale or its letterbox changes.
struct InputWindowMapping {
    SDL_Window* window = nullptr;
    double scaleX = 1.0;
    double scaleY = 1.0;
    int offsetX = 0;
    int offsetY = 0;
};
void InputSetWindowMapping(const InputWindowMapping& mapping);
const InputWindowMapping& InputGetWindowMapping();

// The window scale (x).
double WinGetScale();

// Shows (1) or hides (0) the mouse cursor over the window. Returns 0.
int WinShowCursor(int show);
int WinIsCursorShown();

// A rectangle in screen pixels: left and top inside, right and bottom outside.
struct CursorClipRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const CursorClipRect&) const = default;
};

// Converts a client point of the game window to screen pixels.
void WinClientToScreen(int* x, int* y);
// Confines the cursor to `rect` (screen pixels) while the window has the focus; null frees it.
void WinClipCursor(const CursorClipRect* rect);
// The rectangle of the last WinClipCursor; false when the cursor is free.
bool WinGetCursorClip(CursorClipRect* rect);

// What SDL itself holds, for whole runs that check the kit passed its state on: whether it shows the cursor,
// and the game window's mouse rectangle in window pixels (false: none, or no window).
bool WinSdlCursorShown();
bool WinGetSdlMouseRect(CursorClipRect* rect);

} // namespace tarn
