// Tests of move routes: the runner's steps per frame, retries and skips, jumps, argument rebasing with
// its refusals, forced routes parking the page route, the approach and away moves, turns, and the
// route-without-waiting value.
#include <gtest/gtest.h>

#include <vector>

#include "data/random.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "support/small_map.h"
#include "world/world_events.h"

namespace tarn {
namespace {

using test::SmallMap;
using test::WorldFixture;

MoveCommand Cmd(uint8_t code, std::vector<int32_t> args = {}) {
    MoveCommand command;
    command.code = code;
    command.args = std::move(args);
    return command;
}

MoveRoute Route(std::vector<MoveCommand> commands, uint8_t flags = 0) {
    MoveRoute route;
    route.flags = flags;
    route.commands = std::move(commands);
    return route;
}

void UpdateUntilStanding(Character& character) {
    for (int i = 0; i < 1000 && (character.IsJumping() || character.IsBetweenTiles()); ++i)
        character.Update();
}

// The hero stands at (hx, hy) half-tiles.
void PlaceHero(WorldFixture& f, int32_t hx, int32_t hy) {
    Hero& hero = f.hero();
    hero.x = hx;
    hero.y = hy;
    hero.pixelX = 2 * f.runtime.DrawTileSize * hx;
    hero.pixelY = 2 * f.runtime.DrawTileSize * hy;
}

TEST(MoveRoutes, SettingsRunOnInOneFrameAndEachStepWaitsForItsArrival) {
    WorldFixture f;
    SmallMap(10, 10).Install(f.runtime);
    Character c = f.CharacterAt(4, 4);
    c.route = Route({Cmd(29, {5}), Cmd(45, {128}), Cmd(0), Cmd(0)});
    c.RunMoveRoute();
    EXPECT_EQ(c.moveSpeed, 5);
    EXPECT_EQ(c.opacity, 128);
    EXPECT_EQ(c.y, 5);
    EXPECT_EQ(c.routeIndex, 3);
    // Between tiles the route waits; the next step comes once the character stands.
    c.Update();
    ASSERT_TRUE(c.IsBetweenTiles());
    c.RunMoveRoute();
    EXPECT_EQ(c.y, 5);
    UpdateUntilStanding(c);
    c.RunMoveRoute();
    EXPECT_EQ(c.y, 6);
    EXPECT_EQ(c.routeIndex, 4);
}

TEST(MoveRoutes, BlockedStepIsRetriedOrSkippedByTheFlag) {
    WorldFixture f;
    SmallMap map(10, 10);
    map.Set(0, 2, 3, map.Tile(0x0F)); // the tile below (2, 2) is closed
    map.Install(f.runtime);
    for (const uint8_t flags : {uint8_t{0}, uint8_t{2}}) {
        Character c = f.CharacterAt(4, 4);
        c.route = Route({Cmd(0), Cmd(10)}, flags);
        c.RunMoveRoute();
        c.RunMoveRoute();
        EXPECT_EQ(c.y, 4) << int(flags);
        // Retried: still on the step; skipped: on to the facing, which has run.
        EXPECT_EQ(c.routeIndex, flags == 0 ? 0 : 2) << int(flags);
        EXPECT_EQ(c.direction, flags == 0 ? 2 : 6) << int(flags);
    }
}

TEST(MoveRoutes, JumpsKeepFacingInPlaceAndFaceTheLongerAxis) {
    WorldFixture f;
    SmallMap(20, 20).Install(f.runtime);
    Character c = f.CharacterAt(10, 10);
    c.direction = 4;
    c.moveSpeed = 3;
    c.route = Route({Cmd(21, {0, 0})});
    c.RunMoveRoute();
    // (0 + 15 - 3) / 2 = 6 each way: 12 frames.
    EXPECT_EQ(c.jumpHalf, 6);
    int frames = 0;
    while (c.IsJumping() && frames < 100) {
        c.Update();
        ++frames;
    }
    EXPECT_EQ(frames, 12);
    EXPECT_EQ(c.direction, 4);
    EXPECT_EQ(c.routeIndex, 1);

    struct Case {
        int32_t dx, dy, facing, x, y, half;
    };
    const Case cases[] = {
        {3, -1, 6, 13, 9, (3 + 15 - 3) / 2},   // floor(sqrt 10) = 3
        {-2, 2, 2, 8, 12, (2 + 15 - 3) / 2},   // a tie faces vertically
        {0, -4, 8, 10, 6, (4 + 15 - 3) / 2},
        {-5, 0, 4, 5, 10, (5 + 15 - 3) / 2},
    };
    for (const Case& k : cases) {
        Character j = f.CharacterAt(10, 10);
        ASSERT_TRUE(j.Jump(k.dx, k.dy));
        EXPECT_EQ(j.direction, k.facing) << k.dx << "," << k.dy;
        EXPECT_EQ(j.x, k.x);
        EXPECT_EQ(j.y, k.y);
        EXPECT_EQ(j.jumpHalf, k.half);
        EXPECT_EQ(j.jumpRemaining, 2 * k.half);
    }
    // Off the map: turned, not moved; a 64-bit-sized jump is refused, never overflowing.
    Character off = f.CharacterAt(10, 10);
    EXPECT_FALSE(off.Jump(-30, 0));
    EXPECT_EQ(off.direction, 4);
    EXPECT_EQ(off.x, 10);
    EXPECT_FALSE(off.IsJumping());
    off.stepSize = 2;
    EXPECT_FALSE(off.Jump(2000000000, 2000000000));
    EXPECT_EQ(off.x, 10);
}

TEST(MoveRoutes, ArgumentsAreRebasedAndSelfVariablesRefused) {
    WorldFixture f;
    SmallMap(10, 10).Event({.id = 3, .x = 4, .y = 4}).Install(f.runtime);
    VariableStore& store = f.runtime.variableStore;
    // An event's route writes its own self variable and reads its own position field.
    MapEvent& event = f.event(3);
    event.route = Route({Cmd(28, {1100004, 77}), Cmd(28, {2000001, 9190000})});
    event.RunMoveRoute();
    EXPECT_EQ(store.ReadInt(1000000 + 3 * 10 + 4), 77);
    EXPECT_EQ(store.ReadInt(2000001), store.ReadInt(9100000 + 3 * 10 + 0));
    EXPECT_NE(store.ReadInt(2000001), store.ReadInt(9190000)); // not the running event's field
    EXPECT_TRUE(f.map().refreshPending);
    EXPECT_TRUE(f.recorder.reports.empty());

    // The hero's route refuses its self variable (the argument becomes 0: a literal, written nowhere),
    // and a common event's self variable is refused everywhere.
    store.WriteInt(2000002, 5);
    Hero& hero = f.hero();
    PlaceHero(f, 2, 2);
    hero.route = Route({Cmd(55, {2000002, 1100001}), Cmd(28, {1600001, 9})});
    hero.RunMoveRoute();
    ASSERT_EQ(f.recorder.reports.size(), 2u);
    EXPECT_EQ(f.recorder.reports[0].message, Translate(kMsgMoveRouteNoSelfForParty));
    EXPECT_EQ(f.recorder.reports[1].message, Translate(kMsgMoveRouteNoCommonSelf));
    EXPECT_EQ(store.ReadInt(2000002), 5); // += 0
    EXPECT_EQ(hero.routeIndex, 2);
}

TEST(MoveRoutes, RepeatingRouteStopsAtItsEndEachRun) {
    WorldFixture f;
    SmallMap(10, 10).Install(f.runtime);
    Character c = f.CharacterAt(4, 4);
    c.route = Route({Cmd(55, {2000003, 1}), Cmd(29, {4})}, 1);
    for (int run = 1; run <= 3; ++run) {
        c.RunMoveRoute();
        EXPECT_EQ(f.runtime.variableStore.ReadInt(2000003), run);
        EXPECT_EQ(c.routeIndex, 0);
    }
    // An empty repeating route, and a wait, stop the run as well.
    c.route = Route({}, 1);
    c.RunMoveRoute();
    c.route = Route({Cmd(47, {3}), Cmd(29, {1})});
    c.RunMoveRoute();
    EXPECT_EQ(c.routeWait, 3);
    EXPECT_EQ(c.moveSpeed, 4);
}

TEST(MoveRoutes, ForcedRouteParksThePageRouteOnceAndGivesItBack) {
    WorldFixture f;
    SmallMap(10, 10).Install(f.runtime);
    Character c = f.CharacterAt(4, 4);
    const MoveRoute page = Route({Cmd(0), Cmd(3), Cmd(1)}, 1);
    c.route = page;
    c.routeIndex = 2;
    c.StartForcedRoute(Route({Cmd(9)})); // runs at once: faces left and ends at the next run
    EXPECT_TRUE(c.forcedRoute);
    EXPECT_EQ(c.direction, 4);
    EXPECT_EQ(c.savedRoute, page);
    // A second forced route replaces the first; the page route stays parked.
    c.StartForcedRoute(Route({Cmd(11), Cmd(8)}));
    EXPECT_EQ(c.savedRoute, page);
    c.RunMoveRoute(); // faces down
    EXPECT_TRUE(c.forcedRoute);
    c.stopTimer = 50;
    c.RunMoveRoute(); // the end
    EXPECT_FALSE(c.forcedRoute);
    EXPECT_EQ(c.route, page);
    EXPECT_EQ(c.routeIndex, 2);
    EXPECT_TRUE(c.savedRoute.commands.empty());
    EXPECT_EQ(c.stopTimer, 0);
    EXPECT_EQ(c.direction, 2);
}

TEST(MoveRoutes, ValueFiftyLetsForcedRoutesRunOnWhileMovingButNotPageRoutes) {
    WorldFixture f;
    SmallMap(20, 10).Event({.id = 1, .x = 4, .y = 8}).Install(f.runtime);
    f.runtime.systemState.moveRouteAtOnce = 1;
    Hero& hero = f.hero();
    PlaceHero(f, 4, 4);
    hero.StartForcedRoute(Route({Cmd(2), Cmd(2)}));
    EXPECT_EQ(hero.x, 5);
    hero.RunMoveRoute(); // between tiles, yet it runs on
    EXPECT_EQ(hero.x, 6);

    MapEvent& event = f.event(1);
    event.route = Route({Cmd(2), Cmd(2)});
    event.RunPageRoute();
    EXPECT_EQ(event.x, 5);
    event.RunPageRoute();
    EXPECT_EQ(event.x, 5);

    f.runtime.systemState.moveRouteAtOnce = 0;
    Character c = f.CharacterAt(4, 2);
    c.StartForcedRoute(Route({Cmd(2), Cmd(2)}));
    c.RunMoveRoute();
    EXPECT_EQ(c.x, 5);
}

TEST(MoveRoutes, TurnsByGraphicDirections) {
    WorldFixture f;
    SmallMap(10, 10).Install(f.runtime);
    struct Case {
        bool eight;
        int16_t from, clockwise, counter;
    };
    const Case cases[] = {
        {true, 1, 4, 2}, {true, 2, 1, 3}, {true, 3, 2, 6}, {true, 4, 7, 1},  {true, 6, 3, 9},
        {true, 7, 8, 4}, {true, 8, 9, 7}, {true, 9, 6, 8}, {false, 2, 4, 6}, {false, 4, 8, 2},
        {false, 6, 2, 8}, {false, 8, 6, 4},
    };
    for (const Case& k : cases) {
        Character c = f.CharacterAt(4, 4);
        c.eightDirGraphics = k.eight;
        c.direction = k.from;
        c.TurnClockwise();
        EXPECT_EQ(c.direction, k.clockwise) << k.eight << " " << k.from;
        c.direction = k.from;
        c.TurnCounterClockwise();
        EXPECT_EQ(c.direction, k.counter) << k.eight << " " << k.from;
    }
}

TEST(MoveRoutes, TowardAndAwayFromTheHeroByDirectionsOptionAndVersion) {
    struct Case {
        int8_t option;
        int16_t version;
        bool away;
        int32_t heroX, heroY; // the character stands at (10, 10)
        int32_t x, y;         // where its step takes it
    };
    const Case cases[] = {
        {8, 222, false, 6, 6, 9, 9},    // diagonal toward
        {8, 222, false, 10, 14, 10, 11},
        {4, 222, false, 4, 8, 9, 10},   // across first, the longer axis
        {4, 222, false, 9, 4, 10, 9},
        {8, 222, true, 6, 8, 11, 11},   // 3:1 holds: diagonal away
        {8, 222, true, 2, 9, 11, 10},   // 8 to 1: across away
        {8, 219, true, 6, 8, 11, 10},   // older games: the four-way rule
        {4, 222, true, 10, 12, 10, 9},
        {5, 222, false, 6, 6, 10, 10},  // no such option: no move toward
        {5, 222, true, 10, 12, 10, 9},  // away still moves
    };
    for (const Case& k : cases) {
        WorldFixture f;
        SmallMap(20, 20).Install(f.runtime);
        f.runtime.gameBasicInfo.options[MoveDirections] = k.option;
        f.runtime.gameBasicInfo.numbers[BehaviourVersion] = k.version;
        PlaceHero(f, k.heroX, k.heroY);
        Character c = f.CharacterAt(10, 10);
        k.away ? c.MoveAwayFromHero() : c.MoveTowardHero();
        EXPECT_EQ(c.x, k.x) << int(k.option) << " " << k.version << " " << k.away << " " << k.heroX << "," << k.heroY;
        EXPECT_EQ(c.y, k.y) << int(k.option) << " " << k.version << " " << k.away << " " << k.heroX << "," << k.heroY;
    }

    // A blocked first axis falls back on the other; on a looping map the offset goes the short way.
    WorldFixture f;
    SmallMap map(20, 20);
    map.Set(0, 4, 5, map.Tile(0x0F));
    map.Loop(true, false).Install(f.runtime);
    f.runtime.gameBasicInfo.options[MoveDirections] = 4;
    PlaceHero(f, 4, 6);
    Character c = f.CharacterAt(10, 10);
    c.MoveTowardHero(); // left is closed at (9, 10): up instead
    EXPECT_EQ(c.x, 10);
    EXPECT_EQ(c.y, 9);
    PlaceHero(f, 38, 10);
    Character wrapped = f.CharacterAt(1, 10);
    wrapped.MoveTowardHero(); // 3 half-tiles to the left across the edge, not 37 to the right
    EXPECT_EQ(wrapped.x, 0);
}

TEST(MoveRoutes, FaceAwayAndStepTowardTargets) {
    WorldFixture f;
    SmallMap(20, 20).Event({.id = 2, .x = 14, .y = 10}).Install(f.runtime);
    PlaceHero(f, 7, 8);
    Character c = f.CharacterAt(10, 10);
    c.FaceAwayFromHero(); // 3 by 2: diagonal, away down-right
    EXPECT_EQ(c.direction, 3);
    f.runtime.gameBasicInfo.options[MoveDirections] = 4;
    c.FaceAwayFromHero(); // the longer axis
    EXPECT_EQ(c.direction, 6);
    f.runtime.gameBasicInfo.options[MoveDirections] = 8;

    // Targets: an event, a party member, a tile; nothing for a missing one.
    f.hero().party[1].x = 10;
    f.hero().party[1].y = 2;
    struct Case {
        bool byCharacter;
        int32_t a, b, x, y;
    };
    const Case cases[] = {
        {true, 2, 0, 11, 10}, {true, -4, 0, 10, 9},  {false, 3, 7, 9, 11}, {true, -1, 0, 10, 10},
        {true, 9, 0, 10, 10}, {true, -9, 0, 10, 10},
    };
    for (const Case& k : cases) {
        Character t = f.CharacterAt(10, 10);
        t.StepTowardTarget(k.byCharacter, k.a, k.b);
        EXPECT_EQ(t.x, k.x) << k.byCharacter << " " << k.a;
        EXPECT_EQ(t.y, k.y) << k.byCharacter << " " << k.a;
    }
}

TEST(MoveRoutes, ApproachFromTwelveTilesOnlyStepsAtRandom) {
    WorldFixture f;
    SmallMap(40, 40).Event({.id = 1, .x = 30, .y = 30}).Install(f.runtime);
    f.runtime.gameBasicInfo.options[MoveDirections] = 4;
    PlaceHero(f, 30, 6); // 24 half-tiles above
    MapEvent& event = f.event(1);
    for (int32_t seed = 1; seed <= 40; ++seed) {
        MapEvent twin = event;
        NextRandom(RandomSet, seed * 7919);
        event.ApproachHero();
        NextRandom(RandomSet, seed * 7919);
        twin.RandomStep();
        ASSERT_EQ(event.x, twin.x) << seed;
        ASSERT_EQ(event.y, twin.y) << seed;
        event.x = twin.x = 30;
        event.y = twin.y = 30;
        event.pixelX = twin.pixelX = event.pixelY = twin.pixelY = 2 * 32 * 30;
    }
    // Nine tiles away it mostly steps toward the hero.
    PlaceHero(f, 30, 12);
    int toward = 0;
    for (int32_t seed = 1; seed <= 40; ++seed) {
        NextRandom(RandomSet, seed * 7919);
        event.ApproachHero();
        if (event.y == 29 && event.x == 30) ++toward;
        event.x = event.y = 30;
        event.pixelX = event.pixelY = 2 * 32 * 30;
    }
    EXPECT_GT(toward, 15);
}

TEST(MoveRoutes, PageRouteStepsCheckContactAndMoveTypesWaitForFrequency) {
    WorldFixture f;
    SmallMap(20, 20).Install(f.runtime);
    EventPage page = test::MakePage(4);
    page.graphicFile = "e.png";
    page.movement.moveType = 1;
    page.movement.frequency = 1;
    page.movement.flags = 3; // repeat, skip a blocked step
    page.movement.commands = {Cmd(2)}; // step right, into the hero
    MapEvent& event = f.map().events.emplace_back(1, test::MakeStoredEvent(1, 5, 5, {page}));
    PlaceHero(f, 12, 10);
    ASSERT_EQ(event.x, 10);
    ASSERT_FALSE(event.startRequested);
    // Below the frequency's wait nothing moves; past it the route's blocked step touches the hero.
    event.stopTimer = 19;
    event.Update();
    EXPECT_FALSE(event.startRequested);
    EXPECT_EQ(event.routeIndex, 0);
    event.stopTimer = 20;
    event.Update(); // the stop timer counts to 21 first
    EXPECT_TRUE(event.startRequested);
    EXPECT_EQ(event.x, 10);

    // While the main interpreter runs, only moving during events lets it move.
    event.startRequested = false;
    event.routeIndex = 0;
    event.stopTimer = 100;
    f.mainInterpreter.running = true;
    PlaceHero(f, 2, 2);
    event.Update();
    EXPECT_EQ(event.x, 10);
    f.runtime.systemState.moveDuringEvents = 1;
    event.Update();
    EXPECT_EQ(event.x, 11);
}

} // namespace
} // namespace tarn
