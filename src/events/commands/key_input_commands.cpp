// The key-input commands: reading keys into a variable (at once or by waiting), forcing inputs for one
// update, and switching keys and devices on and off.
#include <algorithm>

#include "audio_input/key_capture.h"
#include "events/interpreter.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// The command code that StepKeyInput checks to make sure the line it reads is still a key-input
// command.
constexpr int32_t kKeyInputCode = 123;

bool Bit(uint32_t value, int bit) {
    return (value >> bit) & 1U;
}

// A keyboard `InputCode` as an index into the 256 keys.
size_t KeyIndex(int32_t code) {
    // Codes start at 100, and out-of-range codes land on the ends. For example, 165 gives 65, 50
    // gives 0 and 400 gives 255.
    return static_cast<size_t>(std::clamp<int64_t>(int64_t{code} - 100, 0, 255));
}

// The basic keys of the selection bits (0 confirm, 1 cancel, 2 sub, 4 down, 5 left, 6 right, 7 up) by
// their input slots; bit 3 selects nothing.
constexpr struct {
    int bit;
    InputButtonSlot slot;
} kSelectionSlots[] = {{0, kSlotConfirm}, {1, kSlotCancel}, {2, kSlotSub},  {4, kSlotDown},
                       {5, kSlotLeft},    {6, kSlotRight},  {7, kSlotUp}};

// The direction reading `kind` (1..8) of the basic keys; `pulses`: key-repeat beats count.
int32_t ReadDirection(const InputState& input, uint32_t kind, bool waiting, bool pulses) {
    // When not waiting, the held state is read. When waiting, only a fresh press counts, or, while
    // `pulses` holds, a held direction on a beat of the 4-way trigger. For example, with up held
    // and `direction4Trigger` nonzero, kind 3 gives 8.
    if (!waiting) {
        switch (kind) {
        case 1: return input.direction4;
        case 2: return input.direction8;
        case 3: return input.up ? 8 : 0;
        case 4: return input.down ? 2 : 0;
        case 5: return input.left ? 4 : 0;
        case 6: return input.right ? 6 : 0;
        case 7: return input.vertical;
        case 8: return input.horizontal;
        default: return 0;
        }
    }
    // The 4-way trigger is the one beat source for the single-direction kinds 3..6.
    const bool beat = pulses && input.direction4Trigger != 0;
    switch (kind) {
    case 1: return pulses ? input.direction4Trigger : 0;
    case 2: return pulses ? input.direction8Trigger : 0;
    case 3: return input.upPressed || (input.up && beat) ? 8 : 0;
    case 4: return input.downPressed || (input.down && beat) ? 2 : 0;
    case 5: return input.leftPressed || (input.left && beat) ? 4 : 0;
    case 6: return input.rightPressed || (input.right && beat) ? 6 : 0;
    case 7: return pulses ? input.verticalTrigger : 0;
    case 8: return pulses ? input.horizontalTrigger : 0;
    default: return 0;
    }
}

// Checks run in a fixed order: confirm (bit 4), cancel (bit 5), sub (bit 6), then the direction
// kind in the low 4 bits, and the first hit wins. For example, with bits 4 and 5 set and both keys
// on, the result is 10. Kind 0 gives 0.
int32_t ReadBasicKeys(const Runtime& runtime, uint32_t settings, bool waiting) {
    const InputState& input = runtime.inputState;
    const SystemState& state = runtime.systemState;
    bool pulses = true;
    // Confirm (10) and cancel (11), each with its own key-repeat switch (system values 59 and 60).
    const struct {
        int bit, slot, result;
        int32_t repeatSwitch, repeat;
    } held[] = {{4, 0, 10, state.confirmKeyRepeat, input.confirmRepeat},
                {5, 1, 11, state.cancelKeyRepeat, input.cancelRepeat}};
    for (const auto& key : held) {
        if (!Bit(settings, key.bit)) continue;
        const bool down = input.buttons[key.slot];
        const bool pressed = input.buttonsPressed[key.slot];
        bool on = false;
        if (!waiting)
            on = down;
        else if (key.repeatSwitch == 1)
            on = pressed || (pulses && key.repeat);
        else
            on = pressed;
        // When a key with its repeat switch on is held, `pulses` is cleared. From then on,
        // cancel's repeat and the direction beats no longer count in this call.
        if (key.repeatSwitch == 1 && down) pulses = false;
        if (on) return key.result;
    }
    // The sub key is slot 2 and gives 12. When waiting, only a fresh press counts.
    if (Bit(settings, 6) && (waiting ? input.buttonsPressed[2] : input.buttons[2])) return 12;
    return ReadDirection(input, settings & 0xF, waiting, pulses);
}

// Kind 0 reads buttons from bits 4..6 and returns 20..22, the first hit winning. Kinds 1..3 return
// the X, Y or wheel value as it is, even when waiting.
int32_t ReadMouse(const InputState& input, uint32_t settings, bool waiting) {
    switch (settings & 0xF) {
    case 0: {
        // Left (bit 4, 20), right (bit 5, 21), middle (bit 6, 22).
        const int buttons[3] = {0, 1, 2};
        for (int k = 0; k < 3; ++k) {
            const int b = buttons[k];
            if (Bit(settings, 4 + k) && (waiting ? input.mousePressed[b] : input.mouseHeld[b])) return 20 + k;
        }
        return 0;
    }
    case 1: return input.mouseX;
    case 2: return input.mouseY;
    case 3: return input.wheel;
    default: return 0;
    }
}

} // namespace

// Bit 12 seeds `keyInputState` from the variable named by the fourth int argument, and that state
// is passed to the key and pad capture. Without bit 7, the input is read once now. With bit 7,
// `waitKeyInput` is set. Bits 8..11 select the device: 0 basic keys, 1 keyboard, 2 pad, 3 mouse.
bool Interpreter::CommandKeyInput() {
    const EventCommand& command = *currentCommand;
    const uint32_t settings = static_cast<uint32_t>(CommandArg(command, 2));
    keyInputState = 0;
    if (Bit(settings, 12) && command.intArgs.size() >= 4) keyInputState = ReadIntVariable(command.intArgs[3]);
    if (!Bit(settings, 7)) {
        StepKeyInput();
        return true;
    }
    waitKeyInput = true;
    // The key or button down now is noted, so that it does not end the wait.
    const InputState& input = CurrentRuntime().inputState;
    const uint32_t device = (settings >> 8) & 0xF;
    if (device == 1) CaptureKeyCode(input, true, false, &keyInputHeldKey, 0);
    if (device == 2) CapturePadButton(input, true, false, &keyInputHeldPad, 0);
    return true;
}

// Does nothing while all interpreters are stopped or while text entry state is 1. When waiting,
// the command is read from `line - 1`, the line before the current one.
void Interpreter::StepKeyInput() {
    const Runtime& runtime = CurrentRuntime();
    if (runtime.StopAllInterpreters || runtime.systemState.textEntryState == 1) return;
    const bool waiting = waitKeyInput;
    const EventCommand* command = nullptr;
    if (!CommandAt(waiting ? line - 1 : line, command) || command->code() != kKeyInputCode) {
        // The list changed under the wait: nothing is left to wait for.
        waitKeyInput = false;
        return;
    }
    const uint32_t settings = static_cast<uint32_t>(CommandArg(*command, 2));
    const InputState& input = runtime.inputState;
    int32_t result = 0;
    switch ((settings >> 8) & 0xF) {
    case 1:
        result = CaptureKeyCode(input, false, waiting, &keyInputHeldKey, keyInputState);
        break;
    case 2:
        result = CapturePadButton(input, false, waiting, &keyInputHeldPad, keyInputState);
        break;
    case 3:
        result = ReadMouse(input, settings, waiting);
        break;
    default:
        result = ReadBasicKeys(runtime, settings, waiting);
        break;
    }
    // A zero result keeps the wait. Any other result, or any result when not waiting, is written
    // to the variable in argument 1, and the wait ends.
    if (waiting && result == 0) return;
    WriteIntVariable(CommandArg(*command, 1), result);
    waitKeyInput = false;
}

// The top 4 bits select the group: 0 basic keys by selection bit, 1 one keyboard key from the
// variable in argument 2, and 2 mouse buttons, position (arguments 2 and 3) and wheel (argument
// 2). Other groups do nothing.
bool Interpreter::CommandAutoKeyInput() {
    const EventCommand& command = *currentCommand;
    InputState& input = CurrentRuntime().inputState;
    const uint32_t selection = static_cast<uint32_t>(CommandArg(command, 1));
    switch (selection >> 28) {
    case 0:
        for (const auto& key : kSelectionSlots)
            if (Bit(selection, key.bit)) input.forcedButtons[key.slot] = 1;
        break;
    case 1:
        input.forcedKeys[KeyIndex(ReadIntVariable(CommandArg(command, 2)))] = 1;
        break;
    case 2:
        if (Bit(selection, 0)) input.forcedMouseLeft = 1;
        if (Bit(selection, 1)) input.forcedMouseRight = 1;
        if (Bit(selection, 2)) input.forcedMouseMiddle = 1;
        if (Bit(selection, 3)) {
            input.forcedMouseX = ReadIntVariable(CommandArg(command, 2));
            input.forcedMouseY = ReadIntVariable(CommandArg(command, 3));
        }
        if (Bit(selection, 4)) {
            input.forcedWheelGiven = 1;
            input.forcedWheel = ReadIntVariable(CommandArg(command, 2));
        }
        break;
    default:
        break;
    }
    return true;
}

// The top 4 bits select the group. Group 0 sets the basic keys from the 2-bit use field at bits
// 8..9. Group 1 sets the keyboard, mouse or pad from the low 4 bits, and bit 8 set means disable.
bool Interpreter::CommandKeyInputControl() {
    const EventCommand& command = *currentCommand;
    InputState& input = CurrentRuntime().inputState;
    const uint32_t selection = static_cast<uint32_t>(CommandArg(command, 1));
    switch (selection >> 28) {
    case 0: {
        // 0 enabled; 1 readable but not for the hero; 2 and 3 off for both.
        const uint32_t use = (selection >> 8) & 3;
        for (const auto& key : kSelectionSlots) {
            if (!Bit(selection, key.bit)) continue;
            // For example, use 1 leaves the button enabled but clears its system use.
            input.buttonEnabled[key.slot] = use < 2 ? 1 : 0;
            input.systemUseEnabled[key.slot] = use == 0 ? 1 : 0;
        }
        break;
    }
    case 1: {
        const uint8_t enabled = Bit(selection, 8) ? 0 : 1;
        const uint32_t which = selection & 0xF;
        if (which == 0) {
            // The raw argument -1, not a variable's value, means every key.
            if (CommandArg(command, 2) == -1)
                std::fill(std::begin(input.keyEnabled), std::end(input.keyEnabled), enabled);
            else
                input.keyEnabled[KeyIndex(ReadIntVariable(CommandArg(command, 2)))] = enabled;
        } else if (which == 1) {
            input.mouseEnabled = enabled;
        } else if (which == 2) {
            input.padEnabled = enabled;
        } else if (which == 3) {
            // Target 3 switches every key, the mouse and the pad together.
            std::fill(std::begin(input.keyEnabled), std::end(input.keyEnabled), enabled);
            input.mouseEnabled = input.padEnabled = enabled;
        }
        break;
    }
    default:
        break;
    }
    return true;
}

} // namespace tarn
