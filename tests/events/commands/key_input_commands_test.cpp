// The key-input commands on a scripted input record: reads at once and by waiting, the held-key filter,
// the repeat switches, forced inputs and the enable flags.
#include <gtest/gtest.h>

#include <algorithm>

#include "events/script_lines.h"

namespace tarn::test {
namespace {

// With this bit set the command waits for an input, leaving waitKeyInput set until one comes.
constexpr int32_t kWait = 1 << 7;
// Bits 8 and up pick the device as keyboard, pad or mouse. Without them the buttons and directions
// are read.
constexpr int32_t kKeyboard = 1 << 8, kPad = 2 << 8, kMouse = 3 << 8;

// Code 123, with the target variable and the settings word.
ScriptLine KeyInput(int32_t target, int32_t settings) {
    return Line({123, target, settings});
}

TEST(KeyInputCommands, ReadsAtOnce) {
    // Each case gives a settings word, a function that sets the input before the frame, and the
    // value expected in kVar0. A keyboard result is 100 plus the key index, so key 30 gives 130.
    struct Case {
        const char* name;
        int32_t settings;
        void (*press)(InputState&);
        int32_t result;
    } cases[] = {
        {"no key", 1 | 0x70, [](InputState&) {}, 0},
        {"confirm held", 0x10, [](InputState& in) { in.buttons[0] = 1; }, 10},
        {"cancel not asked for", 0x10, [](InputState& in) { in.buttons[1] = 1; }, 0},
        {"sub held", 0x40, [](InputState& in) { in.buttons[2] = 1; }, 12},
        {"eight directions", 2, [](InputState& in) { in.direction8 = 9; }, 9},
        {"up only", 3, [](InputState& in) { in.up = 1; }, 8},
        {"right only, up held", 6, [](InputState& in) { in.up = 1; }, 0},
        {"horizontal", 8, [](InputState& in) { in.horizontal = 4; }, 4},
        {"mouse y", kMouse | 2, [](InputState& in) { in.mouseY = 33; }, 33},
        {"middle button held", kMouse | 0x70, [](InputState& in) { in.mouseHeld[2] = 1; }, 22},
        {"first key down", kKeyboard, [](InputState& in) { in.keys[30] = 1; }, 130},
        {"escape is never captured", kKeyboard, [](InputState& in) { in.keys[1] = 1; }, 0},
    };
    for (const Case& c : cases) {
        // Each case gets its own harness, so no input carries over. kVar0 starts at 7, which shows
        // that a read with nothing pressed writes 0.
        ScriptHarness run({{KeyInput(kVar0, c.settings)}});
        run.runtime.variableStore.WriteInt(kVar0, 7);
        c.press(run.runtime.inputState);
        run.RunFrame();
        EXPECT_EQ(run.Int(kVar0), c.result) << c.name;
        // A read at once never leaves the interpreter waiting.
        EXPECT_FALSE(run.main.waitKeyInput);
    }
}

TEST(KeyInputCommands, AKeyHeldWhenTheWaitBeginsMustBePressedAgain) {
    ScriptHarness run({{KeyInput(kVar0, kKeyboard | kWait), SetVar(kVar0 + 1, 1)}});
    InputState& input = run.runtime.inputState;
    // Key 30 is down before the wait starts, and three frames pass without a result.
    input.keys[30] = 1;
    run.RunFrames(3);
    EXPECT_TRUE(run.main.waitKeyInput);
    EXPECT_EQ(run.Int(kVar0), 0);
    // Letting the key go is not a press, so the wait goes on.
    input.keys[30] = 0;
    run.RunFrame();
    EXPECT_TRUE(run.main.waitKeyInput);
    // Pressing the key again ends the wait with 130.
    input.keys[30] = 1;
    run.RunFrame();
    EXPECT_EQ(run.Int(kVar0), 130);
    EXPECT_FALSE(run.main.waitKeyInput);
    EXPECT_EQ(run.Int(kVar0 + 1), 0) << "the wait's last frame runs nothing more";
    run.RunFrame();
    EXPECT_EQ(run.Int(kVar0 + 1), 1);

    // Testing one code (bit 12) reports that key whenever it is down, held from the start or not.
    ScriptHarness single({{Line({123, kVar0, kKeyboard | kWait | (1 << 12), 130})}});
    // The key is held from the start and still reported in the first frame.
    single.runtime.inputState.keys[30] = 1;
    single.RunFrame();
    EXPECT_EQ(single.Int(kVar0), 130);
}

TEST(KeyInputCommands, WaitingReadsPressesAndRepeatSwitches) {
    // A direction wait with confirm: confirm held with its repeat switch on stops the direction pulses.
    ScriptHarness run({{KeyInput(kVar0, 1 | 0x10 | kWait)}});
    InputState& input = run.runtime.inputState;
    run.runtime.systemState.confirmKeyRepeat = 1;
    input.buttons[0] = 1;
    input.direction4 = input.direction4Trigger = 8;
    run.RunFrames(2);
    EXPECT_TRUE(run.main.waitKeyInput);
    // With the repeat switch off, the pending direction 8 is read on the next frame.
    run.runtime.systemState.confirmKeyRepeat = 0;
    run.RunFrame();
    EXPECT_EQ(run.Int(kVar0), 8);

    // While a text entry runs the wait ignores every key.
    ScriptHarness entry({{KeyInput(kVar0, 0x10 | kWait)}});
    // While textEntryState is non-zero the confirm press is ignored. Once it is cleared, the press
    // gives confirm's 10.
    entry.runtime.systemState.textEntryState = 1;
    entry.runtime.inputState.buttonsPressed[0] = 1;
    entry.RunFrames(2);
    EXPECT_TRUE(entry.main.waitKeyInput);
    entry.runtime.systemState.textEntryState = 0;
    entry.RunFrame();
    EXPECT_EQ(entry.Int(kVar0), 10);

    // A waiting read of a single direction reacts to a press, and to a beat while that key is held.
    ScriptHarness up({{KeyInput(kVar0, 3 | kWait)}});
    up.runtime.inputState.up = 1;
    up.RunFrame();
    EXPECT_TRUE(up.main.waitKeyInput) << "held, no press, no beat";
    // A direction trigger while up is held gives up's 8.
    up.runtime.inputState.direction4Trigger = 8;
    up.RunFrame();
    EXPECT_EQ(up.Int(kVar0), 8);

    // A waiting mouse read takes new presses only.
    ScriptHarness mouse({{KeyInput(kVar0, kMouse | 0x30 | kWait)}});
    // A held button with no new press leaves the wait running. The press that follows gives 21.
    mouse.runtime.inputState.mouseHeld[1] = 1;
    mouse.RunFrame();
    EXPECT_TRUE(mouse.main.waitKeyInput);
    mouse.runtime.inputState.mousePressed[1] = 1;
    mouse.RunFrame();
    EXPECT_EQ(mouse.Int(kVar0), 21);
}

TEST(KeyInputCommands, AutoKeyInputForcesForOneUpdate) {
    const int32_t mode1 = 1 << 28, mode2 = 2 << 28;
    ScriptHarness run({{Line({125, 0x1 | 0x80 | 0x8}), Line({125, mode1, 50}), Line({125, mode1, 400}),
                        Line({125, mode2 | 0x2 | 0x8 | 0x10, 7, 9})}});
    // One frame runs all four commands, and the forced fields are checked right after it.
    run.RunFrame();
    const InputState& input = run.runtime.inputState;
    EXPECT_EQ(input.forcedButtons[kSlotConfirm], 1);
    EXPECT_EQ(input.forcedButtons[kSlotUp], 1);
    EXPECT_EQ(std::count(std::begin(input.forcedButtons), std::end(input.forcedButtons), 1), 2) << "bit 3 selects none";
    EXPECT_EQ(input.forcedKeys[0], 1);
    EXPECT_EQ(input.forcedKeys[255], 1);
    EXPECT_EQ(input.forcedMouseRight, 1);
    EXPECT_EQ(input.forcedMouseLeft, 0);
    // Mode 2 with 7 and 9 gives the mouse position. The wheel also gets 7, with forcedWheelGiven
    // set.
    EXPECT_EQ(input.forcedMouseX, 7);
    EXPECT_EQ(input.forcedMouseY, 9);
    EXPECT_EQ(input.forcedWheelGiven, 1);
    EXPECT_EQ(input.forcedWheel, 7);
}

TEST(KeyInputCommands, KeyInputControlSwitchesKeysAndDevices) {
    // Mode 0: per selected basic key, 0 on, 1 readable only, 2 and 3 off.
    struct Case {
        int32_t use;
        uint8_t read, hero;
    } cases[] = {{0, 1, 1}, {1, 1, 0}, {2, 0, 0}, {3, 0, 0}};
    for (const Case& c : cases) {
        // Bit 0x2 picks the cancel slot and bits 8 and up carry the use value, while confirm stays
        // enabled.
        ScriptHarness run({{Line({126, 0x2 | (c.use << 8)})}});
        run.RunFrame();
        const InputState& input = run.runtime.inputState;
        EXPECT_EQ(input.buttonEnabled[kSlotCancel], c.read) << c.use;
        EXPECT_EQ(input.systemUseEnabled[kSlotCancel], c.hero) << c.use;
        EXPECT_EQ(input.buttonEnabled[kSlotConfirm], 1);
    }
    // Mode 1: the raw -1 switches every key; a variable holding -1 switches key 0.
    const int32_t off = (1 << 28) | (1 << 8);
    ScriptHarness all({{Line({126, off, -1})}});
    all.RunFrame();
    EXPECT_EQ(std::count(std::begin(all.runtime.inputState.keyEnabled), std::end(all.runtime.inputState.keyEnabled), 0),
              256);
    // The variable form reads -1 from kVar0 and switches only key 0. The forms off | 2 and off | 1
    // switch off the pad and the mouse.
    ScriptHarness one({{SetVar(kVar0, -1), Line({126, off, kVar0}), Line({126, off | 2}), Line({126, off | 1})}});
    one.RunFrame();
    const InputState& input = one.runtime.inputState;
    EXPECT_EQ(input.keyEnabled[0], 0);
    // Exactly one key is off, so the -1 read from the variable did not reach every key.
    EXPECT_EQ(std::count(std::begin(input.keyEnabled), std::end(input.keyEnabled), 0), 1);
    EXPECT_EQ(input.padEnabled, 0);
    EXPECT_EQ(input.mouseEnabled, 0);
}

} // namespace
} // namespace tarn::test
