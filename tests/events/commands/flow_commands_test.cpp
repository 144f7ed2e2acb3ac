// Flow and screen-state commands: transitions, erase, title, end, freeze and the waits they set.
#include <gtest/gtest.h>

#include "events/interpreter_links.h"
#include "events/script_lines.h"

namespace tarn::test {
namespace {

// Counts the screen calls and keeps the arguments of the last graphic load, so the tests can check
// what the transition commands passed.
struct FakeScreen final : link::TransitionScreen {
    int loads = 0, transitionCaptures = 0, stills = 0;
    int32_t number = 0, frames = 0;
    bool wait = false;
    void LoadTransitionGraphic(int32_t n, int32_t f, bool w) override {
        ++loads;
        number = n;
        frames = f;
        wait = w;
    }
    void CaptureTransitionScreen(int32_t, int32_t) override { ++transitionCaptures; }
    void CaptureFrozenStill(int32_t, int32_t) override { ++stills; }
};

TEST(FlowCommands, TransitionsWaitForTheTextWindowAndHoldTheScript) {
    // The 30 | 0x10000 argument reaches the screen as 30 frames with wait true. The variable set
    // shows when the script has moved past the three flow lines.
    ScriptHarness run({{Line({160, 3, 30 | 0x10000}), Line({161}), Line({162}), SetVar(kVar0, 1)}});
    FakeScreen screen;
    run.runtime.links.transitionScreen = &screen;
    // While the text window is open, the graphic still loads but no capture happens.
    run.runtime.gameSystem.textWindowOpen = 1;
    run.RunFrames(2);
    EXPECT_EQ(screen.loads, 1);
    EXPECT_EQ(screen.number, 3);
    EXPECT_EQ(screen.frames, 30);
    EXPECT_TRUE(screen.wait);
    EXPECT_EQ(screen.transitionCaptures, 0) << "prepare is retried while the window is open";
    run.runtime.gameSystem.textWindowOpen = 0;
    // With transitionWaitOption set, the running transition holds the script.
    run.runtime.gameSystem.transitionWaitOption = 1;
    run.RunFrame();
    EXPECT_EQ(screen.transitionCaptures, 1);
    EXPECT_EQ(run.runtime.gameSystem.transitionRunning, 1);
    EXPECT_EQ(run.Int(kVar0), 0) << "held while the transition runs with its wait";
    // Clearing transitionRunning ends the hold, and the next frame runs the variable set.
    run.runtime.gameSystem.transitionRunning = 0;
    run.RunFrame();
    EXPECT_EQ(run.Int(kVar0), 1);
}

TEST(FlowCommands, ExecuteWithoutPrepareCapturesItself) {
    // Code 162 alone still captures once. Each of the two 177 lines takes its own still, and 178
    // leaves mapDisplayLive at 1.
    ScriptHarness run({{Line({162}), Line({177}), Line({177}), Line({178})}});
    FakeScreen screen;
    run.runtime.links.transitionScreen = &screen;
    run.RunUntilIdle();
    EXPECT_EQ(screen.transitionCaptures, 1);
    EXPECT_EQ(screen.stills, 2) << "each freeze takes a new still";
    EXPECT_EQ(run.runtime.systemState.mapDisplayLive, 1);
}

TEST(FlowCommands, ErasingItsOwnEventFromACommonEventReportsOnceAndGoesOn) {
    // Code 173 with -1, run from a common event, gives one report and does not stop the script.
    ScriptHarness run({{Line({173, -1, 0}), SetVar(kVar0, 1)}});
    run.RunFrames(3);
    EXPECT_EQ(run.reports().size(), 1u);
    EXPECT_EQ(run.Int(kVar0), 1);
}

// Each case has its own harness. Code 174 sets sceneMode 0 and ResetCause 2, 175 sets sceneMode
// -1, and 172 ends the script. In no case does the following SetVar run.
TEST(FlowCommands, ReturnToTitleEndGameAndStop) {
    {
        ScriptHarness run({{Line({174}), SetVar(kVar0, 1)}});
        run.RunFrames(2);
        EXPECT_EQ(run.runtime.gameSystem.sceneMode, 0);
        EXPECT_EQ(run.runtime.ResetCause, 2);
        EXPECT_EQ(run.Int(kVar0), 0);
    }
    {
        ScriptHarness run({{Line({175}), SetVar(kVar0, 1)}});
        run.RunFrame();
        EXPECT_EQ(run.runtime.gameSystem.sceneMode, -1);
        EXPECT_EQ(run.Int(kVar0), 0);
    }
    {
        ScriptHarness run({{Line({172}), SetVar(kVar0, 1)}});
        run.RunFrame();
        EXPECT_FALSE(run.main.IsRunning());
        EXPECT_EQ(run.Int(kVar0), 0);
    }
}

TEST(FlowCommands, ReturnToTitleInAChildStopsTheCallersFrame) {
    ScriptHarness run({Script{}, {Line({174})}});
    // The parent's own code-121 line would write kVar0 if it ran after the child returned.
    CommandList parentList = {Command({121, kVar0, 1, 0, 4 | 8}), Command({kEndOfCommands})};
    Interpreter parent;
    parent.Init(0, false);
    parent.Start(&parentList, -1, 0);
    StartChild(parent, run.commonEvents[1].commands, 1);
    // The frame counter is reset so that the parent's frame is not cut short by a spent budget.
    run.runtime.FrameCommandCounter = 0;
    parent.RunFrame();
    // The child's 174 stops the parent's frame before its own line runs, but the parent stays
    // running.
    EXPECT_EQ(run.Int(kVar0), 0);
    EXPECT_TRUE(parent.IsRunning());
}

} // namespace
} // namespace tarn::test
