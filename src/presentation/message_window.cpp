// The message window: opening, typing, the key waits, closing and the pause cursor.
#include <algorithm>
#include <cmath>

#include "platform/graphics/gfx.h"
#include "platform/system/handle.h"
#include "presentation/text_windows.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Confirm, cancel, or with mouse input on the left button, newly pressed.
bool ClosingKeyPressed(const Runtime& runtime) {
    const InputState& input = runtime.inputState;
    return input.buttonsPressed[0] || input.buttonsPressed[1] ||
           (runtime.systemState.messageMouseInput == 1 && input.mousePressed[0]);
}

} // namespace

// A cursorImage of -1 means no cursor image is held; any other handle belongs to the window and is
// deleted with it.
MessageWindow::~MessageWindow() {
    if (cursorImage != -1) HandleDelete(cursorImage);
}

// Runs once per frame in a fixed order: publish the shown flags, step the cursor animation, count
// down the opening delay, type the text, then either handle the waits of an open window or open
// one for pending text.
void MessageWindow::Update() {
    Runtime& runtime = CurrentRuntime();
    GameSystem& game = runtime.gameSystem;
    game.messageShown = open ? 1 : 0;
    // Cleared every frame and set back to 1 only in the branch where an open window's text is
    // fully typed, so it holds for one frame at a time.
    game.messageFullyShown = 0;
    // Each cursor frame stays for 5 updates, since Draw picks frame cursorCounter / 5. For
    // example, cursorFrames 4 gives counter 0..19 and frames 0..3. The max keeps the modulus
    // nonzero when cursorFrames is 0.
    cursorCounter = (cursorCounter + 1) % std::max(1, cursorFrames * 5);
    if (openingDelay > 0) {
        // Placed again when the delay ends, so that position values changed meanwhile count.
        if (--openingDelay == 0) Place();
        // Nothing types during the delay, and Draw renders no text while openingDelay is above 0.
        return;
    }
    text.AdvanceTyping();
    if (open) {
        // A forced close is honoured only when no choices follow the message.
        if (!game.choicesFollowMessage && game.forceCloseMessage) {
            Reset();
        } else if (text.paused) {
            waiting = true;
            if (ClosingKeyPressed(runtime)) text.paused = false;
        } else if (text.IsFullyTyped()) {
            game.messageFullyShown = 1;
            waiting = true;
            if (!game.choicesFollowMessage) {
                // With closeWhenShown the window closes as soon as typing ends, without a key.
                if (ClosingKeyPressed(runtime) || text.closeWhenShown) Reset();
            } else {
                waiting = false; // the choices show instead of the pause cursor
                if (game.closeMessageWithChoices) Reset();
            }
        }
        // An open window never looks at pending text, so a new message can start only after Reset
        // has cleared open.
        return;
    }
    if (!game.pendingMessageText.empty()) {
        open = true;
        game.textWindowOpen = 1;
        Start();
        Place();
        active = 1;
    } else if (active == 1) {
        active = 0;
        game.textWindowOpen = 0;
    }
}

// The pending text replaces the source only when there is some; otherwise the old source stays.
// The cleared laidOutSource makes Render lay the text out afresh. Render is called with false here
// and with true in Draw.
void MessageWindow::Start() {
    const Runtime& runtime = CurrentRuntime();
    text.speed = runtime.systemState.messageSpeed;
    if (!runtime.gameSystem.pendingMessageText.empty()) {
        text.laidOutSource.clear();
        text.source = runtime.gameSystem.pendingMessageText;
    }
    openingDelay = runtime.systemState.messageWindowOption;
    text.Render(false, 1.0, 1.0, 0.0);
}

void MessageWindow::Place() {
    const Runtime& runtime = CurrentRuntime();
    const SystemState& state = runtime.systemState;
    // Automatic placement applies when the position is -1. For a 640 by 480 display, x = 640 / 40
    // = 16 and textTop = trunc(480 * 9.5 / 15) = 304. Any other stored value is scaled by
    // ScreenScale.
    text.x = static_cast<float>(state.messageWindowX == -1 ? runtime.DisplayWidth / 40
                                                           : state.messageWindowX * runtime.ScreenScale);
    textTop = state.messageWindowY == -1 ? static_cast<int32_t>(std::trunc(runtime.DisplayHeight * 9.5 / 15))
                                         : state.messageWindowY * runtime.ScreenScale;
    text.y = static_cast<float>(textTop);
    active = 1;
}

void MessageWindow::Reset() {
    GameSystem& game = CurrentRuntime().gameSystem;
    waiting = false;
    text.source.clear();
    open = false;
    // The wait is released while the owner is still set; SetMessageOwner below then clears it, so
    // the two calls must stay in this order.
    if (game.messageOwnerKind != -1) game.ReleaseMessageWait();
    game.forceCloseMessage = 0;
    game.pendingMessageText.clear();
    game.SetMessageOwner(-1, kNoInterpreter);
    game.textWindowOpen = 0;
    game.choicesFollowMessage = 0;
    game.closeMessageWithChoices = 0;
}

void MessageWindow::Draw() {
    const Runtime& runtime = CurrentRuntime();
    const SystemState& state = runtime.systemState;
    const int32_t frames = std::max(1, cursorFrames);
    // With cursorHeight 64 and 4 frames, fh is 16; a cursorCounter of 13 then gives frameTop 13 /
    // 5 * 16 = 32.
    const int32_t fh = cursorHeight / frames;
    if (cursorAvailable && waiting && cursorImage != -1 && fh > 0) {
        if (runtime.gameIni.SoftModeFlag)
            GfxSetBlendMode(kBlendAlpha, 254);
        else
            GfxSetBlendMode(kBlendNone, 255);
        const int32_t frameTop = cursorCounter / 5 * fh;
        // Centres the cursor horizontally on pauseCursorX.
        const int32_t left = state.pauseCursorX - cursorWidth / 2;
        const bool automatic = state.messageWindowY == -1;
        // Automatic: a 480-high display gives trunc(455.4) = 455. Otherwise the window's Y plus
        // the offset, clamped to 0..trunc(480 * 14.5 / 15) = 464.
        const int32_t top =
            automatic ? static_cast<int32_t>(std::trunc(runtime.DisplayHeight * 14.2 / 15))
                      : std::max(0, std::min(static_cast<int32_t>(std::trunc(runtime.DisplayHeight * 14.5 / 15)),
                                             state.pauseCursorOffsetY + state.messageWindowY));
        if (runtime.ScreenScale != 2) {
            GfxDrawImagePart(left, top, 0, frameTop, cursorWidth, fh, cursorImage, 1);
        } else {
            // At scale 2 the frame is cut out as a temporary image and stretched to double size;
            // that image is deleted after this draw.
            const int part = GfxDeriveImage(0, frameTop, cursorWidth, fh, cursorImage);
            if (automatic)
                GfxDrawImageStretched(left * 2, top, (left + cursorWidth) * 2,
                                      (static_cast<int32_t>(std::trunc(runtime.DrawTileSize * 14.2)) + fh) * 2, part,
                                      1);
            else
                GfxDrawImageStretched(left * 2, top * 2, left * 2 + cursorWidth * 2, top * 2 + cursorHeight * 2 / frames,
                                      part, 1);
            if (part != -1) HandleDelete(part);
        }
    }
    if (openingDelay <= 0) {
        // Resets the blend, since the cursor may have left alpha blending on.
        GfxSetBlendMode(kBlendNone, 255);
        text.Render(true, 1.0, 1.0, 0.0);
    }
}

} // namespace tarn
