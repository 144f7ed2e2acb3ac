// Tests of map events: page conditions and selection, what a page change takes, erase and the own interpreter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/small_map.h"
#include "world/world_events.h"

namespace tarn {
namespace {

using test::Condition;
using test::MakePage;
using test::MakeStoredEvent;
using test::Op;
using test::SmallMap;
using test::WorldFixture;

constexpr int32_t kVar = 2000000; // normal variable 0

struct EventFixture : WorldFixture {
    EventFixture() { SmallMap(20, 15).Install(runtime); }
    MapEvent& Add(const MapEventData& stored) {
        map().events.reserve(16);
        return map().events.emplace_back(map().mapNumber, stored);
    }
    void Set(int32_t id, int32_t value) { runtime.variableStore.WriteInt(id, value); }
};

TEST(MapEventPages, TheLastHoldingPageWins) {
    EventFixture f;
    f.Set(kVar, 1);
    const Condition holds{Op(2), kVar, 1}, fails{Op(2), kVar, 2};
    MapEvent& event =
        f.Add(MakeStoredEvent(1, 2, 2, {MakePage(0, {holds}), MakePage(0, {fails}), MakePage(0, {holds})}));
    EXPECT_EQ(event.activePage, 2);
    // None holds: no page at all, and the event shows nothing.
    f.Set(kVar, 5);
    f.map().RefreshEvents();
    EXPECT_EQ(event.activePage, -1);
    EXPECT_EQ(event.tileGraphic, -1);
    EXPECT_TRUE(event.passThrough);
    EXPECT_TRUE(event.commands->empty());
    // A page whose first condition is disabled always holds, whatever follows it.
    MapEvent& open = f.Add(MakeStoredEvent(2, 3, 3, {MakePage(0, {{0x20, kVar, 99}, fails})}));
    EXPECT_EQ(open.activePage, 0);
}

TEST(MapEventPages, ComparisonsByOperator) {
    EventFixture f;
    struct Case {
        int comparison;
        int32_t a, b;
        bool holds;
    };
    const Case cases[] = {
        {0, 3, 2, true}, {0, 2, 2, false}, {1, 2, 2, true},  {2, 2, 2, true},  {3, 2, 2, true},   {3, 3, 2, false},
        {4, 1, 2, true}, {5, 1, 2, true},  {5, 2, 2, false}, {7, 2, 2, false}, {15, 0, 0, false},
    };
    for (const Case& c : cases) {
        f.Set(kVar, c.a);
        EXPECT_EQ(CheckPageConditions(MakePage(0, {{Op(c.comparison), kVar, c.b}}).conditions, 1), c.holds)
            << "comparison " << c.comparison << " a " << c.a << " b " << c.b;
    }
    // Operator 6 compares a AND b with the right id as stored: a literal b gives (a & b) == b.
    f.Set(kVar, 6);
    EXPECT_TRUE(CheckPageConditions(MakePage(0, {{Op(6), kVar, 2}}).conditions, 1));
    EXPECT_FALSE(CheckPageConditions(MakePage(0, {{Op(6), kVar, 1}}).conditions, 1));
}

TEST(MapEventPages, SelfVariablesRebasedOnTheEvent) {
    EventFixture f;
    const int32_t own = 1000000 + 70 + 3; // event 7's self variable 3
    const int32_t ofEvent1 = 1000000 + 10 + 3;
    f.Add(MakeStoredEvent(7, 1, 1, {MakePage(0)}));
    f.Add(MakeStoredEvent(1, 2, 1, {MakePage(0)}));
    f.Set(own, 5);
    f.Set(ofEvent1, 9);
    // Left: the whole range 1000000..1199999 reads event 7's own slot.
    EXPECT_TRUE(CheckPageConditions(MakePage(0, {{Op(2), ofEvent1, 5}}).conditions, 7));
    // Right: 1000013 is read as it stands (event 1's variable) ...
    f.Set(kVar, 9);
    EXPECT_TRUE(CheckPageConditions(MakePage(0, {{Op(2), kVar, ofEvent1}}).conditions, 7));
    // ... and only 1100000..1199999 is rebased.
    f.Set(kVar, 5);
    EXPECT_TRUE(CheckPageConditions(MakePage(0, {{Op(2), kVar, 1100000 + 13}}).conditions, 7));
}

TEST(MapEventPages, PageChangeTakesLooksSettingsAndTrigger) {
    EventFixture f;
    EventPage first = MakePage(0, {}, 1);
    EventPage second = MakePage(1, {{Op(2), kVar, 1}}, 2);
    second.graphicFile = "CharaChip/b.png";
    second.opacity = 128;
    second.blendMode = 2;
    second.direction = 8;
    second.movement.moveSpeed = 5;
    second.movement.options = 0x2C; // direction fix, pass through, tall
    second.extraBytes = {0, 2, 1};
    MapEvent& event = f.Add(MakeStoredEvent(1, 2, 2, {first, second}));
    EXPECT_EQ(event.activePage, 0);
    event.startRequested = true;
    f.Set(kVar, 1);
    f.map().RefreshEvents();
    EXPECT_EQ(event.activePage, 1);
    EXPECT_EQ(event.graphicName, "CharaChip/b.png");
    EXPECT_EQ(event.opacity, 128);
    EXPECT_EQ(event.blendMode, 2);
    EXPECT_EQ(event.direction, 8);
    EXPECT_EQ(event.moveSpeed, 5);
    EXPECT_TRUE(event.directionFix && event.passThrough && event.tall);
    EXPECT_EQ(event.trigger, 1);
    EXPECT_EQ(event.commands->size(), 2u);
    EXPECT_EQ(event.extraBytes, (std::vector<uint8_t>{0, 2, 1}));
    // Autorun: the page change itself requests the start.
    EXPECT_TRUE(event.startRequested);
}

TEST(MapEventPages, KeepCharacterLooksKeepsTheLookButTakesTriggerAndCommands) {
    EventFixture f;
    EventPage first = MakePage(0, {}, 1);
    first.graphicFile = "saved.png";
    EventPage second = MakePage(3, {{Op(2), kVar, 1}}, 3);
    second.graphicFile = "new.png";
    second.opacity = 10;
    second.movement.moveSpeed = 6;
    MapEvent& event = f.Add(MakeStoredEvent(1, 2, 2, {first, second}));
    event.opacity = 200;
    f.runtime.ExtraMapUpdate = 1;
    f.Set(kVar, 1);
    f.map().RefreshEvents();
    EXPECT_EQ(event.graphicName, "saved.png");
    EXPECT_EQ(event.opacity, 200);
    EXPECT_EQ(event.moveSpeed, 3);
    EXPECT_EQ(event.trigger, 3);
    EXPECT_EQ(event.commands->size(), 3u);
}

TEST(MapEventPages, BuildPlacementAndPagelessEvents) {
    EventFixture f;
    EventPage raised = MakePage(0);
    raised.movement.options |= 0x40;
    MapEvent& high = f.Add(MakeStoredEvent(1, 3, 4, {raised}));
    EXPECT_EQ(high.x, 6);
    EXPECT_EQ(high.y, 7);
    EXPECT_EQ(high.pixelY, 2 * 32 * 7);
    // An event stored without pages has no page (nothing to read).
    MapEvent& bare = f.Add(MakeStoredEvent(2, 1, 1, {}));
    EXPECT_EQ(bare.activePage, -1);
    bare.Update();
    EXPECT_EQ(bare.TriggerRange(false), 0);
}

TEST(MapEventPages, ForcedRouteOutlivesThePageChange) {
    EventFixture f;
    EventPage second = MakePage(0, {{Op(2), kVar, 1}});
    second.movement.moveType = 1;
    second.movement.commands.push_back(MoveCommand{7, {}, ""});
    MapEvent& event = f.Add(MakeStoredEvent(1, 2, 2, {MakePage(0), second}));
    MoveRoute forced;
    forced.commands.push_back(MoveCommand{3, {}, ""});
    event.route = forced;
    event.forcedRoute = true;
    f.Set(kVar, 1);
    f.map().RefreshEvents();
    EXPECT_TRUE(event.forcedRoute);
    EXPECT_EQ(event.route, forced);
    EXPECT_EQ(event.savedRoute, second.movement);
    EXPECT_EQ(event.savedRouteIndex, 0);
}

TEST(MapEventErase, ZeroFramesIsTransparentAtOnceAndErasedNextUpdate) {
    EventFixture f;
    MapEvent& event = f.Add(MakeStoredEvent(1, 2, 2, {MakePage(0)}));
    event.BeginErase(0);
    EXPECT_EQ(event.opacity, 0);
    EXPECT_FALSE(event.erased);
    event.RequestStart(-1);
    EXPECT_FALSE(event.startRequested); // an erasing event is never requested
    event.Update();
    EXPECT_TRUE(event.erased);
    EXPECT_EQ(event.activePage, -1);
    EXPECT_EQ(event.opacity, 0);
    // Erased stays erased: a refresh finds no page.
    f.map().RefreshEvents();
    EXPECT_EQ(event.activePage, -1);
}

TEST(MapEventErase, FadeRunsByTheFrameStepAndStaysInRange) {
    WorldFixture::Options options;
    options.frameStepFactor = 2;
    WorldFixture f(options);
    SmallMap(10, 10).Install(f.runtime);
    MapEvent& event = f.map().events.emplace_back(1, MakeStoredEvent(1, 2, 2, {MakePage(0)}));
    event.opacity = 200;
    event.BeginErase(10);
    EXPECT_EQ(event.opacity, 200);
    int16_t last = event.opacity;
    for (int frame = 0; frame < 8 && !event.erased; ++frame) {
        event.Update();
        EXPECT_LE(event.opacity, last);
        EXPECT_GE(event.opacity, 0);
        last = event.opacity;
    }
    EXPECT_TRUE(event.erased);
    EXPECT_EQ(event.opacity, 0);
}

TEST(MapEventOwnInterpreter, ParallelPageRunsItsCommandsAndCopiesFollowTheirOwnList) {
    EventFixture f;
    EventPage parallel = MakePage(2, {}, 0);
    parallel.commands = {EventCommand({121, kVar + 1, 1, 0, 0x10C}), EventCommand({0})};
    f.Add(MakeStoredEvent(1, 2, 2, {parallel}));
    auto copy = std::make_unique<MapState>(f.map());
    f.map().Reset(); // the original's events are gone
    f.runtime.mapState.Assign(*copy);
    copy.reset();
    ASSERT_EQ(f.map().events.size(), 1u);
    ASSERT_EQ(f.map().events[0].ownInterpreter.size(), 1u);
    for (int frame = 0; frame < 3; ++frame)
        f.map().Update();
    EXPECT_NE(f.runtime.variableStore.ReadInt(kVar + 1), 0);
}

TEST(MapEventUpdate, LoopWrapAcrossAsTheStepBeginsDownWhenItArrives) {
    struct Case {
        int32_t x, pixelX, y, pixelY;
        int32_t wantX, wantY;
    };
    // A 10 x 8 looping map of 32-pixel tiles: 20 x 16 half-tiles, 64 quarter pixels a half-tile.
    const Case cases[] = {
        {-1, 0, 4, 256, 19, 4},          // stepping out left: wrapped as the step begins
        {20, 1216, 4, 256, 0, 4},        // stepping out right
        {4, 256, -1, 0, 4, -1},          // up: the step has not arrived, no wrap yet
        {4, 256, -1, -64, 4, 15},        // up: arrived
        {-2000000001, 0, 4, 256, 19, 4}, // far out (a damaged position): one computation
    };
    for (const Case& c : cases) {
        WorldFixture f;
        SmallMap(10, 8).Loop(true, true).Install(f.runtime);
        MapEvent& event = f.map().events.emplace_back(1, MakeStoredEvent(1, 0, 0, {MakePage(0)}));
        event.x = c.x;
        event.pixelX = c.pixelX;
        event.y = c.y;
        event.pixelY = c.pixelY;
        event.Update();
        EXPECT_EQ(event.x, c.wantX) << c.x;
        EXPECT_EQ(event.y, c.wantY) << c.y;
        // The drawing position moves with the position: still within a step of it.
        if (c.x > -1000) {
            EXPECT_LE(std::abs(int64_t{event.pixelX} - 64 * int64_t{event.x}), 64) << c.x;
            EXPECT_LE(std::abs(int64_t{event.pixelY} - 64 * int64_t{event.y}), 64) << c.y;
        }
    }
}

} // namespace
} // namespace tarn
