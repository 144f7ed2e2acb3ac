// The function keys row by row, the screenshot's name, and the status line's titles and notice.
#include "tools/function_keys.h"

#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/graphics/gfx_record.h"
#include "platform/system/clock.h"
#include "tools/status_line.h"
#include "tools/test_play_fixture.h"

namespace tarn::test {
namespace {

class FunctionKeys : public TestPlayToolsTest {
protected:
    // One frame with the key's trigger set (and Shift held when asked).
    void Press(uint8_t InputStateFields::*key, bool shift = false) {
        runtime.inputState.*key = 1;
        runtime.inputState.shiftHeld = shift ? 1 : 0;
        HandleFunctionKeys(runtime);
        runtime.inputState.*key = 0;
        runtime.inputState.shiftHeld = 0;
    }
    std::vector<std::string> TakeCalls() {
        std::vector<std::string> calls = window.calls;
        window.calls.clear();
        return calls;
    }
};

TEST_F(FunctionKeys, FullScreenSwitchTable) {
    BuildDemo();
    struct Case {
        int32_t testPlay;
        bool shift;
        int32_t kindAtStart;
        bool refused;
        int32_t flagBefore;
        std::vector<std::string> calls;
        int32_t flagAfter;
    };
    const Case cases[] = {
        {0, false, 0, false, 1, {"mode 0", "cursor 1"}, 0},  // outside test play F11 alone switches
        {0, true, 0, false, 0, {"mode 1", "cursor 1"}, 1},   // ... and with Shift too
        {1, true, 0, false, 1, {"mode 0", "cursor 1"}, 0},   // in test play only Shift+F11 switches
        {1, true, 1, false, 1, {"mode 0", "cursor 1"}, -1},  // the full screen of the second kind
        {0, false, 1, false, -1, {"mode 1", "cursor 1"}, 1}, // back to a window
        {0, false, 0, true, 1, {"mode 0", "cursor 1"}, 1},   // refused: the mode stays
        {1, false, 0, false, 1, {}, 1},                      // in test play F11 alone reloads the data
    };
    for (const Case& c : cases) {
        runtime.TestPlayFlag = c.testPlay;
        runtime.FullScreenKindFlag = c.kindAtStart;
        runtime.gameIni.WindowModeFlag = c.flagBefore;
        window.refuseModeChange = c.refused;
        runtime.gameSystem.freshStart = 0;
        Press(&InputStateFields::f11Pressed, c.shift);
        EXPECT_EQ(TakeCalls(), c.calls) << c.testPlay << c.shift << c.flagBefore;
        EXPECT_EQ(runtime.gameIni.WindowModeFlag, c.flagAfter) << c.testPlay << c.shift << c.flagBefore;
        EXPECT_EQ(runtime.gameSystem.freshStart, c.calls.empty() ? 1 : 0);
    }
    // The reload screen said what it reads again.
    const std::vector<std::string> shown = TakeTexts();
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[5], std::string("50,249:") + Translate(kMsgReloadDone));
}

TEST_F(FunctionKeys, StatusModeAndCursorLockTable) {
    // F8: the remainder of mode + 1 by 2, truncated toward zero.
    for (auto [before, after] : {std::pair{0, 1}, {1, 0}, {-10, -1}, {-1, 0}}) {
        runtime.gameSystem.statusLineMode = before;
        Press(&InputStateFields::f8Pressed);
        EXPECT_EQ(runtime.gameSystem.statusLineMode, after) << before;
    }
    // F9 outside test play without the game's leave changes nothing; with it, it toggles and asks for the
    // help title.
    runtime.TestPlayFlag = 0;
    runtime.gameSystem.statusLineMode = 1;
    runtime.gameSystem.cursorLockMode = 1;
    Press(&InputStateFields::f9Pressed);
    EXPECT_TRUE(cursor.confineCalls.empty());
    EXPECT_EQ(runtime.gameSystem.statusLineMode, 1);
    runtime.gameSystem.cursorLockAllowed = 1;
    Press(&InputStateFields::f9Pressed);
    EXPECT_EQ(cursor.confineCalls, std::vector<int32_t>{0});
    EXPECT_EQ(runtime.gameSystem.statusLineMode, -10);
    // F5 steps the draw speed 0, 1, 2, 0.
    for (int32_t expected : {1, 2, 0}) {
        Press(&InputStateFields::f5Pressed);
        EXPECT_EQ(runtime.systemState.drawSpeedMode, expected);
    }
}

TEST_F(FunctionKeys, WindowSizeStepsThroughTheScalesThatFit) {
    // 640 x 480 on 1920 x 1080: scale 2, then maximised (3 would need 1440 rows), then scale 1 again.
    runtime.gameIni.WindowModeFlag = 1;
    Press(&InputStateFields::f4Pressed);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"scale 2.0", "restore", "cursor 1"}));
    Press(&InputStateFields::f4Pressed);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"maximise", "cursor 1"}));
    EXPECT_EQ(runtime.testPlayTools.MainWindowMaximised, 1);
    Press(&InputStateFields::f4Pressed);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"restore", "scale 1.0", "cursor 1"}));
    // In full screen only the scale goes back to 1; every press clips the cursor again.
    runtime.gameIni.WindowModeFlag = 0;
    Press(&InputStateFields::f4Pressed);
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"scale 1.0"});
    EXPECT_EQ(cursor.confineCalls, (std::vector<int32_t>{-1, -1, -1, -1}));
}

TEST_F(FunctionKeys, ResetOnlyWhenTheSettingAllowsIt) {
    runtime.gameSystem.sceneMode = 1;
    runtime.gameIni.F12_Reset = 0;
    Press(&InputStateFields::f12Pressed);
    EXPECT_EQ(runtime.gameSystem.sceneMode, 1);
    EXPECT_EQ(download.stops, 0);
    runtime.gameIni.F12_Reset = 1;
    Press(&InputStateFields::f12Pressed);
    EXPECT_EQ(runtime.gameSystem.sceneMode, 0);
    EXPECT_EQ(runtime.ResetCause, 1);
    EXPECT_EQ(download.stops, 1);
}

TEST_F(FunctionKeys, TheWindowsKeyBringsTheFullScreenBackOnceActive) {
    runtime.gameIni.WindowModeFlag = 0;
    runtime.inputState.windowsKeyPressed = 1;
    window.active = false;
    HandleFunctionKeys(runtime);
    runtime.inputState.windowsKeyPressed = 0;
    HandleFunctionKeys(runtime);
    EXPECT_TRUE(TakeCalls().empty()) << "inactive: nothing yet";
    window.active = true;
    HandleFunctionKeys(runtime);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"scale 1.0", "cursor 1"}));
    HandleFunctionKeys(runtime);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(FunctionKeys, ScreenshotNameAndFile) {
    EXPECT_EQ(ScreenshotFileName({2024, 3, 5, 9, 7, 2}), "ScreenShot_2024_0305_09_07_02.png");
    FakeCalendarClock clock;
    clock.now = 1709629622; // 2024-03-05 09:07:02 UTC
    runtime.links.clock = &clock;
    runtime.GameScreenWidth = 640;
    runtime.GameScreenHeight = 480;
    runtime.gameSystem.statusLineMode = 1;
    // Print Screen held in the key table takes it; the notice names the file.
    runtime.inputState.keys[0xB7] = 1;
    GfxClearRecordedCalls();
    HandleFunctionKeys(runtime);
    runtime.inputState.keys[0xB7] = 0;
    EXPECT_TRUE(std::filesystem::exists(recorder.folder() / "ScreenShot_2024_0305_09_07_02.png"));
    // The whole screen is read directly, before the notice is drawn over it, and not copied through an
    // image first (such a read-back could give the frame before on Mesa).
    std::vector<std::string> reads;
    for (const GfxCall& call : GfxRecordedCalls()) {
        if (call.name != "GfxSaveScreenPng" && call.name != "GfxCopyScreenRect" && call.name != "GfxSavePng" &&
            call.name != "GfxDrawRect")
            continue;
        std::string line = call.name;
        if (call.name == "GfxSaveScreenPng")
            for (size_t k = 0; k < 4 && k < call.args.size(); ++k)
                line += " " + std::to_string(static_cast<int>(call.args[k]));
        if (!call.text.empty()) line += " " + std::filesystem::path(call.text).filename().string();
        reads.push_back(line);
    }
    EXPECT_EQ(reads, (std::vector<std::string>{"GfxSaveScreenPng 0 0 640 480 ScreenShot_2024_0305_09_07_02.png",
                                               "GfxDrawRect"}));
    EXPECT_EQ(window.titles, std::vector<std::string>{Translate(kMsgScreenshotInProgress)});
    EXPECT_EQ(runtime.gameSystem.statusLineMode, -10);
    // A file that cannot be written says so instead of "taken".
    runtime.GameFolder = (recorder.folder() / "missing" / "").string();
    EXPECT_FALSE(TakeScreenshot(runtime));
    // Switched off in "Game.ini": no screenshot.
    runtime.gameIni.ScreenShotFlag = 0;
    window.titles.clear();
    runtime.inputState.keys[0x46] = 1;
    HandleFunctionKeys(runtime);
    EXPECT_TRUE(window.titles.empty());
}

TEST_F(FunctionKeys, TitlesAsPureFunctions) {
    const std::string help = HelpTitle("Game", "+", 0, 1);
    EXPECT_EQ(help, FormatWith64(Translate(kMsgStatusTitleKeys), "Game", "+"));
    EXPECT_EQ(help.find("F9"), std::string::npos);
    EXPECT_NE(HelpTitle("Game", "", 1, 1).find("[ON]"), std::string::npos);
    EXPECT_NE(HelpTitle("Game", "", 1, 0).find("[OFF]"), std::string::npos);
    EXPECT_EQ(PlayerRateTitle(60, 59, 1, 0, 0).find("F9"), std::string::npos);
    const std::string square = Translate(kMsgStatusSquare);
    const std::string star = Translate(kMsgStatusStar);
    std::string bar30 = "30||||||||||";
    for (int i = 0; i < 5; ++i)
        bar30 += square;
    EXPECT_EQ(EventTimeBar(30), bar30);
    std::string bar100 = "100||||||||||";
    for (int i = 0; i < 5; ++i)
        bar100 += square;
    for (int i = 0; i < 6; ++i)
        bar100 += star;
    EXPECT_EQ(EventTimeBar(100), bar100);
    EXPECT_EQ(EventTimeBar(0), "0");
    // 64-bit conversions of the frame-rate line.
    const std::string line = TestPlayRateTitle(58, 12345, 0, 60, 7, 10, 20, "3|||");
    EXPECT_NE(line.find("58=12.3ms<NoSkip>"), std::string::npos) << line;
    EXPECT_EQ(ReplayClockText(216000), "01:00:00");
    EXPECT_EQ(ReplayClockText(3600 + 59 * 60 + 59), "00:01:59");
}

TEST_F(FunctionKeys, PlayerRateTitleOnlyOnChange) {
    runtime.TestPlayFlag = 0;
    runtime.gameSystem.statusLineMode = 1;
    DrawStatusLine(runtime);
    DrawStatusLine(runtime);
    EXPECT_EQ(window.titles.size(), 1u);
    runtime.systemState.SetDrawSpeedMode(2);
    DrawStatusLine(runtime);
    ASSERT_EQ(window.titles.size(), 2u);
    EXPECT_NE(window.titles[1].find(Translate(kMsgDrawSpeedLow)), std::string::npos);
}

TEST_F(FunctionKeys, ScaleNoticeCountsDownUnderTheVirtualClock) {
    VirtualClock clock(5000000);
    SetClock(&clock);
    runtime.TestPlayFlag = 0;
    runtime.gameSystem.statusLineMode = -10;
    DrawStatusLine(runtime); // the help title
    window.scale = 2.0;
    std::vector<std::string> expected{window.titles[0]};
    for (int s = 15; s >= 0; --s) {
        DrawStatusLine(runtime);
        expected.push_back(ScaleNoticeTitle(s));
        clock.AdvanceMs(1000);
    }
    expected.push_back(window.titles[0]); // at 0 the help title comes back in the same call
    EXPECT_EQ(window.titles, expected);
    // A new notice ends at once when F8 changes the mode.
    window.titles.clear();
    window.scale = 3.0;
    DrawStatusLine(runtime);
    runtime.gameSystem.statusLineMode = 1;
    DrawStatusLine(runtime);
    clock.AdvanceMs(1000);
    DrawStatusLine(runtime);
    ASSERT_EQ(window.titles.size(), 3u);
    EXPECT_EQ(window.titles[0], ScaleNoticeTitle(15));
    EXPECT_EQ(window.titles[1].find(ScaleNoticeTitle(15).substr(0, 10)), std::string::npos);
    EXPECT_EQ(runtime.systemState.drawsPerSecond, runtime.testPlayTools.statusLine.DrawnFps);
    SetClock(nullptr);
}

TEST_F(FunctionKeys, ReplayClockAndOverlay) {
    runtime.ReplayPlaybackFlag = 1;
    runtime.replayRecord.framesPlayed = 216000;
    runtime.gameSystem.statusLineMode = 0;
    runtime.inputState.f8Held = 1;
    DrawStatusLine(runtime);
    const std::vector<std::string> shown = TakeTexts();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], "530,460:01:00:00");
    // The overlay follows while F8 is held in test play.
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::string("0,22:") + Translate(kMsgDebugRunningParallelCommons)),
              shown.end());
}

} // namespace
} // namespace tarn::test
