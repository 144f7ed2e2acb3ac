// The status line's steps in their order, with its titles as pure functions.
#include "tools/status_line.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/graphics/gfx.h"
#include "platform/input/input_devices.h"
#include "platform/system/clock.h"
#include "platform/text/font.h"
#include "shell/frame_pacer.h"
#include "shell/runtime.h"
#include "tools/test_play_window.h"
#include "tools/tool_text.h"

namespace tarn {

namespace {

// Any mode other than 1, including 0 and -1, reads as OFF.
const char* OnOff(int32_t mode) {
    return mode == 1 ? "ON" : "OFF";
}

} // namespace

// The views are copied into strings so that `c_str()` can hand the format null-terminated text.
// The cursor-lock form, with its ON/OFF word, is chosen only when `cursorLockAllowed` is exactly
// 1.
std::string HelpTitle(std::string_view title, std::string_view addition, int32_t cursorLockAllowed,
                      int32_t cursorLockMode) {
    const std::string t(title);
    const std::string a(addition);
    if (cursorLockAllowed == 1)
        return FormatWith64(Translate(kMsgStatusTitleKeysCursorLock), t.c_str(), a.c_str(), OnOff(cursorLockMode));
    return FormatWith64(Translate(kMsgStatusTitleKeys), t.c_str(), a.c_str());
}

// Worked cases: 12 gives "12" and ten bars, since 10 and 11 are not multiples of 3. 30 gives ten
// bars and squares at 12, 15, 18, 21 and 24. The loop stops once 21 marks are written, so any
// value from 56 up gives the same ten bars, five squares and six stars (30 to 55). Zero or a
// negative value gives the number alone.
std::string EventTimeBar(int32_t largestMs) {
    std::string bar = std::to_string(largestMs);
    int marks = 0;
    for (int32_t i = 0; i < largestMs && marks <= 20; ++i) {
        if (i < 10) {
            bar += "|";
            ++marks;
        } else if (i <= 25) {
            if (i % 3 == 0) {
                bar += Translate(kMsgStatusSquare);
                ++marks;
            }
        } else if (i % 5 == 0) {
            bar += Translate(kMsgStatusStar);
            ++marks;
        }
    }
    return bar;
}

std::string TestPlayRateTitle(int32_t drawnFps, int64_t lastDrawUs, int32_t drawSpeedMode, int32_t internalFps,
                              int32_t images, int32_t mouseX, int32_t mouseY, std::string_view bar) {
    // Any mode other than 0 or 1 shows as Skipx3.
    const char* speed = drawSpeedMode == 0 ? "NoSkip" : drawSpeedMode == 1 ? "Skipx2" : "Skipx3";
    const std::string b(bar);
    // Microseconds are split into whole milliseconds and a tenths digit: 12345 us is passed as 12
    // and 3.
    return FormatWith64(Translate(kMsgStatusFpsLine), drawnFps, static_cast<long long>(lastDrawUs / 1000),
                        static_cast<long long>(lastDrawUs % 1000 / 100), speed, internalFps, images, mouseX, mouseY,
                        b.c_str());
}

std::string PlayerRateTitle(int32_t drawnFps, int32_t internalFps, int32_t drawSpeedMode, int32_t cursorLockAllowed,
                            int32_t cursorLockMode) {
    // Any mode other than 0 or 1 shows as the low speed.
    const char* speed = Translate(drawSpeedMode == 0   ? kMsgDrawSpeedHigh
                                  : drawSpeedMode == 1 ? kMsgDrawSpeedMiddle
                                                       : kMsgDrawSpeedLow);
    if (cursorLockAllowed == 1)
        return FormatWith64(Translate(kMsgStatusFpsKeysCursorLock), drawnFps, internalFps, speed,
                            OnOff(cursorLockMode));
    return FormatWith64(Translate(kMsgStatusFpsKeys), drawnFps, internalFps, speed);
}

std::string ScaleNoticeTitle(int32_t seconds) {
    return FormatWith64(Translate(kMsgScreenStoppedHint), seconds);
}

std::string ReplayClockText(uint32_t frames) {
    char text[48];
    // At 60 frames per second, 216000 frames make an hour and 3600 a minute: 3725 frames gives
    // "00:01:02". Leftover frames below a second are dropped.
    std::snprintf(text, sizeof text, "%.2i:%.2i:%.2i", static_cast<int>(frames / 216000),
                  static_cast<int>(frames % 216000 / 3600), static_cast<int>(frames % 3600 / 60));
    return text;
}

void DrawStatusLine(Runtime& runtime) {
    StatusLineValues& v = runtime.testPlayTools.statusLine;
    TestPlayWindow& window = WindowOf(runtime.testPlayTools);
    GameSystem& game = runtime.gameSystem;
    const int32_t now = TimeGetMs();
    // The first call anchors the one-second counting window at the current tick.
    if (!v.started) {
        v.started = true;
        v.secondStart = now;
    }
    ++v.frameCounter;
    // The scale notice. Ticks wrap, so lying after is a signed difference.
    const double scale = window.GetScale();
    // Any change of window scale, up or down, restarts the notice for 15.5 s from now.
    if (scale != v.lastScale) {
        // Adding in unsigned arithmetic keeps the wrap defined; the stored deadline may read as
        // negative.
        v.noticeDeadline = static_cast<int32_t>(static_cast<uint32_t>(now) + 15500u);
        v.lastScale = scale;
    }
    const int32_t left = static_cast<int32_t>(static_cast<uint32_t>(v.noticeDeadline) - static_cast<uint32_t>(now));
    // The notice only runs while the window is scaled away from 1.0.
    if (left > 0 && scale != 1.0) {
        if (game.statusLineMode != v.previousMode) {
            // A change of status mode, such as the -10 set by F9 or a screenshot, ends the notice:
            // the deadline becomes now, so `left` is 0 from the next call.
            v.noticeDeadline = now;
            v.noticeSeconds = -1;
        } else {
            // 15500 ms left gives 15, counting down. The title is rewritten only when the whole
            // second changes.
            const int32_t s = left / 1000;
            if (s != v.noticeSeconds) {
                v.noticeSeconds = s;
                window.SetTitle(ScaleNoticeTitle(s));
            }
            // While a second or more is left, nothing below runs. `frameCounter` still grows and
            // `secondStart` stays, so the first rate after the notice counts every frame of the
            // notice time.
            if (v.noticeSeconds >= 1) return;
            // In the last second, forgetting the mode makes the help or player title below be
            // written again over the notice.
            v.previousMode = -1;
        }
    } else if (v.noticeSeconds != 0) {
        v.noticeSeconds = 0;
        v.previousMode = -1;
    }
    // The signed difference stays right across a tick wrap. Each full second publishes the frames
    // counted in it.
    if (static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(v.secondStart)) >= 1000) {
        v.DrawnFps = v.frameCounter;
        v.frameCounter = 0;
        v.secondStart = now;
    }
    if (runtime.ReplayPlaybackFlag) {
        const std::string clock = ReplayClockText(static_cast<uint32_t>(runtime.replayRecord.framesPlayed));
        DrawToolText(runtime.testPlayTools.textLog, 530, 460, GfxMakeColor(235, 235, 255), clock);
    }
    int mouseX = 0;
    int mouseY = 0;
    InputGetMousePos(&mouseX, &mouseY);
    const int32_t mode = game.statusLineMode;
    const bool testPlay = runtime.TestPlayFlag != 0;
    // Mode -10 asks for the help title. Mode 0 writes it only on entry from another mode, so it is
    // not set again each frame. -10 is turned into 0 here.
    if (mode == -10 || (mode == 0 && v.previousMode != 0)) {
        const GameBasicInfo& info = runtime.gameBasicInfo;
        window.SetTitle(HelpTitle(info.string(GameTitle), info.string(TitleSuffix), game.cursorLockAllowed,
                                  game.cursorLockMode));
        game.statusLineMode = 0;
    } else if (mode == 1 && testPlay) {
        // In test play the rate title is rebuilt every fifth call.
        if (v.frameCounter % 5 == 0) {
            const auto& history = game.frameStartTimes;
            // `max_element` needs a non-empty history. Negative times show as 0.
            const int32_t largest = std::max(0, *std::max_element(history.begin(), history.end()));
            // Mouse coordinates are halved at `ScreenScale` 2 and shown as they are at any other
            // scale.
            const int divisor = runtime.ScreenScale == 2 ? 2 : 1;
            window.SetTitle(TestPlayRateTitle(v.DrawnFps, game.drawTimesUs[0], runtime.systemState.drawSpeedMode,
                                              MeasureFps(false), GfxCountImages(), mouseX / divisor,
                                              mouseY / divisor, EventTimeBar(largest)));
        }
    } else if (mode == 1) {
        const int32_t rate = MeasureFps(false);
        const int32_t speed = runtime.systemState.drawSpeedMode;
        // The player title is rewritten only when the mode was just entered or a shown value
        // changed.
        if (mode != v.previousMode || v.DrawnFps != v.lastDrawnRate || rate != v.lastInternalRate ||
            speed != v.lastDrawSpeed) {
            window.SetTitle(PlayerRateTitle(v.DrawnFps, rate, speed, game.cursorLockAllowed, game.cursorLockMode));
            v.lastDrawnRate = v.DrawnFps;
            v.lastInternalRate = rate;
            v.lastDrawSpeed = speed;
        }
    }
    if (testPlay && runtime.inputState.f8Held) DrawDebugOverlay(runtime);
    // The mode stored here is the one after the -10 to 0 change above.
    v.previousMode = game.statusLineMode;
    runtime.systemState.drawsPerSecond = v.DrawnFps;
}

} // namespace tarn
