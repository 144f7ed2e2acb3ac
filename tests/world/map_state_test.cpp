// Tests of the running map on built games: loading, the panorama and loop settings, BGM and BGS, the
// per-frame update with scripts changing pages, and interpreters that outlive their events.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/translation.h"
#include "data/translation_keys.h"
#include "support/world_harness.h"

namespace tarn {
namespace {

using test::Json;
using test::WorldHarness;

constexpr int32_t kVar = 2000000;

// A page: trigger, optional condition "var >= value", the commands as integer lists.
Json Page(int trigger, int conditionVar, int atLeast, const std::string& commands, const std::string& graphic = "") {
    const std::string enabled = conditionVar >= 0 ? "17" : "32"; // 0x11: enabled, a >= b
    return Json::Parse(R"({"graphic": ")" + graphic + R"(", "trigger": )" + std::to_string(trigger) +
                       R"(, "comparisons": [)" + enabled + R"(, 32, 32, 32], "left": [)" +
                       std::to_string(kVar + std::max(conditionVar, 0)) + R"(, 0, 0, 0], "right": [)" +
                       std::to_string(atLeast) + R"(, 0, 0, 0], "movement": {"type": 0}, "commands": [)" + commands +
                       R"(], "extraBytes": [0, 0, 0]})");
}

Json Event(int id, int x, int y, std::vector<Json> pages) {
    Json event = Json::Object();
    event.Set("id", id);
    event.Set("name", "E" + std::to_string(id));
    event.Set("x", x);
    event.Set("y", y);
    Json list = Json::Array();
    for (Json& page : pages)
        list.Push(std::move(page));
    event.Set("pages", list);
    return event;
}

std::string Add(int var, int value) {
    return "{\"ints\": [121, " + std::to_string(kVar + var) + ", " + std::to_string(value) + ", 0, 268]}";
}
std::string SetTo(int var, int value) {
    return "{\"ints\": [121, " + std::to_string(kVar + var) + ", " + std::to_string(value) + ", 0, 12]}";
}
const std::string kEnd = R"({"ints": [0]})";

// A game of two 20 x 15 maps (map 1 on tileset `secondTileset`), common events 0 (parallel),
// 1 (called) and 2 (parallel while), and the given map-list entries for maps 0 and 1.
Json Game(std::vector<Json> events, Json mapList, int secondTileset = 0) {
    Json spec = Json::Parse(R"({
      "tileSets": [{"name": "T", "images": ["MapChip/base.png"], "tags": [0], "flags": [0]}],
      "commonEvents": [{"number": 0, "name": "P", "trigger": 2, "commands": [{"ints": [0]}]},
                       {"number": 1, "name": "C", "trigger": 32, "commands": [{"ints": [0]}]},
                       {"number": 2, "name": "Q", "trigger": 3, "commands": [{"ints": [0]}]}],
      "start": {"map": 0, "x": 3, "y": 4}})");
    Json maps = Json::Array();
    for (int n = 0; n < 2; ++n) {
        Json map = Json::Object();
        map.Set("file", "MapData/Map00" + std::to_string(n) + ".mps");
        map.Set("tileSet", n == 1 ? secondTileset : 0);
        map.Set("width", 20);
        map.Set("height", 15);
        Json list = Json::Array();
        if (n == 0)
            for (Json& event : events)
                list.Push(std::move(event));
        map.Set("events", list);
        maps.Push(map);
    }
    spec.Set("maps", maps);
    spec.Set("mapList", mapList);
    return spec;
}

Json Maps(const std::string& firstExtra, const std::string& secondExtra = "", int items = 8) {
    return Json::Parse(R"({"items": )" + std::to_string(items) + R"(, "maps": [{"file": "MapData/Map000.mps")" +
                       firstExtra + R"(}, {"file": "MapData/Map001.mps")" + secondExtra + "}]}");
}

TEST(MapStateRun, ScriptsChangePagesOverHundredsOfFrames) {
    // Event 2's parallel page counts variable 1 up; at 100 its autorun page sets variable 0 and
    // resets the count; variable 0 moves event 1 to its second page and event 3 erases itself.
    std::vector<Json> events;
    events.push_back(Event(1, 2, 2, {Page(0, -1, 0, kEnd, "a.png"), Page(0, 0, 1, kEnd, "b.png")}));
    events.push_back(Event(2, 5, 5,
                           {Page(2, -1, 0, Add(1, 1) + "," + kEnd),
                            Page(1, 1, 100, SetTo(0, 1) + "," + SetTo(1, -1000) + "," + Add(2, 1) + "," + kEnd)}));
    events.push_back(Event(3, 8, 8, {Page(0, -1, 0, kEnd), Page(1, 0, 1, R"({"ints": [173, -1, 0]},)" + kEnd)}));
    WorldHarness run(Game(std::move(events), Maps("")));
    ASSERT_TRUE(run.EnterStartMap());
    ASSERT_EQ(run.map().events.size(), 3u);
    EXPECT_EQ(run.map().events[1].activePage, 0);
    EXPECT_EQ(run.map().events[1].ownInterpreter.size(), 1u);
    run.RunFrames(300);
    EXPECT_EQ(run.Int(kVar), 1);
    EXPECT_EQ(run.Int(kVar + 2), 1); // the autorun page ran once
    EXPECT_EQ(run.map().events[0].activePage, 1);
    EXPECT_EQ(run.map().events[0].graphicName, "b.png");
    EXPECT_TRUE(run.map().events[2].erased);
    EXPECT_EQ(run.map().events[2].activePage, -1);
    EXPECT_EQ(run.map().events[1].activePage, 0);
    EXPECT_GT(run.Int(kVar + 1), -1000);
    EXPECT_FALSE(run.main.IsRunning());
    const Json state = run.FrameState();
    EXPECT_EQ(state.Get("events")->Items().size(), 3u);
    EXPECT_EQ(state.Get("frame")->AsInt(), 300);
    EXPECT_TRUE(run.recorder.reports.empty());
}

TEST(MapStateLoad, PanoramaFromTheMapList) {
    struct Case {
        const char* extra;
        int items;
        const char* file;
        int32_t sx, sy, link, number;
        uint8_t changed;
    };
    const Case cases[] = {
        {R"(, "panorama": -3, "panoramaText": "pano.png\r\n4\r\n2\r\n1\r\n")", 8, "pano.png", 4, 2, 1, 77, 1},
        {R"(, "panorama": -3, "panoramaText": "two.png\r\n7")", 8, "two.png", 7, 0, 0, 77, 1},
        {R"(, "panorama": -3, "panoramaText": "")", 8, "", 0, 0, 0, -1, 0},
        {R"(, "panorama": 5)", 8, "old.png", 9, 9, 9, 5, 0},
        {R"(, "panorama": -3)", 4, "old.png", 9, 9, 9, 77, 0}, // four items: the old panorama stays
    };
    for (const Case& c : cases) {
        WorldHarness run(Game({}, Maps(c.extra, "", c.items)));
        SystemState& state = run.runtime.systemState;
        state.panoramaFile = "old.png";
        state.panoramaScrollX = state.panoramaScrollY = state.panoramaScrollLink = 9;
        state.panoramaNumber = 77;
        ASSERT_TRUE(run.EnterMap(0)) << c.extra;
        EXPECT_EQ(state.panoramaFile, c.file) << c.extra;
        EXPECT_EQ(state.panoramaScrollX, c.sx) << c.extra;
        EXPECT_EQ(state.panoramaScrollY, c.sy) << c.extra;
        EXPECT_EQ(state.panoramaScrollLink, c.link) << c.extra;
        EXPECT_EQ(state.panoramaNumber, c.number) << c.extra;
        EXPECT_EQ(run.runtime.gameSystem.panoramaChanged, c.changed) << c.extra;
    }
}

TEST(MapStateLoad, LoopModes) {
    const std::pair<int, std::pair<bool, bool>> cases[] = {
        {0, {false, false}}, {1, {true, false}}, {2, {false, true}}, {3, {true, true}}, {4, {false, false}}};
    for (const auto& [mode, loops] : cases) {
        WorldHarness run(Game({}, Maps(R"(, "loop": )" + std::to_string(mode))));
        run.map().loopHorizontal = run.map().loopVertical = true;
        ASSERT_TRUE(run.EnterMap(0));
        EXPECT_EQ(run.map().loopHorizontal, loops.first) << mode;
        EXPECT_EQ(run.map().loopVertical, loops.second) << mode;
    }
}

TEST(MapStateLoad, FailuresAndTheRunnerList) {
    // A missing map file ends the game.
    {
        Json spec = Game({}, Json::Parse(R"([{"file": "MapData/Nowhere.mps"}])"));
        WorldHarness run(spec);
        EXPECT_FALSE(run.EnterMap(0));
        EXPECT_EQ(run.runtime.gameSystem.sceneMode, -1);
    }
    // A tileset number beyond the list: reported, and the map runs on an empty tileset.
    {
        WorldHarness run(Game({}, Maps(""), 9));
        ASSERT_TRUE(run.EnterMap(0));
        EXPECT_EQ(run.map().tilesetImage, "MapChip/base.png");
        ASSERT_TRUE(run.EnterMap(1));
        ASSERT_EQ(run.recorder.reports.size(), 1u);
        EXPECT_EQ(run.recorder.reports[0].message, Translate(kMsgTilesetDataReadFailed));
        EXPECT_TRUE(run.map().tilesetImage.empty());
        EXPECT_TRUE(run.map().passageFlags.empty());
        run.RunFrames(5);
    }
    // The parallel common events (kinds 2 and 3) are made at the first load and kept across maps.
    {
        WorldHarness run(Game({}, Maps("")));
        ASSERT_TRUE(run.EnterMap(0));
        ASSERT_EQ(run.map().parallelCommons.size(), 2u);
        EXPECT_EQ(run.map().parallelCommons[0].commonNumber, 0);
        EXPECT_EQ(run.map().parallelCommons[1].commonNumber, 2);
        ASSERT_EQ(run.map().parallelCommons[1].runner.size(), 1u) << "kind 3 is armed at once";
        const InterpreterHandle armed = run.map().parallelCommons[1].runner[0].handle();
        ASSERT_TRUE(run.EnterMap(1));
        ASSERT_EQ(run.map().parallelCommons.size(), 2u);
        ASSERT_EQ(run.map().parallelCommons[1].runner.size(), 1u);
        EXPECT_EQ(run.map().parallelCommons[1].runner[0].handle(), armed) << "the same interpreter runs on";
        // The frame counter runs modulo 2400000.
        run.map().frameCounter = 2399999;
        run.RunFrame();
        EXPECT_EQ(run.map().frameCounter, 0);
    }
}

TEST(MapStateLoad, BgmAndBgsFromTheMapList) {
    WorldHarness run(Game({}, Maps(R"(, "bgm": 3, "bgs": -3, "bgsFile": "rain.ogg")",
                                   R"(, "bgm": -3, "bgmFile": "song.ogg", "bgs": -2)")));
    run.runtime.systemState.bgmVolumeScale = 50;
    run.runtime.BgmBaseVolume = 80; // as the stand-in's Play leaves it
    ASSERT_TRUE(run.EnterMap(0));
    EXPECT_EQ(run.sound.plays, (std::vector<std::string>{"Play 0 3 5 0", "PlayFile 1 rain.ogg", "Play 1 50 5 0"}));
    EXPECT_EQ(run.sound.bgm.volume, 50 * 80 / 100);
    EXPECT_EQ(run.sound.bgm.fadeTotal, 1);
    EXPECT_EQ(run.sound.bgm.fadeLeft, 0);
    EXPECT_EQ(run.runtime.systemState.bgmVolume, 80);
    EXPECT_EQ(run.runtime.BgsBaseVolume, 100); // the file play's volume
    EXPECT_EQ(run.runtime.systemState.bgsVolume, 100);
    // A file that already plays (-10) is not played again; a BGS below -1 plays nothing.
    run.sound.plays.clear();
    run.sound.fileAnswer = -10;
    ASSERT_TRUE(run.EnterMap(1));
    EXPECT_EQ(run.sound.plays, (std::vector<std::string>{"PlayFile 0 song.ogg"}));
}

TEST(MapStateInterpreters, WindowOwnerGoneWithItsPageOrMap) {
    // A parallel page waits on the choice window; its page changes, then (second run) the map reloads.
    for (int reload = 0; reload < 2; ++reload) {
        std::vector<Json> events;
        events.push_back(Event(1, 2, 2, {Page(2, -1, 0, Add(1, 1) + "," + kEnd), Page(0, 0, 1, kEnd)}));
        WorldHarness run(Game(std::move(events), Maps("")));
        ASSERT_TRUE(run.EnterStartMap());
        run.RunFrame();
        Interpreter& own = run.map().events[0].ownInterpreter.at(0);
        own.waitWindow = true;
        run.runtime.gameSystem.SetChoiceOwner(0, own.handle());
        if (reload) {
            ASSERT_TRUE(run.EnterMap(0));
        } else {
            run.runtime.variableStore.WriteInt(kVar, 1);
            run.map().RequestEventRefresh();
            run.RunFrame();
            EXPECT_TRUE(run.map().events[0].ownInterpreter.empty());
        }
        run.runtime.gameSystem.AnswerChoice(1); // finds nobody
        run.RunFrames(3);
    }
}

TEST(MapStateInterpreters, CopiedMapRunsItsParallelPageAfterTheOriginalIsGone) {
    std::vector<Json> events;
    events.push_back(Event(1, 2, 2, {Page(2, -1, 0, Add(1, 1) + "," + kEnd)}));
    events.push_back(Event(2, 4, 4, {Page(0, 5, 1, kEnd)}));                  // no page holds
    events.push_back(Event(3, 6, 6, {Page(0, -1, 0, kEnd), Page(0, -1, 0, kEnd)})); // the second page
    events.push_back(Event(4, 8, 8, {Page(2, -1, 0, R"({"ints": [180, 100]},)" + kEnd)})); // waits mid-list
    WorldHarness run(Game(std::move(events), Maps("")));
    ASSERT_TRUE(run.EnterStartMap());
    run.RunFrames(2);
    ASSERT_EQ(run.map().events[1].activePage, -1);
    ASSERT_EQ(run.map().events[2].activePage, 1);
    auto snapshot = std::make_unique<MapState>(run.map());
    run.map().Reset();
    run.map().Assign(*snapshot);
    snapshot.reset();
    // Every event serves its page and commands from its own stored copy, its interpreter with them;
    // an event without an active page serves the blank page.
    for (const MapEvent& event : run.map().events) {
        SCOPED_TRACE(event.id);
        ASSERT_NE(event.page, nullptr);
        ASSERT_NE(event.commands, nullptr);
        if (event.activePage < 0) {
            EXPECT_EQ(event.page, &BlankEventPage());
            EXPECT_TRUE(event.commands->empty());
            continue;
        }
        EXPECT_EQ(event.page, &event.stored.pages[static_cast<size_t>(event.activePage)]);
        EXPECT_EQ(event.commands, &event.page->commands);
        for (const Interpreter& own : event.ownInterpreter) {
            if (event.id == 4) {
                EXPECT_TRUE(own.IsRunning());
            }
            if (own.IsRunning()) {
                EXPECT_EQ(own.commands, event.commands);
            }
        }
    }
    const int32_t before = run.Int(kVar + 1);
    run.RunFrames(4);
    EXPECT_EQ(run.Int(kVar + 1), before + 4);
}

} // namespace
} // namespace tarn
