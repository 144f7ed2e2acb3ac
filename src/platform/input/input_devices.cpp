// Keyboard, mouse and window focus on SDL events, and the kit's device reads.
#include "platform/input/input_devices.h"

#include "platform/input/device_state.h"
#include "platform/input/input_script.h"
#include "platform/input/key_table.h"
#include "platform/input/window_cursor.h"
#include "platform/system/clock.h"
#include "platform/system/event_pump.h"
#include "platform/system/process.h"
#include "platform/system/stderr_lines.h"

#include <cmath>
#include <cstring>

namespace tarn {

namespace {

// Index of Print Screen in the key table, checked by DeviceKey and InputGetPrintScreenState.
constexpr int kPrintScreen = 0xB7;

// Nonzero while HandleSdlEvent is registered with the event pump; it keeps InputInitialize from
// registering the listener twice.
int gListenerId = 0;

// Before a window is mapped, every event is taken as the game's; afterwards, events of other
// windows are dropped.
bool EventIsForGameWindow(uint32_t windowId) {
    SDL_Window* window = InputGetWindowMapping().window;
    return !window || windowId == SDL_GetWindowID(window);
}

void HandleSdlEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Key repeats are dropped, so a held key gives one down and one up.
        if (event.key.repeat) break;
        DeviceKey(ScanCodeFromSdl(event.key.keysym.scancode), event.type == SDL_KEYDOWN);
        break;
    case SDL_MOUSEMOTION:
        // Mouse events that SDL makes from touches are skipped, so only a real mouse moves the
        // pointer.
        if (event.motion.which == SDL_TOUCH_MOUSEID || !EventIsForGameWindow(event.motion.windowID)) break;
        DeviceMouseMove(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (event.button.which == SDL_TOUCH_MOUSEID) break;
        // Buttons other than left, right and middle map to 0 and are ignored.
        int button = event.button.button == SDL_BUTTON_LEFT     ? kMouseLeft
                     : event.button.button == SDL_BUTTON_RIGHT  ? kMouseRight
                     : event.button.button == SDL_BUTTON_MIDDLE ? kMouseMiddle
                                                                : 0;
        if (button) DeviceMouseButton(button, event.type == SDL_MOUSEBUTTONDOWN);
        break;
    }
    case SDL_MOUSEWHEEL: {
        int notches = event.wheel.y;
        // A flipped wheel is negated, so positive means away from the user in both cases.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        DeviceWheel(notches);
        break;
    }
    case SDL_WINDOWEVENT:
        if (!EventIsForGameWindow(event.window.windowID)) break;
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) DeviceFocus(true);
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) DeviceFocus(false);
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) DeviceState().closing = true;
        break;
    case SDL_QUIT:
        DeviceState().closing = true;
        break;
    default:
        // Every other event type is passed to the pad code.
        PadsHandleEvent(event);
        break;
    }
}

// True when anything that can end InputWaitAnyKey is down: a key, a mouse button or a button of
// pad 1. Pad directions are masked out, so a stick held left does not count.
bool AnyDeviceDown() {
    const auto& state = DeviceState();
    for (uint8_t key : state.keys) {
        if (key) return true;
    }
    return state.mouseButtons != 0 || (InputGetPadBits(1) & ~(kPadDown | kPadLeft | kPadRight | kPadUp)) != 0;
}

} // namespace

InputDeviceState& DeviceState() {
    static InputDeviceState state;
    return state;
}

void DeviceKey(int scanCode, bool down) {
    // Scan codes outside 1..255 are dropped, so code 0 and out-of-range codes change nothing.
    if (scanCode <= 0 || scanCode > 255) return;
    uint8_t& key = DeviceState().keys[scanCode];
    // Some desktops deliver Print Screen's release without its press: such a release counts as a press. The
    // release of a press already seen does not, or one press would take two screenshots.
    if (scanCode == kPrintScreen && (down || !key)) DeviceState().printScreenLatch = true;
    key = down ? 1 : 0;
}

void DeviceMouseMove(int windowX, int windowY) {
    DeviceState().mouseX = windowX;
    DeviceState().mouseY = windowY;
}

void DeviceMouseButton(int button, bool down) {
    if (down) {
        DeviceState().mouseButtons |= button;
    } else {
        DeviceState().mouseButtons &= ~button;
    }
}

void DeviceWheel(int notches) {
    // Saturate: a stuck wheel must not overflow the count between two takes.
    long long sum = static_cast<long long>(DeviceState().wheel) + notches;
    // For example, a count of 999998 plus 5 notches stops at 1000000.
    DeviceState().wheel = static_cast<int>(sum > 1000000 ? 1000000 : sum < -1000000 ? -1000000 : sum);
}

void DeviceFocus(bool active) {
    DeviceState().active = active;
}

// A second call adds no second listener. An unset or empty TARN_INPUT means no script and returns
// true; a script that fails to load returns false before any script is in use.
bool InputInitialize() {
    if (!gListenerId) gListenerId = AddSdlEventListener(HandleSdlEvent);
    if (!IsHeadless()) PadsOpen();
    auto path = GetRunSetting("TARN_INPUT");
    if (!path || path->empty()) return true;
    InputScript script;
    std::string error;
    if (!LoadInputScriptFile(*path, &script, &error)) {
        WriteStderrLine("tarn-player: TARN_INPUT=" + *path + ": " + error);
        return false;
    }
    InputUseScript(std::move(script));
    return true;
}

void InputShutdown() {
    if (gListenerId) RemoveSdlEventListener(gListenerId);
    gListenerId = 0;
    PadsClose();
}

// Replacing the whole state releases keys and buttons, clears the wheel and the Print Screen
// latch, and marks the window active. The empty script then makes ScriptActive false.
void InputResetDevices() {
    DeviceState() = InputDeviceState{};
    InputUseScript(InputScript{});
}

// Does nothing without a script; with one, each call advances it by exactly one frame.
void InputBeginUpdate() {
    if (ScriptActive()) ScriptApplyNextFrame();
}

int InputGetKeyTable(uint8_t table[256]) {
    std::memcpy(table, DeviceState().keys, 256);
    return 0;
}

// Maps window pixels back to surface pixels. With offset 100 and scale 2, window x 50 gives -25,
// and window x 99 gives floor(-0.5) = -1 where truncation would give 0. A scale of 0 or less
// counts as 1.
int InputGetMousePos(int* x, int* y) {
    const auto& mapping = InputGetWindowMapping();
    // Floor, so that a position left of or above the surface stays negative.
    double sx = mapping.scaleX > 0 ? mapping.scaleX : 1.0;
    double sy = mapping.scaleY > 0 ? mapping.scaleY : 1.0;
    *x = static_cast<int>(std::floor((DeviceState().mouseX - mapping.offsetX) / sx));
    *y = static_cast<int>(std::floor((DeviceState().mouseY - mapping.offsetY) / sy));
    return 0;
}

// The inverse of InputGetMousePos: surface x 10 with scale 2 and offset 100 gives window x 120.
int InputSetMousePos(int x, int y) {
    const auto& mapping = InputGetWindowMapping();
    double wx = x * mapping.scaleX + mapping.offsetX;
    double wy = y * mapping.scaleY + mapping.offsetY;
    // Keep the position within what an int holds, whatever a script asks for.
    auto toInt = [](double v) { return static_cast<int>(v > 1e9 ? 1e9 : v < -1e9 ? -1e9 : v); };
    // The state is set directly, so the next read sees the new position even when there is no
    // window to warp.
    DeviceMouseMove(toInt(wx), toInt(wy));
    if (mapping.window) SDL_WarpMouseInWindow(mapping.window, toInt(wx), toInt(wy));
    return 0;
}

int InputGetMouseButtons() {
    return DeviceState().mouseButtons;
}

// With clear 0 the count is only read, and it keeps growing until a clearing take.
int InputTakeWheelNotches(int clear) {
    int notches = DeviceState().wheel;
    if (clear) DeviceState().wheel = 0;
    return notches;
}

int InputGetPrintScreenState() {
    auto& state = DeviceState();
    // Every read clears the latch, so a Print Screen that was only reported as released gives 1
    // once.
    int result = (state.keys[kPrintScreen] || state.printScreenLatch) ? 1 : 0;
    state.printScreenLatch = false;
    return result;
}

int InputIsWindowActive() {
    return DeviceState().active ? 1 : 0;
}

bool InputCanStillChange() {
    // With a script, only its remaining events can change the input, whatever the window.
    if (ScriptActive()) return ScriptHasPendingEvents();
    // A headless run's hidden window takes no input from anybody.
    return !IsHeadless() && InputGetWindowMapping().window != nullptr;
}

// Works in two phases: first until nothing is down, so a key still held from before does not end
// the wait at once, then until something goes down.
void InputWaitAnyKey() {
    bool released = false;
    for (;;) {
        PumpSdlEvents();
        if (DeviceState().closing) return;
        if (!released) {
            released = !AnyDeviceDown();
        } else if (AnyDeviceDown()) {
            return;
        }
        // No input update runs during this wait, so the script is advanced one frame per pass
        // here. Once its events are used up, nothing can end the wait.
        if (ScriptActive()) {
            if (!ScriptHasPendingEvents()) return;
            ScriptApplyNextFrame();
        } else if (!InputGetWindowMapping().window) {
            return; // nothing could ever press a key
        }
        // Polls about every 16 ms rather than spinning.
        TimeWaitMs(16);
    }
}

} // namespace tarn
