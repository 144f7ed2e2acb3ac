// The function-key rows in their order, the window-size steps, the full-screen switch, the reset, the
// full-screen restore and the screenshot with its notice.
#include "tools/function_keys.h"

#include <cstdio>

#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/files/game_folder.h"
#include "platform/files/replacing_write.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/screen.h"
#include "platform/input/input_devices.h"
#include "platform/text/font.h"
#include "presentation/graphic_cache.h"
#include "shell/frame_body.h"
#include "shell/player_links.h"
#include "shell/runtime.h"
#include "tools/test_play_reload.h"
#include "tools/test_play_viewers.h"
#include "tools/test_play_window.h"

namespace tarn {

namespace {

// Scan codes of the keys that take a screenshot while held.
constexpr int kScanPrintScreen = 0xB7;
constexpr int kScanScrollLock = 0x46;
constexpr int kScanPause = 0xC5;

// `GameSystem::ConfineCursor`: through the window link when there is one, else on the kit directly.
void ConfineCursorOf(Runtime& runtime, int32_t mode) {
    if (runtime.links.window)
        runtime.links.window->ConfineCursor(mode);
    else
        ConfineRuntimeCursor(runtime, mode);
}

void ChangeWindowSize(Runtime& runtime) {
    TestPlayTools& tools = runtime.testPlayTools;
    TestPlayWindow& window = WindowOf(tools);
    if (runtime.gameIni.WindowModeFlag != 1) {
        window.SetScale(1.0);
    } else {
        int displayWidth = 0;
        int displayHeight = 0;
        window.DisplaySize(&displayWidth, &displayHeight);
        const int n = static_cast<int>(window.GetScale() + 0.01);
        if (tools.MainWindowMaximised == 1) {
            window.Restore();
            window.SetScale(1.0);
        } else if (static_cast<int64_t>(displayWidth) >= static_cast<int64_t>(n + 1) * runtime.DisplayWidth &&
                   static_cast<int64_t>(displayHeight) >= static_cast<int64_t>(n + 1) * runtime.DisplayHeight) {
            window.SetScale(n + 1);
            window.Restore();
        } else {
            window.Maximise();
        }
        window.ShowCursor(runtime.systemState.mouseCursorShown);
    }
    ConfineCursorOf(runtime, -1);
}

void SwitchFullScreen(Runtime& runtime) {
    int32_t& flag = runtime.gameIni.WindowModeFlag;
    TestPlayWindow& window = WindowOf(runtime.testPlayTools);
    // A switch the kit refuses leaves the mode as it is, so that F4 and F11 go on acting on the real one.
    if (window.ChangeWindowMode(flag == 1 ? 0 : 1) != -1) {
        if (flag == 1)
            flag = runtime.FullScreenKindFlag == 1 ? -1 : 0;
        else
            flag = 1;
    }
    ScreenSetDrawTarget(-2);
    ReloadAllGraphics();
    window.ShowCursor(runtime.systemState.mouseCursorShown);
}

void ResetGame(Runtime& runtime) {
    runtime.ResetCause = 1;
    GfxDrawRect(0, 0, runtime.GameScreenWidth * runtime.ScreenScale, runtime.GameScreenHeight * runtime.ScreenScale,
                GfxMakeColor(0, 0, 0), 1);
    ScreenPresent();
    if (runtime.links.downloadJob) runtime.links.downloadJob->Stop();
    runtime.graphicCache.ReleaseAllGraphics();
    runtime.fontIconCache.ResetFonts();
    runtime.pictureManager.Reset(true);
    runtime.fontIconCache.LoadIcons();
    runtime.gameSystem.sceneMode = 0;
}

void RestoreFullScreen(Runtime& runtime) {
    TestPlayTools& tools = runtime.testPlayTools;
    TestPlayWindow& window = WindowOf(tools);
    if (tools.RestoreFullScreenPending == 1 && window.IsActive() && runtime.gameIni.WindowModeFlag == 0) {
        window.SetScale(1.0);
        ReloadAllGraphics();
        window.ShowCursor(runtime.systemState.mouseCursorShown);
        tools.RestoreFullScreenPending = 0;
    }
    if (runtime.inputState.windowsKeyPressed) tools.RestoreFullScreenPending = 1;
}

bool ScreenshotWanted(Runtime& runtime) {
    // The kit's Print Screen latch is read on every call, so a press seen now does not linger.
    const bool printScreen = InputGetPrintScreenState() != 0;
    if (!WindowOf(runtime.testPlayTools).IsActive() || runtime.gameIni.ScreenShotFlag == 0) return false;
    const InputState& input = runtime.inputState;
    return input.keys[kScanPrintScreen] || input.keys[kScanScrollLock] || input.keys[kScanPause] ||
           (printScreen && input.keyEnabled[kScanPrintScreen]);
}

} // namespace

std::string ScreenshotFileName(const CalendarTime& t) {
    char name[96];
    std::snprintf(name, sizeof name, "ScreenShot_%d_%02d%02d_%02d_%02d_%02d.png", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return name;
}

bool TakeScreenshot(Runtime& runtime) {
    TestPlayWindow& window = WindowOf(runtime.testPlayTools);
    window.SetTitle(Translate(kMsgScreenshotInProgress));
    static const SystemCalendarClock systemClock;
    const CalendarClock& clock = runtime.links.clock ? *runtime.links.clock : systemClock;
    const std::string name = ScreenshotFileName(clock.Local(clock.Now()));
    // Read straight from the screen, as the run's screenshot control does: a copy into an image read back
    // at once could give the frame before on Mesa.
    const WritePlace place = GameFolderResolver().PlaceForWriting(runtime.GameFolder + name);
    const auto write = [&](std::span<const uint8_t> bytes) {
        return WriteFileReplacing(place, bytes) == FileWriteResult::Written;
    };
    const bool saved =
        place && GfxSaveScreenPng(0, 0, runtime.DisplayWidth, runtime.DisplayHeight, name, write, 6) == 0;
    // The notice: a green band with two centred lines.
    const int font = CreateFontToHandle("", 12, -1, 0);
    const std::string line1 = Translate(saved ? kMsgScreenshotTaken : kMsgScreenshotNotSaved);
    const int width1 = FontMeasureText(line1, -1, font);
    const int width2 = FontMeasureText(name, -1, font);
    const int scale = runtime.ScreenScale;
    const int w = runtime.GameScreenWidth;
    const int h = runtime.GameScreenHeight;
    GfxSetBlendMode(kBlendAlpha, 180);
    GfxDrawRect(0, static_cast<int>(h * 0.4 * scale), w * scale, static_cast<int>(h * 0.6 * scale),
                GfxMakeColor(0, 90, 0), 1);
    GfxSetBlendMode(kBlendNone, 255);
    int d = 0;
    if (runtime.DrawTileSize == 16) d = scale == 1 ? -10 : scale == 2 ? -20 : 0;
    const uint32_t white = GfxMakeColor(255, 255, 255);
    FontDrawText(w / 2 * scale - width1 / 2, static_cast<int>(h / 2.1) * scale + d, line1, white, font, 0);
    FontDrawText(w / 2 * scale - width2 / 2, static_cast<int>(h / 1.9) * scale + d, name, white, font, 0);
    FontDelete(font);
    ScreenPresent();
    InputWaitAnyKey();
    // The keys of the wait are taken in, so the next frame does not see them as new.
    runtime.inputState.Update(InputSettingsOf(runtime));
    runtime.gameSystem.statusLineMode = -10;
    return saved;
}

void HandleFunctionKeys(Runtime& runtime) {
    const InputState& input = runtime.inputState;
    GameSystem& game = runtime.gameSystem;
    const bool testPlay = runtime.TestPlayFlag != 0;
    if (input.f3Pressed && testPlay) {
        if (runtime.DebugWindowOpen == 0)
            OpenDebugTextWindow(runtime);
        else
            DestroyDebugTextWindow(runtime);
    }
    if (input.f4Pressed) ChangeWindowSize(runtime);
    if (input.f5Pressed) {
        runtime.systemState.SetDrawSpeedMode((runtime.systemState.drawSpeedMode + 1) % 3);
        runtime.DrawSpeedMode = runtime.systemState.drawSpeedMode;
    }
    if (input.f8Pressed) game.statusLineMode = (game.statusLineMode + 1) % 2;
    if (input.f7Pressed && testPlay) ShowPictureList(runtime);
    if (input.f9Pressed && game.cursorLockAllowed != 0) {
        ConfineCursorOf(runtime, 1 - game.cursorLockMode);
        game.statusLineMode = -10;
    }
    if (input.f9Pressed && testPlay) ShowVariableView(runtime, 1);
    if (input.f11Pressed && (!testPlay || input.shiftHeld)) SwitchFullScreen(runtime);
    if (input.f11Pressed && testPlay && !input.shiftHeld) ShowReloadScreen(runtime);
    if (input.f12Pressed && runtime.gameIni.F12_Reset != 0) ResetGame(runtime);
    RestoreFullScreen(runtime);
    if (ScreenshotWanted(runtime)) TakeScreenshot(runtime);
}

} // namespace tarn
