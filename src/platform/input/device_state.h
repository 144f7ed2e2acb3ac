// State shared by the kit's input sources (SDL events and the scripted source) and its readers.
#pragma once

#include "platform/input/input_devices.h"

#include <SDL.h>

#include <cstdint>

namespace tarn {

struct InputDeviceState {
    uint8_t keys[256]{};
    bool printScreenLatch = false;
    int mouseX = 0; // window pixels
    int mouseY = 0;
    int mouseButtons = 0;
    int wheel = 0;
    bool active = true;
    bool closing = false;
    // The scripted pad: pad 1 while a script uses it.
    bool scriptPadPresent = false;
    int scriptPadBits = 0;
    uint8_t scriptLeftTrigger = 0;
    uint8_t scriptRightTrigger = 0;
};
InputDeviceState& DeviceState();

// The effects of one device event; the SDL listener and the scripted source both go through them.
void DeviceKey(int scanCode, bool down);
void DeviceMouseMove(int windowX, int windowY);
void DeviceMouseButton(int button, bool down);
void DeviceWheel(int notches);
void DeviceFocus(bool active);

// Pads on SDL (game controllers, else joysticks), in the order they were attached.
void PadsOpen();
void PadsClose();
void PadsHandleEvent(const SDL_Event& event);

// The scripted source: true while it holds events at or after the next frame.
bool ScriptHasPendingEvents();
void ScriptApplyNextFrame();
bool ScriptActive();

} // namespace tarn
