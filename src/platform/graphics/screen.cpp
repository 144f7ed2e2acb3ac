// Screen operations: surface settings, draw target, clear, present and the restore callback.
#include "platform/graphics/screen.h"

#include <SDL.h>

#include "platform/graphics/graphics_device.h"
#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_table.h"
#include "platform/system/window.h"

namespace tarn {

namespace {
// Screen choices shared by the functions below; hardwareAccel, fullResolutionMode and display are
// only stored and read back in this file, while presentCount counts the ScreenPresent calls that
// reached a back end.
struct ScreenSettings {
    bool hardwareAccel = true;
    int fullScalingMode = 0;
    int fullResolutionMode = 0;
    int display = 0;
    int presentCount = 0;
    bool kindChosen = false;
    GraphicsBackendKind kind = GraphicsBackendKind::OpenGl;
};
// A function-local static, built on first use, so every caller shares one copy whatever the order
// of static initialisation.
ScreenSettings& Settings() {
    static ScreenSettings settings;
    return settings;
}
} // namespace

// Sizes refused by ImageSizeAllowed return -1 before the device is touched. An accepted size is
// always stored; a running back end is also resized and the window refitted. The last two
// arguments are not read.
int ScreenSetMode(int width, int height, int, int) {
    if (!ImageSizeAllowed(width, height)) return -1;
    GraphicsDevice& d = Device();
    d.config.width = width, d.config.height = height;
    if (d.backend) {
        d.backend->ResizeScreen(width, height);
        WindowFitToScreen();
    }
    return 0;
}

void ScreenGetMode(int* width, int* height) {
    if (width) *width = Device().config.width;
    if (height) *height = Device().config.height;
}

int ScreenSetHardwareAccel(int on) {
    Settings().hardwareAccel = on != 0;
    return 0;
}
int ScreenGetHardwareAccel() {
    return Settings().hardwareAccel ? 1 : 0;
}

int ScreenSetFullScalingMode(int mode, int) {
    Settings().fullScalingMode = mode;
    // Mode 0 means linear and every other value means nearest. The choice is stored in the device
    // config for a back end made later, and sent now to one that is already running.
    Device().config.linearScaling = mode == 0;
    if (Backend()) Backend()->SetPresentScaling(mode == 0);
    return 0;
}

int ScreenSetFullResolutionMode(int mode) {
    Settings().fullResolutionMode = mode;
    return 0;
}
int ScreenGetFullResolutionMode() {
    return Settings().fullResolutionMode;
}

int ScreenSelectDisplay(int index) {
    // Only negatives are refused; an index beyond the known displays is accepted here.
    if (index < 0) return -1;
    Settings().display = index;
    return 0;
}
int ScreenGetSelectedDisplay() {
    return Settings().display;
}

bool ScreenGetWindowDisplayRect(int rect[4]) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    SDL_Window* window = WinGetHandle();
    // A live window reports the display it is on; before the window exists, the selected index is
    // used.
    const int index = window ? SDL_GetWindowDisplayIndex(window) : Settings().display;
    SDL_Rect bounds;
    // A failed lookup or a display with no area returns false and leaves rect untouched.
    if (index < 0 || SDL_GetDisplayBounds(index, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return false;
    // Converts SDL's x, y, width and height to edges: a display at (1920, 0) of 1280 by 1024 gives
    // 1920, 0, 3200, 1024.
    rect[0] = bounds.x;
    rect[1] = bounds.y;
    rect[2] = bounds.x + bounds.w;
    rect[3] = bounds.y + bounds.h;
    return true;
}

int ScreenAllowDirect3D11(int) {
    return 0;
}
int ScreenSetDirect3DVersion(int) {
    return 0;
}

int ScreenSetDrawTarget(int target) {
    GraphicsDevice& d = Device();
    RecordCall("ScreenSetDrawTarget", {double(target)});
    // -2, 0 and -1 all select the screen and are stored as -2, with texture 0 given to the back
    // end as its screen target.
    if (target == -2 || target == 0 || target == -1) {
        d.state.target = -2;
        if (d.backend) d.backend->SetTarget(0);
        return 0;
    }
    ImageEntry* e = Images().Find(target);
    // Unknown handles and image views return -1, and the current target stays as it was.
    if (!e || e->view) return -1;
    d.state.target = target;
    if (d.backend) d.backend->SetTarget(Images().StorageOf(*e).texture);
    return 0;
}

int ScreenClear() {
    RecordCall("ScreenClear", {});
    if (!Backend()) return -1;
    Backend()->ClearTarget();
    return 0;
}

int ScreenPresent() {
    RecordCall("ScreenPresent", {});
    if (!Backend()) return -1;
    Backend()->Present();
    // Counted only when a back end presented.
    ++Settings().presentCount;
    return 0;
}
int ScreenGetPresentCount() {
    return Settings().presentCount;
}

int ScreenSetRestoreCallback(ScreenRestoreCallback callback) {
    Device().restoreCallback = callback;
    return 0;
}

void ScreenRunRestoreCallback() {
    // Nothing runs when no callback was set.
    if (Device().restoreCallback) Device().restoreCallback();
}

void ScreenSetBackendKind(GraphicsBackendKind kind) {
    Settings().kind = kind;
    Settings().kindChosen = true;
}

GraphicsBackendKind ScreenGetBackendKind() {
    // An explicit choice wins. Otherwise the environment is read on every call, and only the exact
    // value record picks the recording back end.
    if (Settings().kindChosen) return Settings().kind;
    const char* env = SDL_getenv("TARN_GRAPHICS");
    return env && SDL_strcmp(env, "record") == 0 ? GraphicsBackendKind::Recording : GraphicsBackendKind::OpenGl;
}

} // namespace tarn
