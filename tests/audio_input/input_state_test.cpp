// The input update over scripted frames: directions and latches, key repeat, buttons, mouse, wheel, focus,
// forced inputs, enable flags and replay.
#include "audio_input/input_state.h"

#include "audio_input/scripted_input_run.h"
#include "platform/input/window_cursor.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace tarn {
namespace {

using test::ScriptedInputRun;
using Values = std::vector<int>;

// Each scripted change falls on an even frame, and the odd frame after it shows the held state, so
// the pressed fields fire once per change. Releasing right while left is held makes left count
// again, with direction8Pressed 4 but direction4Pressed 0. Up with left held gives the diagonal 7,
// while direction4 takes the newer up.
TEST(InputState, OppositeDirectionsFollowTheLastPressAndFallBack) {
    ScriptedInputRun run("0 press LEFT\n"
                         "2 press RIGHT\n"
                         "4 release RIGHT\n"
                         "6 press UP\n"
                         "8 release LEFT UP\n");
    struct Row {
        int direction8, direction4, vertical, horizontal, direction8Pressed, direction4Pressed;
    };
    const Row expected[] = {
        {4, 4, 0, 4, 4, 4}, {4, 4, 0, 4, 0, 0}, // left
        {6, 6, 0, 6, 6, 6}, {6, 6, 0, 6, 0, 0}, // right pressed while left is held
        {4, 4, 0, 4, 4, 0}, {4, 4, 0, 4, 0, 0}, // right released: back to left
        {7, 8, 8, 4, 7, 8}, {7, 8, 8, 4, 0, 0}, // up with left
        {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
    };
    for (int frame = 0; frame < 10; ++frame) {
        const InputState& s = run.Step();
        const Row& e = expected[frame];
        EXPECT_EQ(s.direction8, e.direction8) << "frame " << frame;
        EXPECT_EQ(s.direction4, e.direction4) << "frame " << frame;
        EXPECT_EQ(s.vertical, e.vertical) << "frame " << frame;
        EXPECT_EQ(s.horizontal, e.horizontal) << "frame " << frame;
        EXPECT_EQ(s.direction8Pressed, e.direction8Pressed) << "frame " << frame;
        EXPECT_EQ(s.direction4Pressed, e.direction4Pressed) << "frame " << frame;
    }
}

TEST(InputState, FourWayLatchKeepsTheLastPressAndFallsBackInOrder) {
    // Releasing up while down and right are held falls back to down, the first of up's order (down, left,
    // right), not to right, which was pressed later.
    ScriptedInputRun run("0 press DOWN\n1 press RIGHT\n2 press NUMPAD8\n3 release NUMPAD8\n4 release RIGHT\n");
    // Down gives 2, and right, pressed later, gives 6. Keypad 8 counts as up and gives 8. Its
    // release falls back to 2, and releasing right leaves 2.
    EXPECT_EQ(run.Collect(5, [](const InputState& s) { return s.direction4; }), (Values{2, 6, 8, 2, 2}));
    // Up then down (pressed last) are held: down counts; releasing it falls back to up.
    ScriptedInputRun again("0 press UP\n1 press DOWN\n2 release DOWN\n");
    // Packs direction8 and vertical into one value: 88 is up on both, and 22 is down on both.
    EXPECT_EQ(again.Collect(3, [](const InputState& s) { return s.direction8 * 10 + s.vertical; }),
              (Values{88, 22, 88}));
}

// Holds a direction and confirm from update 0 and records the beats of the first 40 updates. The
// direction beats on the press, after the delay, then every interval. Confirm repeats one update
// before each direction beat after the first.
TEST(InputState, KeyRepeatBeatsAtTheConfiguredDelays) {
    struct Row {
        int frameStepFactor, delay, interval;
        Values directionBeats; // updates with direction4Trigger set while the key is held from update 0
        Values confirmBeats;   // updates with confirmRepeat set
    };
    // With a step factor of 2, both settings are halved and cut toward zero: 16 becomes 8, and 5
    // becomes 2.
    const Row rows[] = {
        {1, 16, 5, {0, 16, 21, 26, 31, 36}, {15, 20, 25, 30, 35}}, // 60 frames per second
        {2, 16, 5, {0, 8, 10, 12, 14, 16}, {7, 9, 11, 13, 15}},    // 30 frames per second: 8 then every 2
        {1, 1, 1, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}},            // the shortest settings
        {1, 3, 20, {0, 3, 23}, {2, 22}},
    };
    for (const Row& row : rows) {
        ScriptedInputRun run("0 press DOWN Z\n");
        run.settings.FrameStepFactor = row.frameStepFactor;
        run.settings.keyRepeatDelay = row.delay;
        run.settings.keyRepeatInterval = row.interval;
        Values directionBeats, confirmBeats;
        for (int frame = 0; frame < 40; ++frame) {
            const InputState& s = run.Step();
            if (s.direction4Trigger) {
                directionBeats.push_back(frame);
                // Every direction beat, the first press included, sets all three trigger fields to
                // 2.
                EXPECT_EQ(s.direction4Trigger, 2);
                EXPECT_EQ(s.direction8Trigger, 2);
                EXPECT_EQ(s.verticalTrigger, 2);
            }
            if (s.confirmRepeat) confirmBeats.push_back(frame);
        }
        // Only as many beats as are listed are compared; a shorter recording stays shorter and
        // fails the comparison.
        directionBeats.resize(std::min(directionBeats.size(), row.directionBeats.size()));
        confirmBeats.resize(std::min(confirmBeats.size(), row.confirmBeats.size()));
        EXPECT_EQ(directionBeats, row.directionBeats) << "factor " << row.frameStepFactor << " delay " << row.delay;
        EXPECT_EQ(confirmBeats, row.confirmBeats) << "factor " << row.frameStepFactor << " delay " << row.delay;
    }
}

// Z goes down at update 1 and up at 4. It is held for updates 1 to 3 and pressed only on 1, and
// the held count runs 1, 2, 3 and drops to 0 on release.
TEST(InputState, ConfirmIsPressedForExactlyOneUpdate) {
    ScriptedInputRun run("1 press Z\n4 release Z\n");
    Values held, pressed, frames;
    for (int frame = 0; frame < 6; ++frame) {
        const InputState& s = run.Step();
        held.push_back(s.buttons[0]);
        pressed.push_back(s.buttonsPressed[0]);
        frames.push_back(s.confirmHeldFrames);
    }
    EXPECT_EQ(held, (Values{0, 1, 1, 1, 0, 0}));
    EXPECT_EQ(pressed, (Values{0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(frames, (Values{0, 1, 2, 3, 0, 0}));
    // Held for ever: the count stops at the largest int.
    ScriptedInputRun forever("0 press Z\n");
    // Starting from INT32_MAX while held checks that the count saturates rather than wraps.
    forever.input.confirmHeldFrames = INT32_MAX;
    EXPECT_EQ(forever.Step().confirmHeldFrames, INT32_MAX);
}

TEST(InputState, ButtonsFromKeysPadAndConfiguration) {
    struct Row {
        const char* script;
        int confirm, cancel, sub, fourth;
    };
    // Each row scripts one input for a single update. The left pad trigger makes the fourth button
    // at 10, but not at 9.
    const Row rows[] = {
        {"0 press Z", 1, 0, 0, 0},
        {"0 press RETURN", 1, 0, 0, 0},
        {"0 press SPACE", 1, 0, 0, 0},
        {"0 press NUMPADENTER", 1, 0, 0, 0},
        {"0 press X", 0, 1, 0, 0},
        {"0 press ESCAPE", 0, 1, 0, 0},
        {"0 press BACK", 0, 1, 0, 0},
        {"0 press NUMPAD0", 0, 1, 0, 0},
        {"0 press INSERT", 0, 1, 0, 0},
        {"0 press #148", 0, 0, 0, 0}, // cancels only in replay playback
        {"0 press C", 0, 0, 1, 0},
        {"0 press LSHIFT", 0, 0, 1, 0},
        {"0 press RSHIFT", 0, 0, 1, 0},
        {"0 pad press 1", 1, 0, 0, 0},
        {"0 pad press 2", 0, 1, 0, 0},
        {"0 pad press 3", 0, 0, 1, 0},
        {"0 pad trigger left 10", 0, 0, 0, 1},
        {"0 pad trigger left 9", 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        ScriptedInputRun run(row.script);
        const InputState& s = run.Step();
        EXPECT_EQ(s.buttons[0], row.confirm) << row.script;
        EXPECT_EQ(s.buttons[1], row.cancel) << row.script;
        EXPECT_EQ(s.buttons[2], row.sub) << row.script;
        EXPECT_EQ(s.buttons[3], row.fourth) << row.script;
    }
    // Rebound: confirm on A (scan 30) and pad button 4; Z no longer confirms.
    ScriptedInputRun rebound("0 press Z\n1 release Z\n1 press A\n2 release A\n2 pad press 4\n");
    // Slot 0's keyboard and pad entries are replaced before the first update.
    rebound.settings.keyConfig.keyboard[0] = 130;
    rebound.settings.keyConfig.pad[0] = 0x80;
    // Update 0 has only Z and reads 0. Update 1 has A and reads 1. Update 2 has pad button 4 and
    // reads 1.
    EXPECT_EQ(rebound.Collect(3, [](const InputState& s) { return s.buttons[0]; }), (Values{0, 1, 1}));
    // A damaged configuration names no key.
    ScriptedInputRun damaged("0 press Z\n");
    // With entries outside any key range, the update must still not take Z as confirm.
    damaged.settings.keyConfig.keyboard[0] = 999999;
    damaged.settings.keyConfig.keyboard[1] = -5;
    EXPECT_EQ(damaged.Step().buttons[0], 0);
}

// Forces every kind of input for one update and disables Z and the confirm slot, then checks that
// the forcing lasts for that update only.
TEST(InputState, EnableFlagsAndForcedInputsLastOneUpdate) {
    ScriptedInputRun run("0 press Z RETURN A\n");
    run.input.keyEnabled[44] = 0; // Z
    run.input.buttonEnabled[kSlotConfirm] = 0;
    run.input.forcedButtons[kSlotConfirm] = 1;
    run.input.forcedButtons[kSlotUp] = 1;
    run.input.forcedKeys[57] = 1; // Space
    run.input.forcedMouseX = 100;
    run.input.forcedMouseY = 50;
    run.input.forcedMouseRight = 1;
    run.input.forcedWheelGiven = 1;
    run.input.forcedWheel = -3;
    run.input.forcedInputGiven = 1;
    const InputState& first = run.Step();
    EXPECT_EQ(first.buttons[0], 1); // forced, though confirm is disabled
    EXPECT_EQ(first.up, 1);
    // The disabled Z is dropped from keys but still seen in rawKeys. Space is forced, and A passes
    // through live.
    EXPECT_EQ(first.keys[44], 0);
    EXPECT_EQ(first.rawKeys[44], 1);
    EXPECT_EQ(first.keys[57], 1);
    EXPECT_EQ(first.keys[30], 1);
    EXPECT_EQ(first.mouseX, 100);
    EXPECT_EQ(first.rawMouseY, 50);
    EXPECT_EQ(first.mouseHeld[1], 1);
    EXPECT_EQ(first.wheel, -3);
    // After the update, the forced values are used up: forcedMouseX returns to -1000 and
    // forcedInputGiven to 0.
    EXPECT_EQ(first.forcedMouseX, -1000);
    EXPECT_EQ(first.forcedInputGiven, 0);
    const InputState& second = run.Step();
    EXPECT_EQ(second.buttons[0], 0); // Return is held, but confirm is disabled
    EXPECT_EQ(second.up, 0);
    // The forced Space and right button are gone without any release being scripted.
    EXPECT_EQ(second.keys[57], 0);
    EXPECT_EQ(second.mouseHeld[1], 0);
    EXPECT_EQ(second.mouseX, 0); // the device's position again
    // While the mouse does not count, the position stays where it was.
    run.input.forcedMouseX = 100;
    run.Step();
    // The previous update took the forced X of 100. With the mouse disabled, the next update keeps
    // it instead of reading the device's 0.
    run.input.mouseEnabled = 0;
    EXPECT_EQ(run.Step().mouseX, 100);
}

// At ScreenScale 2, device positions are halved and clamped to 0 to 320 and 0 to 240. A press made
// off the screen is ignored, and a drag off it keeps the button held. Deltas are measured between
// clamped positions, from 0, 0 before the first update.
TEST(InputState, MousePressThatLeavesTheScreenStaysHeld) {
    ScriptedInputRun run("0 mouse move 700 100\n0 mouse press left\n1 mouse release left\n"
                         "2 mouse move 100 100\n3 mouse press left\n4 mouse move 700 500\n5 mouse release left\n"
                         "6 mouse move 639 479\n7 mouse move -20 -20\n");
    run.settings.ScreenScale = 2; // a 320 x 240 game on a 640 x 480 surface
    struct Row {
        int held, pressed, x, y, dx, dy;
    };
    const Row expected[] = {
        {0, 0, 320, 50, 320, 50}, // a press outside the screen is not taken
        {0, 0, 320, 50, 0, 0},      {0, 0, 50, 50, -270, 0},  {1, 1, 50, 50, 0, 0},
        {1, 0, 320, 240, 270, 190}, // dragged out: still held, clamped to the screen
        {0, 0, 320, 240, 0, 0},     {0, 0, 319, 239, -1, -1}, {0, 0, 0, 0, -319, -239},
    };
    for (int frame = 0; frame < 8; ++frame) {
        const InputState& s = run.Step();
        const Row& e = expected[frame];
        EXPECT_EQ(s.mouseHeld[0], e.held) << "frame " << frame;
        EXPECT_EQ(s.mousePressed[0], e.pressed) << "frame " << frame;
        EXPECT_EQ(s.mouseX, e.x) << "frame " << frame;
        EXPECT_EQ(s.mouseY, e.y) << "frame " << frame;
        EXPECT_EQ(s.mouseDeltaX, e.dx) << "frame " << frame;
        EXPECT_EQ(s.mouseDeltaY, e.dy) << "frame " << frame;
    }
    // rawMouseX keeps the device's -20, neither clamped nor divided by ScreenScale.
    EXPECT_EQ(run.input.rawMouseX, -20);
}

TEST(InputState, MouseThroughAScaledWindow) {
    ScriptedInputRun run("0 mouse move 210 111\n");
    // No window, a scale of 1.5 on both axes, and a 30-pixel offset on x.
    InputSetWindowMapping({nullptr, 1.5, 1.5, 30, 0});
    const InputState& s = run.Step();
    // (210 - 30) / 1.5 = 120, 111 / 1.5 = 74; a scale other than 1 and 0.5 adds one.
    EXPECT_EQ(s.rawMouseX, 121);
    EXPECT_EQ(s.rawMouseY, 75);
    // Restores the default mapping so later tests are not scaled.
    InputSetWindowMapping({});
}

TEST(InputState, WheelCountsOnlyAfterTwoActiveUpdates) {
    ScriptedInputRun run("0 wheel 3\n2 wheel 2\n3 wheel -1\n3 wheel -1\n5 focus off\n5 wheel 4\n6 focus on\n"
                         "8 wheel 1\n");
    // The wheel reads 0 for the first two updates, and again for two updates after focus returns
    // at 6. So the turn at 5 is lost, and the one at 8 counts. Two turns in one update are summed
    // to -2.
    EXPECT_EQ(run.Collect(10, [](const InputState& s) { return s.wheel; }), (Values{0, 0, 2, -2, 0, 0, 0, 0, 1, 0}));
}

TEST(InputState, KeyHeldThroughDeactivationIsPressedAgain) {
    // Focus off at update 2 drops the held Z from the game state, while rawKeys still sees it;
    // when focus returns at 4, Z counts as a new press. F10 packs held, pressed and released as
    // hundreds, tens and units: 110 on each press, and 1 on the release at 5.
    ScriptedInputRun run("0 press Z F10\n2 focus off\n4 focus on\n5 release F10\n");
    Values pressed, held, raw, f10;
    for (int frame = 0; frame < 7; ++frame) {
        const InputState& s = run.Step();
        pressed.push_back(s.buttonsPressed[0]);
        held.push_back(s.buttons[0]);
        raw.push_back(s.rawKeys[44]);
        f10.push_back(s.f10Held * 100 + s.f10Pressed * 10 + s.f10Released);
    }
    EXPECT_EQ(held, (Values{1, 1, 0, 0, 1, 1, 1}));
    EXPECT_EQ(pressed, (Values{1, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(raw, (Values{1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(f10, (Values{110, 100, 0, 0, 110, 1, 0}));
}

TEST(InputState, ModifierAndSpecialKeys) {
    ScriptedInputRun run("0 press RCONTROL LSHIFT RALT SYSRQ RETURN ESCAPE LWIN F5\n1 focus off\n");
    const InputState& s = run.Step();
    // Every key of update 0 is new, so each held and pressed flag adds 1; alt is counted as held
    // only.
    EXPECT_EQ(s.ctrlHeld + s.ctrlPressed + s.shiftHeld + s.shiftPressed + s.altHeld, 5);
    EXPECT_EQ(s.printHeld + s.printPressed + s.enterHeld + s.enterPressed, 4);
    EXPECT_EQ(s.escapeHeld + s.escapePressed + s.windowsKeyHeld + s.windowsKeyPressed, 4);
    EXPECT_EQ(s.f5Held + s.f5Pressed, 2);
    const InputState& inactive = run.Step();
    // With focus off, these read 0 although the keys are still down.
    EXPECT_EQ(inactive.ctrlHeld + inactive.shiftHeld + inactive.altHeld + inactive.printHeld + inactive.enterHeld, 0);
    EXPECT_EQ(inactive.f5Held, 0);
    EXPECT_EQ(inactive.windowsKeyHeld, 1); // read also while inactive
}

TEST(InputState, HiddenCursorReturnsAboveTheWindowAndWhenInactive) {
    ScriptedInputRun run("0 mouse move 10 10\n1 mouse move 10 -1\n2 mouse move 10 -5\n3 mouse move 10 -1\n"
                         "4 mouse move 10 0\n5 focus off\n");
    run.settings.MouseCursorShown = 0;
    // The hidden cursor stays hidden at y = -1 coming from inside the window and shows at -5. It
    // stays shown at -1 after that, hides again at 0, and shows when focus is lost.
    EXPECT_EQ(run.Collect(6, [](const InputState&) { return WinIsCursorShown(); }), (Values{0, 0, 1, 1, 0, 1}));
}

TEST(InputState, ResetClearsLatchesButKeepsTheFourWayLatch) {
    ScriptedInputRun run("0 press UP\n");
    run.Step();
    // Disables a key and the mouse so the reset can be seen to enable them again.
    run.input.keyEnabled[3] = 0;
    run.input.mouseEnabled = 0;
    run.input.Reset();
    EXPECT_EQ(run.input.verticalUp, 0);
    // The vertical latch is cleared, but the four-way latch for up survives the reset.
    EXPECT_EQ(run.input.fourWayUp, 1);
    EXPECT_EQ(run.input.keyEnabled[3], 1);
    EXPECT_EQ(run.input.mouseEnabled, 1);
    EXPECT_EQ(run.input.forcedWheel, -1000);
    // Up is still held and was held before: no new press after the reset.
    EXPECT_EQ(run.Step().upPressed, 0);
    // direction8 is 8 again, from the up key still held.
    EXPECT_EQ(run.input.direction8, 8);
}

// Records each frame's eight key bytes. It plays bit i of each toPlay entry back as byte i, and
// zeros once the entries run out.
class FakeReplay : public InputReplayLink {
public:
    std::vector<std::vector<int>> recorded;
    std::vector<uint8_t> toPlay; // key bits per frame
    size_t played = 0;
    void RecordFrame(const uint8_t keys[8]) override { recorded.emplace_back(keys, keys + 8); }
    void PlayFrame(uint8_t keys[8]) override {
        uint8_t bits = played < toPlay.size() ? toPlay[played] : 0;
        ++played;
        for (int i = 0; i < 8; ++i)
            keys[i] = (bits >> i) & 1;
    }
};

TEST(InputState, LiveUpdatesRecordTheGameKeys) {
    ScriptedInputRun run("0 press UP Z\n1 release UP Z\n1 press RIGHT X C\n1 pad trigger left 255\n");
    FakeReplay replay;
    run.settings.replayRecord = &replay;
    run.Step();
    run.Step();
    ASSERT_EQ(replay.recorded.size(), 2u);
    // Update 0 holds up and Z, giving bytes 0 and 4. Update 1 holds right, X, C and the full left
    // trigger, giving bytes 3, 5, 6 and 7.
    EXPECT_EQ(replay.recorded[0], (std::vector<int>{1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(replay.recorded[1], (std::vector<int>{0, 0, 0, 1, 0, 1, 1, 1}));
}

TEST(InputState, PlaybackFollowsTheRecordWhileLiveButtonsStillCount) {
    ScriptedInputRun run("0 press LEFT Z\n1 press #148 LSHIFT\n");
    FakeReplay replay;
    // 0x11 sets bytes 0 and 4, up and confirm, for two updates; 0x28 sets bytes 3 and 5, right and
    // cancel.
    replay.toPlay = {0x11, 0x11, 0x28};
    run.settings.replayRecord = &replay;
    run.settings.ReplayPlaybackFlag = true;
    const InputState& first = run.Step();
    EXPECT_EQ(first.up, 1);
    EXPECT_EQ(first.left, 0); // live left does not reach the game
    EXPECT_EQ(first.buttons[0], 1);
    EXPECT_EQ(first.buttonsPressed[0], 1);
    EXPECT_EQ(first.deviceButtons[0], 1); // live Z
    // deviceButtons follows the live keys during playback too; here Z reads held but not newly
    // pressed.
    EXPECT_EQ(first.deviceButtonsPressed[0], 0);
    EXPECT_EQ(first.direction8, 8);
    const InputState& second = run.Step();
    EXPECT_EQ(second.deviceButtons[1] + second.deviceButtons[2], 2); // scan 148 and Shift
    // The second 0x11 repeats confirm, so it is held but not pressed again.
    EXPECT_EQ(second.buttonsPressed[0], 0);
    const InputState& third = run.Step();
    EXPECT_EQ(third.right + third.buttons[1], 2);
    // Ended: the update does nothing at all.
    run.settings.ReplayEndedFlag = true;
    InputState before = run.input;
    run.Step();
    EXPECT_TRUE(run.input == before);
    EXPECT_EQ(replay.played, 3u);
}

} // namespace
} // namespace tarn
