// Whole runs of tarn-player, headless with the virtual clock, on games built by the game builder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "data/translation_keys.h"
#include "platform/audio/volume_curve.h"
#include "platform/graphics/image_codec.h"
#include "save/replay_record.h"
#include "support/data_file_writer.h"
#include "support/demo_events.h"
#include "support/download_server.h"
#include "support/game_builder.h"
#include "support/golden_image.h"
#include "support/json.h"
#include "support/load_differences.h"
#include "support/player_run.h"
#include "support/test_paths.h"
#include "support/town_game.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the player on `game` with the given words and run controls, on the real calendar clock; answers its
// exit code. Its stderr goes to game/stderr.txt, its dump to game/dump.json.
int RunPlayer(const fs::path& game, const std::string& words, int frames = 5, const std::string& env = "") {
    test::PlayerRun run;
    run.words = words;
    run.frames = frames;
    run.env = env;
    run.calendarTime.reset();
    return test::RunPlayer(game, run).exitCode;
}

class PlayerRun : public ::testing::Test {
protected:
    void SetUp() override { test::BuildGame(ReadFile(TARN_SOURCE_DIR "/examples/demo/game.json"), game_.path()); }
    test::TempDir game_;
};

TEST_F(PlayerRun, ANormalRunEndsWithCodeZeroAndLeavesItsSettings) {
    std::ofstream(game_.path() / "Game_ErrorLog.txt") << "old report";
    std::ofstream(game_.path() / "Game.ini", std::ios::binary) << "Start=0\r\nFrameSkip=1\r\n";
    ASSERT_EQ(RunPlayer(game_.path(), "-vinput 2000003 42"), 0) << ReadFile(game_.path() / "stderr.txt");
    EXPECT_FALSE(fs::exists(game_.path() / "Game_ErrorLog.txt"));
    const std::string ini = ReadFile(game_.path() / "Game.ini");
    EXPECT_EQ(ini.rfind("Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\n", 0), 0u) << ini;
    EXPECT_NE(ini.find("FrameSkip=1\r\n"), std::string::npos) << ini; // the draw speed goes back at exit
    const std::string dump = ReadFile(game_.path() / "dump.json");
    EXPECT_NE(dump.find("\"2000003\": 42"), std::string::npos);
    EXPECT_NE(dump.find("\"9000028\": 5"), std::string::npos) << "five frames counted";
}

TEST_F(PlayerRun, TheAutorunAndParallelCommonEventsRunEveryFrame) {
    ASSERT_EQ(RunPlayer(game_.path(), "", 6), 0) << ReadFile(game_.path() / "stderr.txt");
    const std::string dump = ReadFile(game_.path() / "dump.json");
    EXPECT_NE(dump.find("\"2000000\": 5"), std::string::npos); // the autorun event's value
    EXPECT_NE(dump.find("\"2000001\": 6"), std::string::npos); // the parallel event, once a frame
}

TEST_F(PlayerRun, CommandLineVariablesComeBackAfterAScriptedReset) {
    // In the third frame the script overwrites the command-line value and returns to the title; the
    // reset restarts the frame count, so the script does not run again.
    test::Json spec = test::Json::Parse(ReadFile(TARN_SOURCE_DIR "/examples/demo/game.json"));
    spec.Set("commonEvents", test::Json::Parse(R"([{"name": "Reset", "number": 0, "trigger": 33,
        "conditionVariable": 9000028, "conditionValue": 3,
        "commands": [{"code": 121, "args": [2000003, 7, 0]}, {"code": 174, "args": []}, {"ints": [0]}]}])"));
    test::BuildGame(spec.Dump(), game_.path());
    ASSERT_EQ(RunPlayer(game_.path(), "-vinput 2000003 42", 5), 0) << ReadFile(game_.path() / "stderr.txt");
    const std::string dump = ReadFile(game_.path() / "dump.json");
    EXPECT_NE(dump.find("\"2000003\": 42"), std::string::npos);
    EXPECT_NE(dump.find("\"9000028\": 2"), std::string::npos);
}

TEST_F(PlayerRun, CommonEventsRunCompiled) {
    // Only the compiled form of a variable operation wraps at 32 bits; the plain one clamps.
    test::Json spec = test::Json::Parse(ReadFile(TARN_SOURCE_DIR "/examples/demo/game.json"));
    // The autorun event runs once: it ends its own start condition (V9 = 0).
    spec.Set("commonEvents", test::Json::Parse(R"([{"name": "Wrap", "number": 0, "trigger": 33,
        "conditionVariable": 2000009, "conditionValue": 0,
        "commands": [{"code": 121, "args": [2000005, 999999, 0]}, {"code": 121, "args": [2000005, 3000, 0, 768]},
                     {"code": 121, "args": [2000009, 1, 0]}, {"ints": [0]}]}])"));
    test::BuildGame(spec.Dump(), game_.path());
    ASSERT_EQ(RunPlayer(game_.path(), "", 4), 0) << ReadFile(game_.path() / "stderr.txt");
    const std::string dump = ReadFile(game_.path() / "dump.json");
    EXPECT_NE(dump.find("\"2000005\": -1294970296"), std::string::npos) << dump.substr(0, 400);
}

TEST_F(PlayerRun, TheDumpsHoldTheSystemStringsAndTheRunningMapsSelfVariables) {
    // Once: map event 1's self variable 3 = 42 (on the start map, which has events 1 to 5), system string
    // 51 = "hi".
    test::Json spec = test::Json::Parse(ReadFile(TARN_SOURCE_DIR "/examples/demo/game.json"));
    spec.Set("commonEvents", test::Json::Parse(R"([{"name": "Write", "number": 0, "trigger": 33,
        "conditionVariable": 2000009, "conditionValue": 0,
        "commands": [{"code": 121, "args": [1000013, 42, 0]}, {"code": 122, "args": [9900051, 0], "strings": ["hi"]},
                     {"code": 121, "args": [2000009, 1, 0]}, {"ints": [0]}]}])"));
    test::BuildGame(spec.Dump(), game_.path());
    test::PlayerRun run;
    run.frames = 4;
    run.dumps = {3};
    const test::RunOutcome outcome = test::RunPlayer(game_.path(), run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    ASSERT_EQ(outcome.frameDumps.count(3), 1u);
    for (const std::string& text : {outcome.frameDumps.at(3), outcome.dump}) {
        const test::VariableDump dump = test::ParseVariableDump(text);
        EXPECT_EQ(dump.ints.at(1000013), 42);
        for (int32_t event = 1; event <= 5; ++event)
            for (int32_t slot = 0; slot < 10; ++slot)
                EXPECT_EQ(dump.ints.count(1000000 + 10 * event + slot), 1u) << event << " " << slot;
        EXPECT_EQ(dump.ints.count(1000060), 0u) << "no event 6 on the map";
        EXPECT_EQ(dump.strings.at(9900051), "6869");
        EXPECT_EQ(dump.strings.at(9900052), "446174612f") << "the data folder";
        EXPECT_EQ(dump.strings.count(9900000), 0u) << "no system string 0";
    }
}

// Width and height from a PNG's header.
std::pair<uint32_t, uint32_t> PngSize(const std::string& png) {
    auto word = [&](size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<uint8_t>(png[at + i]);
        return value;
    };
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
    return {word(16), word(20)};
}

TEST_F(PlayerRun, ScreenshotsAreSavedAfterTheirFrames) {
    const fs::path second = game_.path() / "second.png";
    const fs::path fourth = game_.path() / "fourth.png";
    const std::string env = "TARN_SCREENSHOT='2:" + second.string() + ",4:" + fourth.string() + "'";
    ASSERT_EQ(RunPlayer(game_.path(), "", 5, env), 0) << ReadFile(game_.path() / "stderr.txt");
    for (const fs::path& shot : {second, fourth})
        EXPECT_EQ(PngSize(ReadFile(shot)), std::make_pair(640u, 480u)) << shot;
}

TEST_F(PlayerRun, PrintScreenSavesTheFrameThatTheCaptureControlSees) {
    // Print Screen down in the third frame: its picture is that frame's, as the capture control takes it in a
    // run without the key; the name comes from the calendar clock (2024-03-05 09:07:02 in UTC).
    const fs::path input = game_.path() / "input.txt";
    std::ofstream(input) << "2 press SYSRQ\n3 release SYSRQ\n";
    const std::string calendar = "TZ=UTC TARN_CALENDAR_TIME=1709629622";
    ASSERT_EQ(RunPlayer(game_.path(), "", 5, calendar + " TARN_INPUT='" + input.string() + "'"), 0)
        << ReadFile(game_.path() / "stderr.txt");
    const fs::path shot = game_.path() / "ScreenShot_2024_0305_09_07_02.png";
    ASSERT_TRUE(fs::exists(shot)) << ReadFile(game_.path() / "stderr.txt");
    const fs::path capture = game_.path() / "capture.png";
    ASSERT_EQ(RunPlayer(game_.path(), "", 5, calendar + " TARN_SCREENSHOT='3:" + capture.string() + "'"), 0);
    EXPECT_EQ(ReadFile(shot), ReadFile(capture));
    EXPECT_EQ(PngSize(ReadFile(shot)), std::make_pair(640u, 480u));
}

// The screenshot keys' "any key goes on" polls the script as the error wait does, one input update a poll, while
// TARN_FRAMES, TARN_SCREENSHOT and TARN_DUMP_AT go on counting frames. The script moves the pointer to x = the
// update's number, so a frame's system value 71 names the update it read last.
TEST_F(PlayerRun, TheScreenshotKeysWaitTakesInputUpdatesWhileTheFrameControlsCountFrames) {
    const std::string moves = test::UpdateNumberMoves(30);
    struct Case {
        const char* what;
        std::string input;
        int updateOfFrame4, updateOfFrame5; // as their dumps read it
    };
    const Case cases[] = {
        {"no key: frame F reads update F - 1", moves, 3, 4},
        // Print Screen in update 3 (frame 4), let go in update 4, A down in update 7: the wait polls updates 4 to
        // 7, update 8 takes in A, and frame 5 reads update 9.
        {"the key in frame 4", moves + "3 press PRINTSCREEN\n4 release PRINTSCREEN\n7 press A\n8 release A\n", 8, 9},
    };
    const fs::path keyShot = game_.path() / "ScreenShot_2023_1114_22_13_20.png"; // the run's calendar clock
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(keyShot);
        const test::RunOutcome outcome = test::RunPlayer(game_.path(), test::ScriptedRun(6, c.input, {3, 4, 5}, {4}));
        ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
        EXPECT_EQ(test::ParseVariableDump(outcome.frameDumps.at(3)).ints.at(9000071), 2);
        EXPECT_EQ(test::ParseVariableDump(outcome.frameDumps.at(4)).ints.at(9000071), c.updateOfFrame4)
            << "the frame's dump follows the wait";
        EXPECT_EQ(test::ParseVariableDump(outcome.frameDumps.at(5)).ints.at(9000071), c.updateOfFrame5);
        EXPECT_EQ(test::ParseVariableDump(outcome.dump).ints.at(9000028), 6) << "six frames, whatever the wait took";
        ASSERT_EQ(outcome.shots.count(4), 1u) << outcome.log;
        if (c.updateOfFrame5 == 4) {
            EXPECT_FALSE(fs::exists(keyShot));
        } else {
            // The key saves the picture that the frame's TARN_SCREENSHOT took before the wait.
            ASSERT_TRUE(fs::exists(keyShot)) << outcome.log;
            EXPECT_EQ(ReadFile(keyShot), ReadFile(game_.path() / "shot_4.png"));
        }
    }
}

TEST_F(PlayerRun, AnInputScriptSavedWithAByteOrderMarkAndCommentsPressesPrintScreenByName) {
    const fs::path input = game_.path() / "input.txt";
    std::ofstream(input, std::ios::binary) << "\xEF\xBB\xBF# a screenshot in the third frame\r\n"
                                              "2 press PRINTSCREEN # the key's usual name\r\n"
                                              "3 release PrintScreen #done\r\n";
    const int exitCode =
        RunPlayer(game_.path(), "", 5, "TZ=UTC TARN_CALENDAR_TIME=1709629622 TARN_INPUT='" + input.string() + "'");
    ASSERT_EQ(exitCode, 0) << ReadFile(game_.path() / "stderr.txt");
    EXPECT_EQ(PngSize(ReadFile(game_.path() / "ScreenShot_2024_0305_09_07_02.png")), std::make_pair(640u, 480u));
}

TEST_F(PlayerRun, WithoutASoundDeviceThePlayerSaysSoInOneLineOfItsOwn) {
    // Not headless, so the player opens a real device; a card that no machine has, or a driver SDL does not know.
    // The run itself draws on the recording back end and needs no display.
    for (const char* audio : {"SDL_AUDIODRIVER=alsa ALSA_CARD=NoSuchCard", "SDL_AUDIODRIVER=no_such_driver"}) {
        test::PlayerRun run;
        run.env = std::string("TARN_HEADLESS=0 TARN_GRAPHICS=record ") + audio;
        const test::RunOutcome outcome = test::RunPlayer(game_.path(), run);
        EXPECT_EQ(outcome.exitCode, 0) << audio << "\n" << outcome.log;
        // The whole of stderr: the player's line with the reason, none of the sound library's.
        const std::string head = "tarn-player: no sound device (", tail = "); the game runs without sound\n";
        EXPECT_EQ(outcome.log.rfind(head, 0), 0u) << audio << "\n" << outcome.log;
        EXPECT_GT(outcome.log.size(), head.size() + tail.size()) << audio << ": a reason is given";
        EXPECT_EQ(outcome.log.find('\n'), outcome.log.size() - 1) << audio << ": one line\n" << outcome.log;
        EXPECT_TRUE(outcome.log.ends_with(tail)) << audio << "\n" << outcome.log;
    }
}

TEST_F(PlayerRun, TheRecordedKeysOfARunAreWrittenAtShutDown) {
    const fs::path input = game_.path() / "input.txt";
    const fs::path replay = game_.path() / "replay.bin";
    std::ofstream(input) << "0 press UP Z\n4 release Z\n";
    const std::string env =
        "TARN_INPUT='" + input.string() + "' TARN_REPLAY_OUT='" + replay.string() + "' TARN_CALENDAR_TIME=1700000000";
    ASSERT_EQ(RunPlayer(game_.path(), "", 6, env), 0) << ReadFile(game_.path() / "stderr.txt");
    SaveBuffer buffer;
    buffer.Assign(test::ReadBinaryFile(replay));
    ReplayRecord record;
    ASSERT_TRUE(record.ReadSave(buffer));
    EXPECT_EQ(buffer.Remaining(), 0u);
    // The seed marker, four frames of up and confirm, two of up alone.
    ASSERT_EQ(record.kinds, (std::vector<uint8_t>{250, 4, 2}));
    EXPECT_EQ(record.values[1], 0x11);
    EXPECT_EQ(record.values[2], 0x01);
}

// A small game of its own: one 20 x 15 map entered at (5, 4); ten normal and five spare variables of set 1
// ("SysDataBase" types 14 and 15); a variable database of one type; and the common events given.
std::string SmallGame(const std::string& commonEvents) {
    std::string systemTypes;
    for (int type = 0; type < 16; ++type) {
        const int count = type == 14 ? 10 : type == 15 ? 5 : 1;
        systemTypes +=
            std::string(type ? ", " : "") + R"({"name": "t", "items": [{"name": "v", "kind": "int"}], "data": [)";
        for (int i = 0; i < count; ++i)
            systemTypes += i ? R"(, {"name": "d"})" : R"({"name": "d"})";
        systemTypes += "]}";
    }
    return R"({"gameDat": {"strings": {"GameTitle": "Save run"}},
        "tileSets": [{"name": "Field", "images": ["MapChip/field.png"]}],
        "images": [{"path": "Data/MapChip/field.png", "width": 256, "height": 64, "cell": [32, 32]}],
        "maps": [{"file": "MapData/Map000.mps", "name": "Room", "tileSet": 0, "width": 20, "height": 15, "fill": 0}],
        "mapList": [{"file": "MapData/Map000.mps"}], "start": {"map": 0, "x": 5, "y": 4},
        "databases": {"SysDataBase": {"types": [)" +
           systemTypes + R"(]},
            "DataBase": {"types": [{"name": "Items", "items": [{"name": "Price", "kind": "int"}],
                                    "data": [{"name": "potion", "cells": [50]}]}]},
            "CDataBase": {"types": [{"name": "Party", "items": [{"name": "HP", "kind": "int"},
                                                                 {"name": "Name", "kind": "string"}],
                                     "data": [{"name": "a", "cells": [10, "Ann"]}]}]}},
        "commonEvents": )" +
           commonEvents + "}";
}

test::VariableDump ReadDump(const fs::path& path) {
    return test::ParseVariableDump(ReadFile(path));
}

// Frame 2 sets values of every kind and saves slot 1; frame 3 changes them all; frame 4 loads slot 1 from an
// event of `loadTrigger` (autorun 33 or parallel 34), whose next line must not run. The autorun events wait
// out their frame, which ends their start condition.
std::string SaveChangeLoadEvents(int loadTrigger) {
    const std::string set = R"({"code": 121, "args": [2000000, 5, 0]}, {"code": 121, "args": [2100003, -7, 0]},
        {"code": 121, "args": [15000001, 12, 0]}, {"code": 121, "args": [9000021, 3, 0]},
        {"code": 121, "args": [1100000000, 77, 0]}, {"code": 122, "args": [3000000, 0, 0], "strings": ["kept"]})";
    const std::string change = R"({"code": 121, "args": [2000000, 9, 0]}, {"code": 121, "args": [2100003, 4, 0]},
        {"code": 121, "args": [15000001, 1, 0]}, {"code": 121, "args": [9000021, 0, 0]},
        {"code": 121, "args": [1100000000, 1, 0]}, {"code": 122, "args": [3000000, 0, 0], "strings": ["lost"]})";
    return R"([{"name": "Save", "number": 0, "trigger": 33, "conditionVariable": 9000028, "conditionValue": 2,
        "commands": [)" +
           set + R"(, {"code": 220, "args": [0, 1]}, {"code": 180, "args": [1]}, {"ints": [0]}]},
      {"name": "Change", "number": 1, "trigger": 33, "conditionVariable": 9000028, "conditionValue": 3,
        "commands": [)" +
           change + R"(, {"code": 180, "args": [1]}, {"ints": [0]}]},
      {"name": "Load", "number": 2, "trigger": )" +
           std::to_string(loadTrigger) + R"(,
        "conditionVariable": 9000028, "conditionValue": 4,
        "commands": [{"code": 220, "args": [1, 1]}, {"code": 121, "args": [2000006, 1, 0]}, {"ints": [0]}]}])";
}

TEST(PlayerSaveRun, ALoadGivesBackTheGameAsItWasSaved) {
    test::TempDir game;
    // The dump after the save's frame against the dump after the load's frame: equal but for the values a
    // load changes.
    for (int trigger : {33, 34}) {
        SCOPED_TRACE(trigger);
        fs::remove_all(game.path() / "Save");
        test::BuildGame(SmallGame(SaveChangeLoadEvents(trigger)), game.path());
        const std::string env = "TARN_CALENDAR_TIME=1700000000";
        ASSERT_EQ(RunPlayer(game.path(), "", 2, env), 0) << ReadFile(game.path() / "stderr.txt");
        ASSERT_TRUE(fs::exists(game.path() / "Save/SaveData01.sav"));
        const test::VariableDump saved = ReadDump(game.path() / "dump.json");
        ASSERT_EQ(RunPlayer(game.path(), "", 4, env), 0) << ReadFile(game.path() / "stderr.txt");
        EXPECT_FALSE(fs::exists(game.path() / "Game_ErrorLog.txt")) << ReadFile(game.path() / "Game_ErrorLog.txt");
        const test::VariableDump loaded = ReadDump(game.path() / "dump.json");
        EXPECT_EQ(loaded.ints.at(2000000), 5);
        EXPECT_EQ(loaded.ints.at(9000025), 1);
        EXPECT_EQ(loaded.ints.at(2000006), 0) << "the line after the load ran";
        EXPECT_EQ(loaded.strings.at(3000000), "6b657074"); // "kept"
        ASSERT_EQ(loaded.ints.size(), saved.ints.size());
        EXPECT_EQ(test::DumpDifferences(saved, loaded, test::ALoadMayChange), "");
    }
}

// A game whose slot 1 holds a sound save (V0 = 77) from the builder; in frame 2 its autorun event sets V0 to 5 and
// `command` (a save or a load of slot 1), then V6 to 1.
test::Json SlotOneGame(const std::string& command) {
    const std::string events = R"([{"name": "Slot", "number": 0, "trigger": 33, "conditionVariable": 9000028,
        "conditionValue": 2, "commands": [{"code": 121, "args": [2000000, 5, 0]}, )" +
                               command + R"(,
        {"code": 121, "args": [2000006, 1, 0]}, {"code": 180, "args": [1]}, {"ints": [0]}]}])";
    test::Json spec = test::Json::Parse(SmallGame(events));
    spec.Set("saves", test::Json::Parse(R"([{"path": "Save/SaveData01.sav", "scrambled": true,
        "ints": {"2000000": 77, "2000006": 77}}])"));
    return spec;
}

TEST(PlayerSaveRun, ADamagedSaveIsRefusedWithItsReportAndNothingIsLost) {
    // The test damages the builder's save; frame 2 loads it and goes on. A file cut anywhere, even to nothing,
    // is damage too: refused without a word, the player would take the save as lost.
    const test::Json spec = SlotOneGame(test::kLoadSlotOne);
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"a changed byte", [](std::string& bytes) { bytes[60] = static_cast<char>(bytes[60] ^ 0x40); }},
        {"cut in half", [](std::string& bytes) { bytes.resize(bytes.size() / 2); }},
        {"cut by one byte", [](std::string& bytes) { bytes.pop_back(); }},
        {"cut to 30 bytes", [](std::string& bytes) { bytes.resize(30); }},
        {"cut to 20 bytes", [](std::string& bytes) { bytes.resize(20); }},
        {"empty", [](std::string& bytes) { bytes.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir game;
        test::WriteGameFiles(test::BuildGameFiles(spec), game.path());
        const fs::path save = game.path() / "Save/SaveData01.sav";
        std::string bytes = ReadFile(save);
        ASSERT_GT(bytes.size(), 100u);
        c.damage(bytes);
        std::ofstream(save, std::ios::binary | std::ios::trunc) << bytes;

        ASSERT_EQ(RunPlayer(game.path(), "", 3, "TARN_CALENDAR_TIME=1700000000"), 0)
            << ReadFile(game.path() / "stderr.txt");
        const test::VariableDump dump = ReadDump(game.path() / "dump.json");
        EXPECT_EQ(dump.ints.at(2000000), 5) << "the live game changed";
        EXPECT_EQ(dump.ints.at(2000006), 1) << "the event did not go on";
        // The report, and the damaged file kept byte for byte beside the slot, which is free again.
        EXPECT_TRUE(fs::exists(game.path() / "Game_ErrorLog.txt"));
        EXPECT_FALSE(fs::exists(save));
        EXPECT_EQ(ReadFile(game.path() / "Save/SaveData01.sav.broken"), bytes);
    }
}

TEST(PlayerSaveRun, ADamagedSaveThatCannotBeMovedAsideIsSaidToStayWithTheReason) {
    // The damaged save of slot 1 cannot be moved aside: it is a link (to a damaged file inside the game folder), or
    // it lies in a folder the player may not write (read-only for the user nobody, whom root runs the player as).
    struct Case {
        const char* what;
        bool link;
        const char* reason;
    };
    const Case cases[] = {{"a link", true, "not a plain file"}, {"a read-only folder", false, "Permission denied"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.link && !test::OtherUserAvailable()) GTEST_SKIP() << "root cannot run a program as nobody here";
        test::TempDir game;
        test::WriteGameFiles(test::BuildGameFiles(SlotOneGame(test::kLoadSlotOne)), game.path());
        const fs::path save = game.path() / "Save/SaveData01.sav";
        std::string bytes = ReadFile(save);
        bytes[60] = static_cast<char>(bytes[60] ^ 0x40);
        std::ofstream(save, std::ios::binary | std::ios::trunc) << bytes;
        const fs::path kept = c.link ? game.path() / "Kept/Slot.sav" : save;
        if (c.link) {
            fs::create_directories(kept.parent_path());
            fs::rename(save, kept);
            fs::create_symlink("../Kept/Slot.sav", save);
        }
        test::PlayerRun run = test::ScriptedRun(3, "");
        run.env = "LC_ALL=C";
        if (!c.link) {
            fs::permissions(game.path(), fs::perms::all);
            fs::permissions(game.path() / "Save", fs::perms::all & ~fs::perms::owner_write & ~fs::perms::group_write &
                                                      ~fs::perms::others_write);
            run.otherUser = true;
        }
        const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
        fs::permissions(game.path() / "Save", fs::perms::owner_write, fs::perm_options::add);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
        EXPECT_EQ(test::ParseVariableDump(outcome.dump).ints.at(2000006), 1) << "the event did not go on";
        EXPECT_EQ(outcome.errorLog, "The save data is damaged; it could not be moved to a .broken file and stays where "
                                    "it is\r\nSave/SaveData01.sav\r\n" +
                                        std::string(c.reason) + "\r\n--------------------\r\n");
        EXPECT_EQ(ReadFile(save), bytes) << "the damaged save did not stay";
        EXPECT_EQ(c.link, fs::is_symlink(save));
        EXPECT_EQ(std::distance(fs::directory_iterator(game.path() / "Save"), fs::directory_iterator()), 1)
            << "something was moved beside it";
    }
}

TEST(PlayerSaveRun, AnotherGamesSaveIsSaidRenamedOnlyWhereItWasRenamed) {
    // Slot 1 holds a save of the game "Other". In a "Save" folder the player may write it is renamed and said renamed;
    // in one read-only for the user the player runs as (nobody, as root) it stays, and the report claims no rename.
    struct Case {
        const char* what;
        bool readOnly;
        const char* detail;
    };
    const Case cases[] = {
        {"a folder the player may write", false,
         "Tried to load save data of a different game \"Other\". The save file will be renamed"},
        {"a read-only folder", true,
         "Tried to load save data of a different game \"Other\". The save file could not be renamed and stays where "
         "it is (Permission denied)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.readOnly && !test::OtherUserAvailable()) GTEST_SKIP() << "root cannot run a program as nobody here";
        test::Json spec = SlotOneGame(test::kLoadSlotOne);
        spec.Set("saves", test::Json::Parse(R"([{"path": "Save/SaveData01.sav", "scrambled": true,
            "title": "Other", "ints": {"2000000": 77}}])"));
        test::TempDir game;
        test::WriteGameFiles(test::BuildGameFiles(spec), game.path());
        const fs::path save = game.path() / "Save/SaveData01.sav";
        const std::string bytes = ReadFile(save);
        test::PlayerRun run = test::ScriptedRun(3, "");
        run.env = "LC_ALL=C";
        if (c.readOnly) {
            fs::permissions(game.path(), fs::perms::all);
            fs::permissions(game.path() / "Save",
                            fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
            run.otherUser = true;
        }
        const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
        fs::permissions(game.path() / "Save", fs::perms::owner_write, fs::perm_options::add);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
        EXPECT_EQ(test::ParseVariableDump(outcome.dump).ints.at(2000006), 1) << "the event did not go on";
        const std::string log = outcome.errorLog;
        EXPECT_EQ(log.substr(0, log.find("\r\nPlease delete the file")), std::string("[Save error]\r\n") + c.detail);
        EXPECT_NE(log.find("Save/SaveData01.sav\"\r\n--------------------\r\n"), std::string::npos) << log;
        EXPECT_EQ(ReadFile(c.readOnly ? save : game.path() / "Save/SaveData01.sav.anotherGame"), bytes);
        EXPECT_EQ(std::distance(fs::directory_iterator(game.path() / "Save"), fs::directory_iterator()), 1)
            << "something was moved beside it";
    }
}

TEST(PlayerSaveRun, ASaveThatCannotBeWrittenIsReportedAndTheOldSaveStays) {
    // The save folder is read-only for the user the player runs as: no temporary file can be made beside the old
    // save.
    if (!test::OtherUserAvailable()) GTEST_SKIP() << "root cannot run a program as nobody here";
    test::TempDir game;
    test::WriteGameFiles(test::BuildGameFiles(SlotOneGame(R"({"code": 220, "args": [0, 1]})")), game.path());
    const fs::path save = game.path() / "Save/SaveData01.sav";
    const std::string old = ReadFile(save);
    fs::permissions(game.path(), fs::perms::all);
    fs::permissions(game.path() / "Save", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    test::PlayerRun run = test::ScriptedRun(3, "");
    run.env = "LC_ALL=C";
    run.otherUser = true;
    const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
    fs::permissions(game.path() / "Save", fs::perms::owner_write, fs::perm_options::add);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    const test::VariableDump dump = test::ParseVariableDump(outcome.dump);
    EXPECT_EQ(dump.ints.at(2000006), 1) << "the event did not go on";
    EXPECT_NE(dump.ints.at(9000025), 1) << "the save number was set as if the game were saved";
    EXPECT_EQ(ReadFile(save), old) << "the old save changed";
    EXPECT_EQ(outcome.errorLog, "[Save error]\r\nUnable to write to Save/SaveData01.sav\r\nPlease check access "
                                "permissions.\r\nPermission denied\r\n--------------------\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(game.path() / "Save"), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
}

TEST(PlayerSaveRun, ASavePastTheFileSizeLimitIsADiskFullAndTheRunGoesOn) {
    // Under a file-size limit of 4 KB (this game's save takes near 6 KB), with the signal at its default: the save
    // fails as on a full disk, is reported once, and the game goes on to its last frame; the old save stays and
    // nothing is left beside it.
    test::TempDir game;
    test::WriteGameFiles(test::BuildGameFiles(SlotOneGame(R"({"code": 220, "args": [0, 1]})")), game.path());
    const fs::path save = game.path() / "Save/SaveData01.sav";
    const std::string old = ReadFile(save);
    test::PlayerRun run = test::ScriptedRun(3, "");
    run.env = "LC_ALL=C";
    run.launcher = "bash -c 'ulimit -f 4; exec \"$@\"' bash";
    const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    const std::string after = ReadFile(save);
    EXPECT_TRUE(after == old) << "the old save of " << old.size() << " bytes changed to " << after.size() << " bytes";
    EXPECT_EQ(outcome.errorLog, "Save error: there was not enough disk space\r\nDelete unneeded data to free disk "
                                "space\r\n\r\n--------------------\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(game.path() / "Save"), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
}

TEST(PlayerSaveRun, ReportsSpeakTheLanguageOfTheLocale) {
    // A damaged save's report in the error log: English where the system's language is not Japanese (C and POSIX
    // included), Japanese where it is; with no locale named, the game's own language (Japanese here).
    const std::string japanese = kMsgSaveDataBrokenRenamed;
    const std::string english = "The save data is damaged; it has been replaced by a .broken file";
    const std::pair<const char*, const std::string*> cases[] = {
        {"C", &english},           {"C.UTF-8", &english},      {"POSIX", &english},
        {"en_US.UTF-8", &english}, {"ja_JP.UTF-8", &japanese}, {"de_DE.UTF-8", &english},
        {"", &japanese},
    };
    const test::Json spec = SlotOneGame(test::kLoadSlotOne);
    for (const auto& [locale, expected] : cases) {
        SCOPED_TRACE(locale);
        test::TempDir game;
        test::WriteGameFiles(test::BuildGameFiles(spec), game.path());
        const fs::path save = game.path() / "Save/SaveData01.sav";
        std::string bytes = ReadFile(save);
        bytes[60] = static_cast<char>(bytes[60] ^ 0x40);
        std::ofstream(save, std::ios::binary | std::ios::trunc) << bytes;
        ASSERT_EQ(RunPlayer(game.path(), "", 3, std::string("LC_ALL= LC_MESSAGES= LANG='") + locale + "'"), 0)
            << ReadFile(game.path() / "stderr.txt");
        const std::string log = ReadFile(game.path() / "Game_ErrorLog.txt");
        EXPECT_EQ(log.substr(0, log.find('\r')), *expected);
    }
}

// Inserts `name` (a ".common" path or an event's name) with 5 and V0 as its first two arguments, S0 as
// the string one, and its result into `returnTo`.
std::string InsertLine(const std::string& name, int32_t returnTo) {
    return R"({"code": 300, "args": [0, 16777234, 5, 2000000, 3000000, )" + std::to_string(returnTo) +
           R"(], "strings": [")" + name + R"("]})";
}

TEST(PlayerSaveRun, AnImportedFileIsReadAgainAfterALoad) {
    // "Shop", the one event of Import.common, answers its first argument plus its second. The game has three
    // common events, so the import makes it number 3; its own variable 2 (15000302) holds its last answer.
    // V9 is the stage: 0 imports and saves (the save holds stage 1), 2 spoils and loads, 1 (after the load)
    // calls by name, by path, by name.
    const std::string events = R"([{"name": "Import", "number": 0, "trigger": 33, "conditionVariable": 2000009,
        "conditionValue": 0, "commands": [{"code": 121, "args": [2000000, 7, 0]}, )" +
                               InsertLine("Import.common", 2000001) + R"(,
          {"code": 121, "args": [2000009, 1, 0]}, {"code": 220, "args": [0, 1]},
          {"code": 121, "args": [2000009, 2, 0]}, {"ints": [0]}]},
      {"name": "Load", "number": 1, "trigger": 33, "conditionVariable": 2000009, "conditionValue": 2,
        "commands": [{"code": 121, "args": [2000001, -1, 0]}, {"code": 121, "args": [15000302, -1, 0]},
          {"code": 220, "args": [1, 1]}, {"code": 121, "args": [2000006, 1, 0]}, {"ints": [0]}]},
      {"name": "After", "number": 2, "trigger": 33, "conditionVariable": 2000009, "conditionValue": 1,
        "commands": [{"code": 121, "args": [2000005, 15000302, 0]}, {"code": 121, "args": [2000000, 8, 0]}, )" +
                               InsertLine("Shop", 2000002) + ", " + InsertLine("Import.common", 2000003) + ", " +
                               InsertLine("Shop", 2000004) + R"(,
          {"code": 121, "args": [2000009, 3, 0]}, {"ints": [0]}]}])";
    test::Json spec = test::Json::Parse(SmallGame(events));
    spec.Set("commonFiles", test::Json::Parse(R"([{"path": "Import.common", "events": [{"name": "Shop",
        "resultSlot": 2, "commands": [{"ints": [121, 1600002, 1600000, 1600001, 0]}, {"ints": [-1]}]}]}])"));
    test::TempDir game;
    test::BuildGame(spec.Dump(), game.path());
    ASSERT_EQ(RunPlayer(game.path(), "", 12, "TARN_CALENDAR_TIME=1700000000"), 0)
        << ReadFile(game.path() / "stderr.txt");
    EXPECT_FALSE(fs::exists(game.path() / "Game_ErrorLog.txt")) << ReadFile(game.path() / "Game_ErrorLog.txt");
    const test::Json dump = test::Json::Parse(ReadFile(game.path() / "dump.json"));
    const auto value = [&](const char* id) { return dump.Get("ints")->IntOr(id, -999); };
    EXPECT_EQ(value("2000009"), 3) << "every stage ran";
    EXPECT_EQ(value("2000006"), 0) << "the line after the load ran";
    EXPECT_EQ(value("2000001"), 12) << "the first import's answer, as saved";
    EXPECT_EQ(value("2000005"), 12) << "the imported event's own variable came back with the save";
    EXPECT_EQ(value("2000002"), 0) << "the name is unknown until the file is read again";
    EXPECT_EQ(value("2000003"), 13) << "the path reads the file again, as number 3";
    EXPECT_EQ(value("2000004"), 13) << "then the name calls it";
    EXPECT_EQ(value("15000302"), 13);
}

TEST_F(PlayerRun, AStartLeftHalfwayMeansSoftwareDrawing) {
    std::ofstream(game_.path() / "Game.ini", std::ios::binary) << "Start=1\r\n";
    ASSERT_EQ(RunPlayer(game_.path(), ""), 0);
    EXPECT_EQ(ReadFile(game_.path() / "Game.ini").rfind("Start=0\r\nSoftModeFlag=1\r\n", 0), 0u);
}

TEST_F(PlayerRun, AMissingGameDatEndsWithCodeOneAndSaysSo) {
    fs::remove(game_.path() / "Data/BasicData/Game.dat");
    EXPECT_EQ(RunPlayer(game_.path(), ""), 1);
    const std::string log = ReadFile(game_.path() / "stderr.txt");
    EXPECT_NE(log.find("[dialog]"), std::string::npos) << log;
    EXPECT_NE(log.find("Game.dat"), std::string::npos) << log;
}

TEST_F(PlayerRun, AShutDownStopsAStalledDownloadAndExitsZero) {
    test::TempDir served;
    test::DownloadServer server(served.path());
    test::Json spec = test::Json::Parse(ReadFile(TARN_SOURCE_DIR "/examples/demo/game.json"));
    spec.Set("commonEvents", test::Json::Parse(R"([{"name": "Fetch", "number": 0, "trigger": 33,
        "conditionVariable": 2000009, "conditionValue": 0,
        "commands": [{"code": 121, "args": [2000009, 1, 0]},
                     {"code": 260, "args": [0, 0], "strings": [")" +
                                               server.Url("/stall") + R"(", "Got/stall.bin"]}, {"ints": [0]}]}])"));
    test::BuildGame(spec.Dump(), game_.path());
    ASSERT_EQ(RunPlayer(game_.path(), "", 30), 0) << ReadFile(game_.path() / "stderr.txt");
    const std::string dump = ReadFile(game_.path() / "dump.json");
    EXPECT_NE(dump.find("\"9000043\": 10"), std::string::npos) << "the first bytes had come";
    EXPECT_NE(dump.find("\"9000048\": -1"), std::string::npos) << "stopped";
    for (const auto& entry : fs::recursive_directory_iterator(game_.path()))
        EXPECT_EQ(entry.path().filename().string().find("_tmp"), std::string::npos) << entry.path();
    EXPECT_FALSE(fs::exists(game_.path() / "Got" / "stall.bin"));
}

} // namespace
} // namespace tarn

namespace tarn {
namespace {

// The demo game with two sound lists' worth of BGMs (A on the left channel only, B on the right) and a start
// event that plays BGM 0, waits, then changes to BGM 1 with fade 30.
test::Json CrossFadeGame() {
    using test::Json;
    const Json demo = Json::Parse(ReadFile(TARN_SOURCE_DIR "/examples/demo/game.json"));
    auto item = [](const char* name, const char* kind) {
        Json json = Json::Object();
        json.Set("name", name);
        json.Set("kind", kind);
        return json;
    };
    Json bgmList = Json::Object();
    bgmList.Set("name", "BGM");
    Json items = Json::Array();
    for (const auto& [name, kind] : {std::pair{"file", "string"}, {"volume", "int"}, {"tempo", "int"}, {"loop", "int"}})
        items.Push(item(name, kind));
    bgmList.Set("items", items);
    Json data = Json::Array();
    for (const char* file : {"BGM/a.wav", "BGM/b.wav"}) {
        Json entry = Json::Object();
        Json cells = Json::Array();
        cells.Push(file);
        for (int i = 0; i < 3; ++i)
            cells.Push(0);
        entry.Set("cells", cells);
        data.Push(entry);
    }
    bgmList.Set("data", data);
    Json types = Json::Array();
    const Json& system = *demo.Get("databases")->Get("SysDataBase");
    for (size_t t = 0; t < system.Get("types")->size(); ++t)
        types.Push(t == 1 ? bgmList : (*system.Get("types"))[t]);
    Json systemDatabase = Json::Object();
    for (const auto& [key, value] : system.Members())
        systemDatabase.Set(key, key == "types" ? types : value);
    Json databases = Json::Object();
    for (const auto& [key, value] : demo.Get("databases")->Members())
        databases.Set(key, key == "SysDataBase" ? systemDatabase : value);

    Json sounds = Json::Array();
    for (const char* side : {"left", "right"}) {
        Json sound = Json::Object();
        sound.Set("path", std::string("Data/BGM/") + (side[0] == 'l' ? "a" : "b") + ".wav");
        sound.Set("side", side);
        sound.Set("frames", 44100 * 4);
        sounds.Push(sound);
    }
    const Json start = Json::Parse(R"({"name": "Start", "number": 0, "trigger": 33, "conditionVariable": 2000000,
        "conditionValue": 0, "commands": [{"code": 140, "args": [0, 0, 0]}, {"code": 180, "args": [20]},
        {"code": 140, "args": [256, 30, 0]}, {"code": 121, "args": [2000000, 5, 0]}, {"ints": [0]}]})");
    Json events = Json::Array();
    events.Push(start);
    Json spec = Json::Object();
    for (const auto& [key, value] : demo.Members())
        spec.Set(key, key == "databases" ? databases : key == "commonEvents" ? events : value);
    spec.Set("sounds", sounds);
    return spec;
}

// Runs of at least `minimum` 1-ms blocks that hold one level: the levels a channel rests at between the kit's
// 5-ms volume ramps, in order.
std::vector<float> Plateaus(const std::vector<int16_t>& pcm, int channel, int minimum = 4) {
    std::vector<float> blocks;
    for (size_t at = 0; at + 88 <= pcm.size(); at += 88) {
        float sum = 0;
        for (size_t i = at + static_cast<size_t>(channel); i < at + 88; i += 2)
            sum += static_cast<float>(std::abs(pcm[i])) / 32768.0f;
        blocks.push_back(sum / 44);
    }
    std::vector<float> plateaus;
    for (size_t i = 0; i < blocks.size();) {
        size_t j = i;
        while (j < blocks.size() && std::fabs(blocks[j] - blocks[i]) < 2e-4f)
            ++j;
        const float settled = blocks[j - 1];
        if (j - i >= static_cast<size_t>(minimum) && (plateaus.empty() || std::fabs(plateaus.back() - settled) > 2e-4f))
            plateaus.push_back(settled);
        i = j;
    }
    return plateaus;
}

TEST(PlayerSoundRun, TheDumpFollowsTheCrossFadeTable) {
    test::TempDir game;
    test::WriteGameFiles(test::BuildGameFiles(CrossFadeGame()), game.path());
    const fs::path dump = game.path() / "audio.wav";
    ASSERT_EQ(RunPlayer(game.path(), "", 70, "TARN_AUDIO_DUMP='" + dump.string() + "'"), 0)
        << ReadFile(game.path() / "stderr.txt");
    const std::string bytes = ReadFile(dump);
    ASSERT_GT(bytes.size(), 44u);
    std::vector<int16_t> pcm((bytes.size() - 44) / 2);
    std::memcpy(pcm.data(), bytes.data() + 44, pcm.size() * 2);

    // Fade 30: R runs 31 .. 0. The outgoing A rests at cut(cut(100 R / 31) x 2.5), the incoming B at
    // cut(cut(100 (31 - R) / 31) x 2.5); equal neighbours merge into one plateau.
    std::vector<float> left{0.0f}, right{0.0f};
    const float level = 16383.0f / 32768.0f;
    auto add = [&](std::vector<float>& list, int volume) {
        const float value = level * VolumeToGain(volume, false);
        if (std::fabs(list.back() - value) > 2e-4f) list.push_back(value);
    };
    add(left, 250);
    for (int r = 31; r >= 0; --r) {
        add(left, static_cast<int>(static_cast<int>(100.0 * r / 31) * 2.5));
        add(right, static_cast<int>(static_cast<int>(100.0 * (31 - r) / 31) * 2.5));
    }
    const std::vector<float> gotLeft = Plateaus(pcm, 0), gotRight = Plateaus(pcm, 1);
    ASSERT_EQ(gotLeft.size(), left.size()) << ReadFile(game.path() / "stderr.txt");
    ASSERT_EQ(gotRight.size(), right.size());
    for (size_t i = 0; i < left.size(); ++i)
        EXPECT_NEAR(gotLeft[i], left[i], 1e-3f) << "A, plateau " << i;
    for (size_t i = 0; i < right.size(); ++i)
        EXPECT_NEAR(gotRight[i], right[i], 1e-3f) << "B, plateau " << i;
}

// The player enters the town's start map and draws it: panorama, autotiles at their second frame, trees over
// the characters, townsfolk with shadows, the hero and the fog, as the screenshot after frame 21 shows.
TEST(PlayerMapRun, ThePlayerDrawsTheEnteredMap) {
    test::TempDir game;
    test::BuildGame(test::TownGameSpec(), game.path());
    test::PlayerRun run;
    run.frames = 21;
    run.shots = {21};
    run.calendarTime.reset();
    const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_EQ(outcome.errorLog, "");
    ASSERT_EQ(outcome.shots.count(21), 1u) << outcome.log;
    const RgbaImage& image = outcome.shots.at(21);
    EXPECT_EQ(test::CompareWithGolden("map_draw/player_town", image.pixels, image.width, image.height), "");
    // Probes: a flat cell colour of a built image (column, row, blue) under the multiply fog (192, 224, 255) at
    // opacity 200.
    auto probe = [&](int x, int y, int column, int row, int blue) {
        const int cell[3] = {16 + 24 * column, 16 + 24 * row, blue}, fog[3] = {192, 224, 255};
        for (int k = 0; k < 3; ++k) {
            const int expected = cell[k] * (55 + 200 * fog[k] / 255) / 255;
            EXPECT_NEAR(image.pixels[(static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 4 + k], expected, 4)
                << x << "," << y << " channel " << k;
        }
    };
    probe(0, 0, 0, 0, 40);     // grass: tile 0, the tileset's first cell
    probe(320, 240, 1, 0, 90); // the hero at the screen's centre, facing down at pattern 1
    probe(5, 100, 3, 0, 160);  // the road's inner tile, its top-right quarter at animation frame 1 of 2
}

} // namespace
} // namespace tarn
