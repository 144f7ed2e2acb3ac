// Tests of the hero and the party: input steps, the loop wrap with its scroll, followers at a spacing
// and in lockstep, blocked steps, touch triggers, and the freeze while an event runs.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/small_map.h"
#include "world/world_events.h"

namespace tarn {
namespace {

using test::SmallMap;
using test::WorldFixture;

void PlaceHero(WorldFixture& f, int32_t hx, int32_t hy) {
    Hero& hero = f.hero();
    hero.x = hx;
    hero.y = hy;
    hero.pixelX = 2 * f.runtime.DrawTileSize * hx;
    hero.pixelY = 2 * f.runtime.DrawTileSize * hy;
    hero.GatherParty();
    f.map().CentreOn(hx, hy);
}

// Holds direction d for one frame and then lets go until the hero stands again; the frames taken.
int WalkOneStep(WorldFixture& f, int32_t d) {
    Hero& hero = f.hero();
    f.runtime.inputState.direction8 = d;
    f.runtime.inputState.direction4 = d;
    hero.Update();
    f.runtime.inputState.direction8 = f.runtime.inputState.direction4 = 0;
    int frames = 1;
    while (hero.IsBetweenTiles() && frames < 200) {
        hero.Update();
        ++frames;
    }
    return frames;
}

std::pair<int32_t, int32_t> At(const Character& c) {
    return {c.x, c.y};
}

TEST(Hero, WalksOffTheRightEdgeOfALoopingMapWithoutAJumpOfTheView) {
    WorldFixture f;
    SmallMap(30, 20).Loop(true, false).Install(f.runtime);
    PlaceHero(f, 56, 10); // 2W - 4
    MapState& map = f.map();
    Hero& hero = f.hero();
    bool wrapped = false;
    for (int step = 0; step < 6; ++step) {
        f.runtime.inputState.direction8 = 6;
        for (int frame = 0; frame < 8; ++frame) {
            const int64_t before = hero.pixelX / 4 - map.ScrollX / 4;
            const int32_t scrollBefore = map.ScrollX;
            hero.Update();
            const int64_t after = hero.pixelX / 4 - map.ScrollX / 4;
            if (hero.x < 2 && !hero.IsBetweenTiles() && step == 3 && frame == 7) {
                // The wrap frame: the hero stands on x - 2W, the scroll moved by the map's width.
                EXPECT_EQ(hero.x, 0);
                EXPECT_EQ(map.ScrollX - scrollBefore, -4 * 30 * 32 + 8);
                wrapped = true;
            }
            // The hero's place on screen moves by its step at most: the view never jumps.
            EXPECT_LE(std::abs(after - before), 2) << step << " " << frame;
        }
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(hero.x, 2);
    EXPECT_EQ(hero.pixelX, 2 * 32 * 2);

    // Under the scroll lock the position alone wraps, by the single remainder.
    map.ScrollX = 1000;
    f.runtime.systemState.scrollLock = 1;
    PlaceHero(f, 59, 10);
    map.ScrollX = 1000;
    WalkOneStep(f, 6);
    EXPECT_EQ(hero.x, 0);
    EXPECT_EQ(map.ScrollX, 1000);
}

TEST(Hero, FollowersKeepTheirSpacingOrStepInLockstep) {
    // The hero's path; member i stands where the hero stood (i + 1) * spacing steps ago.
    const std::vector<int32_t> path = {6, 6, 2, 2, 6, 2, 4, 2};
    for (const int16_t spacing : {int16_t{1}, int16_t{3}}) {
        WorldFixture f;
        SmallMap(30, 30).Install(f.runtime);
        f.runtime.systemState.followerDistance = spacing;
        PlaceHero(f, 10, 10);
        Hero& hero = f.hero();
        std::vector<std::pair<int32_t, int32_t>> history{At(hero)};
        for (const int32_t d : path) {
            WalkOneStep(f, d);
            history.push_back(At(hero));
            const size_t k = history.size() - 1;
            for (size_t i = 0; i < hero.party.size(); ++i) {
                const size_t lag = (i + 1) * static_cast<size_t>(spacing);
                EXPECT_EQ(At(hero.party[i]), history[k >= lag ? k - lag : 0])
                    << "spacing " << spacing << " step " << k << " member " << i;
            }
            EXPECT_EQ(hero.trail.size(), 100u);
        }
    }

    WorldFixture f;
    SmallMap(30, 30).Install(f.runtime);
    PlaceHero(f, 10, 10);
    Hero& hero = f.hero();
    hero.lockstep = true;
    WalkOneStep(f, 6);
    WalkOneStep(f, 2);
    for (const Character& member : hero.party)
        EXPECT_EQ(At(member), std::make_pair(11, 11));
    EXPECT_EQ(hero.lastHeroStep, 2);
    EXPECT_EQ(hero.trail, std::vector<int32_t>(100, 0));
}

TEST(Hero, BlockedStepRecordsNothingAndTouchEventsStart) {
    WorldFixture f;
    SmallMap map(20, 20);
    map.Set(0, 6, 5, map.Tile(0x0F));
    map.Install(f.runtime);
    EventPage touch = test::MakePage(3);
    f.map().events.emplace_back(1, test::MakeStoredEvent(1, 2, 8, {touch})); // walkable: no graphic
    PlaceHero(f, 10, 10);
    Hero& hero = f.hero();
    f.runtime.inputState.direction8 = 6;
    hero.Update();
    EXPECT_EQ(At(hero), std::make_pair(10, 10));
    EXPECT_EQ(hero.direction, 6);
    EXPECT_EQ(hero.trail, std::vector<int32_t>(100, 0));
    for (const Character& member : hero.party)
        EXPECT_EQ(At(member), std::make_pair(10, 10));

    // Onto the touch event at (4, 16): it starts when the hero stands on it.
    PlaceHero(f, 4, 14);
    MapEvent& event = f.event(1);
    WalkOneStep(f, 2);
    EXPECT_FALSE(event.startRequested);
    WalkOneStep(f, 2);
    EXPECT_TRUE(event.startRequested);
}

TEST(Hero, AnEventRunFreezesInputAndTheOwnRouteButNotAForcedRoute) {
    WorldFixture f;
    SmallMap(20, 20).Install(f.runtime);
    PlaceHero(f, 10, 10);
    Hero& hero = f.hero();
    hero.moveType = 1;
    hero.frequency = 0;
    MoveCommand right;
    right.code = 2;
    hero.route.commands = {right};
    hero.route.flags = 3;
    f.mainInterpreter.running = true;
    f.runtime.inputState.direction8 = 2;
    hero.stopTimer = 10;
    hero.Update();
    EXPECT_EQ(At(hero), std::make_pair(10, 10));

    // Moving during events lets the own route run (input stays frozen).
    f.runtime.systemState.moveDuringEvents = 1;
    hero.Update();
    EXPECT_EQ(At(hero), std::make_pair(11, 10));

    f.runtime.systemState.moveDuringEvents = 0;
    PlaceHero(f, 10, 10);
    MoveCommand up;
    up.code = 3;
    MoveRoute forced;
    forced.commands = {up};
    hero.StartForcedRoute(forced);
    EXPECT_EQ(At(hero), std::make_pair(10, 9));
}

TEST(Hero, GatherAndPlaceAndCentre) {
    WorldFixture f;
    SmallMap(40, 30).Install(f.runtime);
    Hero& hero = f.hero();
    hero.PlaceAndCentre(30, 20, 0); // tiles
    EXPECT_EQ(At(hero), std::make_pair(60, 40));
    MapState expected = f.map();
    expected.CentreOn(60, 40);
    EXPECT_EQ(f.map().ScrollX, expected.ScrollX);
    EXPECT_EQ(f.map().ScrollY, expected.ScrollY);
    hero.PlaceAndCentre(7, 9, 1); // half-tiles
    EXPECT_EQ(At(hero), std::make_pair(7, 9));
    hero.trail = {6, 6};
    hero.GatherParty();
    EXPECT_EQ(hero.trail, std::vector<int32_t>(100, 0));
    for (const Character& member : hero.party) {
        EXPECT_EQ(At(member), std::make_pair(7, 9));
        EXPECT_EQ(member.pixelX, hero.pixelX);
    }
}

} // namespace
} // namespace tarn
