// Whole scripted runs of purpose-built games: a walk through a town of wandering folk against goldens and
// against a second run of the same script, its recorded keys replayed from a save, and the debug window
// opened by the command line in a headless run.
#include <gtest/gtest.h>

#include <cstdio>

#include "data/translation.h"
#include "support/game_builder.h"
#include "support/json.h"
#include "support/player_run.h"
#include "support/test_paths.h"
#include "support/town_game.h"

namespace tarn {
namespace {

using test::Json;

// Key codes of the key-input command: 100 + the key's scan code.
constexpr int kKeyA = 130, kKeyB = 148;

// The branch "if V[variable] == value" around `inner` (commands at indent 1).
std::string IfEquals(int variable, int value, const std::string& inner) {
    return R"({"code": 111, "args": [1, )" + std::to_string(variable) + ", " + std::to_string(value) +
           R"(, 18], "indent": 0}, {"code": 401, "args": [1], "indent": 0}, )" + inner + R"(, {"code": 499, "indent": 0})";
}

// The town with sixteen folk wandering at random, and common events besides the town's own set-up:
// - "Track", parallel: V1, V2 = the hero's tile; V3 = a random number from 0 to 999, every frame, so that the
//   generator's state shows in the dump;
// - "Save", autorun in frame 3: the player writes slot 1 (a save of its own, which carries no replay record);
// - "Replay", parallel: while key A is down, a replay of slot 1 starts; while B is down, one of slot 2;
// - and `more` events.
Json TownReplayGame(const std::string& more = "") {
    test::TownGameOptions options;
    options.walking = true;
    options.folk = 16;
    Json spec = Json::Parse(test::TownGameSpec(options));
    Json events = Json::Parse(R"([
      {"name": "Track", "number": 1, "trigger": 34, "conditionVariable": 2000008, "conditionValue": 0, "commands": [
        {"code": 124, "args": [2000001, 4096, -2, 0]}, {"code": 124, "args": [2000002, 4096, -2, 1]},
        {"code": 121, "args": [2000003, 0, 999, 24576]}, {"ints": [0]}]},
      {"name": "Save", "number": 2, "trigger": 33, "conditionVariable": 9000028, "conditionValue": 3, "commands": [
        {"code": 220, "args": [0, 1]}, {"code": 180, "args": [1]}, {"ints": [0]}]},
      {"name": "Replay", "number": 3, "trigger": 34, "conditionVariable": 2000008, "conditionValue": 0, "commands": [
        {"code": 123, "args": [2000007, 4352, )" + std::to_string(kKeyA) + R"(]},
        )" + IfEquals(2000007, kKeyA, R"({"code": 220, "args": [2, 1], "indent": 1})") + R"(,
        {"code": 123, "args": [2000006, 4352, )" + std::to_string(kKeyB) + R"(]},
        )" + IfEquals(2000006, kKeyB, R"({"code": 220, "args": [2, 2], "indent": 1})") + R"(,
        {"ints": [0]}]})" + more + "]");
    Json all = Json::Array();
    for (const Json& event : spec.Get("commonEvents")->Items())
        all.Push(event);
    for (const Json& event : events.Items())
        all.Push(event);
    spec.Set("commonEvents", all);
    return spec;
}

// The walk: right by keyboard, down by pad, then left and up together, with confirm pressed on the way;
// 90 frames.
constexpr int kWalkFrames = 90;
constexpr char kWalk[] = "5 press RIGHT\n35 release RIGHT\n36 pad press DOWN\n60 pad release DOWN\n60 press Z\n"
                         "62 press LEFT UP\n64 release Z\n80 release LEFT UP\n";
// Screens kept as goldens: half size, so that the PNGs stay small.
constexpr test::GoldenArea kHalf{0, 0, 0, 0, 2};

test::PlayerRun TownWalk() {
    test::PlayerRun run;
    run.frames = kWalkFrames;
    run.input = kWalk;
    run.shots = {30, kWalkFrames};
    run.dumps = {30, 62};
    run.recordReplay = true;
    return run;
}

TEST(TownReplay, AWalkAmongWanderingFolkPlaysTheSameEveryTime) {
    test::TempDir first, second;
    for (const test::TempDir* game : {&first, &second})
        test::BuildGame(TownReplayGame().Dump(), game->path());
    const test::RunOutcome one = test::RunPlayer(first.path(), TownWalk());
    ASSERT_EQ(one.exitCode, 0) << one.log;
    const test::RunOutcome two = test::RunPlayer(second.path(), TownWalk());
    EXPECT_EQ(test::RunDifferences(one, two), "");
    EXPECT_EQ(one.replay, two.replay) << "the recorded keys";
    EXPECT_EQ(test::CompareRunWithGoldens("replay/town_walk", one, kHalf), "");
    // By frame 30 the hero has walked one tile right of its start (20, 15); by frame 62 it has finished a
    // second step right and made one down.
    const test::VariableDump right = test::ParseVariableDump(one.frameDumps.at(30));
    EXPECT_EQ(right.ints.at(2000001), 21);
    EXPECT_EQ(right.ints.at(2000002), 15);
    const test::VariableDump down = test::ParseVariableDump(one.frameDumps.at(62));
    EXPECT_EQ(down.ints.at(2000001), 22);
    EXPECT_EQ(down.ints.at(2000002), 16);
}

// The values in which a replay started from a save differs from the run it recorded: the save of frame 3
// writes nothing during playback, so system value 25 keeps its -1; 30 counts the milliseconds since the
// player started, the frame that started the replay included.
bool AReplayMayChange(int32_t id) {
    return id == 9000025 || id == 9000030;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string hex;
    char digits[3];
    for (uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

TEST(TownReplay, ARecordPutIntoASaveReplaysTheRecordedRun) {
    // The walk is recorded; the builder puts its record into slot 2, beside slot 1 that the walk's game wrote.
    test::TempDir game;
    test::BuildGame(TownReplayGame().Dump(), game.path());
    const test::RunOutcome recorded = test::RunPlayer(game.path(), TownWalk());
    ASSERT_EQ(recorded.exitCode, 0) << recorded.log;
    ASSERT_FALSE(recorded.replay.empty()) << recorded.log;
    ASSERT_TRUE(std::filesystem::exists(game.path() / "Save/SaveData01.sav"));
    Json spec = TownReplayGame();
    Json saves = Json::Array();
    Json save = Json::Object();
    save.Set("path", "Save/SaveData02.sav");
    Json replay = Json::Object();
    replay.Set("hex", Hex(recorded.replay));
    save.Set("replay", replay);
    saves.Push(save);
    spec.Set("saves", saves);
    test::BuildGame(spec.Dump(), game.path());

    // The key held in the first frame starts the replay; the game goes back to its start and plays the record.
    // A record that runs out ends the replay with a report and takes the game back to the title, which then
    // plays on by itself for `titleFrames`.
    struct Row {
        const char* name;
        const char* key;
        int frames;
        int titleFrames; // 0: the run ends inside the replay
    } const rows[] = {
        {"the recorded walk in slot 2", "B", 1 + kWalkFrames, 0},
        {"the recorded walk played past its end", "B", 1 + kWalkFrames + 3, 3},
        {"a save written by the player in slot 1", "A", 4, 3},
    };
    const std::string ended = TranslateFor(0, kMsgReplayEnded);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::PlayerRun run;
        run.frames = row.frames;
        run.input = std::string("0 press ") + row.key + "\n1 release " + row.key + "\n";
        run.shots = {row.frames};
        const test::RunOutcome replayed = test::RunPlayer(game.path(), run);
        ASSERT_EQ(replayed.exitCode, 0) << replayed.log;
        const test::VariableDump dump = test::ParseVariableDump(replayed.dump);
        if (row.titleFrames == 0) {
            // The same values, and the same last screen, as the run that was recorded: the hero's walk, the
            // folk's random steps and the random numbers; the screen differs only in the replay's clock at
            // the bottom right.
            EXPECT_EQ(test::DumpDifferences(test::ParseVariableDump(recorded.dump), dump, AReplayMayChange), "");
            ASSERT_EQ(replayed.shots.count(row.frames), 1u);
            constexpr test::GoldenArea kAboveTheClock{0, 0, 0, 458, 1};
            EXPECT_TRUE(test::CropImage(replayed.shots.at(row.frames), kAboveTheClock).pixels ==
                        test::CropImage(recorded.shots.at(kWalkFrames), kAboveTheClock).pixels);
            EXPECT_FALSE(replayed.shots.at(row.frames).pixels == recorded.shots.at(kWalkFrames).pixels)
                << "the replay's clock";
            EXPECT_EQ(replayed.errorLog, "");
        } else {
            // The end of the record is reported once; the game started again from the title and has run its
            // frames since, its hero at the start.
            const size_t at = replayed.errorLog.find(ended);
            EXPECT_NE(at, std::string::npos) << replayed.errorLog;
            EXPECT_EQ(replayed.errorLog.find(ended, at + 1), std::string::npos) << "reported once";
            EXPECT_EQ(dump.ints.at(9000028), row.titleFrames);
            EXPECT_EQ(dump.ints.at(2000001), 20);
            EXPECT_EQ(dump.ints.at(2000002), 15);
        }
    }
}

TEST(DebugWindowRun, UseDebugWindowChangesNothingTheGameShowsOrReports) {
    // The game writes a line to the debug window every frame, clears it in frame 6 and reports an error in
    // frame 10 (a string variable as the target of an integer operation), which goes to the window too.
    const std::string debug = R"(,
      {"name": "Debug", "number": 4, "trigger": 34, "conditionVariable": 2000008, "conditionValue": 0, "commands": [
        {"code": 106, "strings": ["x=\\v[1] r=\\v[3]"]}, {"ints": [0]}]},
      {"name": "Clear", "number": 5, "trigger": 33, "conditionVariable": 9000028, "conditionValue": 6, "commands": [
        {"code": 107}, {"code": 180, "args": [1]}, {"ints": [0]}]},
      {"name": "Fault", "number": 6, "trigger": 33, "conditionVariable": 9000028, "conditionValue": 10, "commands": [
        {"code": 121, "args": [3000000, 2000000, 0, 0]}, {"code": 180, "args": [1]}, {"ints": [0]}]})";
    test::TempDir game;
    test::BuildGame(TownReplayGame(debug).Dump(), game.path());
    test::PlayerRun run = test::ScriptedRun(20, "2 press RIGHT\n12 release RIGHT\n", {}, {20});
    const test::RunOutcome plain = test::RunPlayer(game.path(), run);
    ASSERT_EQ(plain.exitCode, 0) << plain.log;
    run.words = "Use_Debug_Window";
    const test::RunOutcome withWindow = test::RunPlayer(game.path(), run);
    ASSERT_EQ(withWindow.exitCode, 0) << withWindow.log;
    EXPECT_NE(withWindow.errorLog, "") << "the fault was reported";
    EXPECT_EQ(test::RunDifferences(plain, withWindow), "");
}

} // namespace
} // namespace tarn
