// The debug text window's model, placement, refresh and "DebugLog.txt" writer.
#include "tools/debug_text_window.h"

#include <SDL.h>

#include <cstdio>

#include "data/character_set.h"
#include "data/error_report.h"
#include "data/file_utilities.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/files/game_folder.h"
#include "platform/system/process.h"
#include "platform/system/text_view_window.h"
#include "platform/system/window.h"
#include "platform/text/character_step.h"
#include "platform/text/code_page.h"
#include "presentation/stored_byte_codes.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

constexpr int kDebugWindowWidth = 480;
constexpr int kDebugWindowHeight = 360;
constexpr int kCharacterWidth = 6; // the horizontal scroll is kept in whole characters of this width

// Length of the unit at `at`: an escaped backslash (three bytes), a double-byte character or one byte.
size_t UnitLength(std::string_view text, size_t at) {
    if (text.compare(at, 3, "\x01\x02\x01") == 0) return 3;
    return CharacterLength(text, at, CurrentLeadByteRule());
}

} // namespace

DebugTextWindow::DebugTextWindow() = default;
DebugTextWindow::~DebugTextWindow() = default;

std::string DebugLogTail(std::string_view log) {
    size_t start = 0;
    if (log.size() > kDebugLogTailBytes) {
        // The characters are only known from the front: walk to the first whole one at or after the cut.
        const size_t cut = log.size() - kDebugLogTailBytes;
        while (start < cut)
            start += UnitLength(log, start);
    }
    return UnescapeBackslashCode(log.substr(start));
}

std::string DebugLogFileText(std::string_view log) {
    std::string text(log);
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n"))
        text.replace(at, 2, "\n");
    return UnescapeBackslashCode(text);
}

DebugWindowPlace PlaceDebugWindow(int mainRight, int mainTop, int monitorRight) {
    DebugWindowPlace place{mainRight + 2, mainTop};
    if (monitorRight > 0 && place.x >= monitorRight - 200) place.x = monitorRight - 200;
    return place;
}

void OpenDebugTextWindow(Runtime& runtime) {
    DebugTextWindow& window = runtime.testPlayTools.debugWindow;
    int left = 0, top = 0, width = runtime.DisplayWidth, height = runtime.DisplayHeight;
    if (SDL_Window* main = WinGetHandle()) {
        SDL_GetWindowPosition(main, &left, &top);
        SDL_GetWindowSize(main, &width, &height);
    }
    (void)height;
    window.place = PlaceDebugWindow(left + width, top, runtime.MonitorRect[2]);
    window.scrollX = 0;
    window.text.clear();
    window.view.reset();
    if (!IsHeadless())
        window.view = TextViewWindow::Open(
            "Debug", "Save", window.place.x, window.place.y, kDebugWindowWidth, kDebugWindowHeight,
            [&runtime] { PressDebugSaveButton(runtime); }, [&runtime] { DestroyDebugTextWindow(runtime); });
    runtime.DebugLogText.clear();
    runtime.DebugRefreshWanted = 1;
    runtime.DebugWindowOpen = 1;
}

void RefreshDebugTextWindow(Runtime& runtime) {
    DebugTextWindow& window = runtime.testPlayTools.debugWindow;
    if (runtime.DebugWindowOpen == 1) {
        if (window.view) window.scrollX = window.view->ScrollX();
        window.scrollX = window.scrollX / kCharacterWidth * kCharacterWidth;
        window.text = GameTextToUtf8(DebugLogTail(runtime.DebugLogText));
        ++window.refreshes;
        if (window.view) window.view->SetText(window.text, window.scrollX);
    }
    runtime.DebugRefreshWanted = 0;
}

void DestroyDebugTextWindow(Runtime& runtime) {
    runtime.DebugWindowOpen = 0;
    runtime.testPlayTools.debugWindow.view.reset();
}

void SaveDebugLog(Runtime& runtime) {
    WriteTextFile("DebugLog.txt", DebugLogFileText(runtime.DebugLogText));
    if (const WritePlace written = GameFolderResolver().PlaceForWriting("DebugLog.txt"))
        OpenWithDesktop(written.RealPath().string());
    ReportError(Translate(kMsgDebugLogSaved), "", "");
}

void PressDebugSaveButton(Runtime& runtime) {
    // The game keeps running while the desktop opens the file; the confirmation waits as any report does.
    WinSetRunInBackground(1);
    SaveDebugLog(runtime);
    WinSetRunInBackground(runtime.BackgroundRunSetting);
}

} // namespace tarn
