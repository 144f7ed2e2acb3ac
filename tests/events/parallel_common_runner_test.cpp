// Parallel common events: restart timing, arming by condition, stop and restart, and a replaced common-event list.
#include <gtest/gtest.h>

#include <vector>

#include "events/world_scripts.h"
#include "support/world_harness.h"

namespace tarn::test {
namespace {

constexpr int32_t kAlways = 3;
constexpr int32_t kWhileAtLeast = 0x12; // kind 2, condition variable >= value

// Frames (1-based) in which variable `var` changed, over `frames` frames.
std::vector<int32_t> FramesChanging(WorldHarness& run, int32_t var, int32_t frames) {
    std::vector<int32_t> changed;
    int32_t last = run.Int(var);
    for (int32_t f = 1; f <= frames; ++f) {
        run.RunFrame();
        if (run.Int(var) != last) changed.push_back(f);
        last = run.Int(var);
    }
    return changed;
}

TEST(ParallelCommonRunner, AWaitOfThirtyRunsAgainEveryThirtyOneFrames) {
    WorldHarness run(WorldScriptGame({{kAlways, kVar0, 0, {AddVar(kVar0, 1), Wait(30)}}}));
    ASSERT_TRUE(run.EnterStartMap());
    ASSERT_EQ(run.map().parallelCommons.size(), 1u);
    EXPECT_EQ(FramesChanging(run, kVar0, 70), (std::vector<int32_t>{1, 32, 63}))
        << "the list ends the frame after the wait, and starts again one frame later";
}

TEST(ParallelCommonRunner, ArmedByItsConditionStoppedMidWaitAndStartedAgain) {
    constexpr int32_t kSwitch = kVar0 + 1, kAfterWait = kVar0 + 2;
    // Kind 2 on variable 1 >= 1; a kind-1 and a called event never get a runner.
    WorldHarness run(WorldScriptGame({{kWhileAtLeast, kSwitch, 1, {AddVar(kVar0, 1), Wait(10), AddVar(kAfterWait, 1)}},
                                      {0x21, kSwitch, 1, {}},
                                      {0x20, kVar0, 0, {}}}));
    ASSERT_TRUE(run.EnterStartMap());
    ASSERT_EQ(run.map().parallelCommons.size(), 1u);
    ParallelCommonRunner& runner = run.map().parallelCommons[0];
    EXPECT_TRUE(runner.runner.empty()) << "the condition is false at the load";
    run.RunFrames(3);
    EXPECT_EQ(run.Int(kVar0), 0);

    // A script sets the switch: the request makes the next map update arm the runner.
    run.runtime.variableStore.WriteInt(kSwitch, 1);
    run.map().RequestEventRefresh();
    run.RunFrame();
    ASSERT_EQ(runner.runner.size(), 1u);
    EXPECT_EQ(run.Int(kVar0), 1) << "armed at the refresh, run in the same frame's runner pass";
    run.RunFrames(4);

    // Turned off mid-wait: dropped at the next refresh (its own steps keep requesting one).
    run.runtime.variableStore.WriteInt(kSwitch, 0);
    run.RunFrames(20);
    EXPECT_TRUE(runner.runner.empty());
    EXPECT_EQ(run.Int(kAfterWait), 0) << "the rest of the script never ran";

    // On again: from its first line.
    run.runtime.variableStore.WriteInt(kSwitch, 1);
    run.map().RequestEventRefresh();
    run.RunFrame();
    EXPECT_EQ(run.Int(kVar0), 2);
    run.RunFrames(11);
    EXPECT_EQ(run.Int(kAfterWait), 1);
}

TEST(ParallelCommonRunner, TheConditionsComparisons) {
    // Trigger high nibble: 0 >, 1 >=, 2 =, 3 <=, 4 <, 5 !=, 6 AND; others never hold. Variable 1 is 6.
    struct Case {
        int32_t comparison, value;
        bool armed;
    };
    const Case cases[] = {{0, 5, true},  {0, 6, false}, {1, 6, true},  {2, 6, true}, {2, 7, false},
                          {3, 6, true},  {4, 6, false}, {4, 7, true},  {5, 6, false}, {6, 2, true},
                          {6, 9, false}, {7, 0, false}, {15, 0, false}};
    std::vector<CommonSpec> commons;
    for (const Case& c : cases)
        commons.push_back({c.comparison << 4 | 2, kVar0 + 1, c.value, {}});
    WorldHarness run(WorldScriptGame(commons));
    run.runtime.variableStore.WriteInt(kVar0 + 1, 6);
    ASSERT_TRUE(run.EnterStartMap());
    ASSERT_EQ(run.map().parallelCommons.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(run.map().parallelCommons[i].ConditionHolds(), cases[i].armed) << i;
        EXPECT_EQ(run.map().parallelCommons[i].runner.size(), cases[i].armed ? 1u : 0u) << i;
    }
}

// The fresh start reads the common events again: a runner in mid-script and a parallel map event
// inside a call to a common event must not go on in the freed lists (AddressSanitizer catches it).
TEST(ParallelCommonRunner, AReplacedCommonEventListIsLeftAtOnce) {
    constexpr int32_t kCalled = kVar0 + 1, kPageAfter = kVar0 + 2, kRunnerAfter = kVar0 + 3;
    WorldHarness run(WorldScriptGame(
        {{kAlways, kVar0, 0, {AddVar(kVar0, 1), Wait(5), AddVar(kRunnerAfter, 1)}},
         {0x20, kVar0, 0, {AddVar(kCalled, 1), Wait(50), AddVar(kCalled, 100)}}},
        {{1, 5, 5, 2, {{Line({210, 500001, 0}), AddVar(kPageAfter, 1), Wait(1000)}}}}));
    ASSERT_TRUE(run.EnterStartMap());
    run.RunFrames(3);
    ASSERT_EQ(run.Int(kVar0), 1);
    ASSERT_EQ(run.Int(kCalled), 1) << "the page's call runs common event 1";
    ASSERT_EQ(run.Int(kPageAfter), 0);

    run.runtime.commonEventList = CommonEventList();
    ASSERT_TRUE(run.runtime.commonEventList.Load("Data/"));
    run.map().LeaveOldCommonEvents();
    ASSERT_EQ(run.map().parallelCommons[0].runner.size(), 1u);
    EXPECT_EQ(run.map().parallelCommons[0].runner[0].line, 0);
    EXPECT_EQ(run.map().parallelCommons[0].runner[0].commands, run.map().parallelCommons[0].Commands());

    run.RunFrames(60);
    EXPECT_EQ(run.Int(kCalled), 1) << "the call was dropped, not finished";
    EXPECT_EQ(run.Int(kPageAfter), 1) << "the page went on with its next line";
    EXPECT_GE(run.Int(kVar0), 2) << "the runner started again from its first line";
    EXPECT_GE(run.Int(kRunnerAfter), 1);
}

} // namespace
} // namespace tarn::test
