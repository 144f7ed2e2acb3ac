// Pads on SDL: a virtual game controller plugged in and out, its buttons, stick, d-pad and triggers as the kit
// reports them.
#include "platform/input/device_state.h"
#include "platform/input/input_devices.h"
#include "platform/system/event_pump.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

struct VirtualPad {
    int deviceIndex = -1;
    SDL_Joystick* joystick = nullptr;

    VirtualPad() {
        InputResetDevices();
        InputInitialize();
        PadsOpen();
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "virtual pad";
        deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
        PumpSdlEvents(); // the plug-in event opens it
        if (deviceIndex >= 0) joystick = SDL_JoystickOpen(deviceIndex);
    }
    ~VirtualPad() {
        if (joystick) SDL_JoystickClose(joystick);
        InputShutdown();
        InputResetDevices();
    }
    void Set(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
        PumpSdlEvents();
    }
    void Axis(SDL_GameControllerAxis axis, int16_t value) {
        SDL_JoystickSetVirtualAxis(joystick, axis, value);
        PumpSdlEvents();
    }
};

TEST(PadDevices, VirtualControllerThroughTheKitAndUnplugged) {
    VirtualPad pad;
    if (pad.deviceIndex < 0 || !pad.joystick) GTEST_SKIP() << "SDL could not attach a virtual pad: " << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(pad.deviceIndex));
    EXPECT_EQ(InputGetPadBits(1), 0);

    // Buttons in the order A, B, X, Y, shoulders, back, start, sticks.
    pad.Set(SDL_CONTROLLER_BUTTON_A, true);
    pad.Set(SDL_CONTROLLER_BUTTON_Y, true);
    pad.Set(SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_EQ(InputGetPadBits(1), PadButtonBit(1) | PadButtonBit(4) | PadButtonBit(8));
    pad.Set(SDL_CONTROLLER_BUTTON_Y, false);
    pad.Set(SDL_CONTROLLER_BUTTON_START, false);

    // D-pad and a stick past half its travel are directions; less is none.
    pad.Set(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 30000);
    EXPECT_EQ(InputGetPadBits(1), PadButtonBit(1) | kPadUp | kPadRight);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 10000);
    EXPECT_EQ(InputGetPadBits(1), PadButtonBit(1) | kPadUp);

    PadDirectState direct;
    ASSERT_EQ(InputGetPadDirectState(1, &direct), 0);
    EXPECT_EQ(direct.POV[0], 0u); // the d-pad, not the stick
    EXPECT_EQ(direct.Buttons[0], 0x80);
    EXPECT_EQ(direct.X, 10000 * 1000 / 32767);

    pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    PadXState x;
    ASSERT_EQ(InputGetPadXState(1, &x), 0);
    EXPECT_EQ(x.LeftTrigger, 255);
    EXPECT_EQ(x.RightTrigger, 0);
    EXPECT_EQ(x.Buttons[0], 1);  // d-pad up
    EXPECT_EQ(x.Buttons[12], 1); // A
    EXPECT_EQ(x.ThumbLY, 32767); // up is positive
    EXPECT_EQ(InputGetPadBits(2), 0);

    // Unplugged: pad 1 is gone.
    SDL_JoystickClose(pad.joystick);
    pad.joystick = nullptr;
    SDL_JoystickDetachVirtual(pad.deviceIndex);
    PumpSdlEvents();
    EXPECT_EQ(InputGetPadBits(1), 0);
    EXPECT_EQ(InputGetPadXState(1, &x), -1);
}

} // namespace
} // namespace tarn
