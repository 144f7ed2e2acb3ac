// Whole runs of tarn-player as a newcomer starts it: the game folder as the first word, --help and --version,
// run controls that refuse nonsense, no display, a start that ends early saying why in one line, the exit codes of
// the README's table, and the frames asked for that a run never reached.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

#include "data/archive_keys.h"
#include "data/data_file_format.h"
#include "support/demo_events.h"
#include "support/game_builder.h"
#include "support/json.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

using test::kChildLsanOptions;
using test::ReadFileBytes;
using test::ShellQuoted;

struct Outcome {
    int exitCode = -1;
    std::string out, err;
    std::vector<std::string> errLines;
};

// Runs the player in `folder` (its current folder) with only the environment given (plus PATH, HOME and
// the leak suppressions of the sanitizer build): `env` is "VAR=VALUE ..." as the shell reads it, `words`
// the arguments. Its output goes to files beside `folder`, so that the folder shows only what the player
// wrote.
// The shell command that StartPlayer runs; the player takes the shell's place, so its process is the shell's.
std::string PlayerCommand(const fs::path& folder, const std::string& env, const std::string& words) {
    const fs::path out = folder.string() + ".out", err = folder.string() + ".err";
    return "cd " + ShellQuoted(folder.string()) + " && exec env -i PATH=\"$PATH\" HOME=\"$HOME\" " + kChildLsanOptions +
           " " + env + " " + ShellQuoted(TARN_PLAYER_PATH) + " " + words + " >" + ShellQuoted(out.string()) + " 2>" +
           ShellQuoted(err.string());
}

// What the player left on its output files, read and removed; `status` as waitpid gives it.
Outcome Collect(const fs::path& folder, int status) {
    const fs::path out = folder.string() + ".out", err = folder.string() + ".err";
    Outcome outcome;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = ReadFileBytes(out);
    outcome.err = ReadFileBytes(err);
    std::istringstream lines(outcome.err);
    for (std::string line; std::getline(lines, line);)
        outcome.errLines.push_back(line);
    fs::remove(out);
    fs::remove(err);
    return outcome;
}

Outcome StartPlayer(const fs::path& folder, const std::string& env, const std::string& words) {
    return Collect(folder, std::system(PlayerCommand(folder, env, words).c_str()));
}

std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

const std::string kHeadless = "TARN_HEADLESS=1 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy TARN_VIRTUAL_CLOCK=1";

class FirstRun : public ::testing::Test {
protected:
    void SetUp() override {
        test::BuildGame(ReadFileBytes(TARN_SOURCE_DIR "/examples/demo/game.json"), game_.path());
        fs::create_directories(elsewhere_);
    }
    test::TempDir game_;
    test::TempDir scratch_;
    const fs::path elsewhere_ = scratch_.path() / "elsewhere"; // an empty current folder
};

TEST_F(FirstRun, TheFirstWordNamesTheGameFolderAndTheOthersGoToTheGame) {
    const fs::path dump = scratch_.path() / "dump.json";
    const Outcome run = StartPlayer(elsewhere_, kHeadless + " TARN_FRAMES=3 TARN_DUMP=" + ShellQuoted(dump.string()),
                                    ShellQuoted(game_.path().string()) + " -vinput 2000003 42");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(ReadFileBytes(dump).find("\"2000003\": 42"), std::string::npos);
    EXPECT_TRUE(fs::exists(game_.path() / "Game.ini"));
    EXPECT_TRUE(Listing(elsewhere_).empty()) << "the current folder was written to";

    // A first word that names no path and holds no "/" is the game's word; the game folder comes as before.
    fs::remove(dump);
    const Outcome word = StartPlayer(elsewhere_,
                                     kHeadless + " TARN_FRAMES=3 TARN_GAME_DIR=" + ShellQuoted(game_.path().string()) +
                                         " TARN_DUMP=" + ShellQuoted(dump.string()),
                                     "NotAFolder -vinput 2000003 7");
    ASSERT_EQ(word.exitCode, 0) << word.err;
    EXPECT_NE(ReadFileBytes(dump).find("\"2000003\": 7"), std::string::npos);
    EXPECT_TRUE(Listing(elsewhere_).empty());
}

TEST_F(FirstRun, AFirstWordThatNamesAPathIsTheGameFolderAndATypoInItPlaysNothingElse) {
    // Started inside a game's folder: a word that means a folder never falls back to the game at hand.
    fs::create_directories(game_.path() / "Empty");
    std::ofstream(game_.path() / "notes.txt") << "not a folder";
    const std::string typo = (scratch_.path() / "typo").string();
    std::string tooLong = scratch_.path().string(); // past the system's limit of a path (4096 bytes)
    while (tooLong.size() <= 4288)
        tooLong += "/" + std::string(200, 'd');
    struct Case {
        std::string first, rest, why;
    };
    const Case cases[] = {
        {"Empty", "", "it holds none of Data/, Data.tarn and Game.dat"},
        {"notes.txt", "", "it is not a folder"},
        {typo, "", "there is no such folder"},
        {"typo/", "", "there is no such folder"},
        {tooLong, "", "File name too long"},
        // The folder must hold the data folder that "-b" names.
        {game_.path().string(), " -b Other", "it holds none of Other/, Other.tarn and Game.dat"},
    };
    const std::set<std::string> before = Listing(game_.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + c.rest);
        const Outcome run = StartPlayer(game_.path(), kHeadless + " TARN_FRAMES=3", ShellQuoted(c.first) + c.rest);
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.errLines.size(), 1u) << run.err;
        EXPECT_EQ(run.errLines[0], "tarn-player: no game in " + c.first + ": " + c.why);
        EXPECT_EQ(Listing(game_.path()), before) << "a file was written";
    }
    // With its data folder where "-b" says, the same folder plays.
    fs::rename(game_.path() / "Data", game_.path() / "Other");
    const Outcome other =
        StartPlayer(elsewhere_, kHeadless + " TARN_FRAMES=3", ShellQuoted(game_.path().string()) + " -b Other");
    EXPECT_EQ(other.exitCode, 0) << other.err;
}

TEST_F(FirstRun, TheDataFolderOfMinusBLiesInsideTheGameFolder) {
    // A game that plays a sound in frame 2, with its data folder as "Other", and a copy of its data beside it.
    const fs::path game = scratch_.path() / "game";
    test::BuildGame(test::DemoWithEvents("[" +
                                         test::EventAtFrame(0, 2,
                                                            R"({"code": 140, "args": [33554464, 0, 0, 0, 0, 0, 0], )"
                                                            R"("strings": ["SE/Beep.wav"]})") +
                                         "]"),
                    game);
    fs::rename(game / "Data", game / "Other");
    fs::copy(game / "Other", scratch_.path() / "outsideData", fs::copy_options::recursive);
    const std::set<std::string> before = Listing(game);
    for (const std::string& folder : {std::string("../outsideData"), (scratch_.path() / "outsideData").string(),
                                      game.string() + "/../outsideData"}) {
        SCOPED_TRACE(folder);
        const Outcome run = StartPlayer(elsewhere_, kHeadless + " TARN_FRAMES=3",
                                        ShellQuoted(game.string()) + " -b " + ShellQuoted(folder));
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.errLines.size(), 1u) << run.err;
        EXPECT_EQ(run.errLines[0],
                  "tarn-player: the data folder " + folder + " (-b) lies outside the game folder " + game.string());
        EXPECT_EQ(Listing(game), before) << "a file was written";
    }
    // Inside, named from the game folder or by its own path, it plays. The game holds the folder as given, followed
    // by "/" (system string 52); one given by its own path, as its path inside the game folder, which the game joins
    // to the game folder's. "-b" as the last word names the game folder itself.
    const fs::path dump = scratch_.path() / "dump.json";
    const struct {
        std::string words, held;
        bool dataInGameFolder = false;
    } cases[] = {
        {"-b ./Other", "./Other/"},
        {"-b ./Sub/../Other", "./Sub/../Other/"},
        {"-b " + ShellQuoted((game / "Other").string()), "Other/"},
        {"-b", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        if (c.dataInGameFolder)
            for (const auto& entry : fs::directory_iterator(game / "Other"))
                fs::rename(entry.path(), game / entry.path().filename());
        const Outcome run =
            StartPlayer(elsewhere_, kHeadless + " TARN_FRAMES=3 TARN_DUMP=" + ShellQuoted(dump.string()),
                        ShellQuoted(game.string()) + " " + c.words);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, ""); // no "Map file name ... not present", no sound file "not found"
        EXPECT_EQ(test::ParseVariableDump(ReadFileBytes(dump)).strings.at(9900052), test::DumpHex(c.held));
    }
}

TEST_F(FirstRun, TheGameFolderInAnotherSpellingHoldsTheDataFolderOfMinusB) {
    // The data folder named through the current folder, a link to the game folder, and through the game folder
    // spelled with a doubled separator: both inside, and both play.
    const fs::path game = scratch_.path() / "game";
    test::BuildGame(ReadFileBytes(TARN_SOURCE_DIR "/examples/demo/game.json"), game);
    fs::rename(game / "Data", game / "Data2");
    const fs::path glink = scratch_.path() / "glink";
    fs::create_directory_symlink(game, glink);
    const std::string doubled = scratch_.path().string() + "//game/Data2";
    const fs::path dump = scratch_.path() / "dump.json";
    const std::string env = kHeadless + " TARN_FRAMES=3 TARN_DUMP=" + ShellQuoted(dump.string());
    const struct {
        fs::path current;
        std::string words;
    } runs[] = {
        {glink, ". -b \"$PWD/Data2\""},
        {elsewhere_, ShellQuoted(game.string()) + " -b " + ShellQuoted(doubled)},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.words);
        fs::remove(dump);
        const Outcome run = StartPlayer(r.current, env, r.words);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(test::ParseVariableDump(ReadFileBytes(dump)).strings.at(9900052), test::DumpHex("Data2/"));
    }
}

TEST_F(FirstRun, AFolderWithoutAGameEndsTheStartInOneLineAndStaysUntouched) {
    for (const std::string& words : {std::string(), std::string("NotAFolder"), std::string("--helpme")}) {
        SCOPED_TRACE(words);
        const Outcome run = StartPlayer(elsewhere_, kHeadless, words);
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.errLines.size(), 1u) << run.err;
        EXPECT_NE(run.errLines[0].find("no game in " + elsewhere_.string() + " (the current folder): "),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.errLines[0].find("Game.dat"), std::string::npos) << run.err;
        EXPECT_TRUE(Listing(elsewhere_).empty()) << "a folder without a game was written to";
    }
}

TEST_F(FirstRun, HelpAndVersionPrintAndWriteNothing) {
    for (const char* asked : {"--help", "-h"}) {
        SCOPED_TRACE(asked);
        const Outcome help = StartPlayer(elsewhere_, "", asked);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.out.rfind("Usage: tarn-player [GAME_DIR]", 0), 0u) << help.out;
        for (const char* control : {"TARN_HEADLESS", "TARN_FRAMES", "TARN_INPUT", "TARN_ERROR_POLICY", "F12"})
            EXPECT_NE(help.out.find(control), std::string::npos) << control;
        EXPECT_EQ(help.err, "");
    }
    const Outcome version = StartPlayer(elsewhere_, "", "--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("tarn-player ", 0), 0u) << version.out;
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);
    EXPECT_TRUE(Listing(elsewhere_).empty());
    // With a game folder given, --help and -h are the game's words, not ours.
    for (const char* asked : {" --help", " -h"}) {
        const Outcome word =
            StartPlayer(elsewhere_, kHeadless + " TARN_FRAMES=2", ShellQuoted(game_.path().string()) + asked);
        EXPECT_EQ(word.exitCode, 0) << word.err;
        EXPECT_EQ(word.out, "");
    }
}

TEST_F(FirstRun, EveryBadRunControlStopsTheStartInOneLineWithCodeTwo) {
    const fs::path badScript = scratch_.path() / "input.txt";
    std::ofstream(badScript) << "0 press Z\n3 jump Z\n";
    const std::string missing = (scratch_.path() / "no-such-folder" / "file").string();
    const std::pair<std::string, std::string> cases[] = {
        {"TARN_FRAMES", "abc"},
        {"TARN_FRAMES", "0"},
        {"TARN_FRAMES", "12x"},
        {"TARN_HEADLESS", "yes"},
        {"TARN_VIRTUAL_CLOCK", "2"},
        {"TARN_SCREENSHOT", "junk"},
        {"TARN_SCREENSHOT", "0:" + (scratch_.path() / "x.png").string()},
        {"TARN_SCREENSHOT", "3:" + missing},
        {"TARN_DUMP_AT", "3"},
        {"TARN_DUMP", missing},
        {"TARN_DUMP", scratch_.path().string()},
        {"TARN_REPLAY_OUT", missing},
        {"TARN_AUDIO_DUMP", missing},
        {"TARN_ERROR_POLICY", "never"},
        {"TARN_GRAPHICS", "vulkan"},
        {"TARN_CALENDAR_TIME", "noon"},
        {"TARN_GAME_DIR", missing},
        {"TARN_ARCHIVE_KEYS", "a,b,c,d"},
        {"TARN_ARCHIVE_KEYS", "a,,c"},
        {"TARN_SOUNDFONT", missing},
        {"TARN_INPUT", missing},
        {"TARN_INPUT", badScript.string()},
    };
    const std::set<std::string> before = Listing(game_.path());
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(name + "=" + value);
        // Not headless unless the case is about it: the check comes before any window would open.
        const std::string env = name == "TARN_HEADLESS" ? "" : "TARN_HEADLESS=1 ";
        const Outcome run =
            StartPlayer(elsewhere_, env + name + "=" + ShellQuoted(value), ShellQuoted(game_.path().string()));
        EXPECT_EQ(run.exitCode, 2);
        ASSERT_EQ(run.errLines.size(), 1u) << run.err;
        EXPECT_NE(run.errLines[0].find(name + "=" + value + ": "), std::string::npos) << run.err;
        EXPECT_EQ(Listing(game_.path()), before) << "a file was written";
        EXPECT_TRUE(Listing(elsewhere_).empty());
    }
    // The faulty line of a script is named.
    const Outcome script = StartPlayer(elsewhere_, "TARN_HEADLESS=1 TARN_INPUT=" + ShellQuoted(badScript.string()),
                                       ShellQuoted(game_.path().string()));
    EXPECT_NE(script.err.find("line 2: "), std::string::npos) << script.err;
    // An empty value is no value.
    const Outcome empty = StartPlayer(
        elsewhere_, kHeadless + " TARN_FRAMES=2 TARN_SCREENSHOT= TARN_INPUT=", ShellQuoted(game_.path().string()));
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
}

TEST_F(FirstRun, WithoutADisplayOneLineNamesTheHeadlessControl) {
    // No display server, no SDL driver chosen, not headless.
    const std::set<std::string> before = Listing(game_.path());
    const Outcome run = StartPlayer(elsewhere_, "SDL_AUDIODRIVER=dummy", ShellQuoted(game_.path().string()));
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.errLines.size(), 1u) << run.err;
    EXPECT_NE(run.errLines[0].find("TARN_HEADLESS=1"), std::string::npos) << run.err;
    EXPECT_EQ(Listing(game_.path()), before) << "a file was written";
}

TEST_F(FirstRun, AWrongMarkerInTheCommonEventsEndsTheStartWithItsLine) {
    const fs::path file = game_.path() / "Data/BasicData/CommonEvent.dat";
    const std::string whole = ReadFileBytes(file);
    ASSERT_GT(whole.size(), 12u);
    // The list's start marker follows the 10-byte head; its end marker is the last byte.
    for (const auto& [at, which] : {std::pair<size_t, std::string>{10, "start"}, {whole.size() - 1, "end"}}) {
        SCOPED_TRACE(which);
        std::string damaged = whole;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
        const Outcome run = StartPlayer(elsewhere_, kHeadless + " TARN_FRAMES=3", ShellQuoted(game_.path().string()));
        EXPECT_EQ(run.exitCode, 1);
        ASSERT_EQ(run.errLines.size(), 1u) << run.err;
        EXPECT_NE(run.errLines[0].find(file.string() + ": damaged: its " + which + " marker is 0x"), std::string::npos)
            << run.err;
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << whole;
}

TEST_F(FirstRun, AnArchiveThatOpensWithNoneOfTheKeysIsNamedWithWhereTheKeysCameFromButNoKey) {
    // The demo's data folder packed into "Data.tarn" with a key that no source holds; the data folder keeps only the
    // key-holder file, when there is one.
    test::Json spec = test::Json::Parse(ReadFileBytes(TARN_SOURCE_DIR "/examples/demo/game.json"));
    spec.Set("archives",
             test::Json::Parse(R"([{"folder": "Data", "extension": "tarn", "compress": true, "key": "archive-key"}])"));
    const fs::path game = scratch_.path() / "locked";
    test::BuildGame(spec.Dump(), game);
    fs::create_directories(game / "Data");
    const std::vector<uint8_t> holder = BuildArchiveKeyFileImage("holder-key", "tarn", "", 1);
    struct Case {
        const char* env;
        std::string keyFile; // "" for none
        const char* sources;
    };
    const Case cases[] = {
        {"", "", "no key, as TARN_ARCHIVE_KEYS is not set; no key-holder file Data/GameFile.data"},
        {"TARN_ARCHIVE_KEYS=first-key,second-key", "",
         "the 2 keys of TARN_ARCHIVE_KEYS; no key-holder file Data/GameFile.data"},
        {"TARN_ARCHIVE_KEYS=first-key", "not a key-holder file",
         "the key of TARN_ARCHIVE_KEYS; the key-holder file Data/GameFile.data is damaged"},
        {"", std::string(holder.begin(), holder.end()),
         "no key, as TARN_ARCHIVE_KEYS is not set; the key of the key-holder file Data/GameFile.data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sources);
        fs::remove(game / "Data/GameFile.data");
        if (!c.keyFile.empty()) std::ofstream(game / "Data/GameFile.data", std::ios::binary) << c.keyFile;
        const Outcome run = StartPlayer(elsewhere_, kHeadless + " TARN_FRAMES=3 " + c.env, ShellQuoted(game.string()));
        EXPECT_EQ(run.exitCode, 1); // as for a missing "Game.dat"
        std::vector<std::string> problems;
        std::copy_if(run.errLines.begin(), run.errLines.end(), std::back_inserter(problems),
                     [](const std::string& line) { return line.rfind("tarn-player: ", 0) == 0; });
        ASSERT_EQ(problems.size(), 1u) << run.err;
        EXPECT_EQ(problems[0], "tarn-player: " + (game / "Data.tarn").string() +
                                   ": opens with none of the keys tried (" + c.sources +
                                   "), so \"Game.dat\" cannot be read; the game cannot start");
        for (const char* key : {"archive-key", "first-key", "second-key", "holder-key"})
            EXPECT_EQ(run.err.find(key), std::string::npos) << "a key's text was shown: " << run.err;
    }
}

TEST_F(FirstRun, DamagedMediaThatTheGameSkipsAreNamedOnceEach) {
    // Junk where the window skin, the choice cursor, the pause cursor and a text icon were; an empty tileset
    // file; a private font that is no font.
    const std::vector<std::string> junk = {"Data/SystemFile/skin.png", "Data/SystemFile/cursor.png",
                                           "Data/SystemFile/pause.png", "Data/BasicData/icon001.png", "Broken.ttf"};
    for (const std::string& name : junk)
        std::ofstream(game_.path() / name, std::ios::binary | std::ios::trunc) << "not what it claims to be";
    std::ofstream(game_.path() / "Data/BasicData/TileSetData.dat", std::ios::trunc);
    const Outcome run = StartPlayer(elsewhere_, kHeadless + " TARN_FRAMES=30", ShellQuoted(game_.path().string()));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> named = junk;
    named.push_back("Data/BasicData/TileSetData.dat");
    for (const std::string& name : named) {
        const std::string shown = "tarn-player: " + (game_.path() / name).string() + ": ";
        size_t count = 0;
        for (const std::string& line : run.errLines)
            count += line.rfind(shown, 0) == 0 ? 1 : 0;
        EXPECT_EQ(count, 1u) << name << "\n" << run.err;
    }
}

// Common event 0, which reports in frame 2: a picture file that is not there.
std::string MissingPictureInFrameTwo() {
    return test::EventAtFrame(0, 2,
                              R"({"code": 150, "args": [0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0], )"
                              R"("strings": ["Picture/missing.png"]})");
}

// The byte at `at` (counted from the end when negative) set to `value`.
void SetByte(const fs::path& file, std::ptrdiff_t at, char value) {
    std::string bytes = ReadFileBytes(file);
    const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(bytes.size());
    const std::ptrdiff_t position = at < 0 ? size + at : at;
    ASSERT_TRUE(position >= 0 && position < size) << file;
    bytes[static_cast<size_t>(position)] = value;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The file cut to half its length.
void CutInHalf(const fs::path& file) {
    fs::resize_file(file, fs::file_size(file) / 2);
}

const fs::path kGameDat = "Data/BasicData/Game.dat", kDataBaseDat = "Data/BasicData/DataBase.dat",
               kDataBaseProject = "Data/BasicData/DataBase.project", kCommonEventDat = "Data/BasicData/CommonEvent.dat",
               kTileSetDat = "Data/BasicData/TileSetData.dat", kStartMap = "Data/MapData/Map000.mps";

// One row of the README's table of exit codes, shown by a whole run (the signals' rows have a test of their own,
// and so have a wrong marker in "CommonEvent.dat" and the damaged files of media the game skips).
struct ExitCodeRow {
    const char* name; // the test's name
    // The demo game as it stands; with its files scrambled (DemoWithCheckedFiles, maps too); with a report in
    // frame 2.
    enum class Game { Plain, Checked, CheckedMaps, Reporting } game;
    void (*damage)(const fs::path& game); // nullptr: none
    const char* env;                      // with "CLOSE" for a script that closes the window in frame 2
    int code;
    const char* said; // what a line on stderr holds ("": nothing asked)
};

// Named by its test name in the test list (its bytes would name it differently in every build).
void PrintTo(const ExitCodeRow& row, std::ostream* out) {
    *out << row.name;
}

using Game = ExitCodeRow::Game;
const ExitCodeRow kExitCodeRows[] = {
    {"ZeroWhenTheFramesRanOut", Game::Checked, nullptr, "TARN_FRAMES=5", 0, ""},
    {"ZeroWhenTheWindowWasClosed", Game::Checked, nullptr, "TARN_INPUT=CLOSE", 0, ""},
    {"ZeroAfterAnErrorReportTheGameWentOnFrom", Game::Reporting, nullptr, "TARN_ERROR_POLICY=continue", 0, ""},
    // Damage that is reported while the game goes on.
    {"ZeroWhenTheVersionByteOfDataBaseDatIsWrong", Game::Plain,
     [](const fs::path& game) { SetByte(game / kDataBaseDat, data_file_format::kShortHeadSize, 0x07); }, "", 0,
     "DataBase.dat: damaged: unknown version 7"},
    {"ZeroWhenTheClosingByteOfDataBaseDatIsWrong", Game::Plain,
     [](const fs::path& game) { SetByte(game / kDataBaseDat, -1, 0x07); }, "", 0, "BasicData/DataBase"},
    {"ZeroWhenDataBaseProjectIsCutShort", Game::Plain, [](const fs::path& game) { CutInHalf(game / kDataBaseProject); },
     "", 0, "BasicData/DataBase"},
    // Our writer puts the end-check byte last.
    {"ZeroWhenTheEndCheckOfGameDatFails", Game::Plain, [](const fs::path& game) { SetByte(game / kGameDat, -1, 0); },
     "", 0, "Game.dat"},
    // Damage that ends the start, or the game.
    {"OneWithoutGameDat", Game::Plain, [](const fs::path& game) { fs::remove(game / kGameDat); }, "", 1, "Game.dat"},
    {"OneWithoutDataBaseDat", Game::Checked, [](const fs::path& game) { fs::remove(game / kDataBaseDat); }, "", 1,
     "DataBase.dat"},
    {"OneWithoutDataBaseProject", Game::Plain, [](const fs::path& game) { fs::remove(game / kDataBaseProject); }, "", 1,
     "DataBase.project"},
    {"OneWhenTheCheckOfDataBaseDatFails", Game::Checked,
     [](const fs::path& game) { test::DamageTheCheckOf(game / kDataBaseDat); }, "", 1, "DataBase.dat"},
    {"OneWithoutCommonEventDat", Game::Plain, [](const fs::path& game) { fs::remove(game / kCommonEventDat); }, "", 1,
     "CommonEvent.dat"},
    {"OneWhenCommonEventDatIsCutShort", Game::Plain, [](const fs::path& game) { CutInHalf(game / kCommonEventDat); },
     "", 1, "CommonEvent.dat"},
    {"OneWhenTheCheckOfCommonEventDatFails", Game::Checked,
     [](const fs::path& game) { test::DamageTheCheckOf(game / kCommonEventDat); }, "", 1, "CommonEvent.dat"},
    {"OneWhenTheCheckOfTileSetDataDatFails", Game::Checked,
     [](const fs::path& game) { test::DamageTheCheckOf(game / kTileSetDat); }, "", 1, "TileSetData.dat"},
    {"OneWhenTheCheckOfTheStartMapFails", Game::CheckedMaps,
     [](const fs::path& game) { test::DamageTheCheckOf(game / kStartMap); }, "", 1, "Map000.mps"},
    {"OneWhenTheStartMapIsNotThere", Game::Plain, [](const fs::path& game) { fs::remove(game / kStartMap); }, "", 1,
     "Map000.mps"},
    {"OneWhenTheStartMapIsCutShort", Game::Plain, [](const fs::path& game) { CutInHalf(game / kStartMap); }, "", 1,
     "Map000.mps"},
    {"OneWhenTheWaitOfAnErrorReportEndedInAQuit", Game::Reporting, nullptr, "TARN_ERROR_POLICY=wait", 1, ""},
    {"TwoForABadRunControl", Game::Checked, nullptr, "TARN_FRAMES=soon", 2, "TARN_FRAMES=soon"},
    {"ThreeForAnErrorReportUnderTheFailPolicy", Game::Reporting, nullptr, "TARN_ERROR_POLICY=fail", 3, ""},
};

class ExitCode : public ::testing::TestWithParam<ExitCodeRow> {};

TEST_P(ExitCode, MeansWhatTheReadmeSays) {
    const ExitCodeRow& row = GetParam();
    test::TempDir game, scratch;
    switch (row.game) {
    case Game::Plain:
        test::BuildGame(ReadFileBytes(TARN_SOURCE_DIR "/examples/demo/game.json"), game.path());
        break;
    case Game::Checked:
    case Game::CheckedMaps:
        test::BuildGame(test::DemoWithCheckedFiles(row.game == Game::CheckedMaps), game.path());
        break;
    case Game::Reporting:
        test::BuildGame(test::DemoWithEvents("[" + MissingPictureInFrameTwo() + "]"), game.path());
        break;
    }
    if (row.damage) row.damage(game.path());
    std::string env = row.env;
    if (const size_t at = env.find("CLOSE"); at != std::string::npos) {
        const fs::path script = scratch.path() / "close.txt";
        std::ofstream(script) << "2 close\n";
        env.replace(at, 5, ShellQuoted(script.string()));
    }
    // Every run would end by frame 30; none of the rows ends there but the damage the game goes on from.
    if (env.find("TARN_FRAMES=") == std::string::npos) env = "TARN_FRAMES=30 " + env;
    const fs::path current = scratch.path() / "current", dump = scratch.path() / "dump.json";
    fs::create_directories(current);
    const Outcome run = StartPlayer(current, kHeadless + " TARN_DUMP=" + ShellQuoted(dump.string()) + " " + env,
                                    ShellQuoted(game.path().string()));
    EXPECT_EQ(run.exitCode, row.code) << run.err;
    if (*row.said) {
        EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
    }
    if (row.damage && row.code == 0) {
        EXPECT_NE(ReadFileBytes(dump).find("\"9000028\": 30"), std::string::npos) << "the game went on: " << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(FirstRun, ExitCode, ::testing::ValuesIn(kExitCodeRows),
                         [](const ::testing::TestParamInfo<ExitCodeRow>& info) { return info.param.name; });

// Frames asked for by TARN_SCREENSHOT (1 and 4) and TARN_DUMP_AT (2 and 6) that the run never reached are named as it
// ends, whatever ended it; frame 2 reports and frame 4 ends the game.
TEST_F(FirstRun, AFrameRequestTheRunNeverReachedIsNamedInOneLineAsItEnds) {
    test::BuildGame(test::DemoWithEvents("[" + MissingPictureInFrameTwo() + ", " +
                                         test::EventAtFrame(1, 4, R"({"code": 175, "args": []})") + "]"),
                    game_.path());
    struct Missed {
        const char* control;
        int frame;
    };
    struct Case {
        const char* what;
        int frames;
        const char* input;
        bool failPolicy; // TARN_ERROR_POLICY=fail: the report of frame 2 exits
        int code;
        int endedAfter;
        std::vector<Missed> missed;
    };
    const Case cases[] = {
        {"TARN_FRAMES ran out", 3, "", false, 0, 3, {{"TARN_SCREENSHOT", 4}, {"TARN_DUMP_AT", 6}}},
        {"the game ended", 30, "", false, 0, 4, {{"TARN_DUMP_AT", 6}}},
        {"the window closed", 30, "1 close\n", false, 0, 2, {{"TARN_SCREENSHOT", 4}, {"TARN_DUMP_AT", 6}}},
        {"an exit in frame 2", 30, "", true, 3, 1, {{"TARN_SCREENSHOT", 4}, {"TARN_DUMP_AT", 2}, {"TARN_DUMP_AT", 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::PlayerRun run = test::ScriptedRun(c.frames, c.input, {2, 6}, {1, 4});
        if (c.failPolicy) run.env = "TARN_ERROR_POLICY=fail";
        const test::RunOutcome outcome = test::RunPlayer(game_.path(), run);
        EXPECT_EQ(outcome.exitCode, c.code) << outcome.log;
        std::vector<std::string> expected;
        for (const Missed& missed : c.missed) {
            const bool shot = std::string(missed.control) == "TARN_SCREENSHOT";
            const fs::path file =
                game_.path() / ((shot ? "shot_" : "dump_") + std::to_string(missed.frame) + (shot ? ".png" : ".json"));
            expected.push_back(std::string("[shell] ") + missed.control + ": frame " + std::to_string(missed.frame) +
                               " was never reached (the run ended after frame " + std::to_string(c.endedAfter) +
                               "): " + file.string() + " not written");
            EXPECT_FALSE(fs::exists(file)) << file;
        }
        std::vector<std::string> said;
        std::istringstream lines(outcome.log);
        for (std::string line; std::getline(lines, line);)
            if (line.find("never reached") != std::string::npos) said.push_back(line);
        EXPECT_EQ(said, expected) << outcome.log;
        EXPECT_EQ(outcome.shots.count(1), 1u) << "frame 1 was taken";
    }
}

// Starts the player in the background: its process id.
pid_t SpawnPlayer(const fs::path& folder, const std::string& env, const std::string& words) {
    const std::string command = PlayerCommand(folder, env, words);
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

TEST_F(FirstRun, AStopSignalEndsTheGameThroughItsShutDownWithCode128AndItsNumber) {
    for (const auto& [signal, code] : {std::pair{SIGTERM, 143}, {SIGINT, 130}, {SIGHUP, 129}}) {
        SCOPED_TRACE(code);
        const fs::path running = scratch_.path() / "running.json", end = scratch_.path() / "end.json";
        fs::remove(running);
        fs::remove(end);
        fs::remove(game_.path() / "Game.ini");
        // No frame limit: only the signal ends this run.
        const pid_t player = SpawnPlayer(elsewhere_,
                                         kHeadless + " TARN_DUMP_AT=" + ShellQuoted("3:" + running.string()) +
                                             " TARN_DUMP=" + ShellQuoted(end.string()),
                                         ShellQuoted(game_.path().string()));
        ASSERT_GT(player, 0);
        int status = 0;
        bool ended = false;
        // Bounded waits, so that a player that ignores the signal fails the test instead of holding it.
        for (int poll = 0; poll < 3000 && !fs::exists(running) && !ended; ++poll) {
            ended = waitpid(player, &status, WNOHANG) == player;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_FALSE(ended) << "the run ended before the signal: " << Collect(elsewhere_, status).err;
        kill(player, signal);
        for (int poll = 0; poll < 3000 && !ended; ++poll) {
            ended = waitpid(player, &status, WNOHANG) == player;
            if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!ended) {
            kill(player, SIGKILL);
            waitpid(player, &status, 0);
        }
        ASSERT_TRUE(ended) << "the signal did not end the run";
        const Outcome run = Collect(elsewhere_, status);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal, not by the shut-down";
        EXPECT_EQ(run.exitCode, code) << run.err;
        // The ordinary shut-down ran: the state dump, and "Game.ini" with the start marker cleared.
        EXPECT_TRUE(fs::exists(end));
        EXPECT_NE(ReadFileBytes(game_.path() / "Game.ini").find("Start=0"), std::string::npos);
    }
}

// The lines of `run` on stderr less those of the preloaded warm-up hold.
std::vector<std::string> PlayerLines(const Outcome& run) {
    std::vector<std::string> lines;
    for (const std::string& line : run.errLines)
        if (line.rfind("warm-up hold: ", 0) != 0) lines.push_back(line);
    return lines;
}

TEST_F(FirstRun, AStartThatFailsOnItsDatabasesEndsTheKitBeforeItExitsWithCodeOne) {
    // The driver's warm-up is held back by a preloaded library, so that it still runs when the start fails; the
    // library says so if it still runs when the process begins to exit (where it crashed inside the driver).
    // A run that went on anyway ends at its frame limit.
    const std::string held = kHeadless + " TARN_FRAMES=30 LD_PRELOAD=" + ShellQuoted(TARN_DRIVER_WARM_UP_HOLD_PATH) +
                             " ASAN_OPTIONS=verify_asan_link_order=0";
    test::TempDir game;
    test::BuildGame(test::DemoWithCheckedFiles(), game.path());
    const fs::path database = game.path() / "Data/BasicData/DataBase.dat";
    const std::string whole = ReadFileBytes(database);
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"missing", [&] { fs::remove(database); }},
        {"its check fails", [&] { test::DamageTheCheckOf(database); }},
    };
    for (const auto& [what, damage] : cases) {
        SCOPED_TRACE(what);
        std::ofstream(database, std::ios::binary | std::ios::trunc) << whole;
        fs::remove(game.path() / "Data/BasicData/DataBase.dat.broken");
        damage();
        const Outcome run = StartPlayer(elsewhere_, held, ShellQuoted(game.path().string()));
        if (run.err.find("warm-up hold: the driver warm-up is held back") == std::string::npos)
            GTEST_SKIP() << "this GL driver has no warm-up: " << run.err;
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.err.find("still runs as the process exits"), std::string::npos) << run.err;
        const std::vector<std::string> lines = PlayerLines(run);
        ASSERT_FALSE(lines.empty()) << run.err;
        EXPECT_NE(lines[0].find(database.string()), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace tarn
