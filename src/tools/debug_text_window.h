// The debug text window: the view model of the log's tail, its placement, the "DebugLog.txt" writer, and
// the open, refresh and close operations (a second SDL window in a windowed run, the model alone headless).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarn {

struct Runtime;
class TextViewWindow;

inline constexpr size_t kDebugLogTailBytes = 2000;

// The last 2000 bytes of `log` (game bytes, backslashes escaped), its escapes undone. A cut inside a
// double-byte character or an escape starts at the next whole one.
std::string DebugLogTail(std::string_view log);

// What "DebugLog.txt" holds before `WriteTextFile` turns each LF into CR LF: every CR LF made a single LF
// (again until none is left), then the escapes undone.
std::string DebugLogFileText(std::string_view log);

// Where the window goes: 2 pixels right of the main window, at most 200 pixels left of the monitor's right
// edge (a monitor right of 0 means the monitor is unknown: no limit), level with the main window's top.
struct DebugWindowPlace {
    int x = 0;
    int y = 0;
    bool operator==(const DebugWindowPlace&) const = default;
};
DebugWindowPlace PlaceDebugWindow(int mainRight, int mainTop, int monitorRight);

// The model every refresh fills; the SDL window, when there is one, shows it.
struct DebugTextWindow {
    DebugTextWindow();
    ~DebugTextWindow();
    DebugTextWindow(const DebugTextWindow&) = delete;
    DebugTextWindow& operator=(const DebugTextWindow&) = delete;

    std::string text;          // UTF-8, as shown
    int scrollX = 0;           // horizontal scroll, pixels; kept by a refresh in whole characters (6 px)
    int refreshes = 0;         // refreshes that reached the open window
    DebugWindowPlace place;
    std::unique_ptr<TextViewWindow> view; // null headless
};

// `OpenDebugTextWindow`: placed beside the main window, shown without taking the keyboard; the log emptied;
// `DebugRefreshWanted` and `DebugWindowOpen` 1.
void OpenDebugTextWindow(Runtime& runtime);
// `RefreshDebugTextWindow`: while open, the tail into the window (scroll kept across, view at the end);
// `DebugRefreshWanted` 0 in every case.
void RefreshDebugTextWindow(Runtime& runtime);
// `DestroyDebugTextWindow`: `DebugWindowOpen` 0, the window closed.
void DestroyDebugTextWindow(Runtime& runtime);
// `SaveDebugLog`: "DebugLog.txt" written in the game folder, opened on the desktop, and the confirmation
// reported. The save button runs it with running in the background on.
void SaveDebugLog(Runtime& runtime);
void PressDebugSaveButton(Runtime& runtime);

} // namespace tarn
