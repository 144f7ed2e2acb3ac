// The move-route, call and reserve commands: routes handed to the hero and to events, waiting or
// not; common and relative targets, the depth limit, argument slots and return values, map-event
// pages, and reservations.
#include <gtest/gtest.h>

#include "data/error_location.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/world_scripts.h"
#include "support/world_harness.h"

namespace tarn::test {
namespace {

constexpr int32_t kCalled = 0x20;
constexpr int32_t kOwn = 15000000; // common event n's own variable k: kOwn + 100 n + k
constexpr int32_t kStr0 = 3000000;

ScriptLine Call(std::vector<int32_t> args, uint8_t indent = 0) {
    args.insert(args.begin(), 210);
    return Line(args, indent);
}

// The move-route command: the character, then the route (two steps right) with its wait flag.
ScriptLine SetRoute(int32_t target, uint8_t flags, uint8_t indent = 0) {
    ScriptLine line = Line({201, target}, indent);
    MoveRoute route;
    route.flags = flags;
    route.commands.resize(2);
    route.commands[0].code = route.commands[1].code = 2;
    line.route = route;
    return line;
}

constexpr uint8_t kWaitFlag = 4;

TEST(SetMoveRoute, TheScriptWaitsForTheRouteOnlyWithTheWaitFlag) {
    // The hero starts at tile (1, 1), event 1 at (5, 5); the script counts in variable 0 once the
    // command lets it go on. "-1" is the running event, here event 1's own page.
    struct Case {
        const char* what;
        int32_t target;
        uint8_t flags;
        bool fromEventPage;
        bool waits;
    };
    const Case cases[] = {
        {"the hero, waiting", -2, kWaitFlag, false, true},
        {"the hero, not waiting", -2, 0, false, false},
        {"event 1, waiting", 1, kWaitFlag, false, true},
        {"event 1, not waiting", 1, 0, false, false},
        {"this event, waiting", -1, kWaitFlag, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Script script = {SetRoute(c.target, c.flags), AddVar(kVar0, 1)};
        WorldHarness run(c.fromEventPage ? WorldScriptGame({}, {{1, 5, 5, 0, {script}}})
                                         : WorldScriptGame({{kCalled, kVar0, 0, script}}, {{1, 5, 5, 0, {{}}}}));
        ASSERT_TRUE(run.EnterStartMap());
        ASSERT_TRUE(run.PlayHero("", nullptr));
        if (c.fromEventPage)
            run.map().FindEvent(1)->RequestStart(-1);
        else
            run.runtime.gameSystem.reservedCommonEvent = 0;
        const Character& moved = c.target == -2 ? static_cast<const Character&>(run.runtime.hero) : *run.map().FindEvent(1);
        const int32_t startX = moved.x;
        int32_t continuedAt = -1, endedAt = -1;
        for (int32_t frame = 1; frame <= 60 && (continuedAt < 0 || endedAt < 0); ++frame) {
            run.RunFrame();
            if (continuedAt < 0 && run.Int(kVar0) == 1) {
                continuedAt = frame;
                if (c.waits) {
                    EXPECT_FALSE(moved.forcedRoute) << "the script goes on once the route has ended";
                } else {
                    EXPECT_TRUE(moved.forcedRoute) << "the script goes on while the character moves";
                }
            }
            if (endedAt < 0 && !moved.forcedRoute) endedAt = frame;
        }
        ASSERT_GT(endedAt, 0);
        if (c.waits) {
            EXPECT_LE(continuedAt, endedAt + 1) << "no frame more than the route needs";
        } else {
            EXPECT_EQ(continuedAt, 1);
        }
        EXPECT_EQ(moved.x, startX + 2 * moved.stepSize) << "both steps taken";
        EXPECT_TRUE(run.recorder.reports.empty());
    }
}

TEST(SetMoveRoute, NoCharacterOrNoRouteDoesNothingAndDoesNotWait) {
    // Event 9 does not exist; "-1" in a common event names no event; a command without its route.
    ScriptLine noRoute = SetRoute(-2, kWaitFlag);
    noRoute.route.reset();
    WorldHarness run(WorldScriptGame(
        {{kCalled, kVar0, 0, {SetRoute(9, kWaitFlag), SetRoute(-1, kWaitFlag), noRoute, AddVar(kVar0, 1)}}}));
    ASSERT_TRUE(run.EnterStartMap());
    ASSERT_TRUE(run.PlayHero("", nullptr));
    const int32_t heroX = run.runtime.hero.x;
    run.runtime.gameSystem.reservedCommonEvent = 0;
    run.RunFrame();
    EXPECT_EQ(run.Int(kVar0), 1) << "all in the first frame";
    EXPECT_FALSE(run.runtime.hero.forcedRoute);
    EXPECT_EQ(run.runtime.hero.x, heroX);
    EXPECT_TRUE(run.recorder.reports.empty());
}

TEST(SetMoveRoute, ValueFiftyRunsASecondStepAtOnce) {
    // The command runs the route's first step; with the route-without-waiting value it runs one
    // more at once, the character being between tiles. Hero and event alike.
    for (const int32_t atOnce : {0, 1}) {
        for (const int32_t target : {-2, 1}) {
            SCOPED_TRACE(testing::Message() << "value 50 " << atOnce << ", target " << target);
            WorldHarness run(WorldScriptGame({{kCalled, kVar0, 0, {SetRoute(target, 0)}}}, {{1, 5, 5, 0, {{}}}}));
            ASSERT_TRUE(run.EnterStartMap());
            run.runtime.systemState.moveRouteAtOnce = atOnce;
            const Character& moved =
                target == -2 ? static_cast<const Character&>(run.runtime.hero) : *run.map().FindEvent(1);
            const int32_t startX = moved.x;
            run.runtime.gameSystem.reservedCommonEvent = 0;
            run.main.RunFrame(); // the command alone, no character update after it
            EXPECT_EQ(moved.x, startX + (1 + atOnce) * moved.stepSize);
            EXPECT_TRUE(moved.forcedRoute);
        }
    }
}

TEST(CallEvent, NestedCallsRunToDepthFiveHundredAndTheNextIsRefused) {
    // Common event 1 counts and calls itself (600100: the calling event) until the limit stops it;
    // the refused script goes on with its next line.
    ScriptHarness harness(CommonsGame({{kCalled, kVar0, 0, {Call({500001, 0})}},
                                       {kCalled, kVar0, 0, {AddVar(kVar0, 1), Call({600100, 0}), AddVar(kVar0 + 1, 1)}}}));
    harness.RunUntilIdle();
    EXPECT_EQ(harness.Int(kVar0), 501) << "children at depths 1 to 501 run; the one at 501 calls no further";
    EXPECT_EQ(harness.Int(kVar0 + 1), 501) << "every level finishes its script";
    ASSERT_EQ(harness.reports().size(), 1u);
    EXPECT_EQ(harness.reports()[0].message, Translate(kMsgCommonCallDepthSkipped));
    EXPECT_EQ(harness.reports()[0].detail, FormatText(Translate(kMsgCommonEventNamed), 1, "C1"));
}

TEST(CallEvent, RelativeAndMissingTargets) {
    // In common event 0: 600099 names event 0 again (raised to 0); 600105 the last event (2).
    ScriptHarness harness(CommonsGame({{kCalled, kVar0, 0,
                                        {AddVar(kVar0, 1), IfInt(kVar0, 4, 3, 0), Case(1, 0), Call({600099, 0}, 1), BranchEnd(0),
                                         Call({600105, 0}), Call({500007, 0})}},
                                       {kCalled, kVar0, 0, {AddVar(kVar0 + 1, 1)}},
                                       {kCalled, kVar0, 0, {AddVar(kVar0 + 2, 1)}}}));
    harness.RunUntilIdle();
    EXPECT_EQ(harness.Int(kVar0), 3) << "600099 in common event 0 calls common event 0";
    EXPECT_EQ(harness.Int(kVar0 + 1), 0);
    EXPECT_EQ(harness.Int(kVar0 + 2), 3) << "once per level";
    EXPECT_TRUE(harness.reports().empty()) << "a missing event is reported in test play only";

    ScriptHarness testPlay(CommonsGame({{kCalled, kVar0, 0, {Call({500007, 0}), AddVar(kVar0, 1)}}}));
    testPlay.runtime.TestPlayFlag = 1;
    testPlay.RunUntilIdle();
    EXPECT_EQ(testPlay.Int(kVar0), 1);
    ASSERT_EQ(testPlay.reports().size(), 1u);
    EXPECT_EQ(testPlay.reports()[0].message, Translate(kMsgTestPlayOnlyError));
    EXPECT_EQ(testPlay.reports()[0].detail, FormatWithInt(Translate(kMsgCommonEventMissing), 7));
}

TEST(CallEvent, ArgumentSlotsAndTheReturnValue) {
    // Common event 1 hands back its own variable 2.
    struct Case {
        const char* what;
        std::vector<int32_t> args; // after the target
        std::vector<std::string> strings;
        std::vector<std::pair<int32_t, int32_t>> ints; // id, expected value
        std::vector<std::pair<int32_t, std::string>> texts;
    };
    const int32_t two = 2, oneString = 1 << 4, literal0 = 1 << 12, back = 1 << 24;
    const Case cases[] = {
        {"two integers, a literal and a variable", {two, 5, kVar0 + 9}, {}, {{kOwn + 100, 5}, {kOwn + 101, 42}}, {}},
        {"an integer, a literal text, a text variable, the return",
         {1 | 2 << 4 | literal0 | back, 3, 0, kStr0, kVar0 + 1},
         {"", "lit"},
         {{kOwn + 100, 3}, {kVar0 + 1, 3}},
         {{kOwn + 105, "lit"}, {kOwn + 106, "text"}}},
        {"the return without arguments", {back, kVar0 + 2}, {}, {{kVar0 + 2, 3}}, {}},
        {"no return without bit 24", {1, 8, kVar0 + 3}, {}, {{kOwn + 100, 8}, {kVar0 + 3, 0}}, {}},
        {"a string from a variable", {oneString, kStr0}, {}, {}, {{kOwn + 105, "text"}}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> ints = {210, 500001};
        ints.insert(ints.end(), c.args.begin(), c.args.end());
        ScriptHarness harness(CommonsGame({{kCalled, kVar0, 0, {Line(ints, 0, c.strings)}},
                                           {kCalled, kVar0, 0, {SetVar(1600002, 3)}, 2}}));
        harness.runtime.variableStore.WriteInt(kVar0 + 9, 42);
        harness.runtime.variableStore.WriteString(kStr0, "text");
        harness.RunUntilIdle();
        for (const auto& [id, value] : c.ints)
            EXPECT_EQ(harness.Int(id), value) << c.what << ": " << id;
        for (const auto& [id, text] : c.texts)
            EXPECT_EQ(harness.String(id), text) << c.what << ": " << id;
        EXPECT_TRUE(harness.reports().empty()) << c.what;
    }
}

TEST(CallEvent, TheReturnTargetIsRebasedToTheCaller) {
    // Common event 1 is called from a map event's page and returns into "this event's self variable 2"
    // and "this common event's own variable 4" (the calling common event 2); without a map event the
    // self variable is reported and the child still runs.
    WorldHarness run(WorldScriptGame(
        {{kCalled, kVar0, 0, {}},
         {kCalled, kVar0, 0, {SetVar(1600001, 9), AddVar(kVar0, 1)}, 1},
         {kCalled, kVar0, 0, {Call({500001, 1 << 24, 1600004}), Call({500001, 1 << 24, 1100002})}}},
        {{3, 4, 4, 0, {{Call({500001, 1 << 24, 1100002}), Call({500002, 0})}}}}));
    ASSERT_TRUE(run.EnterStartMap());
    run.map().FindEvent(3)->RequestStart(-1);
    run.RunFrames(5);
    EXPECT_EQ(run.Int(1000000 + 30 + 2), 9) << "the page's own self variable 2";
    EXPECT_EQ(run.Int(kOwn + 200 + 4), 9) << "common event 2's own variable 4";
    EXPECT_EQ(run.Int(kVar0), 3);
    EXPECT_TRUE(run.recorder.reports.empty()) << "common event 2 runs for event 3, so its self variable exists";

    run.runtime.gameSystem.reservedCommonEvent = 2;
    run.RunFrames(5);
    EXPECT_EQ(run.Int(kVar0), 5) << "both calls ran";
    ASSERT_EQ(run.recorder.reports.size(), 1u);
    EXPECT_EQ(run.recorder.reports[0].message, FormatWithInt(Translate(kMsgMapSelfWithoutCaller), 1100002));
}

TEST(CallEvent, MapEventPages) {
    // Event 1 has two pages (the second active); page -1 runs the active page, a page beyond none.
    WorldHarness run(WorldScriptGame(
        {{kCalled, kVar0, 0, {Call({1, -1}), Call({1, 0}), Call({1, 5}), Call({8, 0}), AddVar(kVar0 + 1, 1)}}},
        {{1, 4, 4, 0, {{AddVar(kVar0, 1)}, {AddVar(kVar0, 10), SetVar(1100000, 7)}}}}));
    ASSERT_TRUE(run.EnterStartMap());
    run.runtime.TestPlayFlag = 1;
    run.runtime.gameSystem.reservedCommonEvent = 0;
    run.RunFrames(5);
    EXPECT_EQ(run.Int(kVar0), 11);
    EXPECT_EQ(run.Int(kVar0 + 1), 1);
    EXPECT_EQ(run.Int(1000000 + 10), 7) << "the called page sees its own event's self variables";
    ASSERT_EQ(run.recorder.reports.size(), 2u);
    EXPECT_EQ(run.recorder.reports[0].detail, FormatText(Translate(kMsgMapEventPageMissing), 1, 6));
    EXPECT_EQ(run.recorder.reports[1].detail, FormatText(Translate(kMsgMapEventPageMissing), 8, 1));
}

TEST(CallEvent, APageCallingItselfStopsAtTheLimit) {
    WorldHarness run(WorldScriptGame({}, {{2, 4, 4, 0, {{AddVar(kVar0, 1), Call({-1, -1})}}}}));
    ASSERT_TRUE(run.EnterStartMap());
    run.map().FindEvent(2)->RequestStart(-1);
    run.RunFrames(3);
    EXPECT_EQ(run.Int(kVar0), 502) << "the page at depth 0 and its calls at depths 1 to 501";
    ASSERT_EQ(run.recorder.reports.size(), 1u);
    EXPECT_EQ(run.recorder.reports[0].message, Translate(kMsgCommonCallDepthSkipped));
    EXPECT_EQ(run.recorder.reports[0].detail, FormatWithInt(Translate(kMsgLocationMapEvent), 2));
}

TEST(ReserveEvent, TheLastReservationOfAFrameRuns) {
    ScriptHarness harness(CommonsGame({{kCalled, kVar0, 0, {Line({211, 500003}), Line({211, 500004})}},
                                       {kCalled, kVar0, 0, {}},
                                       {kCalled, kVar0, 0, {}},
                                       {kCalled, kVar0, 0, {AddVar(kVar0, 1)}},
                                       {kCalled, kVar0, 0, {AddVar(kVar0, 10)}}}));
    harness.RunFrames(4);
    EXPECT_EQ(harness.Int(kVar0), 10) << "only common event 4";
    EXPECT_EQ(harness.runtime.gameSystem.reservedCommonEvent, -1);

    // Beyond the list: dropped at once (the earlier reservation with it), reported in test play.
    ScriptHarness beyond(CommonsGame({{kCalled, kVar0, 0, {Line({211, 500001}), Line({211, 500009})}},
                                      {kCalled, kVar0, 0, {AddVar(kVar0, 1)}}}));
    beyond.runtime.TestPlayFlag = 1;
    beyond.RunFrames(3);
    EXPECT_EQ(beyond.Int(kVar0), 0);
    ASSERT_EQ(beyond.reports().size(), 1u);
    EXPECT_EQ(beyond.reports()[0].detail, FormatWithInt(Translate(kMsgCommonEventMissing), 9));
}

TEST(ReserveEvent, AMapEventIsMarkedWhenThePageExists) {
    WorldHarness run(WorldScriptGame({{kCalled, kVar0, 0, {Line({211, 5, 1}), Line({211, 6, 0}), Line({211, 9, 0}), Wait(2)}}},
                                     {{5, 2, 2, 0, {{AddVar(kVar0, 1)}}}, {6, 3, 3, 0, {{AddVar(kVar0, 10)}}}}));
    ASSERT_TRUE(run.EnterStartMap());
    run.runtime.gameSystem.reservedCommonEvent = 0;
    run.RunFrame();
    EXPECT_FALSE(run.map().FindEvent(5)->startRequested) << "event 5 has no page 1";
    EXPECT_TRUE(run.map().FindEvent(6)->startRequested);
    run.RunFrames(3);
    EXPECT_EQ(run.Int(kVar0), 10) << "the main interpreter started event 6";
}

} // namespace
} // namespace tarn::test
