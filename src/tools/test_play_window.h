// The window operations of the function keys and the status line, behind one small seam: the kit's
// main window in play, a recording fake in tests.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarn {

// Lifetime: the kit's instance lives for the process; a test's fake lives in the test and is installed on
// `TestPlayTools::window` for as long as it lives.
class TestPlayWindow {
public:
    virtual ~TestPlayWindow() = default;
    virtual double GetScale() = 0;             // `WinGetScale`
    virtual void SetScale(double scale) = 0;   // `WinSetScale`(scale, -1.0)
    virtual void DisplaySize(int* width, int* height) = 0; // the primary display, pixels
    virtual void Maximise() = 0;               // the system menu's maximise
    virtual void Restore() = 0;                // the system menu's restore
    virtual void ShowCursor(int shown) = 0;    // `WinShowCursor`
    // `ChangeWindowMode`: 1 windowed, 0 full screen. 0, or -1 when the switch was refused.
    virtual int ChangeWindowMode(int windowed) = 0;
    virtual bool IsActive() = 0;               // `WinIsActive`
    virtual void SetTitle(std::string_view gameText) = 0; // `WinSetTitle`
};

// The kit's main window. Without a window the display reads 1920 x 1080 and maximising does nothing.
TestPlayWindow& KitTestPlayWindow();

// Watches the main window for maximised and restored (`MainWindowMaximised`), as long as the kit runs;
// `maximised` must outlive the watch. Installing again replaces the watch.
void WatchMainWindow(int32_t* maximised);

} // namespace tarn
