// Tests of the system values and system strings: write rules, the clock, computed values and side effects.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>

#include "data/random.h"
#include "events/store_fixture.h"

namespace tarn {
namespace {

using test::StoreFixture;

int32_t Read(StoreFixture& f, int32_t n) {
    return f.store().ReadInt(kSystemValueBase + n);
}
void Write(StoreFixture& f, int32_t n, int32_t value) {
    f.store().WriteInt(kSystemValueBase + n, value);
}

struct WriteRule {
    int32_t n;
    int32_t written;
    int32_t readBack;
};

// 32-pixel tiles, a 640 x 480 game at scale 1.
const WriteRule kWriteRules[] = {
    {1, -1, 16},
    {1, 50, 50},
    {2, -1, 304},
    {3, -1, 320},
    {4, -1, 170},
    {5, 70000, 4464},
    {6, -1, -1},
    {14, 255, -1},
    {14, 257, 1},
    {15, 0, 1},
    {16, -3, 1},
    {22, 7, 3},
    {22, -2, 0},
    {23, -5, 0},
    {33, 5, 2},
    {33, -1, 0},
    {36, 65541, 5},
    {37, -1, -1},
    {42, 9, 3},
    {42, -1, 0},
    {74, 7, 1},
    {100, -5, 0},
    {101, 250, 250},
    {120, 9, 2},
    {120, -1, 0},
    {89, -2, -2},
    {110, 12345, 12345},
    {83, 86400, 86400},
    {121, 1, 1},
    {11, 0, 0},
    // Read-only, computed or unlisted: the write changes nothing.
    {12, 5, 0},
    {20, 5, -1},
    {24, 5, 0},
    {26, 5, -1},
    {31, 9, 0},
    {39, 9, 0},
    {99, 5, -1},
    {113, 5, 0},
    {115, 0, 222},
    {122, 5, -1},
    {51, 5, 0},
};

TEST(SystemValues, WriteRulesStoreClampAndIgnore) {
    for (const WriteRule& rule : kWriteRules) {
        StoreFixture f;
        Write(f, rule.n, rule.written);
        EXPECT_EQ(Read(f, rule.n), rule.readBack) << "value " << rule.n << " written " << rule.written;
        EXPECT_TRUE(f.reports().empty());
    }
}

TEST(SystemValues, InitialValuesFollowTheRecords) {
    StoreFixture f;
    const std::pair<int32_t, int32_t> initial[] = {
        {1, -1},  {5, 320}, {6, 137}, {8, 22},   {9, 120},   {10, 1},    {11, 1000000}, {14, 1},  {15, 16}, {16, 5},
        {23, 10}, {25, -1}, {37, 2},  {40, 150}, {41, 400},  {42, 1},    {52, 144},     {57, 303}, {61, -1}, {65, 255},
        {66, -1}, {70, 1},  {74, 1},  {87, -1},  {100, 100}, {116, 640}, {117, 480},    {118, 1}, {120, 0}, {84, 1},
    };
    for (const auto& [n, value] : initial)
        EXPECT_EQ(Read(f, n), value) << "value " << n;
    EXPECT_EQ(f.store().ReadSystemVariable(-1), -1);
    EXPECT_EQ(f.store().ReadSystemVariable(122), -1);
}

TEST(SystemValues, ClockFollowsTheInjectedTimeZoneOffsetAndUtcSwitch) {
    StoreFixture f;
    f.clock.now = 1774999815; // 2026-03-31 23:30:15 UTC
    f.clock.zoneHours = 9;
    auto clock = [&] {
        std::vector<int32_t> values;
        for (int32_t n = 77; n <= 82; ++n)
            values.push_back(Read(f, n));
        return values;
    };
    EXPECT_EQ(clock(), (std::vector<int32_t>{2026, 4, 1, 8, 30, 15}));
    Write(f, 75, 1);
    EXPECT_EQ(clock(), (std::vector<int32_t>{2026, 3, 31, 23, 30, 15}));
    Write(f, 83, 86400);
    EXPECT_EQ(clock(), (std::vector<int32_t>{2026, 4, 1, 23, 30, 15}));
    Write(f, 75, 2); // any value but 1 is local time
    EXPECT_EQ(Read(f, 79), 2);
    EXPECT_EQ(Read(f, 76), 0);
    f.clock.daylightSaving = true;
    EXPECT_EQ(Read(f, 76), 1);
}

TEST(SystemValues, ScreenValuesOfASmallGameUseGamePixels) {
    StoreFixture f;
    f.runtime.GameScreenWidth = 320;
    f.runtime.GameScreenHeight = 240;
    f.runtime.DisplayWidth = 640;
    f.runtime.DisplayHeight = 480;
    f.runtime.ScreenScale = 2;
    f.runtime.TileSizeOption = -2;
    EXPECT_EQ(Read(f, 84), 0);
    EXPECT_EQ(Read(f, 116), 320);
    EXPECT_EQ(Read(f, 117), 240);
    EXPECT_EQ(Read(f, 118), -2);
    Write(f, 4, -1);
    EXPECT_EQ(Read(f, 4), 85);
    f.runtime.GameScreenWidth = 1024;
    EXPECT_EQ(Read(f, 84), -1);
    f.window.hardwareAccel = 0;
    EXPECT_EQ(Read(f, 85), 1);
    f.runtime.ScreenScale = 0; // not yet set: no division by zero
    EXPECT_EQ(Read(f, 116), 640);
}

TEST(SystemValues, MapScrollIsClampedToTheMapAndFoldedOnRead) {
    StoreFixture f; // a 50 x 40 map that does not loop, 32-pixel tiles
    Write(f, 104, 100000);
    Write(f, 105, 100000);
    EXPECT_EQ(f.map.scrollX, 960 * 4);
    EXPECT_EQ(f.map.scrollY, 801 * 4);
    EXPECT_EQ(Read(f, 104), 960);
    EXPECT_EQ(Read(f, 105), 801);
    Write(f, 104, -7);
    EXPECT_EQ(f.map.scrollX, 0);

    f.map.loopX = f.map.loopY = true;
    Write(f, 104, -1000);
    EXPECT_EQ(f.map.scrollX, -319 * 4);
    Write(f, 105, -1000);
    EXPECT_EQ(f.map.scrollY, -241 * 4);
    f.map.scrollX = 1500 * 4; // beyond the last screen: read as the position one map width back
    EXPECT_EQ(Read(f, 104), -100);

    f.map.width = 10; // a map narrower than the screen scrolls to 0
    f.map.loopX = false;
    Write(f, 104, 50);
    EXPECT_EQ(f.map.scrollX, 0);
    f.map.width = 0; // no map size: no division by zero
    EXPECT_EQ(Read(f, 104), 0);

    // A snapshot's store never moves the live map.
    SystemState snapshotState;
    VariableStore snapshot(&snapshotState, 0, nullptr);
    snapshot.WriteInt(kSystemValueBase + 105, 5);
    EXPECT_EQ(f.map.scrollY, -241 * 4);
}

TEST(SystemValues, VolumeAndTempoChangeTheSoundWithoutOverflow) {
    StoreFixture f;
    f.sound.bgm.volume = 80;
    Write(f, 100, 50); // no fade runs: a one-frame step from 80 to 50 x 0 / 100
    EXPECT_EQ(f.sound.bgm.fadeTotal, 1);
    EXPECT_EQ(f.sound.bgm.fadeLeft, 0);
    EXPECT_EQ(f.sound.bgm.volume, 0);
    f.sound.bgm.fadeLeft = -1;
    Write(f, 95, 60);
    EXPECT_EQ(f.sound.bgm.fadeLeft, 3);
    EXPECT_EQ(f.sound.bgm.fadeTotal, 3);
    EXPECT_EQ(f.sound.bgm.fadeOrigin[0], 0);
    EXPECT_EQ(f.sound.bgm.volume, 30);
    EXPECT_EQ(Read(f, 95), 60);
    EXPECT_EQ(f.runtime.gameSystem.bgmVolumeLast, 60);
    Write(f, 100, 200);
    EXPECT_EQ(f.sound.bgm.volume, 120);
    EXPECT_EQ(f.sound.bgm.fadeLeft, 3); // a running fade keeps its frames

    Write(f, 101, 100);
    Write(f, 97, INT_MAX); // the product is taken in 64 bits
    EXPECT_EQ(f.sound.bgs.volume, INT_MAX);
    Write(f, 101, INT_MIN);
    EXPECT_EQ(Read(f, 101), 0);
    EXPECT_EQ(f.sound.bgs.volume, INT_MIN); // INT_MIN x INT_MAX / 100, clamped

    f.sound.bgs.handle = 7;
    Write(f, 98, 150);
    ASSERT_EQ(f.sound.frequencies.size(), 1u);
    EXPECT_EQ(f.sound.frequencies[0], std::make_pair(66150, 7));
    Write(f, 98, INT_MAX);
    EXPECT_EQ(f.sound.frequencies[1].first, INT_MAX);
    f.sound.midi = true;
    Write(f, 96, 150);
    ASSERT_EQ(f.sound.midiTempos.size(), 1u);
    EXPECT_DOUBLE_EQ(f.sound.midiTempos[0], 1.5);
    EXPECT_EQ(Read(f, 96), 150);
}

TEST(SystemValues, DownloadMouseCursorAndKeyValuesReachTheirSubsystems) {
    StoreFixture f;
    f.runtime.downloadProgress.totalBytes = -1;
    EXPECT_EQ(Read(f, 44), -1);
    Write(f, 48, -1); // nothing runs: nothing stops
    EXPECT_EQ(f.download.stops, 0);
    f.runtime.downloadProgress.state = 1;
    Write(f, 48, -1);
    EXPECT_EQ(Read(f, 48), 1);
    f.download.busy = true; // the mirror may still show the last job's 1 in the frame of a start
    Write(f, 48, 1);
    EXPECT_EQ(f.download.stops, 0);
    Write(f, 48, -1);
    EXPECT_EQ(f.download.stops, 1);
    EXPECT_EQ(Read(f, 48), -1);

    f.runtime.ScreenScale = 2;
    f.runtime.inputState.mouseY = 30;
    Write(f, 71, 100);
    ASSERT_EQ(f.window.mouseMoves.size(), 1u);
    EXPECT_EQ(f.window.mouseMoves[0], std::make_pair(200, 60));
    EXPECT_EQ(Read(f, 71), 100);

    Write(f, 74, 0);
    Write(f, 74, 5);
    f.window.active = false;
    Write(f, 74, 0); // an inactive window always shows the cursor
    f.window.active = true;
    f.runtime.inputState.mouseY = 0; // so does a pointer above the window, which only the raw y shows
    f.runtime.inputState.rawMouseY = -1;
    Write(f, 74, 0);
    EXPECT_EQ(f.window.cursorShown, (std::vector<bool>{false, true, true, true}));


    // Key bindings: a key another button holds swaps, a pad code binds its mask and reads back as the
    // code of that mask, and a code out of range changes nothing (reported only in test play).
    Write(f, 52, 145);
    EXPECT_EQ(Read(f, 52), 145);
    EXPECT_EQ(Read(f, 53), 144);
    Write(f, 55, 318);
    EXPECT_EQ(f.runtime.systemState.keyConfig[3], 0x400);
    EXPECT_EQ(Read(f, 55), 307);
    EXPECT_EQ(f.store().ReadString(kSystemStringBase + 4), "\x83{\x83^\x83\x93"
                                                           "7"); // "ボタン7"
    for (int32_t refused : {321, 300}) {
        Write(f, 56, refused);
        EXPECT_EQ(Read(f, 56), 302) << refused;
    }
    Write(f, 54, 356);
    EXPECT_EQ(Read(f, 54), 146);
    EXPECT_TRUE(f.reports().empty());
    f.runtime.TestPlayFlag = 1;
    Write(f, 54, 99);
    EXPECT_EQ(Read(f, 54), 146);
    EXPECT_EQ(f.reports().size(), 1u);
    f.runtime.TestPlayFlag = 0;

    Write(f, 69, 1);
    Write(f, 70, 0);
    EXPECT_EQ(f.window.confineCalls, (std::vector<int32_t>{-1, 0}));
    EXPECT_EQ(Read(f, 69), 1);
    EXPECT_EQ(f.runtime.gameSystem.statusLineMode, -10);

    EXPECT_EQ(Read(f, 13), 0);
    Write(f, 33, 1);
    EXPECT_EQ(f.runtime.DrawSpeedMode, 1);
    EXPECT_FLOAT_EQ(f.runtime.systemState.drawSpeedFactor, 0.5f);
}

// A save's store keeps its own key bindings: reads, names and writes act on its state, never on the running
// game's, and the other way round.
TEST(SystemValues, KeyBindingsAreThoseOfTheAskingStoresOwnState) {
    StoreFixture f;
    SystemState saved;
    saved.keyConfig = {145, 144, 146, 0x20, 0x10, 0x40};
    VariableStore save(&saved, 3, &f.sysDataBase);
    VariableStore& live = f.store();
    const std::string button = "\x83{\x83^\x83\x93"; // "ボタン"
    struct Binding {
        int32_t n;
        int32_t live, saved;
        std::string liveName, savedName; // system string n - 51
    };
    const Binding before[] = {{52, 144, 145, "Z", "X"},
                              {53, 145, 144, "X", "Z"},
                              {54, 146, 146, "C", "C"},
                              {55, 301, 302, button + "1", button + "2"},
                              {56, 302, 301, button + "2", button + "1"},
                              {57, 303, 303, button + "3", button + "3"}};
    for (const Binding& b : before) {
        EXPECT_EQ(live.ReadInt(kSystemValueBase + b.n), b.live) << b.n;
        EXPECT_EQ(save.ReadInt(kSystemValueBase + b.n), b.saved) << b.n;
        EXPECT_EQ(live.ReadString(kSystemStringBase + b.n - 51), b.liveName) << b.n;
        EXPECT_EQ(save.ReadString(kSystemStringBase + b.n - 51), b.savedName) << b.n;
    }

    // The save's confirm takes C, which its sub held: the two swap in the save alone.
    save.WriteInt(kSystemValueBase + 52, 146);
    EXPECT_EQ(saved.keyConfig, (std::array<int32_t, 6>{146, 144, 145, 0x20, 0x10, 0x40}));
    EXPECT_EQ(f.runtime.systemState.keyConfig, (std::array<int32_t, 6>{144, 145, 146, 0x10, 0x20, 0x40}));
    // The running game's cancel pad button takes button 3: the save keeps its own.
    live.WriteInt(kSystemValueBase + 56, 303);
    EXPECT_EQ(f.runtime.systemState.keyConfig, (std::array<int32_t, 6>{144, 145, 146, 0x10, 0x40, 0x20}));
    EXPECT_EQ(saved.keyConfig, (std::array<int32_t, 6>{146, 144, 145, 0x20, 0x10, 0x40}));

    // In test play a code out of range is reported for either store and changes neither.
    f.runtime.TestPlayFlag = 1;
    save.WriteInt(kSystemValueBase + 53, 356);
    save.WriteInt(kSystemValueBase + 57, 321);
    live.WriteInt(kSystemValueBase + 54, 99);
    EXPECT_EQ(f.reports().size(), 3u);
    EXPECT_EQ(saved.keyConfig, (std::array<int32_t, 6>{146, 144, 145, 0x20, 0x10, 0x40}));
    EXPECT_EQ(f.runtime.systemState.keyConfig, (std::array<int32_t, 6>{144, 145, 146, 0x10, 0x40, 0x20}));
}

TEST(SystemStrings, ReadAndWriteTheirSources) {
    StoreFixture f;
    VariableStore& store = f.store();
    store.WriteString(kSystemStringBase + 10, "chara\x01\x02\x01hero//a.png");
    EXPECT_EQ(f.map.hero.graphic, "chara/hero/a.png");
    EXPECT_EQ(f.runtime.gameSystem.reloadEventGraphics, 0);
    store.WriteString(kSystemStringBase + 11, "m\x01\x02\x01\x01\x02\x01x.png");
    EXPECT_EQ(f.map.party[0].graphic, "m/x.png");
    EXPECT_EQ(store.ReadString(kSystemStringBase + 11), "m/x.png");
    store.WriteString(kSystemStringBase + 12, "nobody"); // no second member: ignored

    f.runtime.gameSystem.lastMessageText = "last";
    store.WriteString(kSystemStringBase + 25, "x");
    store.WriteString(kSystemStringBase + 33, "x");
    EXPECT_EQ(store.ReadString(kSystemStringBase + 25), "last");
    EXPECT_EQ(store.ReadString(kSystemStringBase + 33), "");
    EXPECT_EQ(store.ReadString(kSystemStringBase + 7), "");

    store.WriteString(kSystemStringBase + 30, "pano.png");
    EXPECT_EQ(f.runtime.systemState.panoramaFile, "pano.png");
    EXPECT_EQ(f.runtime.gameSystem.panoramaChanged, 1);
    EXPECT_EQ(f.runtime.gameSystem.fogChanged, 0);
    store.WriteString(kSystemStringBase + 26, "<");
    store.WriteString(kSystemStringBase + 20, "proxy.example");
    EXPECT_EQ(f.runtime.Proxy, "proxy.example");
    EXPECT_EQ(store.ReadString(kSystemStringBase + 26), "<");

    f.runtime.gameSystem.choiceTexts[9] = "tenth";
    EXPECT_EQ(store.ReadString(kSystemStringBase + 49), "tenth");
    EXPECT_EQ(store.ReadString(kSystemStringBase + 1), "Z");
    EXPECT_EQ(store.ReadString(kSystemStringBase + 6), "\x83{\x83^\x83\x93"
                                                              "3"); // "ボタン3"
    EXPECT_EQ(store.ReadString(kSystemStringBase + 52), "Data/");
    EXPECT_TRUE(f.reports().empty());
}

} // namespace
} // namespace tarn
