// Kit start and stop, the message pump and the main window on SDL2.
#include "platform/system/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/graphics/graphics_device.h"
#include "platform/graphics/screen.h"
#include "platform/system/event_pump.h"
#include "platform/system/process.h"
#include "platform/text/code_page.h"

namespace tarn {

namespace {
// The one state of the kit and main window, reached through W(). Title, windowed, scale and
// resizable may be set before SysInitialize, which applies them.
struct WindowState {
    SDL_Window* window = nullptr;
    bool started = false;
    bool closing = false;
    bool active = true;
    bool windowed = true;
    double scaleX = 1.0, scaleY = 1.0;
    bool resizable = false;
    bool runInBackground = false;
    int listener = 0;
    std::string title = "Tarn Player";
    WinMessageHook hook = nullptr;
};
// A function-local static, so the state exists at first use whatever the order of static
// initialisation.
WindowState& W() {
    static WindowState state;
    return state;
}

// Tells the input kit how surface pixels lie in the window: the scale and bars of the present.
void UpdateInputMapping() {
    WindowState& w = W();
    InputWindowMapping mapping;
    mapping.window = w.window;
    mapping.scaleX = w.scaleX, mapping.scaleY = w.scaleY;
    int sw = 640, sh = 480, ww = 0, wh = 0;
    ScreenGetMode(&sw, &sh);
    if (w.window) SDL_GetWindowSize(w.window, &ww, &wh);
    // Letterboxing: a 1280x720 window over a 640x480 surface gives scale min(2, 1.5) = 1.5 and a
    // 960x720 picture, so offsetX = (1280 - 960) / 2 = 160 and offsetY = 0. Without a window size,
    // the stored scales pass through.
    if (ww > 0 && wh > 0 && sw > 0 && sh > 0) {
        double scale = std::min(static_cast<double>(ww) / sw, static_cast<double>(wh) / sh);
        mapping.scaleX = mapping.scaleY = scale;
        mapping.offsetX = (ww - static_cast<int>(sw * scale)) / 2;
        mapping.offsetY = (wh - static_cast<int>(sh * scale)) / 2;
    }
    InputSetWindowMapping(mapping);
}

// Listener for every SDL event: a quit from anywhere closes the game, and window events of other
// windows, such as a text view, are ignored.
void OnEvent(const SDL_Event& e) {
    WindowState& w = W();
    if (e.type == SDL_QUIT) w.closing = true;
    // While no main window exists, every window event is taken as the main window's.
    if (e.type != SDL_WINDOWEVENT || (w.window && e.window.windowID != SDL_GetWindowID(w.window))) return;
    switch (e.window.event) {
    case SDL_WINDOWEVENT_CLOSE:
        w.closing = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        w.active = true;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        w.active = false;
        break;
    default:
        break;
    }
}

// A full-resolution mode of 1 asks SDL for a real display mode change; any other value uses a
// window the size of the desktop.
Uint32 FullScreenFlag() {
    return ScreenGetFullResolutionMode() == 1 ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
}

// Rounded to the nearest pixel: 640 at scale 1.5 gives 960. Sizes never drop below 1.
void WindowSize(int& w, int& h) {
    int sw = 640, sh = 480;
    ScreenGetMode(&sw, &sh);
    w = static_cast<int>(sw * W().scaleX + 0.5);
    h = static_cast<int>(sh * W().scaleY + 0.5);
    if (w < 1) w = 1;
    if (h < 1) h = 1;
}
} // namespace

namespace {
std::string& StartFailure() {
    static std::string failure;
    return failure;
}
} // namespace

const char* SysStartFailure() {
    return StartFailure().c_str();
}

int SysInitialize() {
    WindowState& w = W();
    // A call after a successful start does nothing and answers 0.
    if (w.started) return 0;
    bool recording = ScreenGetBackendKind() == GraphicsBackendKind::Recording;
    bool headless = IsHeadless();
    // A driver the user chose is kept. These variables must be set before SDL's video and the GL
    // library start, since those read them then.
    if (headless && !std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Software drawing: Mesa's llvmpipe, chosen before the GL library loads its driver.
    if (!ScreenGetHardwareAccel()) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    // Cleared, so SysStartFailure is empty after a success.
    StartFailure().clear();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        StartFailure() = SDL_GetError();
        return -1;
    }
    // The recording back end runs with no window, so w.window stays null.
    if (!recording) {
        int width, height;
        WindowSize(width, height);
        int display = ScreenGetSelectedDisplay();
        // A display number out of range falls back to the first display.
        if (display >= SDL_GetNumVideoDisplays()) display = 0;
        Uint32 flags = SDL_WINDOW_OPENGL | (headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
        if (w.resizable) flags |= SDL_WINDOW_RESIZABLE;
        if (!w.windowed && !headless) flags |= FullScreenFlag();
        // The 3.3 core request must be in place before GraphicsStart makes the context.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        w.window = SDL_CreateWindow(w.title.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                    SDL_WINDOWPOS_CENTERED_DISPLAY(display), width, height, flags);
        if (!w.window) {
            StartFailure() = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            return -1;
        }
    }
    // Each failure path undoes what came before it, so a later SysInitialize starts from nothing.
    if (!GraphicsStart(w.window, recording)) {
        StartFailure() = "the OpenGL 3.3 graphics did not start";
        if (w.window) SDL_DestroyWindow(w.window);
        w.window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return -1;
    }
    // Applies the cursor visibility chosen before the start, now that a window may exist.
    WinShowCursor(WinIsCursorShown()); // the state chosen before the start
    UpdateInputMapping();
    w.listener = AddSdlEventListener(OnEvent);
    // Resets closing and active, so a close from an earlier run does not end this one.
    w.closing = false;
    w.active = true;
    w.started = true;
    return 0;
}

bool SysDisplayAvailable() {
    // A driver named in the variable counts as a display without probing.
    if (const char* chosen = std::getenv("SDL_VIDEODRIVER"); chosen && *chosen) return true;
    // Without a display server SDL would fall back to its invisible driver, after its Wayland probe has
    // printed complaints of its own; a console's KMSDRM is reached by naming it in SDL_VIDEODRIVER.
    const auto named = [](const char* variable) {
        const char* value = std::getenv(variable);
        return value && *value;
    };
    if (!named("DISPLAY") && !named("WAYLAND_DISPLAY")) return false;
    // Starts video only to look at the driver and the display count, then stops it again.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool visible = driver && SDL_strcmp(driver, "offscreen") != 0 && SDL_strcmp(driver, "dummy") != 0 &&
                         SDL_GetNumVideoDisplays() > 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return visible;
}

int SysShutdown() {
    WindowState& w = W();
    if (!w.started) return 0;
    // Graphics stops first, while the window it started on still exists.
    GraphicsStop();
    RemoveSdlEventListener(w.listener);
    // The mapping is reset, so input no longer refers to the window destroyed below.
    InputSetWindowMapping({});
    if (w.window) SDL_DestroyWindow(w.window);
    w.window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    w.started = false;
    w.closing = false;
    return 0;
}

bool SysIsInitialized() {
    return W().started;
}

namespace {
// A stop signal closes the game as the window's close box does, wherever the close is asked after: the frame
// loop, a report's wait, a box in the window.
bool Closing(WindowState& w) {
    // Turns a stop signal into the closing flag. Only SysShutdown or the next SysInitialize clear
    // that flag.
    if (StopSignal() != 0) {
        w.closing = true;
        HeedStopSignal();
    }
    return w.closing;
}
} // namespace

int SysPumpMessages() {
    WindowState& w = W();
    if (!w.started) return -1;
    PumpSdlEvents();
    // An inactive window holds the game still unless it runs in the background.
    while (!Closing(w) && !w.active && !w.runInBackground && !IsHeadless()) {
        SDL_WaitEventTimeout(nullptr, 50);
        PumpSdlEvents();
    }
    return Closing(w) ? -1 : 0;
}

int WinIsClosing() {
    return Closing(W()) ? 1 : 0;
}
int WinIsActive() {
    return W().active ? 1 : 0;
}

int WinSetTitle(std::string_view gameText) {
    WindowState& w = W();
    // Stored in UTF-8 even without a window, so SysInitialize can give it to the window it
    // creates.
    w.title = GameTextToUtf8(gameText);
    if (w.window) SDL_SetWindowTitle(w.window, w.title.c_str());
    return 0;
}

// The title that shows while the window is minimised is the window's own title here.
int WinSetTitleAlias(std::string_view gameText) {
    return WinSetTitle(gameText);
}
const char* WinGetTitleUtf8() {
    return W().title.c_str();
}

int ChangeWindowMode(int windowed) {
    WindowState& w = W();
    w.windowed = windowed != 0;
    // Before the start, or headless, only the flag changes. Leaving full screen resizes the window
    // to the surface times the scale.
    if (w.window && !IsHeadless()) {
        SDL_SetWindowFullscreen(w.window, w.windowed ? 0 : FullScreenFlag());
        if (w.windowed) WindowFitToScreen();
    }
    return 0;
}

int WinIsWindowed() {
    return W().windowed ? 1 : 0;
}

int WinSetScale(double scaleX, double scaleY) {
    WindowState& w = W();
    // scaleX must lie in (0, 16]; the negated test also rejects NaN. A scaleY out of range, such
    // as the default -1, takes scaleX.
    if (!(scaleX > 0) || scaleX > 16) return -1;
    w.scaleX = scaleX;
    w.scaleY = scaleY > 0 && scaleY <= 16 ? scaleY : scaleX;
    WindowFitToScreen();
    // Without a window, only the scales of the current input mapping change; its other fields are
    // kept.
    if (!w.window) {
        InputWindowMapping mapping = InputGetWindowMapping();
        mapping.scaleX = w.scaleX, mapping.scaleY = w.scaleY;
        InputSetWindowMapping(mapping);
    }
    return 0;
}

void WindowFitToScreen() {
    WindowState& w = W();
    // Only a windowed main window is resized; in full screen the display's size stands.
    if (!w.window || !w.windowed) return;
    int width, height;
    WindowSize(width, height);
    SDL_SetWindowSize(w.window, width, height);
    UpdateInputMapping();
}

int WinSetResizable(int resizable, int) {
    WindowState& w = W();
    w.resizable = resizable != 0;
    if (w.window) SDL_SetWindowResizable(w.window, w.resizable ? SDL_TRUE : SDL_FALSE);
    return 0;
}

// Takes its argument and answers 0, with no effect.
int WinSetStyleMode(int) {
    return 0;
}
int WinSetIconId(int) {
    return 0;
}

int WinSetRunInBackground(int on) {
    W().runInBackground = on != 0;
    return 0;
}
int WinGetRunInBackground() {
    return W().runInBackground ? 1 : 0;
}

SDL_Window* WinGetHandle() {
    return W().window;
}

int WinSetMessageHook(WinMessageHook hook) {
    W().hook = hook;
    return 0;
}
int WinSetHookResultUse(int) {
    return 0;
}
int WinSetDialogHandle(void*) {
    return 0;
}

// Sets the flags directly, as OnEvent would, with no SDL event involved.
void WinSimulateClose() {
    W().closing = true;
}
void WinSimulateActive(bool active) {
    W().active = active;
}

} // namespace tarn
