// Whole runs of tarn-player on what it reports: a game that reports every frame (the error log's bound, folded
// and escaped stderr lines), a game folder it cannot write to (each failure said once, with the system's reason; the
// last run's log emptied), and the lines of "Game.ini" that are no settings, kept.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "data/error_log.h"
#include "support/demo_events.h"
#include "support/game_builder.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::kChildLsanOptions;
using test::ReadFileBytes;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(ReportOutputRun, AGameThatReportsEveryFrameFillsTheLogToItsBoundAndOneStderrLine) {
    // A parallel common event shows a picture whose file is missing, every frame: its name holds a terminal's
    // title and screen-clearing sequences, and is long enough that some forty reports fill the log's bound.
    const std::string escapes = "\\u001b]0;owned\\u0007\\u001b[2J";
    const std::string name = "Picture/" + escapes + std::string(100 * 1024, 'n') + ".png";
    const std::string picture =
        R"({"code": 150, "args": [0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0], "strings": [")" + name + R"("]})";
    const std::string flood = R"([{"name": "Flood", "number": 0, "trigger": 34, "conditionVariable": 2000009,
        "conditionValue": 0, "commands": [)" +
                              picture + R"(, {"ints": [0]}]}])";
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents(flood), game.path());
    constexpr int kFrames = 60;
    const test::RunOutcome outcome = test::RunPlayer(game.path(), test::ScriptedRun(kFrames, ""));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log.substr(0, 2000);

    // The log: reports up to the bound, then its last line; the game's bytes as they are.
    const std::string endLine = std::string(kErrorLogEndLine) + "\r\n";
    EXPECT_LE(outcome.errorLog.size(), kErrorLogLimit);
    ASSERT_GT(outcome.errorLog.size(), endLine.size());
    EXPECT_EQ(outcome.errorLog.substr(outcome.errorLog.size() - endLine.size()), endLine);
    EXPECT_NE(outcome.errorLog.find("Data/Picture/\x1b]0;owned\x07\x1b[2Jnnn"), std::string::npos);

    // Stderr: the report once, then the count of its repeats, one a frame; no escape byte of the game's.
    EXPECT_EQ(outcome.log.find_first_of("\x1b\x07"), std::string::npos) << "a raw control byte reached stderr";
    const std::vector<std::string> lines = Lines(outcome.log);
    std::vector<size_t> reports;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("[error report]", 0) == 0) reports.push_back(i);
    ASSERT_EQ(reports.size(), 1u) << outcome.log.substr(0, 2000);
    const std::string& report = lines[reports[0]];
    EXPECT_EQ(report.rfind("[error report] [Picture] file read error / Data/Picture/\\x1b]0;owned\\x07\\x1b[2Jnnn", 0),
              0u)
        << report.substr(0, 200);
    ASSERT_LT(reports[0] + 1, lines.size());
    EXPECT_EQ(lines[reports[0] + 1], "(the line above repeated " + std::to_string(kFrames - 1) + " more times)");
}

// Runs the player on `game` with its output in `scratch`; as root, whom permissions do not stop, it runs as the
// user nobody, on copies in `scratch` of what it reads from the checkout. Answers the exit code, -1 when the player
// did not exit on its own.
int RunAsUser(const test::OtherUser& user, const fs::path& game, const fs::path& scratch, int frames) {
    const std::string command = "cd '" + scratch.string() + "' && HOME='" + scratch.string() + "' " + user.lsanOptions +
                                " LC_ALL=C TARN_HEADLESS=1 TARN_VIRTUAL_CLOCK=1 TARN_FRAMES=" + std::to_string(frames) +
                                " TARN_GAME_DIR='" + game.string() + "' TARN_DUMP=dump.json " + user.prefix + "'" +
                                user.player + "' 2>stderr.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether `user` can create a file in `folder`.
bool UserCanWriteIn(const test::OtherUser& user, const fs::path& folder) {
    const fs::path probe = folder / "probe";
    const std::string command = user.prefix + "sh -c \": > '" + probe.string() + "'\" 2>/dev/null";
    const bool wrote = std::system(command.c_str()) == 0 || fs::exists(probe);
    std::error_code ignored;
    fs::remove(probe, ignored);
    return wrote;
}

// Shows a picture whose file is missing: one report.
constexpr char kMissingPicture[] =
    R"({"code": 150, "args": [0, 1, 0, 1, 1, 1, 255, 0, 200, 100, 0, 0], "strings": ["Picture/missing.png"]})";

// A folder without its write permissions for as long as this lives.
class WriteProtected {
public:
    explicit WriteProtected(fs::path folder) : folder_(std::move(folder)) {
        fs::permissions(folder_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    ~WriteProtected() { fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add); }
    WriteProtected(const WriteProtected&) = delete;
    WriteProtected& operator=(const WriteProtected&) = delete;
    // Whether that stops a run as `user`.
    bool Stops(const test::OtherUser& user) const {
        return test::OtherUserAvailable() && !UserCanWriteIn(user, folder_);
    }
    static constexpr char kNotStopped[] = "this user writes in a folder without write permission (and, as root, "
                                          "nobody could not be run through setpriv)";

private:
    fs::path folder_;
};

TEST(ReportOutputRun, AReadOnlyGameFolderSaysEachFailedWriteOnceWithTheSystemsReason) {
    // The game saves to slot 1 in frames 2 and 3; the start writes "Game.ini" twice and the exit once more.
    const std::string save = R"({"code": 220, "args": [0, 1]})";
    test::TempDir game, scratch;
    test::BuildGame(
        test::DemoWithEvents("[" + test::EventAtFrame(0, 2, save) + ", " + test::EventAtFrame(1, 3, save) + "]"),
        game.path());
    const test::OtherUser user = test::PrepareOtherUser(scratch.path());
    const WriteProtected protect(game.path());
    if (!protect.Stops(user)) GTEST_SKIP() << WriteProtected::kNotStopped;

    ASSERT_EQ(RunAsUser(user, game.path(), scratch.path(), 5), 0) << ReadFileBytes(scratch.path() / "stderr.txt");
    const std::string err = ReadFileBytes(scratch.path() / "stderr.txt");
    std::vector<std::string> ini, saves;
    for (const std::string& line : Lines(err)) {
        if (line.find("Game.ini") != std::string::npos) ini.push_back(line);
        if (line.find("[Save error]") != std::string::npos) saves.push_back(line);
    }
    ASSERT_EQ(ini.size(), 1u) << err;
    EXPECT_EQ(ini[0], "[dialog] Writing Error: Cannot write to Game.ini  / Check Access Permission settings. / "
                      "Permission denied");
    ASSERT_EQ(saves.size(), 1u) << err;
    EXPECT_EQ(saves[0], "[error report] [Save error] / Unable to write to Save/SaveData01.sav / Please check access "
                        "permissions. / Permission denied");
    const test::VariableDump dump = test::ParseVariableDump(ReadFileBytes(scratch.path() / "dump.json"));
    EXPECT_NE(dump.ints.at(9000025), 1) << "the save number was set as if the game were saved";
    EXPECT_FALSE(fs::exists(game.path() / "Save"));
}

TEST(ReportOutputRun, InAReadOnlyGameFolderTheStartEmptiesTheLastRunsLog) {
    // The last run's log is a file the player may write, in a game folder where it may not remove it: the start
    // empties it, and the log holds this run's report alone.
    test::TempDir game, scratch;
    test::BuildGame(test::DemoWithEvents("[" + test::EventAtFrame(0, 2, kMissingPicture) + "]"), game.path());
    const fs::path log = game.path() / "Game_ErrorLog.txt";
    std::ofstream(log, std::ios::binary) << "the last run's report\r\n\r\n\r\n--------------------\r\n";
    fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    const test::OtherUser user = test::PrepareOtherUser(scratch.path());
    const WriteProtected protect(game.path());
    if (!protect.Stops(user)) GTEST_SKIP() << WriteProtected::kNotStopped;

    ASSERT_EQ(RunAsUser(user, game.path(), scratch.path(), 4), 0) << ReadFileBytes(scratch.path() / "stderr.txt");
    const std::string written = ReadFileBytes(log);
    EXPECT_EQ(written.find("the last run's"), std::string::npos) << written;
    EXPECT_EQ(written.rfind("[Picture] file read error\r\n", 0), 0u) << written;
    EXPECT_NE(written.find("Data/Picture/missing.png"), std::string::npos) << written;
}

TEST(ReportOutputRun, InAReadOnlyGameFolderALogThatIsASecondNameOfAFileOutsideIsLeftAsItIs) {
    // The log's own name is a hard link of a file outside the game folder that the player may write, in a game folder
    // where it may not remove the name: the start does not empty it, no report is written into it, and that is said
    // once.
    test::TempDir game, scratch, outside;
    test::BuildGame(test::DemoWithEvents("[" + test::EventAtFrame(0, 2, kMissingPicture) + "]"), game.path());
    const fs::path file = outside.path() / "notes.txt", log = game.path() / "Game_ErrorLog.txt";
    const std::string own = "the user's own notes\r\n";
    std::ofstream(file, std::ios::binary) << own;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    fs::create_hard_link(file, log);
    const test::OtherUser user = test::PrepareOtherUser(scratch.path());
    const WriteProtected protect(game.path());
    if (!protect.Stops(user)) GTEST_SKIP() << WriteProtected::kNotStopped;

    ASSERT_EQ(RunAsUser(user, game.path(), scratch.path(), 4), 0) << ReadFileBytes(scratch.path() / "stderr.txt");
    EXPECT_EQ(ReadFileBytes(file), own);
    EXPECT_EQ(fs::hard_link_count(file), 2u);
    const std::string err = ReadFileBytes(scratch.path() / "stderr.txt");
    EXPECT_EQ(test::CountLines(err, "tarn-player: " + log.string() +
                                        ": has another name, left as it is; reports go on without the error log"),
              1u)
        << err;
    EXPECT_NE(err.find("[error report] [Picture] file read error"), std::string::npos) << err;
}

TEST(ReportOutputRun, LinesOfGameIniThatAreNoSettingsAreWrittenBackInPlace) {
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents("[]"), game.path());
    std::ofstream(game.path() / "Game.ini", std::ios::binary)
        << "; my tool's settings\r\nFrameSkip=1\r\nMyTool=on\r\n\r\n[Section]\r\nWindowModeFlag=1\r\nkey = value\r\n";
    const test::RunOutcome outcome = test::RunPlayer(game.path(), test::ScriptedRun(3, ""));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    std::string expected;
    for (const char* line : {"; my tool's settings", "Start=0", "SoftModeFlag=0", "WindowModeFlag=1", "key = value",
                             "SEandBGM=3", "FrameSkip=1", "MyTool=on", "", "[Section]", "Proxy=", "ProxyPort=",
                             "ScreenShotFlag=1", "F12_Reset=1", "Display_Number=0", "Old_DirectX_Use=0"})
        expected += std::string(line) + "\r\n";
    EXPECT_EQ(ReadFileBytes(game.path() / "Game.ini"), expected);
}

} // namespace
} // namespace tarn
