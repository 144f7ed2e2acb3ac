// The variable operation plus on a built map of 40 x 30 tiles through the world harness: the position
// sources over its three layers, tags and passage, the character and mouse sources against the view,
// and the page refresh it asks for while parallel common events and a parallel page run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/world_scripts.h"
#include "support/world_harness.h"

namespace tarn::test {
namespace {

// Gives the spec's one map these events.
void SetMapEvents(Json& spec, const Json& events) {
    Json map = (*spec.Get("maps"))[0];
    map.Set("events", events);
    Json list = Json::Array();
    list.Push(map);
    spec.Set("maps", list);
}

constexpr int32_t kCharacter = 1, kPosition = 2, kOther = 4;

int32_t Settings(int32_t kind, uint32_t more = 0) {
    return static_cast<int32_t>((static_cast<uint32_t>(kind) << 12) | more);
}
int32_t PositionSettings(int32_t code, bool halfTiles) {
    return Settings(kPosition, (static_cast<uint32_t>(code) << 16) | (halfTiles ? 1u << 5 : 0));
}
ScriptLine OtherInto(int32_t target, int32_t code) {
    return Line({124, target, Settings(kOther), code, 0});
}

// Tiles by their index in the tileset (a stored basic tile n is index 16 + n, the empty autotile 0):
// ground 16 (tag 1), wall 17 (tag 2, closed), flowers 18 (tag 3), roof 19 (tag 4, seen through).
// Layer 0 is ground; a wall at (5, 5); flowers on layer 1 at (6, 5) and (7, 5), a roof on layer 2 at
// (7, 5). Events: 1 at (10, 10) with a graphic, 2 at (3, 5), 3 at (35, 25). The hero starts at (1, 1).
Json FortyByThirty() {
    Json spec = Json::Parse(R"({
      "tileSets": [{"name": "T", "images": ["MapChip/base.png"],
                    "tags": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4],
                    "flags": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15, 0, 16]}],
      "maps": [{"file": "MapData/Map000.mps", "tileSet": 0, "width": 40, "height": 30,
                "fill": [0, 100000, 100000], "cells": [[0, 5, 5, 1], [1, 6, 5, 2], [1, 7, 5, 2], [2, 7, 5, 3]],
                "events": []}],
      "mapList": {"items": 8, "maps": [{"file": "MapData/Map000.mps"}]},
      "start": {"map": 0, "x": 1, "y": 1}})");
    Json events = Json::Array();
    const int places[3][3] = {{1, 10, 10}, {2, 3, 5}, {3, 35, 25}};
    for (const auto& [id, x, y] : places) {
        Json event = Json::Parse(R"({"pages": [{"graphic": "CharaChip/someone.png", "trigger": 0,
            "comparisons": [32, 32, 32, 32], "left": [0, 0, 0, 0], "right": [0, 0, 0, 0],
            "movement": {"type": 0}, "commands": [{"ints": [0]}], "extraBytes": [0, 0, 0]}]})");
        event.Set("id", id);
        event.Set("name", "E" + std::to_string(id));
        event.Set("x", x);
        event.Set("y", y);
        events.Push(event);
    }
    SetMapEvents(spec, events);
    return spec;
}

// The map entered, 640 x 480 screen, 32-pixel tiles.
struct FortyByThirtyRun {
    FortyByThirtyRun() : run(FortyByThirty()) {
        run.runtime.gameBasicInfo.numbers[ScreenWidth] = 640;
        run.runtime.gameBasicInfo.numbers[ScreenHeight] = 480;
        EXPECT_TRUE(run.EnterStartMap());
    }
    // One 124 command run by the main interpreter; the variable it wrote.
    int32_t Read(std::vector<int32_t> ints) {
        ints.insert(ints.begin(), {124, kVar0});
        const CommandList list{Command(ints), Command({0})};
        run.runtime.variableStore.WriteInt(kVar0, -7);
        run.main.Start(&list, -1, -1);
        run.main.RunFrame();
        EXPECT_FALSE(run.main.IsRunning());
        return run.Int(kVar0);
    }
    WorldHarness run;
};

TEST(VariableOperationPlusMap, PositionSourcesReadTheLayersTagsAndPassage) {
    struct Case {
        const char* name;
        int32_t code, x, y;
        bool halfTiles;
        int32_t expected;
        int16_t behaviourVersion = 250;
        int8_t tallCollision = 0;
    };
    const Case cases[] = {
        {"tag: the roof on top", 0, 7, 5, false, 4},
        {"tag: the flowers over the ground", 0, 6, 5, false, 3},
        {"tag: the wall", 0, 5, 5, false, 2},
        {"tag: plain ground", 0, 1, 1, false, 1},
        // Half tiles: before version 203 the layers of the cell itself, after it the row below.
        {"tag, half tiles, old: the flowers' lower half", 0, 12, 11, true, 3, 200},
        {"tag, half tiles, new: the ground of the tile below", 0, 12, 11, true, 1, 250},
        {"event standing there", 1, 10, 10, false, 1},
        {"no event there", 1, 11, 10, false, -1},
        {"wall blocks", 2, 5, 5, false, 1},
        {"flowers let pass", 2, 6, 5, false, 0},
        {"wall blocks, half tiles", 2, 11, 11, true, 1},
        {"outside the map", 2, 40, 5, false, 1},
        {"a tall-collision value past 1 always blocks", 2, 6, 5, false, 1, 250, 2},
        {"free of events", 3, 6, 5, false, 0},
        {"an event's tile", 3, 10, 10, false, 1},
        {"beside the event", 3, 11, 10, false, 0},
        {"outside the map, with events", 3, 40, 5, false, 1},
        {"topmost: the roof", 4, 7, 5, false, 19},
        {"topmost: the flowers", 4, 6, 5, false, 18},
        {"topmost: ground", 4, 1, 1, false, 16},
        {"layer 0", 5, 7, 5, false, 16},
        {"layer 1", 6, 7, 5, false, 18},
        {"layer 2", 7, 7, 5, false, 19},
        {"layer 2 empty", 7, 6, 5, false, 0},
        {"the cell wraps across", 5, 45, 5, false, 17},
        {"the cell wraps twice", 5, 85, 5, false, 17},
        {"layer 0 tag", 8, 7, 5, false, 1},
        {"layer 1 tag", 9, 7, 5, false, 3},
        {"layer 2 tag", 10, 7, 5, false, 4},
        {"layer 2 tag, none", 10, 6, 5, false, 0},
        {"layer 1 tag, half tiles", 9, 14, 11, true, 3},
        {"layer 2 tag, half tiles", 10, 14, 11, true, 4},
        {"layer 0 tag, half tiles, the wall", 8, 10, 10, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FortyByThirtyRun f;
        f.run.runtime.gameBasicInfo.numbers[BehaviourVersion] = c.behaviourVersion;
        f.run.runtime.gameBasicInfo.options[TallCollision] = c.tallCollision;
        EXPECT_EQ(f.Read({PositionSettings(c.code, c.halfTiles), c.x, c.y}), c.expected);
    }
}

TEST(VariableOperationPlusMap, CharacterPlaceAndTheScreenFollowTheView) {
    FortyByThirtyRun f;
    auto character = [&](int32_t id, int32_t code) { return f.Read({Settings(kCharacter), id, code}); };
    auto mouse = [&](int32_t x, int32_t y) {
        f.run.runtime.inputState.mouseX = x;
        f.run.runtime.inputState.mouseY = y;
        return f.Read({Settings(kOther), 13, 0});
    };
    EXPECT_EQ(character(1, 0), 10);
    EXPECT_EQ(character(1, 3), 20);
    EXPECT_EQ(character(-2, 2), 2);
    // The view at the top left: event 2 and the hero near the screen, event 3 far off it.
    ASSERT_EQ(f.run.map().ScrollX, 0);
    EXPECT_EQ(character(2, 11), 1);
    EXPECT_EQ(character(-2, 11), 1);
    EXPECT_EQ(character(3, 11), 0);
    // Event 2's tile spans pixels 96..127 across and 160..191 down: only its lower half is hit.
    EXPECT_EQ(mouse(100, 170), -1);
    EXPECT_EQ(mouse(100, 180), 2);
    EXPECT_EQ(mouse(127, 191), 2);
    EXPECT_EQ(mouse(128, 180), -1);

    // The view at the bottom right corner: the other way round.
    f.run.map().CentreOn(70, 50);
    ASSERT_EQ(f.run.map().ScrollX, 4 * (40 * 32 - 640));
    ASSERT_EQ(f.run.map().ScrollY, 4 * (30 * 32 - 480));
    EXPECT_EQ(character(2, 11), 0);
    EXPECT_EQ(character(-2, 11), 0);
    EXPECT_EQ(character(3, 11), 1);
    EXPECT_EQ(mouse(100, 180), -1);
    EXPECT_EQ(mouse(490, 340), 3); // event 3 at 480, 320 on the screen
    EXPECT_TRUE(f.run.recorder.reports.empty());
}

// A page: trigger, a condition "variable >= value" (none for a negative variable), its commands.
Json Page(int32_t trigger, int32_t conditionVariable, int32_t atLeast, const Script& script) {
    Json page = Json::Parse(R"({"movement": {"type": 0}, "extraBytes": [0, 0, 0], "right": [0, 0, 0, 0]})");
    page.Set("trigger", trigger);
    Json comparisons = Json::Parse("[32, 32, 32, 32]"), left = Json::Parse("[0, 0, 0, 0]");
    if (conditionVariable >= 0) {
        comparisons = Json::Parse("[17, 32, 32, 32]"); // enabled, a >= b
        left = Json::Parse("[" + std::to_string(conditionVariable) + ", 0, 0, 0]");
        page.Set("right", Json::Parse("[" + std::to_string(atLeast) + ", 0, 0, 0]"));
    }
    page.Set("comparisons", comparisons);
    page.Set("left", left);
    page.Set("commands", ScriptCommandsJson(script));
    return page;
}

// Each 124 asks for a page refresh: the next map update turns pages and arms or drops runners,
// even one whose own 124 ends its condition in mid-script (AddressSanitizer watches the drop).
TEST(VariableOperationPlusMap, EveryRunRefreshesPagesWhileRunnersRun) {
    constexpr int32_t kWidth = kVar0 + 1, kArmedRuns = kVar0 + 2, kSwitch = kVar0 + 3, kAfterWait = kVar0 + 4,
                      kHeight = kVar0 + 5, kDirect = kVar0 + 6;
    Json spec = WorldScriptGame({{3, kVar0, 0, {OtherInto(kWidth, 15)}},
                                 {0x12, kWidth, 40, {AddVar(kArmedRuns, 1)}},
                                 {0x12, kSwitch, 1, {OtherInto(kSwitch, 10), Wait(5), AddVar(kAfterWait, 1)}}},
                                {}, 40, 30);
    // Event 1's parallel page reads the map height and so moves the event to its second page; event
    // 2 turns on a variable the test writes without asking for a refresh.
    Json events = Json::Array();
    for (const int32_t id : {1, 2}) {
        Json event = Json::Object();
        event.Set("id", id);
        event.Set("name", "E" + std::to_string(id));
        event.Set("x", 4 + id);
        event.Set("y", 4);
        Json pages = Json::Array();
        pages.Push(id == 1 ? Page(2, -1, 0, {OtherInto(kHeight, 16)}) : Page(0, -1, 0, {}));
        pages.Push(id == 1 ? Page(0, kHeight, 30, {}) : Page(0, kDirect, 1, {}));
        event.Set("pages", pages);
        events.Push(event);
    }
    SetMapEvents(spec, events);

    WorldHarness run(spec);
    ASSERT_TRUE(run.EnterStartMap());
    MapState& state = run.map();
    ASSERT_EQ(state.parallelCommons.size(), 3u);
    EXPECT_TRUE(state.parallelCommons[1].runner.empty());
    // The page's request is served by the idle main interpreter's pick in the same frame; the first
    // runner's comes after it and waits for the next map update.
    run.RunFrame();
    EXPECT_EQ(run.Int(kWidth), 40);
    EXPECT_EQ(run.Int(kHeight), 30);
    EXPECT_EQ(state.events[0].activePage, 1) << "its own parallel page's command moved it on";
    EXPECT_TRUE(state.parallelCommons[1].runner.empty());
    EXPECT_TRUE(state.refreshPending);
    run.RunFrame();
    ASSERT_EQ(state.parallelCommons[1].runner.size(), 1u);
    EXPECT_EQ(run.Int(kArmedRuns), 1) << "armed by the refresh and run in the same frame";

    // A variable written without a request: the runner's next 124 turns the page all the same.
    run.runtime.variableStore.WriteInt(kDirect, 1);
    run.RunFrames(2);
    EXPECT_EQ(state.events[1].activePage, 1);

    // The third runner's own 124 clears its condition: dropped in its wait, the rest never runs.
    run.runtime.variableStore.WriteInt(kSwitch, 1);
    run.RunFrames(2);
    EXPECT_EQ(run.Int(kSwitch), 0);
    run.RunFrames(10);
    EXPECT_TRUE(state.parallelCommons[2].runner.empty());
    EXPECT_EQ(run.Int(kAfterWait), 0);
    EXPECT_GE(run.Int(kArmedRuns), 14);
    EXPECT_TRUE(run.recorder.reports.empty());
}

} // namespace
} // namespace tarn::test
