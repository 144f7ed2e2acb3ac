// The kit's start and stop, its message pump and the main window: title, activity, closing,
// window mode, scale and cursor.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/input/window_cursor.h"

struct SDL_Window;

namespace tarn {

// Starts the kit: SDL, the window and the graphics back end (headless: a hidden window on SDL's
// offscreen driver, or no window with the recording back end). Answers 0, or -1 when it cannot
// start. Settings of the screen and window made before it are applied here.
int SysInitialize();
// Why the last SysInitialize answered -1 (SDL's words), or empty.
const char* SysStartFailure();
// Ends the kit: every image is deleted, the window closed. Answers 0.
int SysShutdown();
bool SysIsInitialized();
// Whether a window could be seen: DISPLAY or WAYLAND_DISPLAY names a display server and SDL finds a video
// driver other than its invisible ones ("offscreen", "dummy"); a driver named in SDL_VIDEODRIVER counts as
// chosen. Asked before the start of a run that is not headless; leaves SDL's video as it was.
bool SysDisplayAvailable();
// Hands every pending SDL event to the kit's listeners (input, text entry, this window). While
// the window is inactive and the game does not run in the background, waits until it is active
// again or closing. Answers 0, or -1 once the window is closing.
int SysPumpMessages();

int WinIsClosing();
int WinIsActive();
// The title is game text (bytes in the game's code page).
int WinSetTitle(std::string_view gameText);
int WinSetTitleAlias(std::string_view gameText);
// The title as last set, in UTF-8.
const char* WinGetTitleUtf8();

// 1 windowed, 0 full screen. Before the start it chooses how the window opens; after it, it
// switches.
int ChangeWindowMode(int windowed);
int WinIsWindowed();
// The window's size is the drawing surface's times the scale (a negative scaleY: the same as x).
// WinGetScale, WinShowCursor and WinIsCursorShown belong to the input kit (window_cursor.h); this
// kit keeps its window mapping current.
int WinSetScale(double scaleX, double scaleY = -1.0);
int WinSetResizable(int resizable, int keepAspect = 1);
int WinSetStyleMode(int mode);
int WinSetIconId(int id);
int WinSetRunInBackground(int on);
int WinGetRunInBackground();
// The main window (null before the start, and under the recording back end).
SDL_Window* WinGetHandle();

// Kept for the callers' form: a hook that sees window messages, whether its answer is used, and
// a dialog whose messages the pump passes through. No platform message reaches them here.
using WinMessageHook = intptr_t (*)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
int WinSetMessageHook(WinMessageHook hook);
int WinSetHookResultUse(int use);
int WinSetDialogHandle(void* dialog);

// Resizes the window to the surface times the scale (after ScreenSetMode).
void WindowFitToScreen();

// For tests: make the window report closing, or (in)active, as a platform event would.
void WinSimulateClose();
void WinSimulateActive(bool active);

} // namespace tarn
