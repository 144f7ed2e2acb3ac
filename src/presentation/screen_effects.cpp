// Screen tone, flash and transitions: stepped per frame, drawn per drawn frame; the screen-sized buffers.
#include "presentation/screen_effects.h"

#include <algorithm>
#include <limits>

#include "data/database.h"
#include "events/store_links.h"
#include "platform/graphics/gfx.h"
#include "platform/system/handle.h"
#include "shell/runtime.h"

namespace tarn {

// Clamps instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768, where a plain cast
// would change the sign.
int16_t SaturateInt16(int64_t value) {
    return static_cast<int16_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// For example 3 of 6 gives 3 * 255 / 6 = 127, and 3 of 0 counts the total as 1 and gives 765,
// which is kept at 255.
int32_t ScaleToByte(int64_t part, int64_t total) {
    // A save may hold any counts: the total is at least 1 and the result stays a byte.
    return static_cast<int32_t>(std::clamp<int64_t>(part * 255 / std::max<int64_t>(1, total), 0, 255));
}

// ---- Tone and flash --------------------------------------------------------------------------

void SystemState::SetToneTarget(int32_t r, int32_t g, int32_t b, int32_t frames) {
    // The count is frames + 1, so a request of 0 frames still takes one step and 10 frames take
    // 11. Saturating keeps a huge request at 32767 instead of wrapping.
    toneFramesLeft = toneFramesTotal = SaturateInt16(int64_t{frames} + 1);
    // The tone array holds the current tone in 0..2, the target in 3..5 and the starting tone in
    // 6..8. The start is copied from what is shown now, so a new fade begins from a half-finished
    // one without a jump.
    for (size_t c = 0; c < 3; ++c)
        tone[6 + c] = tone[c];
    tone[3] = SaturateInt16(r);
    tone[4] = SaturateInt16(g);
    tone[5] = SaturateInt16(b);
}

void SystemState::StartFlash(int32_t r, int32_t g, int32_t b, int32_t frames) {
    flashFramesLeft = flashFramesTotal = SaturateInt16(int64_t{frames} + 1);
    // Each channel is stored 255 higher and DrawFlash clamps it to 0..255. So an input of -255
    // draws 0, an input of 0 draws 255, and anything above 0 also draws 255.
    flashColor = {SaturateInt16(int64_t{r} + 255), SaturateInt16(int64_t{g} + 255), SaturateInt16(int64_t{b} + 255)};
}

void SystemState::StepToneAndFlash() {
    const int32_t step = CurrentRuntime().FrameStepFactor;
    if (toneFramesLeft >= 0) {
        const int64_t total = std::max<int64_t>(1, toneFramesTotal);
        for (size_t c = 0; c < 3; ++c) {
            const int64_t target = tone[3 + c];
            // Linear blend from start to target by the frames left: with start 0, target 100 and a
            // total of 11, 11 left gives 0, 5 left gives 100 - 500 / 11 = 55, and 0 left gives
            // exactly 100.
            tone[c] = SaturateInt16(target + (tone[6 + c] - target) * toneFramesLeft / total);
        }
        // Reaching 0 writes the exact target once and then marks the fade finished with -1.
        // Clamping the decrement at 0 makes sure that a step factor larger than the frames left
        // still passes through that final 0.
        if (toneFramesLeft == 0)
            toneFramesLeft = -1;
        else
            toneFramesLeft = static_cast<int16_t>(std::max(0, toneFramesLeft - step));
    }
    // The flash count can drop below zero when the step factor exceeds what is left; DrawFlash
    // treats every value up to 0 as no flash.
    if (flashFramesLeft > 0) flashFramesLeft = SaturateInt16(int64_t{flashFramesLeft} - step);
}

void SystemState::DrawFlash() const {
    if (flashFramesLeft <= 0) return;
    const Runtime& runtime = CurrentRuntime();
    // Opacity fades with the frames left: 15 left of 30 gives 15 * 255 / 30 = 127.
    GfxSetBlendMode(kBlendAlpha, ScaleToByte(flashFramesLeft, flashFramesTotal));
    GfxSetBrightness(255, 255, 255);
    const auto channel = [](int16_t value) { return std::clamp<int>(value, 0, 255); };
    GfxDrawRect(0, 0, runtime.DisplayWidth, runtime.DisplayHeight,
                GfxMakeColor(channel(flashColor[0]), channel(flashColor[1]), channel(flashColor[2])), 1);
}

// ---- Screen buffers and transitions ----------------------------------------------------------

namespace {

// Indices into transitionSetting: the plain-fade flag, the total frames, the frames left, the rule
// image handle and the captured screen handle.
enum TransitionSlot : size_t { kPlainFade = 0, kFrames = 1, kCountdown = 2, kRuleImage = 3, kCaptureImage = 4 };

// Copies the screen as drawn so far into `image`.
void CaptureScreenInto(int32_t image) {
    const Runtime& runtime = CurrentRuntime();
    GfxCopyScreenRect(0, 0, runtime.DisplayWidth, runtime.DisplayHeight, image, 1);
}

// A handle counts as live only when it is positive and the graphics layer can still report a size
// for it.
bool ImageIsLive(int32_t handle) {
    int w = 0, h = 0;
    return handle > 0 && GfxGetSize(handle, &w, &h) == 0;
}

} // namespace

void GameSystem::CreateScreenBuffers() {
    const Runtime& runtime = CurrentRuntime();
    int32_t& capture = transitionSetting[kCaptureImage];
    // Handles from before a `GfxDeleteAllImages` are stale: deleting them does nothing.
    if (capture > 0) HandleDelete(capture);
    if (stillImage > 0) HandleDelete(stillImage);
    capture = stillImage = 0;
    reservedCommonEvent = -1;
    // Both buffers match the scaled game screen, so 320 x 240 at scale 2 gives 640 x 480.
    const int width = runtime.GameScreenWidth * runtime.ScreenScale;
    const int height = runtime.GameScreenHeight * runtime.ScreenScale;
    capture = GfxCreateBlank(width, height, 0);
    stillImage = GfxCreateBlank(width, height, 0);
}

void GameSystem::LoadTransitionGraphic(int32_t number, int32_t frames, int32_t freeze) {
    int32_t& rule = transitionSetting[kRuleImage];
    if (rule > 0) HandleDelete(rule);
    rule = 0;
    if (number >= 0) {
        const Database* system = CurrentRuntime().links.SysDataBase;
        // Column 0 of entry `number` in list 11 gives the rule file name relative to DataFolder.
        // With no database only DataFolder remains, and any load that yields no live image makes
        // DrawTransition fall back to a plain fade.
        transitionRuleFile = DataFolder + (system ? system->ReadString(11, number, 0) : std::string());
        rule = GfxLoadFile(transitionRuleFile);
        transitionSetting[kPlainFade] = 0;
    } else if (number == -2) {
        // -2 reloads the remembered rule file and returns before the frame count and wait option
        // are touched, so both keep their earlier values.
        if (!transitionRuleFile.empty()) rule = GfxLoadFile(transitionRuleFile);
        return;
    } else {
        // Any other negative number forgets the rule file and selects the plain fade.
        transitionRuleFile.clear();
        transitionSetting[kPlainFade] = 1;
    }
    transitionSetting[kFrames] = frames;
    transitionWaitOption = freeze ? 1 : 0;
}

void GameSystem::StepTransition() {
    Runtime& runtime = CurrentRuntime();
    int32_t& countdown = transitionSetting[kCountdown];
    // The countdown bottoms out at -10, so stepping while no transition runs never wraps the int.
    countdown = static_cast<int32_t>(std::max<int64_t>(-10, int64_t{countdown} - runtime.FrameStepFactor));
    link::GameWindow* window = runtime.links.window;
    if (window && window->WinIsActive()) window->ConfineCursor(-1);
}

void GameSystem::DrawTransition() {
    if (!transitionRunning) return;
    GfxSetBrightness(255, 255, 255);
    const int32_t countdown = transitionSetting[kCountdown];
    const int32_t frames = transitionSetting[kFrames];
    const int32_t capture = transitionSetting[kCaptureImage];
    const int32_t rule = transitionSetting[kRuleImage];
    // While frames remain, the captured screen is drawn over the new scene and fades out. The
    // countdown runs from frames down to 0, so its first draw is fully opaque.
    if (countdown >= 0 && frames > 0) {
        // Without a usable rule image the transition is a plain fade.
        if (transitionSetting[kPlainFade] || !ImageIsLive(rule)) {
            GfxSetBlendMode(kBlendAlpha, ScaleToByte(countdown, frames));
            GfxDrawImage(0, 0, capture, 0);
        } else {
            GfxSetBlendMode(kBlendAlpha, 255);
            // The mask threshold rises as the countdown falls: 10 left of 40 gives 255 - 63 = 192.
            GfxDrawImageMasked(0, 0, capture, 0, rule, 255 - ScaleToByte(countdown, frames), 64);
        }
        return;
    }
    // Once the countdown ends, a pending capture or a transfer restarts it from a fresh capture;
    // only when neither is set does the transition stop.
    if (transitionPendingCapture) {
        transitionPendingCapture = 0;
        transitionHold = 0;
    } else if (transferTransition) {
        // A transfer's transition runs a second time, over the new map, from what is drawn now (in that
        // frame only the transition was drawn: an empty screen).
        transferTransition = 0;
    } else {
        transitionRunning = 0;
        return;
    }
    CaptureScreenInto(capture);
    // Restarting at the full count makes the next draw show the new capture at alpha 255, then 246
    // after one step of a 30-frame transition.
    transitionSetting[kCountdown] = frames;
}

void GameSystem::DrawCapturedScreen() {
    // Drawn without blending, so the frozen still fully covers whatever was drawn before it.
    GfxSetBlendMode(kBlendNone, 255);
    GfxDrawImage(0, 0, stillImage, 0);
}

// ---- The interpreters' view ------------------------------------------------------------------

void GameSystemTransitionScreen::LoadTransitionGraphic(int32_t number, int32_t frames, bool wait) {
    CurrentRuntime().gameSystem.LoadTransitionGraphic(number, frames, wait ? 1 : 0);
}

void GameSystemTransitionScreen::CaptureTransitionScreen(int32_t width, int32_t height) {
    // Copies the caller's width and height, not the display size, into the transition buffer.
    GfxCopyScreenRect(0, 0, width, height, CurrentRuntime().gameSystem.transitionSetting[kCaptureImage], 1);
}

void GameSystemTransitionScreen::CaptureFrozenStill(int32_t width, int32_t height) {
    GfxCopyScreenRect(0, 0, width, height, CurrentRuntime().gameSystem.stillImage, 1);
}

} // namespace tarn
