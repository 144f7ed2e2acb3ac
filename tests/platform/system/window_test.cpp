// Kit start and stop, the message pump and the window's settings, headless.
#include "platform/system/window.h"

#include <gtest/gtest.h>

#include "platform/graphics/gfx.h"
#include "platform/graphics/gfx_record.h"
#include "platform/graphics/screen.h"
#include "platform/system/event_pump.h"

namespace tarn {
namespace {

int gRestoreCalls = 0;
void CountRestore() {
    ++gRestoreCalls;
}

TEST(Window, SettingsBeforeStartShapeTheScreenAndWindow) {
    ScreenSetMode(320, 200, 32, 60);
    ScreenSetFullScalingMode(1, 0);
    ScreenSetHardwareAccel(0); // the software renderer: what headless runs on anyway
    WinSetScale(2.0);
    WinSetResizable(1, 1);
    WinSetRunInBackground(1);
    ASSERT_EQ(SysInitialize(), 0);
    EXPECT_TRUE(SysIsInitialized());
    EXPECT_EQ(SysInitialize(), 0); // a second start changes nothing
    ASSERT_NE(WinGetHandle(), nullptr);
    int w = 0, h = 0;
    SDL_GetWindowSize(WinGetHandle(), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    EXPECT_EQ(WinGetScale(), 2.0);
    EXPECT_EQ(ScreenGetHardwareAccel(), 0);
    // After the start the scale resizes the window, and a new mode resizes the surface.
    WinSetScale(1.0);
    SDL_GetWindowSize(WinGetHandle(), &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(ScreenSetMode(160, 100, 32, 60), 0);
    std::vector<uint8_t> px;
    EXPECT_TRUE(GfxReadScreen(0, 0, 160, 100, px));
    EXPECT_FALSE(GfxReadScreen(0, 0, 161, 100, px));
    EXPECT_EQ(SysShutdown(), 0);
    EXPECT_FALSE(SysIsInitialized());
    ScreenSetHardwareAccel(1);
}

TEST(Window, PumpDeliversEventsAndReportsClosing) {
    ASSERT_EQ(SysInitialize(), 0);
    int seen = 0;
    int id = AddSdlEventListener([&](const SDL_Event& e) {
        if (e.type == SDL_USEREVENT) ++seen;
    });
    SDL_Event user{};
    user.type = SDL_USEREVENT;
    SDL_PushEvent(&user);
    EXPECT_EQ(SysPumpMessages(), 0);
    EXPECT_EQ(seen, 1); // the input and text-entry kits listen the same way
    EXPECT_EQ(WinIsClosing(), 0);
    EXPECT_EQ(WinIsActive(), 1);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(SysPumpMessages(), -1);
    EXPECT_EQ(WinIsClosing(), 1);
    EXPECT_EQ(SysPumpMessages(), -1); // stays closing
    RemoveSdlEventListener(id);
    SysShutdown();
    // A fresh start is not closing.
    ASSERT_EQ(SysInitialize(), 0);
    EXPECT_EQ(WinIsClosing(), 0);
    SysShutdown();
    EXPECT_EQ(SysPumpMessages(), -1); // no kit, nothing to pump
}

TEST(Window, TitleIsGameTextAndRestoreCallbackIsCallable) {
    ASSERT_EQ(SysInitialize(), 0);
    // "テスト" in CP932 (the default game code page).
    WinSetTitle("\x83\x65\x83\x58\x83\x67  Starting");
    EXPECT_STREQ(WinGetTitleUtf8(), "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88  Starting");
    EXPECT_STREQ(SDL_GetWindowTitle(WinGetHandle()), WinGetTitleUtf8());

    gRestoreCalls = 0;
    ScreenSetRestoreCallback(CountRestore);
    ScreenRunRestoreCallback();
    EXPECT_EQ(gRestoreCalls, 1);
    ScreenSetRestoreCallback(nullptr);
    ScreenRunRestoreCallback();
    EXPECT_EQ(gRestoreCalls, 1);

    // Window-mode switches are remembered (headless windows stay windows).
    ChangeWindowMode(0);
    EXPECT_EQ(WinIsWindowed(), 0);
    ChangeWindowMode(1);
    EXPECT_EQ(WinIsWindowed(), 1);
    SysShutdown();
}

TEST(Window, RecordingBackEndLogsCallsWithTheStateInForce) {
    ScreenSetBackendKind(GraphicsBackendKind::Recording);
    ScreenSetMode(640, 480, 32, 60);
    ASSERT_EQ(SysInitialize(), 0);
    EXPECT_EQ(WinGetHandle(), nullptr);
    int blank = GfxCreateBlank(16, 16, 0);
    ASSERT_GT(blank, 0);
    GfxClearRecordedCalls();
    // The error band, as the error report draws it.
    GfxSetBlendMode(1, 240);
    GfxDrawRect(0, 192, 640, 288, GfxMakeColor(0, 50, 0), 1);
    GfxSetBlendMode(0, 255);
    GfxSetBrightness(255, 255, 255);
    GfxDrawImage(3, 4, blank, 1);
    ScreenPresent();
    const auto& calls = GfxRecordedCalls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[1].ToString(),
              "GfxDrawRect(0,192,640,288,12800,1) blend=1/240 bright=255,255,255 filter=0 target=-2");
    EXPECT_EQ(calls[4].name, "GfxDrawImage");
    EXPECT_EQ(calls[4].state.blendMode, 0);
    EXPECT_EQ(calls[5].name, "ScreenPresent");
    // Images still behave: sizes, views, deletion.
    int w = 0, h = 0;
    EXPECT_EQ(GfxGetSize(GfxDeriveImage(2, 2, 4, 4, blank), &w, &h), 0);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(GfxCountImages(), 2);
    SysShutdown();
    ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
}

} // namespace
} // namespace tarn
