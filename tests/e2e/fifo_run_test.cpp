// Whole runs with a FIFO in the game folder under the name of a file the player reads, writes or appends to (a game
// data file, an archive, the key-holder file, a picture, a save, a text or CSV file a script reads or writes, a
// private font, the error log): it is a file that cannot be read or written, so the run goes on to its last frame, or
// a start that cannot go on ends with code 1 and one line naming the file. No open waits for the other end of the
// FIFO, and no write replaces it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "support/demo_events.h"
#include "support/game_builder.h"
#include "support/json.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::DumpHex;
using test::Json;

constexpr int kFrames = 5;

// A run takes seconds; one that waits on a FIFO never ends: the bound only keeps such a run from holding the tests.
constexpr std::chrono::seconds kRunLimit{180};

// Plays `game` for kFrames frames (the variables dumped after the last), in the background, within kRunLimit; none
// when the run did not end by then (it is killed).
std::optional<test::RunOutcome> PlayWithin(const fs::path& game, const std::string& words = "") {
    test::PlayerRun run = test::ScriptedRun(kFrames, "", {kFrames});
    run.words = words;
    run.env = "LC_ALL=C";
    test::PlayerProcess player(game, run);
    std::optional<test::RunOutcome> outcome = player.Wait(kRunLimit);
    if (!outcome) ADD_FAILURE() << "the run waited";
    return outcome;
}

void MakeFifo(const fs::path& path) {
    fs::create_directories(path.parent_path());
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

// The demo's map with an autorun event that runs `commands` in frame 2.
std::string GameRunning(const std::string& commands) {
    return test::DemoWithEvents("[" + test::EventAtFrame(0, 2, commands) + "]");
}

std::string ShowPicture(const std::string& name) {
    return R"({"code": 150, "args": [0, 1, 0, 1, 1, 1, 255, 0, 200, 100, 0, 0], "strings": [")" + name + R"("]})";
}

TEST(FifoRun, AFifoNamedLikeAFileTheGameReadsIsAFileThatCannotBeRead) {
    struct Case {
        const char* what;
        std::string commands; // in frame 2, followed by V6 = 1
        const char* fifo;
        std::function<void(const test::RunOutcome&)> check;
    };
    const Case cases[] = {
        // Read at every start; a missing one fails without a word and the game goes on.
        {"the tileset file", "", "Data/BasicData/TileSetData.dat", [](const test::RunOutcome&) {}},
        {"a picture the game shows", ShowPicture("Picture/piped.png"), "Data/Picture/piped.png",
         [](const test::RunOutcome& outcome) {
             EXPECT_NE(outcome.errorLog.find("Data/Picture/piped.png was not found"), std::string::npos)
                 << outcome.errorLog;
         }},
        {"a save being loaded", test::kLoadSlotOne, "Save/SaveData01.sav",
         [](const test::RunOutcome& outcome) { EXPECT_EQ(outcome.errorLog, ""); }},
        {"a text the string command reads", test::ReadTextFile(3000000, "note.txt"), "note.txt",
         [](const test::RunOutcome& outcome) {
             EXPECT_EQ(test::ParseVariableDump(outcome.dump).strings.at(3000000), DumpHex("<NoFile>"));
         }},
        {"a CSV file the CSV command reads", test::CsvRead("in.csv"), "in.csv",
         [](const test::RunOutcome& outcome) {
             EXPECT_NE(outcome.errorLog.find("Read Error\r\nCannot find data file in.csv\r\n"), std::string::npos)
                 << outcome.errorLog;
         }},
        // Written by the safe writer, which never replaces what is no plain file: said as the file it cannot write.
        {"a text the string command writes", test::WriteTextFile(3000000, "out.txt"), "out.txt",
         [](const test::RunOutcome& outcome) {
             EXPECT_NE(
                 outcome.log.find("[error report] [Text output] Cannot output file. / not a plain file / out.txt"),
                 std::string::npos)
                 << outcome.log;
         }},
        {"a CSV file the CSV command writes", test::CsvWrite("out.csv"), "out.csv",
         [](const test::RunOutcome& outcome) {
             EXPECT_NE(outcome.log.find("[error report] Writing Error / Unable to write to out.csv / Please check "
                                        "access permissions. / not a plain file"),
                       std::string::npos)
                 << outcome.log;
         }},
        // Beside the loose data folder: no archive, and the loose files are read.
        {"the data archive", "", "Data.tarn", [](const test::RunOutcome&) {}},
        {"a private font", "", "Piped.ttf",
         [](const test::RunOutcome& outcome) {
             EXPECT_NE(outcome.log.find("Piped.ttf: not a plain file; it is left out"), std::string::npos)
                 << outcome.log;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir game;
        const std::string commands = (c.commands.empty() ? "" : c.commands + ", ") + test::SetLine(2000006, 1);
        test::BuildGame(GameRunning(commands), game.path());
        MakeFifo(game.path() / c.fifo);
        const std::optional<test::RunOutcome> outcome = PlayWithin(game.path());
        if (!outcome) continue;
        EXPECT_EQ(outcome->exitCode, 0) << outcome->log;
        ASSERT_EQ(outcome->frameDumps.count(kFrames), 1u);
        ASSERT_FALSE(outcome->frameDumps.at(kFrames).empty()) << "the last frame was not reached\n" << outcome->log;
        EXPECT_EQ(test::ParseVariableDump(outcome->dump).ints.at(2000006), 1) << "the event did not go on";
        c.check(*outcome);
        EXPECT_TRUE(fs::is_fifo(game.path() / c.fifo)) << "the FIFO was replaced";
    }
}

TEST(FifoRun, AStartWhoseGameDataIsAFifoEndsWithOneLineNamingIt) {
    // The game data only in the archive, and the archive a FIFO; or the loose "Game.dat" a FIFO.
    struct Case {
        const char* fifo;
        bool archived;
        const char* said;
    };
    const Case cases[] = {
        {"Data.tarn", true, ": not a plain file, so \"Game.dat\" cannot be read; the game cannot start"},
        {"Data/BasicData/Game.dat", false, ": cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fifo);
        test::TempDir game;
        Json spec = Json::Parse(GameRunning(test::SetLine(2000006, 1)));
        if (c.archived) spec.Set("archives", Json::Parse(R"([{"folder": "Data", "extension": "tarn"}])"));
        test::BuildGame(spec.Dump(), game.path());
        if (c.archived) fs::remove_all(game.path() / "Data");
        MakeFifo(game.path() / c.fifo);
        const std::optional<test::RunOutcome> outcome = PlayWithin(game.path());
        if (!outcome) continue;
        EXPECT_EQ(outcome->exitCode, 1) << outcome->log;
        const std::string line = "tarn-player: " + (game.path() / c.fifo).string() + c.said;
        EXPECT_NE(outcome->log.find(line), std::string::npos) << outcome->log;
    }
}

TEST(FifoRun, AKeyHolderFileThatIsAFifoIsNotRead) {
    // "Game.dat" lies in the game folder, not in the data folder: the start reads the key-holder file before it
    // looks there, and then plays.
    test::TempDir game;
    test::BuildGame(GameRunning(test::SetLine(2000006, 1)), game.path());
    fs::rename(game.path() / "Data/BasicData/Game.dat", game.path() / "Game.dat");
    MakeFifo(game.path() / "Data/GameFile.data");
    const std::optional<test::RunOutcome> outcome = PlayWithin(game.path());
    if (!outcome) return;
    EXPECT_EQ(outcome->exitCode, 0) << outcome->log;
    EXPECT_EQ(test::ParseVariableDump(outcome->dump).ints.at(2000006), 1) << outcome->log;
}

TEST(FifoRun, AnErrorLogThatIsAFifoTakesNoLineAndTheReportGoesOn) {
    // A damaged "Game.dat" is reported before the start deletes the last run's log; the log's name holds a FIFO,
    // with no reader, or with a reader that must get nothing: only a plain file takes the lines.
    for (const bool withReader : {false, true}) {
        SCOPED_TRACE(withReader ? "a reader at the other end" : "no reader");
        test::TempDir game;
        Json spec = Json::Parse(GameRunning(test::SetLine(2000006, 1)));
        Json gameDat = spec.Get("gameDat") ? *spec.Get("gameDat") : Json::Object();
        gameDat.Set("endCheck", Json(false));
        spec.Set("gameDat", gameDat);
        test::BuildGame(spec.Dump(), game.path());
        const fs::path log = game.path() / "Game_ErrorLog.txt";
        MakeFifo(log);
        const int reader = withReader ? ::open(log.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        const std::optional<test::RunOutcome> outcome = PlayWithin(game.path());
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "a line reached the FIFO";
            ::close(reader);
        }
        if (!outcome) continue;
        EXPECT_EQ(outcome->exitCode, 0) << outcome->log;
        EXPECT_NE(outcome->log.find("Basic info data Game.dat is corrupted."), std::string::npos) << outcome->log;
        EXPECT_EQ(test::ParseVariableDump(outcome->dump).ints.at(2000006), 1) << outcome->log;
    }
}

} // namespace
} // namespace tarn
