// The hero walking through the world harness by scripted input (the TARN_INPUT format): a looping map
// with a touch event, the party following, and map transfers to another map, the same map and a
// missing one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/world_harness.h"

namespace tarn {
namespace {

using test::Json;
using test::WorldHarness;

constexpr int32_t kTouched = 2000005;

// Map 0: 20 x 15, looping across, a closed tile at (10, 3), a walkable touch event at (5, 10) that
// sets variable 5, and event 2 walking right by its own route; map 1: 12 x 10. The start is (17, 7).
Json WalkGame() {
    return Json::Parse(R"({
      "tileSets": [{"name": "T", "images": ["MapChip/base.png"], "tags": [0], "flags": [0, 0, 0, 0, 0, 0, 0, 0,
                    0, 0, 0, 0, 0, 0, 0, 0, 0, 15]}],
      "maps": [
        {"file": "MapData/Map000.mps", "tileSet": 0, "width": 20, "height": 15, "fill": 100000,
         "cells": [[0, 10, 3, 1]],
         "events": [
           {"id": 1, "name": "Touch", "x": 5, "y": 10, "pages": [{"tileGraphic": -1, "graphic": "", "trigger": 3,
             "comparisons": [32, 32, 32, 32], "left": [0, 0, 0, 0], "right": [0, 0, 0, 0],
             "movement": {"type": 0},
             "commands": [{"ints": [121, 2000005, 1, 0, 0]}, {"ints": [0]}], "extraBytes": [0, 0, 0]}]},
           {"id": 2, "name": "Pacer", "x": 2, "y": 2, "pages": [{"tileGraphic": -1, "graphic": "CharaChip/p.png", "trigger": 0,
             "comparisons": [32, 32, 32, 32], "left": [0, 0, 0, 0], "right": [0, 0, 0, 0],
             "movement": {"type": 1, "frequency": 0, "moveSpeed": 3, "flags": 2,
                          "commands": [{"code": 2}, {"code": 2}, {"code": 2}, {"code": 2}, {"code": 2},
                                       {"code": 2}]},
             "commands": [{"ints": [0]}], "extraBytes": [0, 0, 0]}]}]},
        {"file": "MapData/Map001.mps", "tileSet": 0, "width": 12, "height": 10, "fill": 100000}],
      "mapList": {"maps": [{"file": "MapData/Map000.mps", "loop": 1}, {"file": "MapData/Map001.mps"}]},
      "start": {"map": 0, "x": 17, "y": 7}})");
}

// The harness on the start map, the hero playing `script`.
struct Walk {
    explicit Walk(const std::string& script) : run(WalkGame()) {
        EXPECT_TRUE(run.EnterStartMap());
        std::string error;
        EXPECT_TRUE(run.PlayHero(script, &error)) << error;
    }
    Hero& hero() { return run.runtime.hero; }
    // The hero's place on screen in pixels, across the view.
    int64_t ScreenX() { return hero().pixelX / 4 - run.map().ScrollX / 4; }
    WorldHarness run;
};

TEST(HeroWalk, OffTheLoopingEdgeTheViewStaysAndThePartyFollows) {
    Walk walk("0 press RIGHT\n63 release RIGHT\n");
    Hero& hero = walk.hero();
    ASSERT_EQ(hero.x, 34);
    bool wrapped = false;
    std::vector<std::pair<int32_t, int32_t>> places{{hero.x, hero.y}};
    for (int frame = 0; frame < 80; ++frame) {
        const int64_t before = walk.ScreenX();
        const int32_t scroll = walk.run.map().ScrollX;
        walk.run.RunFrame();
        EXPECT_LE(std::abs(walk.ScreenX() - before), 2) << frame;
        if (walk.run.map().ScrollX < scroll - 1000) {
            wrapped = true;
            EXPECT_EQ(hero.x, 0);
            EXPECT_EQ(walk.run.map().ScrollX - scroll, -4 * 20 * 32 + 8);
        }
        if (!hero.IsBetweenTiles() && hero.x != places.back().first) places.emplace_back(hero.x, hero.y);
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(hero.x, 2); // 34 + 8 steps, less 40
    // The first member stands where the hero stood one step before (spacing 2: two steps before).
    const Json state = walk.run.FrameState();
    EXPECT_EQ((*state.Get("party"))[0][0].AsInt(), places[places.size() - 3].first);
    EXPECT_EQ((*state.Get("hero"))[0].AsInt(), 2);
}

TEST(HeroWalk, BlockedStepTouchEventAndTransferGatheringTheParty) {
    // Up into the closed tile (10, 3): blocked; then down onto the touch event.
    Walk walk("0 press UP\n20 release UP\n");
    Hero& hero = walk.hero();
    hero.PlaceAndCentre(20, 7, 1);
    hero.GatherParty();
    walk.run.RunFrames(20);
    EXPECT_EQ(hero.y, 7);
    EXPECT_EQ(hero.direction, 8);
    EXPECT_EQ(hero.trail, std::vector<int32_t>(100, 0));

    hero.PlaceAndCentre(10, 18, 1);
    std::string error;
    ASSERT_TRUE(walk.run.PlayHero("0 press DOWN\n9 release DOWN\n", &error)) << error;
    walk.run.RunFrames(20);
    EXPECT_EQ(hero.y, 20);
    EXPECT_EQ(walk.run.Int(kTouched), 1);

    // A transfer to map 1: loaded, the hero placed, the party on the hero, the trail empty again.
    hero.party[2].x = 3;
    hero.trail[0] = 6;
    GameSystem& game = walk.run.runtime.gameSystem;
    game.transferRequested = 1;
    game.transferMap = 1;
    game.transferX = 6;
    game.transferY = 8;
    walk.run.RunFrame();
    EXPECT_EQ(walk.run.map().mapNumber, 1);
    EXPECT_EQ(hero.x, 6);
    EXPECT_EQ(hero.y, 8);
    EXPECT_EQ(game.transferRequested, 0);
    EXPECT_EQ(hero.trail, std::vector<int32_t>(100, 0));
    for (const Character& member : hero.party) {
        EXPECT_EQ(member.x, 6);
        EXPECT_EQ(member.pixelY, hero.pixelY);
    }
}

TEST(HeroWalk, SameMapTransferKeepsEventsAndAMissingMapEndsTheGame) {
    Walk walk("");
    walk.run.RunFrames(30);
    MapEvent& pacer = *walk.run.map().FindEvent(2);
    walk.run.map().FindEvent(1)->BeginErase(0);
    walk.run.RunFrames(2);
    ASSERT_TRUE(walk.run.map().FindEvent(1)->erased);
    const int32_t index = pacer.routeIndex;
    const int32_t pacerX = pacer.x;
    ASSERT_NE(pacerX, 4); // it has left its stored place

    GameSystem& game = walk.run.runtime.gameSystem;
    game.transferRequested = 1;
    game.transferMap = 0;
    game.transferX = 8;
    game.transferY = 6;
    walk.run.RunFrame();
    Hero& hero = walk.hero();
    EXPECT_EQ(hero.x, 8);
    EXPECT_TRUE(walk.run.map().FindEvent(1)->erased);
    MapEvent& same = *walk.run.map().FindEvent(2);
    EXPECT_GE(same.routeIndex, index); // the route goes on, not from its start
    EXPECT_NE(same.x, 4);

    game.transferRequested = 1;
    game.transferMap = 7;
    game.transferX = 2;
    game.transferY = 2;
    walk.run.RunFrame();
    EXPECT_EQ(game.sceneMode, -1);
    EXPECT_EQ(hero.x, 8);
    EXPECT_EQ(hero.y, 6);
}

} // namespace
} // namespace tarn
