// Whole runs of tarn-player on writes that fail or that a plain write would make: a string-command or CSV write that
// fails keeps the old file whole and says the true reason, the safe writer writes long names and into a folder that
// cannot be listed, a write naming the game folder itself touches nothing above it, and a damaged data file that
// cannot be renamed is said to stay.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/demo_events.h"
#include "support/folder_watch.h"
#include "support/game_builder.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;

// Saves the running game under the name that string variable `name` holds.
std::string SaveNamed(int name) {
    return R"({"code": 220, "args": [0, )" + std::to_string(name) + "]}";
}

// A launcher that runs the player under a file-size limit of `blocks` KB with SIGXFSZ at its default, its stderr
// passed on through a pipe to a reader outside the limit: the run's log is written whole whatever the limit.
std::string UnderFileSizeLimit(int blocks) {
    return "bash -c 'set -o pipefail; { ( ulimit -f " + std::to_string(blocks) +
           "; exec \"$@\" 2>&1 >&3 3>&- ) | cat >&2; } 3>&1' bash";
}

std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(FailedWriteRun, AWritePastTheFileSizeLimitKeepsTheOldFileWholeAndSaysWhy) {
    // In frame 2 the text goes to Out/out.txt and (with `csv`) the first data to Out/out.csv; frame 3 exports again,
    // which must not say it a second time. A new text of 20,000 bytes under a limit of 8 KB: the limit cuts it after
    // 8,192 bytes.
    std::string large;
    for (int line = 0; large.size() < 20000; ++line)
        large += "new line " + std::to_string(line) + " of a text longer than the limit. ";
    large.resize(20000);
    struct Case {
        const char* name;
        int blocks;
        std::string text;
        bool csv;
    };
    const Case cases[] = {
        {"no byte may be written", 0, "NEW TEXT", true},
        {"a text over the limit", 8, large, false},
    };
    const std::string oldText = "OLD TEXT", oldCsv = "\"item0\",\"item1\",\r\n7,\"an older export\",\r\n";
    const std::string textSaid = "[error report] [Text output] Cannot output file. / File too large / Out/out.txt";
    const std::string csvSaid =
        "[error report] Writing Error / Unable to write to Out/out.csv / Please check access permissions. / "
        "File too large";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string csv = c.csv ? ", " + test::CsvWrite("Out/out.csv", 1) : "";
        const std::string events =
            "[" +
            test::EventAtFrame(
                0, 2, test::AssignText(3000001, c.text) + ", " + test::WriteTextFile(3000001, "Out/out.txt") + csv) +
            ", " + test::EventAtFrame(1, 3, test::SetLine(2000002, 1) + csv) + "]";
        test::TempDir game;
        test::BuildGame(test::DemoWithEvents(events), game.path());
        const fs::path out = game.path() / "Out";
        fs::create_directories(out);
        std::ofstream(out / "out.txt", std::ios::binary) << oldText;
        std::ofstream(out / "out.csv", std::ios::binary) << oldCsv;
        const std::set<std::string> before = NamesIn(out);

        test::PlayerRun run = test::ScriptedRun(5, "");
        run.env = "LC_ALL=C";
        run.launcher = UnderFileSizeLimit(c.blocks);
        const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.log;

        const std::string text = ReadFileBytes(out / "out.txt");
        EXPECT_TRUE(text == oldText) << "out.txt holds " << text.size() << " bytes: " << text.substr(0, 40);
        EXPECT_EQ(ReadFileBytes(out / "out.csv"), oldCsv);
        EXPECT_EQ(NamesIn(out), before) << "a temporary file was left";
        EXPECT_EQ(test::CountLines(outcome.log, textSaid), 1u) << outcome.log;
        EXPECT_EQ(test::CountLines(outcome.log, csvSaid), c.csv ? 1u : 0u) << outcome.log;
        EXPECT_EQ(outcome.log.find("Either the folder does not exist"), std::string::npos) << outcome.log;
    }
}

TEST(FailedWriteRun, NamesUpToTheSystemsLimitAreWritten) {
    // Names of 240 bytes for the string command, the file copy and a save, and one of 255 (the most a name may have)
    // for the CSV export: the names pass, and so must the writes, whatever the writer's temporary names need.
    const auto named = [](char c, const std::string& extension, size_t size) {
        return std::string(size - extension.size(), c) + extension;
    };
    const std::string textName = named('t', ".txt", 240), copyName = named('k', ".txt", 240),
                      saveName = named('s', ".sav", 240), csvName = named('c', ".csv", 255);
    const std::string events =
        "[" +
        test::EventAtFrame(0, 2,
                           test::AssignText(3000001, "a long name") + ", " + test::WriteTextFile(3000001, textName) +
                               ", " + test::CsvWrite(csvName, 1) + ", " + test::CopyFileCommand("note.txt", copyName) +
                               ", " + test::AssignText(3000002, saveName) + ", " + SaveNamed(3000002)) +
        "]";
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents(events), game.path());
    std::ofstream(game.path() / "note.txt", std::ios::binary) << "a note";
    test::PlayerRun run = test::ScriptedRun(4, "");
    run.env = "LC_ALL=C";
    const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_EQ(outcome.log.find("[error report]"), std::string::npos) << outcome.log;
    EXPECT_EQ(ReadFileBytes(game.path() / textName), "a long name");
    const std::string csv = ReadFileBytes(game.path() / csvName);
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), "\"item0\",\"item1\",\r\n") << "not the export: " << csv;
    EXPECT_EQ(ReadFileBytes(game.path() / copyName), "a note");
    EXPECT_TRUE(fs::is_regular_file(game.path() / saveName));
    EXPECT_EQ(test::ParseVariableDump(outcome.dump).ints.at(9000025), 0) << "the save was not made";
}

TEST(FailedWriteRun, SavesGoIntoAFolderThatCanBeWrittenButNotListed) {
    // "Save" of mode 0300, owned by the user the player runs as (root is not stopped by permissions: the run is
    // nobody's). Frame 2 saves slot 1 with V0 = 11, frame 3 saves it again with V0 = 22; a second game loads the file.
    if (!test::OtherUserAvailable()) GTEST_SKIP() << "root cannot run a program as nobody here";
    const std::string events = "[" + test::EventAtFrame(0, 2, test::SetLine(2000000, 11) + ", " + test::kSaveSlotOne) +
                               ", " + test::EventAtFrame(1, 3, test::SetLine(2000000, 22) + ", " + test::kSaveSlotOne) +
                               "]";
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents(events), game.path());
    const fs::path saves = game.path() / "Save";
    fs::create_directories(saves);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(saves.c_str(), 65534, 65534), 0);
    }
    fs::permissions(saves, fs::perms::owner_write | fs::perms::owner_exec);
    fs::permissions(game.path(), fs::perms::all);
    test::PlayerRun run = test::ScriptedRun(5, "");
    run.env = "LC_ALL=C";
    run.otherUser = true;
    const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
    fs::permissions(saves, fs::perms::owner_all);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_EQ(outcome.log.find("[error report]"), std::string::npos) << outcome.log;
    EXPECT_EQ(outcome.errorLog, "");
    EXPECT_EQ(test::ParseVariableDump(outcome.dump).ints.at(9000025), 1) << "the game does not count as saved";
    EXPECT_EQ(NamesIn(saves), std::set<std::string>{"SaveData01.sav"});

    // The file is the second save.
    test::TempDir loading;
    test::BuildGame(test::DemoWithEvents("[" + test::EventAtFrame(0, 2, test::kLoadSlotOne) + "]"), loading.path());
    fs::create_directories(loading.path() / "Save");
    fs::copy_file(saves / "SaveData01.sav", loading.path() / "Save/SaveData01.sav");
    const test::RunOutcome loaded = test::RunPlayer(loading.path(), test::ScriptedRun(4, ""));
    ASSERT_EQ(loaded.exitCode, 0) << loaded.log;
    EXPECT_EQ(loaded.errorLog, "");
    EXPECT_EQ(test::ParseVariableDump(loaded.dump).ints.at(2000000), 22);
}

TEST(FailedWriteRun, AWriteNamingTheGameFolderItselfTouchesNothingAboveIt) {
    // CSV exports to "." and "Save/..", and the string command's write to ".": each names the game folder, which no
    // file can replace. The folder above it is watched for the whole run: not even a temporary file may come and go.
    const std::string events =
        "[" +
        test::EventAtFrame(0, 2,
                           test::CsvWrite(".", 1) + ", " + test::CsvWrite("Save/..", 1) + ", " +
                               test::AssignText(3000001, "text") + ", " + test::WriteTextFile(3000001, ".") + ", " +
                               test::SetLine(2000002, 1)) +
        "]";
    test::TempDir root;
    const fs::path game = root.path() / "game";
    test::BuildGame(test::DemoWithEvents(events), game);
    fs::create_directories(game / "Save");
    std::ofstream(game / "note.txt", std::ios::binary) << "a note";
    std::ofstream(root.path() / "beside.txt", std::ios::binary) << "beside";
    const std::set<std::string> above = NamesIn(root.path()), inGame = NamesIn(game);
    struct stat was {};
    ASSERT_EQ(::stat(root.path().c_str(), &was), 0);

    const test::FolderWatch watch(root.path());
    ASSERT_TRUE(watch.Watching());
    test::PlayerRun run = test::ScriptedRun(4, "");
    run.env = "LC_ALL=C";
    const test::RunOutcome outcome = test::RunPlayer(game, run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_EQ(test::ParseVariableDump(outcome.dump).ints.at(2000002), 1) << "the event did not go on";

    EXPECT_EQ(watch.Events("game"), std::vector<std::string>{});
    EXPECT_EQ(NamesIn(root.path()), above);
    struct stat is {};
    ASSERT_EQ(::stat(root.path().c_str(), &is), 0);
    EXPECT_EQ(is.st_mtim.tv_sec, was.st_mtim.tv_sec);
    EXPECT_EQ(is.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    EXPECT_EQ(ReadFileBytes(root.path() / "beside.txt"), "beside");
    // In the game folder only what a run leaves there anyway (its log, dump and settings).
    std::set<std::string> added;
    for (const std::string& name : NamesIn(game))
        if (!inGame.count(name)) added.insert(name);
    for (const char* expected : {"stderr.txt", "dump.json", "Game.ini", "Game_ErrorLog.txt"})
        added.erase(expected);
    EXPECT_EQ(added, std::set<std::string>{});
    EXPECT_TRUE(fs::is_empty(game / "Save"));
}

TEST(FailedWriteRun, ADamagedDataFileIsSaidRenamedOnlyWhereItWasRenamed) {
    // "DataBase.dat" fails its check, so the start ends with code 1. In a data folder the player may write it is
    // renamed and said renamed. Where "Data" is a link out of the game folder, nothing is renamed there; in a data
    // folder read-only for the user the player runs as (nobody, as root), the rename fails: either way stderr and the
    // error log say the file stays, with the reason.
    const std::string renamed =
        "The file Data/BasicData/DataBase.dat may be corrupted or missing. The file has been renamed.\r\n\r\n";
    const std::string stays =
        "The file Data/BasicData/DataBase.dat may be corrupted or missing.\nIt could not be renamed and stays where it "
        "is.\r\n";
    struct Case {
        const char* what;
        bool linkOut, readOnly;
        std::string errorLog, said;
    };
    const Case cases[] = {
        {"a folder the player may write", false, false, renamed, "renamed to "},
        {"a link out of the game folder", true, false,
         stays + "the path leads out of the game folder through a link\r\n",
         "it could not be renamed and stays where it is: the path leads out of the game folder through a link"},
        {"a read-only folder", false, true, stays + "Permission denied\r\n",
         "it could not be renamed and stays where it is: Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.readOnly && !test::OtherUserAvailable()) GTEST_SKIP() << "root cannot run a program as nobody here";
        test::TempDir root;
        const fs::path game = root.path() / "game", elsewhere = root.path() / "elsewhere";
        test::BuildGame(test::DemoWithCheckedFiles(), game);
        fs::path data = game / "Data";
        if (c.linkOut) {
            fs::create_directories(elsewhere);
            fs::rename(data, elsewhere / "Data");
            fs::create_directory_symlink("../elsewhere/Data", data);
            data = elsewhere / "Data";
        }
        const fs::path basicData = data / "BasicData", database = basicData / "DataBase.dat";
        test::DamageTheCheckOf(database);
        const std::string damaged = ReadFileBytes(database);
        const std::set<std::string> before = NamesIn(basicData);
        test::PlayerRun run = test::ScriptedRun(3, "");
        run.env = "LC_ALL=C";
        if (c.readOnly) {
            fs::permissions(game, fs::perms::all);
            fs::permissions(basicData, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);
            run.otherUser = true;
        }
        const test::RunOutcome outcome = test::RunPlayer(game, run);
        fs::permissions(basicData, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.log;
        EXPECT_EQ(outcome.errorLog, c.errorLog + "\r\n--------------------\r\n");
        EXPECT_EQ(test::CountOf(outcome.log, "DataBase.dat: damaged: its check byte does not match; " + c.said), 1u)
            << outcome.log;
        if (c.errorLog == renamed) {
            EXPECT_FALSE(fs::exists(database));
            EXPECT_EQ(ReadFileBytes(basicData / "DataBase.dat.broken"), damaged);
            EXPECT_EQ(
                test::CountOf(outcome.log, "renamed to " + (fs::canonical(basicData) / "DataBase.dat.broken").string()),
                1u)
                << outcome.log;
        } else {
            EXPECT_EQ(ReadFileBytes(database), damaged) << "the damaged file did not stay";
            EXPECT_EQ(NamesIn(basicData), before) << "something was renamed beside it";
            EXPECT_EQ(outcome.log.find("renamed to"), std::string::npos) << outcome.log;
        }
    }
}

} // namespace
} // namespace tarn
