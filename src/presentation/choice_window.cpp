// The choice window: opening, the cursor over enabled choices, the closing keys and the mouse, the answer
// and the drawing of frame, cursor and text.
#include <algorithm>
#include <cstdlib>

#include "events/store_links.h"
#include "platform/graphics/gfx.h"
#include "presentation/text_windows.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Wraps negative values too: Wrap(-1, 4) gives ((-1 % 4) + 4) % 4 = 3, so stepping up from the
// first choice lands on the last. The count must be positive; callers pass Count(), which is at
// least 1.
int32_t Wrap(int64_t value, int32_t count) {
    return static_cast<int32_t>(((value % count) + count) % count);
}

void PlaySound(int32_t number) {
    // With no sound manager linked, the sound is simply not played.
    if (link::SoundManager* sound = CurrentRuntime().links.soundManager) sound->PlayIfAssigned(2, number, 0, 0);
}

// Entry `index` of a layout list, or false when the list has none.
bool Entry(const std::vector<int32_t>& list, int32_t index, int32_t& out) {
    // Negative and past-the-end indexes both fail, so callers can pass a selection such as a
    // cancel value without checking it first.
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
    out = list[static_cast<size_t>(index)];
    return true;
}

// The nine pieces from `first` stretched over (left, top)-(right, bottom) in the frame's order: the top
// corners and edge, the sides and centre, the bottom corners and edge. Missing pieces draw nothing.
void DrawNinePieces(const std::vector<int>& pieces, size_t first, int32_t left, int32_t top, int32_t right,
                    int32_t bottom, int32_t pw, int32_t ph, int32_t scale) {
    // All nine pieces must exist from `first`; a skin with fewer draws no frame at all, never a
    // partial one.
    if (first + 9 > pieces.size()) return;
    // Pieces are numbered from 1, so piece k is pieces[first + k - 1]; coordinates are unscaled
    // and multiplied by `scale` only at the draw.
    const auto piece = [&](size_t k, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        GfxDrawImageStretched(x1 * scale, y1 * scale, x2 * scale, y2 * scale, pieces[first + k - 1], 1);
    };
    // Corners keep their pw by ph size, edges stretch along one axis and the centre along both.
    // Example: left 0, right 100, pw 8 puts the top edge from 8 to 92.
    piece(1, left, top, left + pw, top + ph);
    piece(3, right - pw, top, right, top + ph);
    piece(2, left + pw, top, right - pw, top + ph);
    piece(4, left, top + ph, left + pw, bottom - ph);
    piece(6, right - pw, top + ph, right, bottom - ph);
    piece(5, left + pw, top + ph, right - pw, bottom - ph);
    piece(7, left, bottom - ph, left + pw, bottom);
    piece(9, right - pw, bottom - ph, right, bottom);
    piece(8, left + pw, bottom - ph, right - pw, bottom);
}

} // namespace

ChoiceWindow::ChoiceWindow() {
    // Set before any layout, so every Render of this text works in choice mode.
    text.choiceMode = true;
}

ChoiceWindow::~ChoiceWindow() {
    ReleaseSkin();
}

int32_t ChoiceWindow::Count() const {
    // A choice count of 0 or less counts as one choice, so Wrap and the clamp in Start never get a
    // zero or negative count.
    return std::max(1, CurrentRuntime().gameSystem.choiceCount);
}

// A height of 0 marks a disabled choice (Start sets it); an index with no layout entry also counts
// as disabled.
int32_t ChoiceWindow::LineHeight(int32_t index) const {
    int32_t height = 0;
    return Entry(text.lineHeights, index, height) ? height : 0;
}

void ChoiceWindow::MoveSelection(int32_t direction) {
    const int32_t count = Count();
    // The 64-bit sum keeps selection + direction from overflowing before the wrap.
    selection = Wrap(int64_t{selection} + direction, count);
    // Past disabled choices; when every one is disabled the first step stands.
    const int32_t first = selection;
    // At most `count` steps, so the loop ends even when no choice is enabled.
    for (int32_t k = 0; k < count && LineHeight(selection) == 0; ++k)
        selection = Wrap(int64_t{selection} + direction, count);
    if (LineHeight(selection) == 0) selection = first;
}

void ChoiceWindow::Update() {
    Runtime& runtime = CurrentRuntime();
    GameSystem& game = runtime.gameSystem;
    const SystemState& state = runtime.systemState;
    const InputState& input = runtime.inputState;
    // pulse runs through 0..139 in steps of 3; |pulse - 70| + 185 swings the cursor alpha between
    // 185 and 255.
    pulse = (pulse + 3) % 140;
    cursorAlpha = std::abs(pulse - 70) + 185;
    // One cursor animation frame lasts 5 updates; the max keeps the modulus at 1 or more when
    // cursorFrames is 0.
    cursorCounter = (cursorCounter + 1) % std::max(1, cursorFrames * 5);
    // An attached choice waits for its message to be fully shown; a free one waits while a shown
    // message is still open (both as the message update of the previous frame left it).
    if ((game.choicesFollowMessage != 0) != (game.messageFullyShown != 0)) {
        game.choiceCursor = -1;
        return;
    }
    // After opening, the window waits out openingDelay updates (4, or the message-window option
    // for an attached choice) before typing, input or closing checks run; Draw also holds the text
    // back meanwhile.
    if (openingDelay > 0) {
        --openingDelay;
        return;
    }
    text.AdvanceTyping();
    // The frame fades in by 64 per update: 64, 128, 192, then capped at 255.
    if (active && frameShown) fade = std::min(255, fade + 64);
    // A closed window opens as soon as choice text is pending; otherwise an active window is shut
    // and its flags cleared, once.
    if (!open) {
        if (!game.pendingChoiceText.empty()) {
            open = true;
            game.textWindowOpen = 1;
            active = 1;
            openingDelay = 4;
            // Start must come before Place, because Place centres the window on the width and
            // height that Start measures.
            Start();
            Place();
        } else if (active) {
            active = 0;
            game.textWindowOpen = 0;
            game.choiceCursor = -1;
        }
        return;
    }
    // No key, mouse or forced close is handled until all choice text is typed out.
    if (!text.IsFullyTyped()) return;
    // Each closing check answers through Reset; a later one in the same frame finds nobody waiting.
    if (game.forceCloseChoices) {
        // With option bit 4 a forced close answers 100 in place of the current choice.
        if (game.choiceOptions & 4) selection = 100;
        Reset();
        return;
    }
    // Direction 8 moves up and 2 moves down; wrapping and disabled choices are handled in
    // MoveSelection.
    if (input.direction4Trigger == 8) {
        MoveSelection(-1);
        PlaySound(state.choiceCursorSe);
    } else if (input.direction4Trigger == 2) {
        MoveSelection(1);
        PlaySound(state.choiceCursorSe);
    }
    if (input.buttonsPressed[0]) {
        Reset();
        PlaySound(state.choiceConfirmSe);
    }
    // A cancel value of -1 turns cancelling off; otherwise cancelling answers that value as if it
    // had been chosen.
    const int32_t cancelIndex = game.choiceCancelValue;
    if (cancelIndex != -1 && input.buttonsPressed[1]) {
        selection = cancelIndex;
        Reset();
        PlaySound(state.choiceCancelSe);
    }
    // Option bits 1 and 2 let left and right close the window with fixed answers 98 and 99, which
    // Reset reports as 100 and 101.
    if ((game.choiceOptions & 1) && input.leftPressed) {
        selection = 98;
        Reset();
        PlaySound(state.choiceCancelSe);
    }
    if ((game.choiceOptions & 2) && input.rightPressed) {
        selection = 99;
        Reset();
        PlaySound(state.choiceCancelSe);
    }
    // Mouse input is handled last and only in message mouse mode 1.
    if (state.messageMouseInput == 1) UpdateMouse();
    // A window closed above shows no cursor: the value reads -1 from the frame it closes in, whether or not a
    // message held it.
    game.choiceCursor = open ? selection : -1;
}

void ChoiceWindow::UpdateMouse() {
    Runtime& runtime = CurrentRuntime();
    const InputState& input = runtime.inputState;
    const SystemState& state = runtime.systemState;
    const int32_t tile = runtime.DrawTileSize;
    // m is the frame margin, 40% of a tile (12 for 32-pixel tiles); r shifts the right edge of the
    // hit box by -9 for 16-pixel tiles and by 14 otherwise.
    const int32_t m = tile * 4 / 10;
    const int32_t r = tile == 16 ? -9 : 14;
    for (int32_t i = 0; i < Count(); ++i) {
        int32_t top = 0, height = 0;
        // A choice without layout entries is not hit.
        if (!Entry(text.lineTops, i, top) || !Entry(text.lineHeights, i, height)) continue;
        // Each line's box lies inside the frame, shifted down by m + 1; bounds are strict, and the
        // first line hit wins.
        if (x + m - 3 < input.mouseX && input.mouseX < x + width - m + r && y + top + m + 1 < input.mouseY &&
            input.mouseY < y + top + height + m + 1) {
            selection = i;
            break;
        }
    }
    // A click confirms the current selection even when the pointer is over no choice.
    if (input.mousePressed[0]) {
        Reset();
        PlaySound(state.choiceConfirmSe);
    }
    const int32_t cancelIndex = runtime.gameSystem.choiceCancelValue;
    if (cancelIndex != -1 && input.mousePressed[1]) {
        selection = cancelIndex;
        Reset();
        PlaySound(state.choiceCancelSe);
    }
}

void ChoiceWindow::Start() {
    Runtime& runtime = CurrentRuntime();
    GameSystem& game = runtime.gameSystem;
    SystemState& state = runtime.systemState;
    const int32_t count = Count();
    // The stored start position is used once, then reset to 0; it is clamped into 0..count-1.
    selection = std::clamp(state.choiceStartPosition, 0, count - 1);
    state.choiceStartPosition = 0;
    // An attached choice replaces the opening delay of 4 with the message-window option.
    if (game.choicesFollowMessage) openingDelay = state.messageWindowOption;
    if (!game.pendingChoiceText.empty()) {
        text.source = game.pendingChoiceText;
        text.laidOutSource.clear();
    }
    // Rendering with instant on fills the line tops, heights and widths in one pass; instant is
    // then cleared for the visible draws.
    text.instant = true;
    text.Render(false, 1.0, 1.0, 0.0);
    text.instant = false;
    // The measuring pass gives an empty line the font size: an empty choice is disabled, so its height
    // is 0, and the cursor skips it.
    for (size_t i = 0; i < game.choiceTexts.size() && i < text.lineHeights.size(); ++i)
        if (game.choiceTexts[i].empty()) text.lineHeights[i] = 0;
    // With no laid-out lines there is nothing to choose: the window answers at once with the
    // cancel value and reports it as the cursor.
    if (text.lineTops.empty()) {
        selection = game.choiceCancelValue;
        Reset();
        game.choiceCursor = selection;
        return;
    }
    // Steps forward to the first enabled choice; if none is enabled, a full round of count steps
    // comes back to the start position.
    for (int32_t k = 0; k < count && LineHeight(selection) == 0; ++k)
        selection = Wrap(int64_t{selection} + 1, count);
    int32_t widest = 0;
    for (int32_t w : text.lineWidths)
        widest = std::max(widest, w);
    width = widest + 26;
    const int32_t last = static_cast<int32_t>(text.lineTops.size()) - 1;
    height = text.lineTops.back() + LineHeight(last) + 26;
}

void ChoiceWindow::Place() {
    const Runtime& runtime = CurrentRuntime();
    const SystemState& state = runtime.systemState;
    // Mode 0 hides the frame and clears the fade, mode 1 shows it, and any other value keeps the
    // previous setting.
    if (state.choiceWindowShown == 0) {
        frameShown = 0;
        fade = 0;
    } else if (state.choiceWindowShown == 1) {
        frameShown = 1;
    }
    const int32_t scale = std::max(1, runtime.ScreenScale);
    const int32_t tile = runtime.DrawTileSize;
    // X of -1 centres on ten tiles across, otherwise the given x is the window's centre; y of -1
    // centres on 170 divided by the scale, otherwise the given y is the top edge.
    x = state.choiceWindowX == -1 ? tile * 10 - width / 2 : state.choiceWindowX - width / 2;
    y = state.choiceWindowY == -1 ? 170 / scale - height / 2 : state.choiceWindowY;
    const int32_t m = tile * 4 / 10;
    // The text position is in screen pixels (margin plus 2, times ScreenScale), while the window's
    // x and y stay unscaled.
    text.x = static_cast<float>((x + m + 2) * runtime.ScreenScale);
    text.y = static_cast<float>((y + m + 2) * runtime.ScreenScale);
    active = 1;
}

void ChoiceWindow::Reset() {
    GameSystem& game = CurrentRuntime().gameSystem;
    text.source.clear();
    open = false;
    active = 0;
    // The owner gets selection + 2 only when one is waiting; the pending text and owner are
    // cleared in any case, so the next Update treats the window as closed.
    if (game.choiceOwnerIndent != -1) game.AnswerChoice(selection + 2);
    game.pendingChoiceText.clear();
    game.SetChoiceOwner(-1, kNoInterpreter);
    game.textWindowOpen = 0;
    game.forceCloseChoices = 0;
    game.forceCloseMessage = 0;
    fade = 0;
    // Records whether the choices just closed were attached to a message.
    game.closeMessageWithChoices = game.choicesFollowMessage;
}

void ChoiceWindow::Draw() {
    if (!active) return;
    const Runtime& runtime = CurrentRuntime();
    const int32_t tile = runtime.DrawTileSize;
    // k picks the size layout (2 for 40-pixel tiles, 1 for 32, 0 otherwise) that the frame and
    // cursor offsets below depend on.
    const int32_t k = tile == 40 ? 2 : tile == 32 ? 1 : 0;
    const int32_t scale = runtime.ScreenScale;
    if (fade != 0 && skinLoaded) {
        // Fully faded in draws with no blending; part way, the fade is the alpha.
        if (fade == 255)
            GfxSetBlendMode(kBlendNone, 255);
        else
            GfxSetBlendMode(kBlendAlpha, fade);
        const int32_t left = k == 0 ? x - 1 : x;
        const int32_t right = x + width + (k == 0 ? -8 : 3) + (k == 2 ? 10 : 0);
        const int32_t bottom = y + height + (k == 0 ? -10 : 2);
        DrawNinePieces(skinPieces, 1, left, y, right, bottom, skinPieceWidth, skinPieceHeight, scale);
    }
    int32_t top = 0, lineHeight = 0;
    // The cursor shows when there is no frame, or once the frame has fully faded in; a selection
    // with no layout entries, such as a cancel value past the list, draws no cursor.
    if ((!frameShown || fade == 255) && selection >= 0 && cursorLoaded && Entry(text.lineTops, selection, top) &&
        Entry(text.lineHeights, selection, lineHeight)) {
        // Animation frame f is counter / 5, capped at cursorFrames; frame f's nine pieces start at
        // f * 9 + 1.
        const int32_t f = std::min(cursorFrames, cursorCounter / 5);
        GfxSetBlendMode(runtime.systemState.choiceCursorBlend + 1, cursorAlpha);
        const int32_t m = tile * 4 / 10;
        const int32_t left = x + tile * 2 / 10 + m + (k == 0 ? -3 : -8);
        const int32_t right = x + width - m + (k == 0 ? -9 : 3) + (k == 2 ? 10 : 0);
        const int32_t cursorTop = y + top + m + (k == 0 ? 1 : 0);
        const int32_t cursorBottom = y + top + lineHeight + m + 3;
        DrawNinePieces(cursorPieces, static_cast<size_t>(f) * 9 + 1, left, cursorTop, right, cursorBottom,
                       cursorPieceWidth, cursorPieceHeight, scale);
    }
    // Blending is reset so the text draws opaque; the text stays hidden until the opening delay
    // has run out.
    GfxSetBlendMode(kBlendNone, 255);
    if (openingDelay <= 0) text.Render(true, 1.0, 1.0, 0.0);
}

} // namespace tarn
