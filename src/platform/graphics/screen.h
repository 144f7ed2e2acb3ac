// The kit's screen operations: the drawing surface and its settings, the draw target, clearing,
// presenting, and the device-restore callback.
#pragma once

namespace tarn {

// Settings made before the kit starts (SysInitialize); ScreenSetMode also works afterwards and
// resizes the drawing surface. Answers 0.
int ScreenSetMode(int width, int height, int colorBits, int refreshRate);
void ScreenGetMode(int* width, int* height);
// 0 selects the software renderer (Mesa's llvmpipe) for the next start.
int ScreenSetHardwareAccel(int on);
int ScreenGetHardwareAccel();
// How the surface is scaled to a full screen or a larger window: 0 linear, 1 nearest.
int ScreenSetFullScalingMode(int mode, int unused = 0);
// Full screen of the desktop's size (0), or of the surface's own mode (1).
int ScreenSetFullResolutionMode(int mode);
// The display (from 0) that SysInitialize opens the window on; the displays are known only then, and an
// index beyond them opens it on the first. -1 for a negative index, else 0.
int ScreenSelectDisplay(int index);
int ScreenGetSelectedDisplay();
// The rectangle (left, top, right, bottom; desktop pixels) of the display that shows the main window, or of
// the selected display before the window exists. False, leaving `rect` as it was, when no display is known
// (no video, or a display without bounds).
bool ScreenGetWindowDisplayRect(int rect[4]);
int ScreenGetFullResolutionMode();
// Kept for the callers' form: our one renderer is OpenGL.
int ScreenAllowDirect3D11(int flag);
int ScreenSetDirect3DVersion(int version);

// -2 is the screen; an image made by GfxCreateRenderTarget or GfxCreateBlank also works.
int ScreenSetDrawTarget(int target);
// Clears the whole draw target to black.
int ScreenClear();
// Shows the screen in the window. The screen keeps its pixels: the next frame draws over them,
// and captures read them.
int ScreenPresent();
int ScreenGetPresentCount();

using ScreenRestoreCallback = void (*)();
int ScreenSetRestoreCallback(ScreenRestoreCallback callback);
// Runs the callback as the kit does after the device was lost and made again.
void ScreenRunRestoreCallback();

// Which back end the next SysInitialize starts: the OpenGL one, or the recording one
// (TARN_GRAPHICS=record chooses it from the environment).
enum class GraphicsBackendKind { OpenGl, Recording };
void ScreenSetBackendKind(GraphicsBackendKind kind);
GraphicsBackendKind ScreenGetBackendKind();

} // namespace tarn
