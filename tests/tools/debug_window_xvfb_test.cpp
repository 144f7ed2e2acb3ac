// The debug text window as a real second window under Xvfb: its place, its button and its close box.
#include "tools/debug_text_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/graphics/screen.h"
#include "platform/system/event_pump.h"
#include "platform/system/text_view_window.h"
#include "platform/system/window.h"
#include "shell/runtime.h"
#include "support/report_recorder.h"
#include "support/test_paths.h"
#include "support/xvfb_child.h"

namespace tarn {
namespace {

// Its presence switches the test body from launching the child to running RunInWindow.
constexpr const char* kChildVariable = "TARN_XVFB_DEBUG_WINDOW_CHILD";
// Printed just before "no X video" so that RunInXvfbChild in the parent can find the reason and
// report a skip.
constexpr const char* kSkipMarker = "XVFB-SKIP: ";

// Pumping right after the push lets the window's handlers run before the next expectation reads
// their effect.
void Push(SDL_Event event) {
    SDL_PushEvent(&event);
    PumpSdlEvents();
}

// Runs only in the child on Xvfb. When no window can be had it prints the skip line and returns
// normally, so the child exits cleanly and the parent turns the run into a skip.
void RunInWindow() {
    test::ReportRecorder recorder;
    ScreenSetMode(320, 240, 32, 60);
    if (SysInitialize() != 0 || !WinGetHandle()) {
        std::printf("%sno X video: %s\n", kSkipMarker, SDL_GetError());
        return;
    }
    Runtime runtime;
    ScopedRuntime installed(runtime);
    // The trailing slash makes the saved log land at recorder.folder()/DebugLog.txt, the file the
    // button check reads back.
    runtime.GameFolder = recorder.folder().string() + "/";
    SDL_Window* main = WinGetHandle();
    SDL_SetWindowPosition(main, 100, 50);
    int mainX = 0, mainY = 0, mainWidth = 0, mainHeight = 0;
    // Under X a window move takes effect later, so the position is polled until the server reports
    // it.
    test::PumpUntil([&] {
        SDL_GetWindowPosition(main, &mainX, &mainY);
        return mainX == 100 && mainY == 50;
    });
    SDL_GetWindowSize(main, &mainWidth, &mainHeight);

    // The game draws with the main window's GL context; the second window's software surface must leave it
    // current after every open, paint and close (on X11 the surface takes the context away).
    const SDL_GLContext context = SDL_GL_GetCurrentContext();
    // Without a current GL context the later context checks would compare against null.
    ASSERT_TRUE(context) << SDL_GetError();
    auto gameContextIsCurrent = [&] {
        return SDL_GL_GetCurrentContext() == context && SDL_GL_GetCurrentWindow() == main;
    };

    OpenDebugTextWindow(runtime);
    DebugTextWindow& window = runtime.testPlayTools.debugWindow;
    ASSERT_TRUE(window.view) << SDL_GetError();
    EXPECT_TRUE(gameContextIsCurrent()) << "after the open";
    // Expected beside the main window's right edge at its top; a monitor width of 0 means no
    // clamping, so with the main window at x 100 the place is 100 + width + 2.
    EXPECT_EQ(window.place, PlaceDebugWindow(mainX + mainWidth, mainY, 0));
    SDL_Window* view = SDL_GetWindowFromID(window.view->WindowId());
    int viewX = 0, viewY = 0;
    // The view's position is polled too; the message shows where it ended up against where it was
    // placed.
    EXPECT_TRUE(test::PumpUntil([&] {
        SDL_GetWindowPosition(view, &viewX, &viewY);
        return viewX == window.place.x && viewY == window.place.y;
    })) << viewX
        << "," << viewY << " for " << window.place.x << "," << window.place.y;

    // The button writes the log.
    runtime.DebugLogText = "one\r\ntwo\n";
    RefreshDebugTextWindow(runtime);
    EXPECT_TRUE(gameContextIsCurrent()) << "after a paint";
    int x, y, w, h;
    window.view->ButtonRect(&x, &y, &w, &h);
    // A left-button release at the centre of the button, sent to the view's window id, triggers
    // the save; the file must then end every line with one CR LF, so "two\n" gains its CR.
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONUP;
    click.button.windowID = window.view->WindowId();
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = x + w / 2;
    click.button.y = y + h / 2;
    Push(click);
    EXPECT_EQ(test::ReadFileBytes(recorder.folder() / "DebugLog.txt"), "one\r\ntwo\r\n");
    ASSERT_EQ(recorder.reports.size(), 1u);

    // The wheel and the keys scroll the lines, Shift with the wheel and the side keys scroll across; a
    // refresh shows the end again.
    runtime.DebugLogText.clear();
    // A hundred lines give the view room to scroll. ScrollUp counts from the end: a refresh gives
    // 0, one wheel notch away from the user gives 3, one Down key takes one off.
    for (int line = 0; line < 100; ++line)
        runtime.DebugLogText += "line " + std::to_string(line) + "\r\n";
    RefreshDebugTextWindow(runtime);
    TextViewWindow& text = *window.view;
    EXPECT_EQ(text.ScrollUp(), 0);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = text.WindowId();
    wheel.wheel.y = 1; // away from the user: towards the start
    Push(wheel);
    EXPECT_EQ(text.ScrollUp(), 3);
    auto key = [&](SDL_Keycode code, Uint16 mod = KMOD_NONE) {
        SDL_Event down{};
        down.type = SDL_KEYDOWN;
        down.key.windowID = text.WindowId();
        down.key.keysym.sym = code;
        down.key.keysym.mod = mod;
        Push(down);
    };
    key(SDLK_DOWN);
    EXPECT_EQ(text.ScrollUp(), 2);
    key(SDLK_PAGEUP);
    EXPECT_GT(text.ScrollUp(), 3);
    key(SDLK_HOME);
    // Home reaches the first line, so Up there must leave the position unchanged.
    const int top = text.ScrollUp();
    EXPECT_GT(top, 50) << "the first line shows";
    key(SDLK_UP);
    EXPECT_EQ(text.ScrollUp(), top) << "nothing above the first line";
    key(SDLK_END);
    EXPECT_EQ(text.ScrollUp(), 0);
    key(SDLK_RIGHT);
    EXPECT_GT(text.ScrollX(), 0);
    key(SDLK_LEFT);
    EXPECT_EQ(text.ScrollX(), 0);
    // The modifier is set through SDL because the wheel event carries no modifiers; with Shift the
    // wheel scrolls across, so ScrollX grows while ScrollUp stays 0.
    SDL_SetModState(KMOD_LSHIFT);
    wheel.wheel.y = -1;
    Push(wheel);
    SDL_SetModState(KMOD_NONE);
    EXPECT_GT(text.ScrollX(), 0);
    EXPECT_EQ(text.ScrollUp(), 0);
    // After Page Up, a refresh must bring the view back to the end.
    key(SDLK_PAGEUP);
    RefreshDebugTextWindow(runtime);
    EXPECT_EQ(text.ScrollUp(), 0);

    // The close box closes it; the game goes on.
    SDL_Event close{};
    // A close event for the view's own window closes only the view: the window state is cleared,
    // WinIsClosing stays 0 and the game's context stays current.
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = window.view->WindowId();
    Push(close);
    EXPECT_EQ(runtime.DebugWindowOpen, 0);
    EXPECT_FALSE(window.view);
    EXPECT_EQ(WinIsClosing(), 0);
    EXPECT_TRUE(gameContextIsCurrent()) << "after the close";
    SysShutdown();
}

// The same test runs twice: in the parent it starts a child of this program filtered to this
// suite, and in the child it does the window work. "-u TARN_HEADLESS" lets the child open the real
// window.
TEST(DebugWindowUnderXvfb, OpensBesideTheGameAndItsButtonWritesTheLog) {
    if (test::InXvfbChild(kChildVariable)) {
        RunInWindow();
        return;
    }
    const test::XvfbChildRun run =
        test::RunInXvfbChild(kChildVariable, "DebugWindowUnderXvfb.*", kSkipMarker, "-u TARN_HEADLESS");
    if (!run.skip.empty()) GTEST_SKIP() << run.skip;
    EXPECT_EQ(run.status, 0) << run.output;
    // The child's summary must show its one test passed, since a zero status alone would also come
    // from a child that ran no test.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

} // namespace
} // namespace tarn
