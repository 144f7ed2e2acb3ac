// A window-less kit back end for headless runs: answers the window, screen and draw-state calls the
// shell makes, keeps their settings, and draws nothing. Compiled only while the graphics back ends
// are absent from the tree; with them, their window and screen serve every run.
#if !__has_include("platform/graphics/graphics_backend.h")

#include <string>

#include "platform/graphics/gfx.h"
#include "platform/graphics/screen.h"
#include "platform/system/window.h"
#include "platform/text/code_page.h"

namespace tarn {

namespace {

// Holds every setting of the headless back end in one function-local NullKit, reached through
// Kit(), so the window, screen and draw-state calls read back what earlier calls stored. Setters
// whose values are read back store into it, and the rest accept their arguments and return 0.
// WinSimulateClose and WinSimulateActive drive the closing and active flags that SysPumpMessages,
// WinIsClosing and WinIsActive report.
struct NullKit {
    bool initialized = false;
    bool closing = false;
    bool active = true;
    bool windowed = true;
    bool runInBackground = false;
    int width = 640, height = 480;
    int hardwareAccel = 1;
    int fullResolutionMode = 0;
    int selectedDisplay = 0;
    int presentCount = 0;
    int drawTarget = -2;
    std::string title;
    ScreenRestoreCallback restore = nullptr;
    GraphicsBackendKind backend = GraphicsBackendKind::Recording;
};

NullKit& Kit() {
    static NullKit kit;
    return kit;
}

} // namespace

// Clears closing and the present count so a re-initialised run starts fresh, while every other
// setting stays as earlier calls left it.
int SysInitialize() {
    NullKit& k = Kit();
    k.initialized = true;
    k.closing = false;
    k.presentCount = 0;
    return 0;
}

int SysShutdown() {
    Kit().initialized = false;
    return 0;
}

bool SysIsInitialized() {
    return Kit().initialized;
}
// Returns -1 once WinSimulateClose has set closing, and nothing is polled.
int SysPumpMessages() {
    return Kit().closing ? -1 : 0;
}
int WinIsClosing() {
    return Kit().closing ? 1 : 0;
}
int WinIsActive() {
    return Kit().active ? 1 : 0;
}

int WinSetTitle(std::string_view gameText) {
    Kit().title = GameTextToUtf8(gameText);
    return 0;
}

int WinSetTitleAlias(std::string_view gameText) {
    return WinSetTitle(gameText);
}
// The pointer points into the stored string, so it stays valid only until the next title is set.
const char* WinGetTitleUtf8() {
    return Kit().title.c_str();
}

int ChangeWindowMode(int windowed) {
    Kit().windowed = windowed != 0;
    return 0;
}

int WinIsWindowed() {
    return Kit().windowed ? 1 : 0;
}

// Accepted and dropped: neither the scale nor the resizable, style, icon and hook calls below
// change any stored state.
int WinSetScale(double, double) {
    return 0;
}

int WinSetResizable(int, int) {
    return 0;
}
int WinSetStyleMode(int) {
    return 0;
}
int WinSetIconId(int) {
    return 0;
}

int WinSetRunInBackground(int on) {
    Kit().runInBackground = on != 0;
    return 0;
}

int WinGetRunInBackground() {
    return Kit().runInBackground ? 1 : 0;
}

SDL_Window* WinGetHandle() {
    return nullptr;
}
int WinSetMessageHook(WinMessageHook) {
    return 0;
}
int WinSetHookResultUse(int) {
    return 0;
}
int WinSetDialogHandle(void*) {
    return 0;
}
void WindowFitToScreen() {}
void WinSimulateClose() {
    Kit().closing = true;
}
void WinSimulateActive(bool active) {
    Kit().active = active;
}

// Only width and height are kept, and the last two arguments are ignored.
int ScreenSetMode(int width, int height, int, int) {
    Kit().width = width;
    Kit().height = height;
    return 0;
}

// Either pointer may be null, and that value is then skipped.
void ScreenGetMode(int* width, int* height) {
    if (width) *width = Kit().width;
    if (height) *height = Kit().height;
}

int ScreenSetHardwareAccel(int on) {
    Kit().hardwareAccel = on;
    return 0;
}

int ScreenGetHardwareAccel() {
    return Kit().hardwareAccel;
}
int ScreenSetFullScalingMode(int, int) {
    return 0;
}

int ScreenSetFullResolutionMode(int mode) {
    Kit().fullResolutionMode = mode;
    return 0;
}

int ScreenCountDisplays() {
    return 1;
}

// With one display, only index 0 is accepted; anything else returns -1 and leaves the selection
// unchanged.
int ScreenSelectDisplay(int index) {
    if (index < 0 || index >= ScreenCountDisplays()) return -1;
    Kit().selectedDisplay = index;
    return 0;
}

int ScreenGetSelectedDisplay() {
    return Kit().selectedDisplay;
}
int ScreenGetFullResolutionMode() {
    return Kit().fullResolutionMode;
}
int ScreenAllowDirect3D11(int) {
    return 0;
}
int ScreenSetDirect3DVersion(int) {
    return 0;
}

int ScreenSetDrawTarget(int target) {
    Kit().drawTarget = target;
    return 0;
}

int ScreenClear() {
    return Kit().initialized ? 0 : -1;
}

// Returns -1 before SysInitialize or after SysShutdown; otherwise it counts the call, and
// ScreenGetPresentCount reads the count.
int ScreenPresent() {
    if (!Kit().initialized) return -1;
    ++Kit().presentCount;
    return 0;
}

int ScreenGetPresentCount() {
    return Kit().presentCount;
}

int ScreenSetRestoreCallback(ScreenRestoreCallback callback) {
    Kit().restore = callback;
    return 0;
}

// The callback is only stored; it runs here on demand, and nothing runs when none is set.
void ScreenRunRestoreCallback() {
    if (Kit().restore) Kit().restore();
}

void ScreenSetBackendKind(GraphicsBackendKind kind) {
    Kit().backend = kind;
}
GraphicsBackendKind ScreenGetBackendKind() {
    return Kit().backend;
}

// No images are ever made, so the count is 0 and deleting them all does nothing.
int GfxDeleteAllImages(int) {
    return 0;
}
int GfxCountImages() {
    return 0;
}
int GfxSetBlendMode(int, int) {
    return 0;
}
int GfxSetBrightness(int, int, int) {
    return 0;
}
int GfxSetFilterMode(int) {
    return 0;
}
int GfxSetUseColorKey(int) {
    return 0;
}
int GfxSetCreateFlag(int) {
    return 0;
}
int GfxDrawRect(int, int, int, int, ColorValue, int) {
    return 0;
}

} // namespace tarn

#endif
