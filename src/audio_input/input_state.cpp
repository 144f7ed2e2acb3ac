// The per-update merge of the devices into `InputState`: held and pressed states, latches, key repeat, mouse,
// forced inputs and enable flags.
#include "audio_input/input_state.h"

#include "data/translation.h"
#include "platform/input/window_cursor.h"
#include "platform/system/event_pump.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tarn {

namespace {

// Scan codes the update reads.
enum : int {
    // Extended keys carry their base code plus 128: kNumpadEnter 156 is kEnter 28 + 128, and
    // kRightCtrl 157 is kLeftCtrl 29 + 128.
    kEscape = 1,
    kBackspace = 14,
    kEnter = 28,
    kLeftCtrl = 29,
    kLeftShift = 42,
    kRightShift = 54,
    kLeftAlt = 56,
    kSpace = 57,
    kScrollLock = 70,
    kNumpad8 = 72,
    kNumpad4 = 75,
    kNumpad6 = 77,
    kNumpad2 = 80,
    kNumpad0 = 82,
    kKanji = 148,
    kNumpadEnter = 156,
    kRightCtrl = 157,
    kPrintScreen = 183,
    kRightAlt = 184,
    kPause = 197,
    kUpArrow = 200,
    kLeftArrow = 203,
    kRightArrow = 205,
    kDownArrow = 208,
    kInsert = 210,
    kLeftWindows = 219,
    kRightWindows = 220,
};

// Update sets these two bits in padBits when the matching trigger reads 10 or more. Only the
// fourth-button bit feeds deviceButtons[3].
constexpr int kFourthButtonBit = 0x4000;
constexpr int kRightTriggerBit = 0x8000;
// Marks a forced mouse coordinate or wheel as not given. UpdateLiveDevices compares against it
// before it overrides the real reading.
constexpr int kNoForcedValue = -1000;

// F2..F7, F9, F8, F10, F11, F12: the order of the function-key fields.
constexpr int kFunctionKeys[11] = {60, 61, 62, 63, 64, 65, 67, 66, 68, 87, 88};

// Rising edge: this is 1 only on the update where a state goes from 0 to nonzero, so holding a key
// reports one press.
uint8_t Pressed(uint8_t now, uint8_t before) {
    return now && !before;
}

// The key of a configured keyboard code; a code outside 100..355 (a damaged save) names no key.
bool ConfiguredKey(const uint8_t keys[256], int32_t code) {
    // A code maps to keys[code - kKeyCodeFirst]. With the range named above, code 130 reads
    // keys[30].
    return code >= kKeyCodeFirst && code <= kKeyCodeLast && keys[code - kKeyCodeFirst];
}

// Counters of held updates stop at the largest int rather than overflow (after a year and more of holding).
int32_t CountUp(int32_t n) {
    return n < INT32_MAX ? n + 1 : n;
}

// True on the first-th update and then every interval updates after it. With first 24 and interval
// 4 it is true at 24, 28 and 32, and false at 25 or at any n below 24.
bool OnRepeatBeat(int n, int first, int interval) {
    return n == first || (n > first && (n - first) % interval == 0);
}

} // namespace

// The base is zeroed first, so the memories Reset does not touch start at 0. Reset then turns
// every enable flag to 1.
InputState::InputState() : InputStateFields{} {
    Reset();
}

// Clears the per-update outputs and any forced input, and enables every key, button and system
// use. memory_ and the mouse edge memory are not touched here.
void InputState::Reset() {
    wheel = mouseDeltaX = mouseDeltaY = lastMouseX = lastMouseY = 0;
    confirmRepeat = cancelRepeat = confirmHeldFrames = cancelHeldFrames = 0;
    verticalUp = verticalDown = horizontalLeft = horizontalRight = 0;
    std::memset(keys, 0, sizeof keys);
    printHeld = printPressed = 0;
    padBits = 0;
    escapeHeld = escapePressed = 0;
    ClearForcedInput();
    std::memset(keyEnabled, 1, sizeof keyEnabled);
    std::memset(buttonEnabled, 1, sizeof buttonEnabled);
    std::memset(systemUseEnabled, 1, sizeof systemUseEnabled);
    mouseEnabled = padEnabled = 1;
    povCentred = 1;
}

// Forced values last for one update, because Update calls this at its end. The mouse coordinates
// and wheel go back to the not-given marker rather than 0.
void InputState::ClearForcedInput() {
    std::memset(forcedButtons, 0, sizeof forcedButtons);
    std::memset(forcedKeys, 0, sizeof forcedKeys);
    forcedMouseLeft = forcedMouseMiddle = forcedMouseRight = 0;
    forcedWheelGiven = 0;
    forcedInputGiven = 0;
    forcedMouseX = forcedMouseY = forcedWheel = kNoForcedValue;
}

void InputState::CheckPovHat() {
    povCentred = 1;
    PumpSdlEvents();
    PadDirectState state;
    // A POV reading of all ones counts as centred, and so does a failed read, since povCentred is
    // set to 1 first.
    if (InputGetPadDirectState(1, &state) == 0 && state.POV[0] != 0xFFFFFFFFu) povCentred = 0;
}

void InputState::Update(const InputSettings& settings) {
    InputBeginUpdate();
    // Once a replay has ended, every field keeps the previous update's value, and forced input is
    // not cleared.
    if (settings.ReplayPlaybackFlag && settings.ReplayEndedFlag) return;

    // Cleared each update because the playback path never sets the modifier states.
    up = down = left = right = ctrlHeld = shiftHeld = escapeHeld = 0;
    const bool active = InputIsWindowActive() != 0;

    padBits = 0;
    // Pad bits are read only while the window is active and the pad is enabled. Otherwise padBits
    // stays 0 for every later test.
    if (active && padEnabled) {
        padBits = InputGetPadBits(1);
        InputGetPadDirectState(1, &padDirectState);
        if (InputGetPadXState(1, &padXState) == 0) {
            if (padXState.LeftTrigger >= 10) padBits |= kFourthButtonBit;
            if (padXState.RightTrigger >= 10) padBits |= kRightTriggerBit;
        }
    }

    InputGetKeyTable(rawKeys);
    // A live key counts only while the window is active and the key is enabled. A forced key
    // counts regardless of both.
    for (int k = 0; k < 256; ++k) {
        uint8_t live = active ? rawKeys[k] : 0;
        keys[k] = ((live && keyEnabled[k]) || forcedKeys[k]) ? 1 : 0;
    }

    direction4 = direction8 = 0;

    const KeyConfig& config = settings.keyConfig;
    // In playback, deviceButtons come from the live keys and pad, with the enable flags and forced
    // input ignored. The directions and buttons come from the recorded frame, in the layout
    // RecordFrame writes.
    if (settings.ReplayPlaybackFlag) {
        // Only the held states matter during playback: the frame loop reads them to speed up or stop it.
        uint8_t live[256];
        for (int k = 0; k < 256; ++k)
            live[k] = active ? rawKeys[k] : 0;
        std::memset(deviceButtons, 0, sizeof deviceButtons);
        std::memset(deviceButtonsPressed, 0, sizeof deviceButtonsPressed);
        deviceButtons[0] =
            (padBits & config.pad[0]) || ConfiguredKey(live, config.keyboard[0]) || live[kEnter] || live[kSpace];
        deviceButtons[1] = (padBits & config.pad[1]) || ConfiguredKey(live, config.keyboard[1]) || live[kNumpad0] ||
                           live[kInsert] || live[kKanji] || live[kEscape] || live[kBackspace];
        deviceButtons[2] = (padBits & config.pad[2]) || live[kLeftShift] || live[kRightShift] ||
                           ConfiguredKey(live, config.keyboard[2]);
        uint8_t frame[8] = {};
        if (settings.replayRecord) settings.replayRecord->PlayFrame(frame);
        up = frame[0];
        down = frame[1];
        left = frame[2];
        right = frame[3];
        std::memcpy(buttons, frame + 4, 4);
    } else {
        UpdateLiveDevices(settings, active);
    }
    // Copied only after deviceButtonsPressed has been computed against the old value, so it holds
    // this update's state for the next edge test.
    std::memcpy(memory_.deviceButtons, deviceButtons, 4);

    for (int i = 0; i < 4; ++i) {
        buttonsPressed[i] = Pressed(buttons[i], memory_.buttons[i]);
        memory_.buttons[i] = buttons[i];
    }
    // Counts consecutive held updates: 1 on the first, 0 once released. UpdateRepeat compares
    // these counts with the repeat beat.
    confirmHeldFrames = buttons[0] ? CountUp(confirmHeldFrames) : 0;
    cancelHeldFrames = buttons[1] ? CountUp(cancelHeldFrames) : 0;

    // Order matters. UpdateLatches reads memory_.up and the other direction memories from the
    // previous update, and UpdateRepeat then overwrites them and may replace the triggers
    // UpdateLatches set.
    UpdateLatches();
    UpdateRepeat(settings);
    UpdateFunctionKeys(active);
    ClearForcedInput();
}

void InputState::UpdateLiveDevices(const InputSettings& settings, bool active) {
    // A forced direction counts even when the window is inactive or the slot is disabled.
    auto direction = [&](int slot, int padBit, int arrow, int numpad) -> uint8_t {
        return forcedButtons[slot] ||
               (active && buttonEnabled[slot] && ((padBits & padBit) || keys[arrow] || keys[numpad]));
    };
    up = direction(kSlotUp, kPadUp, kUpArrow, kNumpad8);
    down = direction(kSlotDown, kPadDown, kDownArrow, kNumpad2);
    left = direction(kSlotLeft, kPadLeft, kLeftArrow, kNumpad4);
    right = direction(kSlotRight, kPadRight, kRightArrow, kNumpad6);

    // Mouse position in client pixels; while the mouse does not count it stays where it was.
    std::memset(mouseHeld, 0, sizeof mouseHeld);
    std::memset(mousePressed, 0, sizeof mousePressed);
    const bool mouseLive = active && mouseEnabled;
    // Starting from the last raw position keeps the mouse where it was while it is not live.
    int x = rawMouseX, y = rawMouseY;
    if (mouseLive) {
        InputGetMousePos(&x, &y);
        double scale = WinGetScale();
        // At any window scale other than 1.0 or 0.5, both coordinates are moved by one pixel.
        if (scale != 1.0 && scale != 0.5) {
            ++x;
            ++y;
        }
    }
    if (forcedMouseX != kNoForcedValue) x = forcedMouseX;
    if (forcedMouseY != kNoForcedValue) y = forcedMouseY;
    // The bounds are inclusive, so on a 640-wide screen x from 0 to 640 counts as inside.
    const bool inside = x >= 0 && x <= settings.ScreenWidth && y >= 0 && y <= settings.ScreenHeight;

    // A press that starts outside the screen is not taken; one that started inside stays while the mouse leaves.
    const int kitButtons = mouseLive ? InputGetMouseButtons() : 0;
    const int bits[3] = {kMouseLeft, kMouseRight, kMouseMiddle};
    const uint8_t forced[3] = {forcedMouseLeft, forcedMouseRight, forcedMouseMiddle};
    for (int i = 0; i < 3; ++i) {
        // A button held down from inside stays held after the cursor leaves, because mouseHeldLast
        // is still 1. A press that begins at x = -5 never registers.
        mouseHeld[i] = forced[i] || ((kitButtons & bits[i]) && (inside || mouseHeldLast[i]));
        mousePressed[i] = Pressed(mouseHeld[i], mouseHeldLast[i]);
    }
    std::memcpy(mouseHeldLast, mouseHeld, sizeof mouseHeld);

    if (forcedWheelGiven) {
        wheel = forcedWheel;
    } else if (mouseLive) {
        // Notches that came while the window was inactive, or just activated, are dropped.
        int notches = InputTakeWheelNotches(1);
        // activeLast and activeBeforeLast describe the two previous updates, so wheel input counts
        // only from the third active update on. The notches are taken either way, so dropped ones
        // do not come back later.
        wheel = (memory_.activeLast && memory_.activeBeforeLast) ? notches : 0;
    } else {
        wheel = 0;
    }

    rawMouseX = x;
    rawMouseY = y;
    // At y exactly -1 neither branch runs, and visibility stays as it was.
    if (settings.MouseCursorShown == 0) {
        // The hidden cursor comes back over the title bar (y below -1) and when the window is inactive.
        if (!active || y < -1) {
            if (!WinIsCursorShown()) WinShowCursor(1);
        } else if (y >= 0 && WinIsCursorShown()) {
            WinShowCursor(0);
        }
    }

    // The std::max guards a negative size, which would give clamp a lower bound above its upper
    // one. At scale 2 a clamped x of 640 becomes 320.
    x = std::clamp(x, 0, std::max(0, settings.ScreenWidth));
    y = std::clamp(y, 0, std::max(0, settings.ScreenHeight));
    if (settings.ScreenScale == 2) {
        x /= 2;
        y /= 2;
    }
    mouseX = x;
    mouseY = y;
    // The first update after Reset measures the delta from (0, 0).
    mouseDeltaX = mouseX - lastMouseX;
    mouseDeltaY = mouseY - lastMouseY;
    lastMouseX = mouseX;
    lastMouseY = mouseY;

    ctrlHeld = active && (keys[kRightCtrl] || keys[kLeftCtrl]);
    shiftHeld = active && (keys[kLeftShift] || keys[kRightShift]);
    printHeld = active && (keys[kPrintScreen] || keys[kScrollLock] || keys[kPause]);
    altHeld = active && (keys[kLeftAlt] || keys[kRightAlt]);
    enterHeld = active && keys[kEnter];
    // Read from the raw table, so inactivity, keyEnabled and forced keys do not affect it.
    windowsKeyHeld = rawKeys[kLeftWindows] || rawKeys[kRightWindows];
    ctrlPressed = Pressed(ctrlHeld, memory_.ctrl);
    shiftPressed = Pressed(shiftHeld, memory_.shift);
    printPressed = Pressed(printHeld, memory_.print);
    enterPressed = Pressed(enterHeld, memory_.enter);
    windowsKeyPressed = Pressed(windowsKeyHeld, memory_.windowsKey);
    memory_.ctrl = ctrlHeld;
    memory_.shift = shiftHeld;
    memory_.print = printHeld;
    memory_.enter = enterHeld;
    memory_.windowsKey = windowsKeyHeld;

    const KeyConfig& config = settings.keyConfig;
    // A forced slot wins over its enable flag. Unlike the playback path, confirm here also takes
    // Numpad Enter. Button 3 only follows the left trigger, with no forced value or enable flag.
    deviceButtons[0] =
        forcedButtons[kSlotConfirm] ||
        (buttonEnabled[kSlotConfirm] && ((padBits & config.pad[0]) || ConfiguredKey(keys, config.keyboard[0]) ||
                                         keys[kEnter] || keys[kSpace] || keys[kNumpadEnter]));
    deviceButtons[1] =
        forcedButtons[kSlotCancel] ||
        (buttonEnabled[kSlotCancel] && ((padBits & config.pad[1]) || ConfiguredKey(keys, config.keyboard[1]) ||
                                        keys[kNumpad0] || keys[kInsert] || keys[kEscape] || keys[kBackspace]));
    deviceButtons[2] = forcedButtons[kSlotSub] ||
                       (buttonEnabled[kSlotSub] && ((padBits & config.pad[2]) || keys[kLeftShift] ||
                                                    keys[kRightShift] || ConfiguredKey(keys, config.keyboard[2])));
    deviceButtons[3] = active && (padBits & kFourthButtonBit);
    for (int i = 0; i < 4; ++i)
        deviceButtonsPressed[i] = Pressed(deviceButtons[i], memory_.deviceButtons[i]);
    escapeHeld = keys[kEscape];
    escapePressed = Pressed(escapeHeld, memory_.escape);
    memory_.escape = escapeHeld;
    std::memcpy(buttons, deviceButtons, sizeof buttons);

    // Each live update records its frame, in the same eight-byte layout that playback reads back.
    if (settings.replayRecord) {
        const uint8_t frame[8] = {up, down, left, right, buttons[0], buttons[1], buttons[2], buttons[3]};
        settings.replayRecord->RecordFrame(frame);
    }
    // Shifts the activity history that the wheel check reads on the next update.
    memory_.activeBeforeLast = memory_.activeLast;
    memory_.activeLast = active;
}

void InputState::UpdateLatches() {
    upPressed = Pressed(up, memory_.up);
    downPressed = Pressed(down, memory_.down);
    leftPressed = Pressed(left, memory_.left);
    rightPressed = Pressed(right, memory_.right);

    // Of two opposite directions held, the one pressed last counts; releasing it falls back to the other.
    auto latchSide = [](uint8_t held, uint8_t pressed, uint8_t otherHeld, uint8_t& on, uint8_t& otherOn) {
        if (pressed) {
            on = 1;
            otherOn = 0;
        } else if (!held) {
            on = 0;
            if (otherHeld) otherOn = 1;
        }
    };
    // When both sides are pressed in the same update, the second call wins, so down beats up and
    // right beats left.
    auto latch = [&](uint8_t first, uint8_t firstPressed, uint8_t second, uint8_t secondPressed, uint8_t& firstOn,
                     uint8_t& secondOn) {
        latchSide(first, firstPressed, second, firstOn, secondOn);
        latchSide(second, secondPressed, first, secondOn, firstOn);
    };
    latch(up, upPressed, down, downPressed, verticalUp, verticalDown);
    latch(left, leftPressed, right, rightPressed, horizontalLeft, horizontalRight);

    if (verticalUp) {
        // Numpad digits: up with right gives 9, down with left gives 1, and neutral gives 0.
        direction8 = horizontalLeft ? 7 : horizontalRight ? 9 : 8;
    } else if (verticalDown) {
        direction8 = horizontalLeft ? 1 : horizontalRight ? 3 : 2;
    } else {
        direction8 = horizontalLeft ? 4 : horizontalRight ? 6 : 0;
    }
    // Counts the updates that direction8 has stayed the same and nonzero. It is 0 on the update
    // where the direction changes, and 1 on the next.
    memory_.sameDirectionCount = CountUp(memory_.sameDirectionCount);
    if (direction8 == 0 || direction8 != memory_.direction8) memory_.sameDirectionCount = 0;

    // Four-way latch: the direction pressed last that is still held, else a fixed fallback.
    uint8_t* fourWay[4] = {&fourWayUp, &fourWayDown, &fourWayLeft, &fourWayRight};
    const uint8_t held[4] = {up, down, left, right};
    const uint8_t pressed[4] = {upPressed, downPressed, leftPressed, rightPressed};
    static constexpr int kFallback[4][3] = {{1, 2, 3}, {0, 2, 3}, {3, 0, 1}, {2, 0, 1}};
    // When several directions are pressed at once, the last in the order up, down, left, right
    // wins. Releasing up falls back to the first held of down, left and right; releasing left
    // falls back to right, up, then down.
    for (int d = 0; d < 4; ++d) {
        if (pressed[d]) {
            for (auto* f : fourWay)
                *f = 0;
            *fourWay[d] = 1;
        } else if (!held[d]) {
            *fourWay[d] = 0;
            if (!fourWayUp && !fourWayDown && !fourWayLeft && !fourWayRight) {
                for (int other : kFallback[d]) {
                    if (held[other]) {
                        *fourWay[other] = 1;
                        break;
                    }
                }
            }
        }
    }
    static constexpr int kDigits[4] = {8, 2, 4, 6};
    direction4 = 0;
    for (int d = 0; d < 4; ++d) {
        if (*fourWay[d]) direction4 = kDigits[d];
    }
    vertical = verticalUp ? 8 : verticalDown ? 2 : 0;
    horizontal = horizontalLeft ? 4 : horizontalRight ? 6 : 0;

    direction4Pressed = 0;
    for (int d = 0; d < 4; ++d) {
        if (pressed[d]) direction4Pressed = kDigits[d];
    }
    // Nonzero whenever the eight-way direction changes, diagonals included. It is 0 on a change to
    // neutral, because direction8 is then 0.
    direction8Pressed = direction8 != memory_.direction8 ? direction8 : 0;
    direction8Trigger = direction8Pressed;
    direction4Trigger = direction4Pressed;
    // Fires only when this update's press is the side the latch now shows.
    verticalPressed = (vertical == 2 && downPressed) ? 2 : (vertical == 8 && upPressed) ? 8 : 0;
    horizontalPressed = (horizontal == 4 && leftPressed) ? 4 : (horizontal == 6 && rightPressed) ? 6 : 0;
    verticalTrigger = verticalPressed;
    horizontalTrigger = horizontalPressed;
}

void InputState::UpdateRepeat(const InputSettings& settings) {
    // A frame-step factor of 0 or less (not a real frame rate) counts as 1.
    const int step = std::max(1, settings.FrameStepFactor);
    // The delay and interval are divided by the step factor. A delay of 24 and an interval of 4 at
    // step 2 give a first beat at 12 and then every 2.
    const int first = std::max(1, settings.keyRepeatDelay / step);
    const int interval = std::max(1, settings.keyRepeatInterval / step);
    confirmRepeat = OnRepeatBeat(confirmHeldFrames, first, interval);
    cancelRepeat = OnRepeatBeat(cancelHeldFrames, first, interval);
    // A held direction reaches the first beat first updates after it began, since its count starts
    // at 0. The triggers then repeat the current direction instead of only the fresh press.
    if (OnRepeatBeat(memory_.sameDirectionCount, first, interval)) {
        direction4Trigger = direction4;
        direction8Trigger = direction8;
        verticalTrigger = vertical;
        horizontalTrigger = horizontal;
    }
    // Saved here, after UpdateLatches has used the old values for its edges.
    memory_.up = up;
    memory_.down = down;
    memory_.left = left;
    memory_.right = right;
    memory_.direction8 = direction8;
}

// The field order follows kFunctionKeys, so index 6 is F9, index 7 is F8 and index 8 is F10.
void InputState::UpdateFunctionKeys(bool active) {
    uint8_t* fields[11][2] = {{&f2Held, &f2Pressed},   {&f3Held, &f3Pressed},  {&f4Held, &f4Pressed},
                              {&f5Held, &f5Pressed},   {&f6Held, &f6Pressed},  {&f7Held, &f7Pressed},
                              {&f9Held, &f9Pressed},   {&f8Held, &f8Pressed},  {&f10Held, &f10Pressed},
                              {&f11Held, &f11Pressed}, {&f12Held, &f12Pressed}};
    for (int i = 0; i < 11; ++i) {
        uint8_t held = active && keys[kFunctionKeys[i]] == 1;
        *fields[i][0] = held;
        *fields[i][1] = Pressed(held, memory_.functionKeys[i]);
        // Set for one update when F10 is let go while the window is active. Losing focus while F10
        // is held reports no release.
        if (i == 8) f10Released = active && memory_.functionKeys[i] && !held;
        memory_.functionKeys[i] = held;
    }
}

// Only buttons 0 to 2 have names; any other value gives an empty string.
std::string InputState::BindingName(int button, bool keyboard, const KeyConfig& config) {
    if (button < 0 || button > 2) return {};
    if (keyboard) return KeyCodeName(config.keyboard[button] - kKeyCodeFirst);
    static constexpr const char* kPadButtonNames[15] = {
        kMsgPadButton1,  kMsgPadButton2,  kMsgPadButton3,  kMsgPadButton4,  kMsgPadButton5,
        kMsgPadButton6,  kMsgPadButton7,  kMsgPadButton8,  kMsgPadButton9,  kMsgPadButton10,
        kMsgPadButton11, kMsgPadButton12, kMsgPadButton13, kMsgPadButton14, kMsgPadButton15};
    // Looks for the first n from 1 to 15 whose PadButtonBit(n) equals the stored pad value
    // exactly. A value that matches none gives an empty string.
    for (int n = 1; n <= 15; ++n) {
        if (config.pad[button] == PadButtonBit(n)) return Translate(kPadButtonNames[n - 1]);
    }
    return {};
}

} // namespace tarn
