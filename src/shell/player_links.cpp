// The input, window and frame-input links of the running player, over the live records and the kit.
#include "shell/player_links.h"

#include "audio_input/cursor_confinement.h"
#include "audio_input/input_state.h"
#include "events/interpreter_links.h"
#include "events/store_links.h"
#include "platform/graphics/screen.h"
#include "platform/input/input_devices.h"
#include "platform/input/window_cursor.h"
#include "platform/system/window.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// `GetKeyBinding`, `SetKeyBinding` and `InputState::BindingName` on the key configuration of the asking store's
// `SystemState`; the mouse of system values 71 and 72 in game pixels, from the live `InputState`.
class RuntimeInputLink final : public link::InputState {
public:
    int32_t GetKeyBinding(int32_t button, bool pad, const SystemState& target) const override {
        return tarn::GetKeyBinding(button, !pad, KeyConfigOf(target));
    }
    void SetKeyBinding(int32_t value, int32_t button, bool pad, SystemState& target) override {
        KeyConfig config = KeyConfigOf(target);
        tarn::SetKeyBinding(value, button, !pad, config, CurrentRuntime().TestPlayFlag != 0);
        StoreKeyConfig(config, target);
    }
    std::string BindingName(int32_t button, bool pad, const SystemState& target) const override {
        return tarn::InputState::BindingName(button, !pad, KeyConfigOf(target));
    }
    int32_t MouseX() const override { return CurrentRuntime().inputState.mouseX; }
    int32_t MouseY() const override { return CurrentRuntime().inputState.mouseY; }
    int32_t RawMouseY() const override { return CurrentRuntime().inputState.rawMouseY; }
    // The pointer has moved: the position and the last update's position both take it, so the move
    // shows as no motion of the game's own.
    void SetMouseX(int32_t x) override {
        tarn::InputState& input = CurrentRuntime().inputState;
        input.mouseX = input.lastMouseX = x;
    }
    void SetMouseY(int32_t y) override {
        tarn::InputState& input = CurrentRuntime().inputState;
        input.mouseY = input.lastMouseY = y;
    }
};

class RuntimeGameWindow final : public link::GameWindow {
public:
    // The window has the focus as the input kit sees it: the platform's focus events and a script's
    // "focus on|off" alike.
    bool WinIsActive() const override { return tarn::WinIsActive() != 0 && InputIsWindowActive() != 0; }
    void WinShowCursor(bool shown) override { tarn::WinShowCursor(shown ? 1 : 0); }
    void InputSetMousePos(int32_t x, int32_t y) override { tarn::InputSetMousePos(x, y); }
    int32_t ScreenGetHardwareAccel() const override { return tarn::ScreenGetHardwareAccel(); }
    void ConfineCursor(int32_t mode) override { ConfineRuntimeCursor(CurrentRuntime(), mode); }
};

class RuntimeFrameInput final : public link::FrameInput {
public:
    bool EscapePressed() const override { return CurrentRuntime().inputState.escapePressed != 0; }
};

} // namespace

KeyConfig KeyConfigOf(const SystemState& state) {
    KeyConfig config;
    for (size_t i = 0; i < 3; ++i) {
        config.keyboard[i] = state.keyConfig[i];
        config.pad[i] = state.keyConfig[i + 3];
    }
    return config;
}

void StoreKeyConfig(const KeyConfig& config, SystemState& state) {
    for (size_t i = 0; i < 3; ++i) {
        state.keyConfig[i] = config.keyboard[i];
        state.keyConfig[i + 3] = config.pad[i];
    }
}

void ConfineRuntimeCursor(Runtime& runtime, int32_t mode) {
    CursorConfineSettings settings;
    settings.CursorLockAllowed = runtime.gameSystem.cursorLockAllowed;
    settings.WindowModeFlag = runtime.gameIni.WindowModeFlag;
    settings.ScreenWidth = runtime.DisplayWidth;
    settings.ScreenHeight = runtime.DisplayHeight;
    ConfineCursor(mode, runtime.gameSystem.cursorLockMode, settings);
}

void ConnectRuntimeLinks(Runtime& runtime) {
    // Never destroyed: shut-down may still reach them.
    static RuntimeInputLink& input = *new RuntimeInputLink;
    static RuntimeGameWindow& window = *new RuntimeGameWindow;
    static RuntimeFrameInput& frameInput = *new RuntimeFrameInput;
    runtime.links.inputState = &input;
    runtime.links.window = &window;
    runtime.links.frameInput = &frameInput;
}

} // namespace tarn
