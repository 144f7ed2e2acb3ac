// The input state from key events of a real X window (under Xvfb) equals the state from the scripted source.
#include "audio_input/input_state.h"

#include "audio_input/scripted_input_run.h"
#include "platform/input/input_devices.h"
#include "platform/input/key_table.h"
#include "platform/input/window_cursor.h"
#include "platform/system/event_pump.h"
#include "support/xvfb_child.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tarn {
namespace {

constexpr const char* kChildVariable = "TARN_XVFB_CHILD";
constexpr const char* kSkipMarker = "XVFB-SKIP: ";

// The keys of the run, by frame: a direction held and a second pressed, confirm, modifiers, the keypad, a
// function key, cancel.
struct KeyStep {
    int frame;
    const char* key; // key-table name
    bool down;
    const char* keysym; // the X keysym of the same key
};
constexpr KeyStep kSteps[] = {
    {0, "LEFT", true, "Left"},
    {2, "RIGHT", true, "Right"},
    {3, "Z", true, "z"},
    {4, "RIGHT", false, "Right"},
    {5, "Z", false, "z"},
    {5, "LSHIFT", true, "Shift_L"},
    {6, "NUMPAD8", true, "KP_8"},
    {8, "LEFT", false, "Left"},
    {8, "LSHIFT", false, "Shift_L"},
    {9, "F5", true, "F5"},
    {10, "RCONTROL", true, "Control_R"},
    {11, "NUMPAD8", false, "KP_8"},
    {11, "F5", false, "F5"},
    {12, "ESCAPE", true, "Escape"},
    {13, "ESCAPE", false, "Escape"},
    {13, "RCONTROL", false, "Control_R"},
    {14, "RETURN", true, "Return"},
    {16, "RETURN", false, "Return"},
};
constexpr int kFrames = 40;

std::string ScriptText() {
    std::string text;
    for (const auto& step : kSteps) {
        text += std::to_string(step.frame) + (step.down ? " press " : " release ") + step.key + "\n";
    }
    return text;
}

std::vector<InputState> ScriptedStates() {
    test::ScriptedInputRun run(ScriptText());
    std::vector<InputState> states;
    for (int frame = 0; frame < kFrames; ++frame)
        states.push_back(run.Step());
    return states;
}

void ExpectSameStates(const std::vector<InputState>& expected, const std::vector<InputState>& actual,
                      const char* path) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t frame = 0; frame < expected.size(); ++frame) {
        const InputState& a = expected[frame];
        const InputState& b = actual[frame];
        EXPECT_TRUE(a == b) << path << ", frame " << frame << ": direction8 " << a.direction8 << "/" << b.direction8
                            << ", confirm " << int(a.buttons[0]) << "/" << int(b.buttons[0]) << ", mouse " << a.mouseX
                            << "," << a.mouseY << "/" << b.mouseX << "," << b.mouseY
                            << ", active key bytes differ: " << std::memcmp(a.keys, b.keys, sizeof a.keys);
    }
}

bool KitKeyIs(const char* name, bool down) {
    uint8_t table[256];
    InputGetKeyTable(table);
    return (table[ScanCodeFromName(name)] != 0) == down;
}

// X's test extension, loaded at run time (only its library, not its headers, is installed).
struct XTest {
    void* x11 = nullptr;
    void* xtst = nullptr;
    unsigned long (*stringToKeysym)(const char*) = nullptr;
    unsigned char (*keysymToKeycode)(Display*, unsigned long) = nullptr;
    int (*fakeKey)(Display*, unsigned int, int, unsigned long) = nullptr;
    int (*sync)(Display*, int) = nullptr;
    bool Load() {
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst) return false;
        stringToKeysym = reinterpret_cast<decltype(stringToKeysym)>(dlsym(x11, "XStringToKeysym"));
        keysymToKeycode = reinterpret_cast<decltype(keysymToKeycode)>(dlsym(x11, "XKeysymToKeycode"));
        sync = reinterpret_cast<decltype(sync)>(dlsym(x11, "XSync"));
        fakeKey = reinterpret_cast<decltype(fakeKey)>(dlsym(xtst, "XTestFakeKeyEvent"));
        return stringToKeysym && keysymToKeycode && sync && fakeKey;
    }
    ~XTest() {
        if (xtst) dlclose(xtst);
        if (x11) dlclose(x11);
    }
};

// Runs the key steps through `deliver` (which makes the events of one step reach SDL) in a real window.
template <typename Deliver> std::vector<InputState> WindowStates(Deliver deliver) {
    InputResetDevices();
    InputState input;
    InputSettings settings;
    std::vector<InputState> states;
    for (int frame = 0; frame < kFrames; ++frame) {
        for (const auto& step : kSteps) {
            if (step.frame != frame) continue;
            deliver(step);
            EXPECT_TRUE(test::PumpUntil([&] { return KitKeyIs(step.key, step.down); })) << step.key << " never arrived";
        }
        PumpSdlEvents();
        input.Update(settings);
        states.push_back(input);
    }
    InputResetDevices();
    return states;
}

void RunInWindow() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::printf("%sno X video: %s\n", kSkipMarker, SDL_GetError());
        return;
    }
    // Placed away from the pointer (the screen's centre), so no mouse event reaches it.
    SDL_Window* window = SDL_CreateWindow("input", 1200, 900, 320, 240, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    InputSetWindowMapping({window, 1.0, 1.0, 0, 0});
    ASSERT_TRUE(InputInitialize());
    test::PumpUntil([&] { return (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0; });
    SDL_SetWindowInputFocus(window);
    test::PumpUntil([&] { return SDL_GetKeyboardFocus() == window; });

    const std::vector<InputState> scripted = ScriptedStates();

    // SDL key events pushed into SDL's queue, through the pump of the real window.
    auto pushed = WindowStates([](const KeyStep& step) {
        SDL_Event event{};
        event.type = step.down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = step.down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = SdlFromScanCode(ScanCodeFromName(step.key));
        SDL_PushEvent(&event);
    });
    ExpectSameStates(scripted, pushed, "pushed SDL events");

    // Key events of the X server itself, which SDL translates from X key codes.
    XTest xtest;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!xtest.Load() || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        std::printf("%sX test extension not available: only pushed SDL events were compared\n", kSkipMarker);
    } else {
        Display* display = info.info.x11.display;
        auto faked = WindowStates([&](const KeyStep& step) {
            unsigned char keycode = xtest.keysymToKeycode(display, xtest.stringToKeysym(step.keysym));
            ASSERT_NE(keycode, 0) << step.keysym;
            xtest.fakeKey(display, keycode, step.down ? 1 : 0, 0);
            xtest.sync(display, 0);
        });
        ExpectSameStates(scripted, faked, "X server key events");
    }
    InputShutdown();
    InputSetWindowMapping({});
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(InputUnderXvfb, KeyEventsOfARealWindowGiveTheScriptedState) {
    if (test::InXvfbChild(kChildVariable)) {
        RunInWindow();
        return;
    }
    // Run this test again in a child process on a virtual X server.
    const test::XvfbChildRun run = test::RunInXvfbChild(kChildVariable, "InputUnderXvfb.*", kSkipMarker);
    if (!run.skip.empty()) GTEST_SKIP() << run.skip;
    EXPECT_EQ(run.status, 0) << run.output;
    const size_t skip = run.output.find(kSkipMarker);
    if (skip != std::string::npos) std::printf("%s", run.output.substr(skip).c_str());
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

} // namespace
} // namespace tarn
