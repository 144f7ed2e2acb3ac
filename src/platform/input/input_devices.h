// The kit's input devices: keyboard table, pad 1, mouse and wheel, read by the game once per input update.
#pragma once

#include <cstdint>

namespace tarn {

// Raw state of a pad in the DirectInput layout (80 bytes): axes -1000..1000, POV in hundredths of a degree
// clockwise from up (0xFFFFFFFF centred), buttons 0x80 when down.
struct PadDirectState {
    int32_t X, Y, Z, Rx, Ry, Rz;
    int32_t Slider[2];
    uint32_t POV[4];
    uint8_t Buttons[32];
    bool operator==(const PadDirectState&) const = default;
};
static_assert(sizeof(PadDirectState) == 80);

// Raw state of a pad in the XInput layout (26 bytes): 16 button bytes (1 when down) in the order d-pad up,
// down, left, right, start, back, left stick, right stick, left shoulder, right shoulder, two unused, A, B, X,
// Y; the trigger bytes 0..255; the stick axes, y up.
struct PadXState {
    uint8_t Buttons[16];
    uint8_t LeftTrigger, RightTrigger;
    int16_t ThumbLX, ThumbLY, ThumbRX, ThumbRY;
    bool operator==(const PadXState&) const = default;
};
static_assert(sizeof(PadXState) == 26);

// Pad bits of InputGetPadBits: directions, then button n (1..28) as 0x10 << (n - 1).
constexpr int kPadDown = 0x1;
constexpr int kPadLeft = 0x2;
constexpr int kPadRight = 0x4;
constexpr int kPadUp = 0x8;
constexpr int PadButtonBit(int n) {
    return static_cast<int>(0x10u << (n - 1));
}

// Mouse buttons of InputGetMouseButtons.
constexpr int kMouseLeft = 0x1;
constexpr int kMouseRight = 0x2;
constexpr int kMouseMiddle = 0x4;

// Starts the devices: listens to the event pump, opens the pads (not headless) and loads the scripted input of
// TARN_INPUT when set. False, after a message on stderr, when the script cannot be read.
bool InputInitialize();
void InputShutdown();

// Releases every key and button, forgets the script and makes the window active again (tests start from here).
void InputResetDevices();

// Called at the start of every input update: the scripted source applies the events of its next frame.
void InputBeginUpdate();

// Copies the key table: 256 bytes by scan code, 1 = key down. Returns 0.
int InputGetKeyTable(uint8_t table[256]);

// Pad bits of pad `pad` (1 = the first pad); 0 when there is no such pad.
int InputGetPadBits(int pad);
// Raw states of pad `pad`: 0 when read, -1 when there is no such pad (or, for the XInput layout, when the pad
// is a plain joystick); the output is zeroed (POV centred) on failure.
int InputGetPadDirectState(int pad, PadDirectState* out);
int InputGetPadXState(int pad, PadXState* out);

// Mouse position in drawing-surface pixels (the window position mapped through the window scale and offset).
int InputGetMousePos(int* x, int* y);
// Moves the mouse to a position in drawing-surface pixels. Returns 0.
int InputSetMousePos(int x, int y);
int InputGetMouseButtons();
// Wheel notches since the last take (positive away from the user); with `clear` the count restarts at 0.
int InputTakeWheelNotches(int clear);

// 1 while Print Screen is down, or when it went down or up since the last call (some desktops report only its
// release).
int InputGetPrintScreenState();

// 1 while the game window has the input focus (always 1 without a window).
int InputIsWindowActive();

// False when nothing can change the input any more: a script with no events left, or no window at all (a
// headless run without a script has none a user could reach). Waits of
// their own end on it rather than waiting forever.
bool InputCanStillChange();

// Waits until no key, mouse button or pad button is down, then until one goes down. Ends early when the window
// is closing, and, without a window, when no scripted event can end it.
void InputWaitAnyKey();

} // namespace tarn
