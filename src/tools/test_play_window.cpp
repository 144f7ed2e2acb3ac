// The kit's main window behind the test-play tools' window seam, and the watch on its maximised state.
#include "tools/test_play_window.h"

#include <SDL.h>

#include "platform/input/window_cursor.h"
#include "platform/system/event_pump.h"
#include "platform/system/window.h"
#include "tools/test_play_tools.h"

namespace tarn {

namespace {

// Forwards each operation of the seam to the kit's window functions or to SDL, and keeps no state
// of its own.
class KitWindow final : public TestPlayWindow {
public:
    double GetScale() override { return WinGetScale(); }
    void SetScale(double scale) override { WinSetScale(scale, -1.0); }
    // Reads display 0's desktop mode only while a main window exists; a failed query, or a width
    // or height of 0 or less, falls back to 1920 x 1080.
    void DisplaySize(int* width, int* height) override {
        SDL_DisplayMode mode{};
        if (WinGetHandle() && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
            *width = mode.w;
            *height = mode.h;
            return;
        }
        *width = 1920;
        *height = 1080;
    }
    // Maximise and Restore do nothing when there is no window handle.
    void Maximise() override {
        if (SDL_Window* window = WinGetHandle()) SDL_MaximizeWindow(window);
    }
    void Restore() override {
        if (SDL_Window* window = WinGetHandle()) SDL_RestoreWindow(window);
    }
    void ShowCursor(int shown) override { WinShowCursor(shown); }
    // The tarn:: qualifier calls the free function; unqualified, the name would find this member
    // and call itself.
    int ChangeWindowMode(int windowed) override { return tarn::ChangeWindowMode(windowed); }
    bool IsActive() override { return WinIsActive() != 0; }
    void SetTitle(std::string_view gameText) override { WinSetTitle(gameText); }
};

// Id of the listener installed by WatchMainWindow; 0 means none yet, so the first install removes
// nothing.
int watchListener = 0;

} // namespace

// A fake installed on `tools.window` wins; without one, the one static kit window is used.
TestPlayWindow& WindowOf(TestPlayTools& tools) {
    return tools.window ? *tools.window : KitTestPlayWindow();
}

TestPlayWindow& KitTestPlayWindow() {
    static KitWindow window;
    return window;
}

void WatchMainWindow(int32_t* maximised) {
    // The old listener is removed first, so at most one watch writes a mark.
    if (watchListener) RemoveSdlEventListener(watchListener);
    watchListener = AddSdlEventListener([maximised](const SDL_Event& e) {
        if (e.type != SDL_WINDOWEVENT) return;
        SDL_Window* main = WinGetHandle();
        // Events for other windows, or events that arrive when no main window exists, leave the
        // mark unchanged.
        if (!main || e.window.windowID != SDL_GetWindowID(main)) return;
        // Minimising changes nothing; only maximise and restore move the mark.
        if (e.window.event == SDL_WINDOWEVENT_MAXIMIZED) *maximised = 1;
        if (e.window.event == SDL_WINDOWEVENT_RESTORED) *maximised = 0;
    });
}

} // namespace tarn
