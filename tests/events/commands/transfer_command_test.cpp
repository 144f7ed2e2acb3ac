// The transfer command: who and where by its argument table, the pending request, and the transitions.
#include <gtest/gtest.h>

#include "data/error_location.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/interpreter_links.h"
#include "events/world_scripts.h"
#include "support/world_harness.h"

namespace tarn::test {
namespace {

struct CaptureCounter final : link::TransitionScreen {
    void LoadTransitionGraphic(int32_t, int32_t, bool) override {}
    void CaptureTransitionScreen(int32_t, int32_t) override { ++captures; }
    void CaptureFrozenStill(int32_t, int32_t) override {}
    int32_t captures = 0;
};

// Map 0 (20 x 15) with map event 1 at (2, 2); the hero stands at (1, 1) facing left.
class TransferCommand : public ::testing::Test {
protected:
    // Event 1 is built with a single empty page, so the frame run in RunOnce only executes the
    // command under test.
    TransferCommand() : run(WorldScriptGame({}, {{1, 2, 2, 0, {{}}}})) {
        // The counter is hooked in before the map is entered, so every transfer in these tests
        // reaches it.
        run.runtime.links.transitionScreen = &screen;
        EXPECT_TRUE(run.EnterStartMap());
        // Each hero transfer in the first test copies this direction 4 into transferOption.
        run.runtime.hero.direction = 4;
    }

    // Runs `ints` as event 1's command for one frame; true when the command was done.
    bool RunOnce(std::vector<int32_t> ints) {
        list = {Command(std::move(ints)), Command({kEndOfCommands})};
        Interpreter interpreter;
        interpreter.Init(0, false);
        interpreter.Start(&list, 1, -1);
        run.runtime.FrameCommandCounter = 0;
        interpreter.RunFrame();
        return !(interpreter.IsRunning() && interpreter.line == 0);
    }

    WorldHarness run;
    CaptureCounter screen;
    CommandList list;
};

TEST_F(TransferCommand, TheHerosDestinationByTheArgumentTable) {
    struct Case {
        const char* what;
        std::vector<int32_t> ints;
        int32_t map, x, y;
    };
    // kX 7 and kY 8 are doubled into half-tiles as 14 and 16, and kMap 9 is taken as it is.
    // kHeroRef holds -2, which through a variable names the hero. kLarge holds 0x40000001, which
    // overflows when doubled.
    constexpr int32_t kX = kVar0, kY = kVar0 + 1, kMap = kVar0 + 2, kHeroRef = kVar0 + 3, kLarge = kVar0 + 4;
    // Tile arguments are doubled into half-tiles, so 3, 4 becomes 6, 8. A sixth argument with bit
    // 0 set takes them as half-tiles, so 3, 4 stays 3, 4. The -10001 case reads record 2 of system
    // type 7. Doubling 0x40000001 wraps to -2147483646.
    const Case cases[] = {
        {"five arguments: tiles", {130, -1, 3, 4, 2}, 2, 6, 8},
        {"-1 keeps the map", {130, -1, 3, 4, -1}, 0, 6, 8},
        {"half-tiles", {130, -1, 3, 4, 5, 1}, 5, 3, 4},
        {"six arguments, tiles", {130, -1, 3, 4, 5, 0x10}, 5, 6, 8},
        {"variables", {130, -1, kX, kY, kMap, 0}, 9, 14, 16},
        {"the hero through a variable stays on the map", {130, kHeroRef, 3, 4, 6, 0}, 0, 6, 8},
        {"a stored place whose cells name variables", {130, -10001, 2, 0, 0}, 9, 14, 16},
        {"doubling wraps", {130, -1, kLarge, 0, 1}, 1, -2147483646, 0},
    };
    run.runtime.variableStore.WriteInt(kX, 7);
    run.runtime.variableStore.WriteInt(kY, 8);
    run.runtime.variableStore.WriteInt(kMap, 9);
    run.runtime.variableStore.WriteInt(kHeroRef, -2);
    run.runtime.variableStore.WriteInt(kLarge, 0x40000001);
    Database& system = run.sysDataBase;
    system.SetDataCount(7, 3);
    // The record's fields 0 to 2 hold the numbers of the map, x and y variables, not their values,
    // so the stored place resolves to map 9 at 14, 16.
    system.WriteInt(7, 2, 0, kMap);
    system.WriteInt(7, 2, 1, kX);
    system.WriteInt(7, 2, 2, kY);
    GameSystem& game = run.runtime.gameSystem;
    for (const Case& c : cases) {
        // The pending request is cleared between cases; otherwise the next hero transfer would
        // wait for it and RunOnce would return false.
        game.transferRequested = game.transitionRunning = 0;
        game.transferOption = 0;
        EXPECT_TRUE(RunOnce(c.ints)) << c.what;
        EXPECT_EQ(game.transferRequested, 1) << c.what;
        EXPECT_EQ(game.transferMap, c.map) << c.what;
        EXPECT_EQ(game.transferX, c.x) << c.what;
        EXPECT_EQ(game.transferY, c.y) << c.what;
        EXPECT_EQ(game.transferOption, 4) << c.what << ": the hero's direction";
    }
    // The value 2 is the start tile 1 in half-tiles, so a hero transfer only records the request.
    EXPECT_EQ(run.runtime.hero.x, 2) << "the hero itself waits for the transfer";
    EXPECT_TRUE(run.recorder.reports.empty());
}

TEST_F(TransferCommand, APendingTransferOrTransitionIsWaitedFor) {
    GameSystem& game = run.runtime.gameSystem;
    // The hero pauses one frame after asking.
    list = {Command({130, -1, 3, 4, -1}), Command(AddVar(kVar0, 1).ints), Command({kEndOfCommands})};
    Interpreter interpreter;
    interpreter.Init(0, false);
    interpreter.Start(&list, -1, -1);
    run.runtime.FrameCommandCounter = 0;
    // The first frame only records the request; the AddVar is held back until the next frame.
    interpreter.RunFrame();
    EXPECT_EQ(run.Int(kVar0), 0);
    interpreter.RunFrame();
    EXPECT_EQ(run.Int(kVar0), 1);

    // transferRequested is still 1 from the command above, so this one waits and transferX keeps
    // 6, which is 3 doubled.
    EXPECT_FALSE(RunOnce({130, -1, 5, 5, -1})) << "a request still waits";
    EXPECT_EQ(game.transferX, 6);
    game.transferRequested = 0;
    game.transitionRunning = 1;
    EXPECT_FALSE(RunOnce({130, -1, 5, 5, -1})) << "a transition still runs";
    // Here -2 places event 1 directly, so it holds neither on a pending request nor on a running
    // transition.
    EXPECT_TRUE(RunOnce({130, -2, 5, 5})) << "other characters never wait";
    game.transitionRunning = 0;
    EXPECT_TRUE(RunOnce({130, -1, 5, 5, -1}));
    // The value 10 is the argument 5 doubled, now that nothing is pending.
    EXPECT_EQ(game.transferX, 10);
}

TEST_F(TransferCommand, OtherCharactersArePlacedAtOnce) {
    MapEvent& event = *run.map().FindEvent(1);
    // Event 1 moves at once, and 5, 6 become 10, 12 in half-tiles.
    EXPECT_TRUE(RunOnce({130, -2, 5, 6}));
    EXPECT_EQ(event.x, 10);
    EXPECT_EQ(event.y, 12);
    run.runtime.variableStore.WriteInt(kVar0, 1);
    EXPECT_TRUE(RunOnce({130, kVar0, 5, 6, 0, 1})) << "map event 1 named by a variable, in half-tiles";
    EXPECT_EQ(event.x, 5);
    EXPECT_EQ(event.y, 6);
    run.runtime.variableStore.WriteInt(kVar0, -3);
    EXPECT_TRUE(RunOnce({130, kVar0, 4, 3, 0, 0}));
    // The 4 in tiles becomes 8 in half-tiles.
    EXPECT_EQ(run.runtime.hero.party[0].x, 8) << "-3 through a variable: the first party member";
    // These numbers match no character: the command still completes, requests no transfer and
    // reports nothing.
    for (int32_t nobody : {-1000, -5000, 99}) {
        run.runtime.variableStore.WriteInt(kVar0, nobody);
        EXPECT_TRUE(RunOnce({130, kVar0, 4, 3, 0, 0})) << nobody;
    }
    EXPECT_EQ(run.runtime.gameSystem.transferRequested, 0);
    EXPECT_TRUE(run.recorder.reports.empty());

    // Outside the map: reported, and the event ends up on the last column.
    EXPECT_TRUE(RunOnce({130, -2, 25, 3}));
    ASSERT_EQ(run.recorder.reports.size(), 1u);
    // 38 is column 19 in half-tiles, the last of 20, and y 3 becomes 6.
    EXPECT_EQ(event.x, 38);
    EXPECT_EQ(event.y, 6);
}

TEST_F(TransferCommand, TransitionsCaptureTheScreen) {
    GameSystem& game = run.runtime.gameSystem;
    // A running transition copies this value into transitionSetting[2].
    game.transitionSetting[1] = 30;
    struct Case {
        const char* what;
        int32_t options;
        bool windowOpen;
        int32_t captures, transferTransition, running;
    };
    // In the sixth argument, the 0x10 to 0x30 nibble picks the transition kind and bit 0
    // half-tiles. Kind 2 also sets transferTransition, and an open text window stops kinds 1 and
    // 2.
    const Case cases[] = {
        {"none", 0x00, false, 0, 0, 0},
        {"1", 0x10, false, 1, 0, 1},
        {"2", 0x21, false, 1, 1, 1},
        {"2 with a window open: no capture, and the map stays drawn", 0x20, true, 0, 0, 0},
        {"1 with a window open", 0x10, true, 0, 0, 0},
        {"values above 2 do nothing", 0x30, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        game.transferRequested = game.transitionRunning = game.transferTransition = 0;
        // Hold is set so a case that starts a transition shows it cleared.
        game.transitionHold = 1;
        game.textWindowOpen = c.windowOpen ? 1 : 0;
        screen.captures = 0;
        EXPECT_TRUE(RunOnce({130, -1, 3, 4, -1, c.options})) << c.what;
        EXPECT_EQ(game.transferRequested, 1) << c.what;
        EXPECT_EQ(screen.captures, c.captures) << c.what;
        EXPECT_EQ(game.transferTransition, c.transferTransition) << c.what;
        EXPECT_EQ(game.transitionRunning, c.running) << c.what;
        if (c.running) {
            EXPECT_EQ(game.transitionHold, 0) << c.what;
            EXPECT_EQ(game.transitionSetting[2], 30) << c.what;
        }
    }
    // Five arguments carry no transition; another character's transfer may start one.
    game.transitionRunning = game.textWindowOpen = 0;
    screen.captures = 0;
    // Here 0x10 sits in the fifth slot and starts nothing; in the sixth slot below it captures
    // once, even though the target is not the hero.
    EXPECT_TRUE(RunOnce({130, -2, 1, 1, 0x10}));
    EXPECT_EQ(screen.captures, 0);
    EXPECT_TRUE(RunOnce({130, -2, 1, 1, 0, 0x10}));
    EXPECT_EQ(screen.captures, 1);
}

} // namespace
} // namespace tarn::test
