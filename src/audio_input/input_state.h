// `InputState`: the game's one view of keyboard, pad and mouse, filled once per input update.
#pragma once

#include "audio_input/key_config.h"
#include "platform/input/input_devices.h"

#include <cstdint>
#include <string>

namespace tarn {

// The replay record as the update uses it: every live update hands it the frame's eight key states (up, down,
// left, right, confirm, cancel, sub, fourth); during playback the record gives them instead.
class InputReplayLink {
public:
    virtual ~InputReplayLink() = default;
    virtual void RecordFrame(const uint8_t keys[8]) = 0;
    virtual void PlayFrame(uint8_t keys[8]) = 0;
};

// What the update reads of the running game. The caller fills it from `SystemState` (key configuration and
// system values 15, 16 and 74), the screen globals and the replay flags; the defaults are those of a fresh game.
struct InputSettings {
    KeyConfig keyConfig;          // `SystemState` KeyConfig
    int keyRepeatDelay = 16;      // system value 15, frames
    int keyRepeatInterval = 5;    // system value 16, frames
    uint8_t MouseCursorShown = 1; // system value 74
    int FrameStepFactor = 1;      // 60 / frame rate
    int ScreenWidth = 640;        // drawing surface
    int ScreenHeight = 480;
    int ScreenScale = 1; // 2 for a 320 x 240 game
    bool ReplayPlaybackFlag = false;
    bool ReplayEndedFlag = false;
    InputReplayLink* replayRecord = nullptr; // none: nothing is recorded, and playback plays nothing
};

// Button slots of `forcedButtons`, `buttonEnabled` and `systemUseEnabled`.
enum InputButtonSlot { kSlotConfirm, kSlotCancel, kSlotSub, kSlotUp, kSlotDown, kSlotLeft, kSlotRight };

// The fields of `InputState`, in their order. Pressed means 1 only in the update in which the state went from 0
// to 1. Bytes are 0 or 1.
struct InputStateFields {
    uint8_t mouseHeldLast[3]; // left, right, middle
    uint8_t up, down, left, right;
    uint8_t ctrlHeld, shiftHeld;
    uint8_t ctrlPressed, shiftPressed;
    uint8_t altHeld;
    uint8_t upPressed, downPressed, leftPressed, rightPressed;
    uint8_t verticalUp, verticalDown;
    uint8_t horizontalLeft, horizontalRight;
    uint8_t fourWayUp, fourWayDown, fourWayLeft, fourWayRight;
    uint8_t mouseHeld[3];
    uint8_t mousePressed[3];
    int32_t mouseX, mouseY; // game pixels, clamped to the screen
    int32_t direction8;     // numpad digit, 0 none
    int32_t direction4;
    int32_t direction4Pressed;
    int32_t direction4Trigger;
    int32_t direction8Pressed;
    int32_t direction8Trigger;
    int32_t wheel;
    int32_t mouseDeltaX, mouseDeltaY;
    int32_t vertical, verticalPressed, verticalTrigger;
    int32_t horizontal, horizontalPressed, horizontalTrigger;
    uint8_t deviceButtons[4]; // confirm, cancel, sub, fourth
    uint8_t deviceButtonsPressed[4];
    uint8_t buttons[4];
    uint8_t buttonsPressed[4];
    // Function keys, each held then pressed; F10 also released.
    uint8_t f2Held, f2Pressed, f3Held, f3Pressed, f4Held, f4Pressed, f5Held, f5Pressed, f6Held, f6Pressed, f7Held,
        f7Pressed, f9Held, f9Pressed, f8Held, f8Pressed, f10Held, f10Pressed, f10Released, f11Held, f11Pressed, f12Held,
        f12Pressed;
    uint8_t printHeld, printPressed;
    int32_t lastMouseX, lastMouseY;
    int32_t rawMouseX, rawMouseY; // client pixels before clamping and scaling
    uint8_t keys[256];            // after enable flags and forced keys
    uint8_t rawKeys[256];         // as the kit gives them, also while inactive
    int32_t confirmRepeat, cancelRepeat;
    int32_t confirmHeldFrames, cancelHeldFrames;
    uint8_t enterHeld, enterPressed;
    int32_t padBits;
    uint8_t forcedButtons[7]; // InputButtonSlot order
    uint8_t forcedKeys[256];
    uint8_t forcedMouseLeft, forcedMouseMiddle, forcedMouseRight;
    uint8_t forcedWheelGiven;
    int32_t forcedMouseX, forcedMouseY; // -1000 = none
    int32_t forcedWheel;                // -1000 = none
    uint8_t forcedInputGiven;
    uint8_t keyEnabled[256];
    uint8_t buttonEnabled[7];
    uint8_t systemUseEnabled[7];
    uint8_t mouseEnabled, padEnabled;
    uint8_t escapeHeld, escapePressed;
    uint8_t povCentred;
    uint8_t windowsKeyHeld, windowsKeyPressed;
    PadDirectState padDirectState;
    PadXState padXState;

    bool operator==(const InputStateFields&) const = default;
};

struct InputState : InputStateFields {
    // All fields 0, then Reset.
    InputState();
    void Reset();
    void ClearForcedInput();
    void Update(const InputSettings& settings);
    void CheckPovHat();

    // The display name of a live binding: the key's name, or the translated "ボタンn" for pad button n (1..15).
    static std::string BindingName(int button, bool keyboard, const KeyConfig& config);

    bool operator==(const InputState&) const = default;

private:
    void UpdateLiveDevices(const InputSettings& settings, bool active);
    void UpdateLatches();
    void UpdateRepeat(const InputSettings& settings);
    void UpdateFunctionKeys(bool active);

    // Kept between updates for the whole run; Reset leaves them.
    struct Memory {
        uint8_t up, down, left, right;
        uint8_t ctrl, shift, print, enter, windowsKey, escape;
        uint8_t deviceButtons[4];
        uint8_t buttons[4];
        uint8_t functionKeys[11];
        int32_t direction8;
        int32_t sameDirectionCount;
        uint8_t activeLast, activeBeforeLast;
        bool operator==(const Memory&) const = default;
    } memory_{};
};

} // namespace tarn
