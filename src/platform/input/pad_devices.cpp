// Pads on SDL: game controllers through SDL's mapping database, other joysticks as they are; hot-plug; and the
// kit's pad reads, where a scripted pad comes first.
#include "platform/input/device_state.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarn {

namespace {

// One opened device. id is SDL's instance id, which removal events carry. When controller is set,
// joystick is the controller's own handle and is released together with it.
struct Pad {
    SDL_JoystickID id = -1;
    SDL_GameController* controller = nullptr; // null for a plain joystick
    SDL_Joystick* joystick = nullptr;
};

// Pads in the order they were opened. RealPad numbers kit pads by this order, so removing one
// shifts every later pad down one number.
std::vector<Pad>& Pads() {
    static std::vector<Pad> pads;
    return pads;
}

// Set only once the subsystem has started. While it is false, hot-plug events are ignored and
// PadsClose does nothing.
bool gPadsStarted = false;

// A stick counts as a direction beyond half of its travel.
constexpr int kStickThreshold = 16384;

// Pad buttons 1..10 of a game controller, in the order a DirectInput driver numbers an XInput pad.
constexpr SDL_GameControllerButton kControllerButtons[] = {SDL_CONTROLLER_BUTTON_A,
                                                           SDL_CONTROLLER_BUTTON_B,
                                                           SDL_CONTROLLER_BUTTON_X,
                                                           SDL_CONTROLLER_BUTTON_Y,
                                                           SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                           SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                                           SDL_CONTROLLER_BUTTON_BACK,
                                                           SDL_CONTROLLER_BUTTON_START,
                                                           SDL_CONTROLLER_BUTTON_LEFTSTICK,
                                                           SDL_CONTROLLER_BUTTON_RIGHTSTICK};

// The XInput button bytes, by position.
constexpr SDL_GameControllerButton kXButtons[16] = {SDL_CONTROLLER_BUTTON_DPAD_UP,
                                                    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                                    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                                                    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
                                                    SDL_CONTROLLER_BUTTON_START,
                                                    SDL_CONTROLLER_BUTTON_BACK,
                                                    SDL_CONTROLLER_BUTTON_LEFTSTICK,
                                                    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
                                                    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                                    SDL_CONTROLLER_BUTTON_INVALID,
                                                    SDL_CONTROLLER_BUTTON_INVALID,
                                                    SDL_CONTROLLER_BUTTON_A,
                                                    SDL_CONTROLLER_BUTTON_B,
                                                    SDL_CONTROLLER_BUTTON_X,
                                                    SDL_CONTROLLER_BUTTON_Y};

// Takes a device index. The index is turned into an instance id first so that a device already in
// the list is not opened twice.
void OpenDevice(int deviceIndex) {
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    auto& pads = Pads();
    if (id < 0 || std::any_of(pads.begin(), pads.end(), [&](const Pad& p) { return p.id == id; })) return;
    Pad pad;
    pad.id = id;
    // Devices SDL has a mapping for are opened as game controllers. If that fails, the device is
    // opened as a plain joystick, and a device that opens neither way is not kept.
    if (SDL_IsGameController(deviceIndex)) {
        pad.controller = SDL_GameControllerOpen(deviceIndex);
        if (pad.controller) pad.joystick = SDL_GameControllerGetJoystick(pad.controller);
    }
    if (!pad.joystick) pad.joystick = SDL_JoystickOpen(deviceIndex);
    if (pad.joystick) pads.push_back(pad);
}

void CloseDevice(const Pad& pad) {
    if (pad.controller) {
        SDL_GameControllerClose(pad.controller);
    } else if (pad.joystick) {
        SDL_JoystickClose(pad.joystick);
    }
}

// Scales SDL's -32768..32767 to -1000..1000 with truncating division: 16384 gives 500, 32767 gives
// 1000 and -32768 gives -1000.
int AxisTo1000(int value) {
    return std::clamp(value * 1000 / 32767, -1000, 1000);
}

// Returns hundredths of a degree clockwise from up. Diagonals are tested first, so up plus right
// gives 4500. No direction gives 0xFFFFFFFF, the centred value.
uint32_t PovFromBits(int bits) {
    bool up = bits & kPadUp, down = bits & kPadDown, left = bits & kPadLeft, right = bits & kPadRight;
    if (up && right) return 4500;
    if (right && down) return 13500;
    if (down && left) return 22500;
    if (left && up) return 31500;
    if (up) return 0;
    if (right) return 9000;
    if (down) return 18000;
    if (left) return 27000;
    return 0xFFFFFFFFu;
}

int DirectionBits(bool up, bool down, bool left, bool right) {
    return (up ? kPadUp : 0) | (down ? kPadDown : 0) | (left ? kPadLeft : 0) | (right ? kPadRight : 0);
}

// SDL's y grows downward, so negative y means up. The comparisons are strict, so a stick at
// exactly 16384 sets no bit; x=-20000 with y=0 gives left only.
int StickBits(int x, int y) {
    return DirectionBits(y<-kStickThreshold, y> kStickThreshold, x<-kStickThreshold, x> kStickThreshold);
}

// The d-pad and the left stick OR into the same four direction bits. The kControllerButtons
// entries become pad buttons 1..10.
int ControllerBits(SDL_GameController* c) {
    auto held = [c](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(c, b) != 0; };
    int bits = DirectionBits(held(SDL_CONTROLLER_BUTTON_DPAD_UP), held(SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                             held(SDL_CONTROLLER_BUTTON_DPAD_LEFT), held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
    bits |= StickBits(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX),
                      SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    for (int i = 0; i < 10; ++i) {
        if (held(kControllerButtons[i])) bits |= PadButtonBit(i + 1);
    }
    return bits;
}

int HatBits(uint8_t hat) {
    return DirectionBits(hat & SDL_HAT_UP, hat & SDL_HAT_DOWN, hat & SDL_HAT_LEFT, hat & SDL_HAT_RIGHT);
}

// Axes 0 and 1 count as the stick and hat 0 as the d-pad, each only when present. SDL button i
// becomes pad button i+1, for at most 28 buttons.
int JoystickBits(SDL_Joystick* j) {
    int bits = 0;
    if (SDL_JoystickNumAxes(j) >= 2) bits |= StickBits(SDL_JoystickGetAxis(j, 0), SDL_JoystickGetAxis(j, 1));
    if (SDL_JoystickNumHats(j) >= 1) bits |= HatBits(SDL_JoystickGetHat(j, 0));
    int buttons = std::min(SDL_JoystickNumButtons(j), 28);
    for (int i = 0; i < buttons; ++i) {
        if (SDL_JoystickGetButton(j, i)) bits |= PadButtonBit(i + 1);
    }
    return bits;
}

// A POV of 0 would read as up, so every POV is set to centred after the struct is zeroed.
void CentredDirect(PadDirectState* out) {
    std::memset(out, 0, sizeof *out);
    for (auto& pov : out->POV)
        pov = 0xFFFFFFFFu;
}

// The pad of kit number `pad` (1 = first): the scripted pad, when present, comes first.
const Pad* RealPad(int pad) {
    // With a scripted pad, kit pad 1 is the script and pad 2 is Pads()[0]; without one, pad 1 is
    // Pads()[0]. The returned pointer holds only until a device is next opened or removed.
    int index = pad - 1 - (DeviceState().scriptPadPresent ? 1 : 0);
    if (index < 0 || index >= static_cast<int>(Pads().size())) return nullptr;
    return &Pads()[index];
}

bool IsScriptPad(int pad) {
    return pad == 1 && DeviceState().scriptPadPresent;
}

} // namespace

void PadsOpen() {
    if (gPadsStarted) return;
    // If starting the subsystem fails, gPadsStarted stays false and a later call tries again.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    gPadsStarted = true;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        OpenDevice(i);
}

void PadsClose() {
    if (!gPadsStarted) return;
    for (const auto& pad : Pads())
        CloseDevice(pad);
    Pads().clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    gPadsStarted = false;
}

void PadsHandleEvent(const SDL_Event& event) {
    if (!gPadsStarted) return;
    if (event.type == SDL_JOYDEVICEADDED) {
        // For an added device, SDL reports a device index, which is what OpenDevice expects.
        OpenDevice(event.jdevice.which);
    } else if (event.type == SDL_JOYDEVICEREMOVED) {
        auto& pads = Pads();
        // For a removal, SDL reports the instance id, so the pad is found by id. An id not in the
        // list is ignored.
        auto it = std::find_if(pads.begin(), pads.end(), [&](const Pad& p) { return p.id == event.jdevice.which; });
        if (it != pads.end()) {
            CloseDevice(*it);
            pads.erase(it);
        }
    }
}

int InputGetPadBits(int pad) {
    if (IsScriptPad(pad)) return DeviceState().scriptPadBits;
    const Pad* p = RealPad(pad);
    if (!p) return 0;
    return p->controller ? ControllerBits(p->controller) : JoystickBits(p->joystick);
}

int InputGetPadDirectState(int pad, PadDirectState* out) {
    // Output is centred before any branch, so a missing pad (-1) still leaves zero axes and
    // centred POVs.
    CentredDirect(out);
    if (IsScriptPad(pad)) {
        int bits = DeviceState().scriptPadBits;
        // When both bits are set, left wins over right and up over down. Held buttons read 0x80.
        out->X = (bits & kPadLeft) ? -1000 : (bits & kPadRight) ? 1000 : 0;
        out->Y = (bits & kPadUp) ? -1000 : (bits & kPadDown) ? 1000 : 0;
        out->POV[0] = PovFromBits(bits);
        for (int n = 1; n <= 28; ++n)
            out->Buttons[n - 1] = (bits & PadButtonBit(n)) ? 0x80 : 0;
        return 0;
    }
    const Pad* p = RealPad(pad);
    if (!p) return -1;
    SDL_Joystick* j = p->joystick;
    if (p->controller) {
        SDL_GameController* c = p->controller;
        out->X = AxisTo1000(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
        out->Y = AxisTo1000(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
        // Both triggers on one axis, as a DirectInput driver reports an XInput pad.
        out->Z = AxisTo1000(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) -
                            SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        out->Rx = AxisTo1000(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
        out->Ry = AxisTo1000(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
        int bits = ControllerBits(c);
        // Direction bits currently set by the left stick are removed before building the POV, so
        // the POV follows the d-pad; the stick already shows on X and Y.
        out->POV[0] = PovFromBits(bits & ~StickBits(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX),
                                                    SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY)));
        for (int i = 0; i < 10; ++i)
            out->Buttons[i] = SDL_GameControllerGetButton(c, kControllerButtons[i]) ? 0x80 : 0;
        return 0;
    }
    // Joystick axes fill X, Y, Z, Rx, Ry, Rz and both sliders in SDL's order, at most 8. Up to
    // four hats fill the POVs and up to 32 buttons fill Buttons; anything beyond stays as
    // CentredDirect left it.
    int32_t* axes[] = {&out->X, &out->Y, &out->Z, &out->Rx, &out->Ry, &out->Rz, &out->Slider[0], &out->Slider[1]};
    int axisCount = std::min(SDL_JoystickNumAxes(j), 8);
    for (int i = 0; i < axisCount; ++i)
        *axes[i] = AxisTo1000(SDL_JoystickGetAxis(j, i));
    int hats = std::min(SDL_JoystickNumHats(j), 4);
    for (int i = 0; i < hats; ++i)
        out->POV[i] = PovFromBits(HatBits(SDL_JoystickGetHat(j, i)));
    int buttons = std::min(SDL_JoystickNumButtons(j), 32);
    for (int i = 0; i < buttons; ++i)
        out->Buttons[i] = SDL_JoystickGetButton(j, i) ? 0x80 : 0;
    return 0;
}

int InputGetPadXState(int pad, PadXState* out) {
    std::memset(out, 0, sizeof *out);
    if (IsScriptPad(pad)) {
        const auto& state = DeviceState();
        int bits = state.scriptPadBits;
        out->Buttons[0] = (bits & kPadUp) != 0;
        out->Buttons[1] = (bits & kPadDown) != 0;
        out->Buttons[2] = (bits & kPadLeft) != 0;
        out->Buttons[3] = (bits & kPadRight) != 0;
        // Each XInput position takes the pad button whose controller button matches it. Pad button
        // 1 (A) lands in Buttons[12] and pad button 8 (Start) in Buttons[4]; positions 10 and 11
        // never match.
        for (int i = 0; i < 16; ++i) {
            for (int n = 0; n < 10; ++n) {
                if (kXButtons[i] == kControllerButtons[n] && (bits & PadButtonBit(n + 1))) out->Buttons[i] = 1;
            }
        }
        out->LeftTrigger = state.scriptLeftTrigger;
        out->RightTrigger = state.scriptRightTrigger;
        return 0;
    }
    const Pad* p = RealPad(pad);
    // Only game controllers have an XInput form. A missing pad or a plain joystick gives -1 with
    // the output zeroed.
    if (!p || !p->controller) return -1;
    SDL_GameController* c = p->controller;
    for (int i = 0; i < 16; ++i) {
        if (kXButtons[i] != SDL_CONTROLLER_BUTTON_INVALID)
            out->Buttons[i] = SDL_GameControllerGetButton(c, kXButtons[i]);
    }
    // SDL's triggers run 0..32767, XInput's 0..255.
    auto trigger = [c](SDL_GameControllerAxis axis) {
        // Negative readings clamp to 0. 32767 gives 255, and 16384 gives 127 through truncating
        // division.
        return static_cast<uint8_t>(std::clamp<int>(SDL_GameControllerGetAxis(c, axis), 0, 32767) * 255 / 32767);
    };
    out->LeftTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    out->RightTrigger = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    // XInput's y axes point up, SDL's down.
    auto flip = [](int16_t v) { return static_cast<int16_t>(std::clamp(-static_cast<int>(v), -32768, 32767)); };
    out->ThumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    // Negating -32768 would give 32768, which does not fit in int16_t, so flip clamps it to 32767.
    out->ThumbLY = flip(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    out->ThumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    out->ThumbRY = flip(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    return 0;
}

} // namespace tarn
