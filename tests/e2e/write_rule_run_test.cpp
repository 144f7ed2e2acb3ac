// Whole runs of tarn-player whose writes meet links the system cannot follow, links swapped under them and rooted
// names: saves, the string command, CSV export, downloads and zip extraction, the extended commands and the start-up
// move of the download folder land where the system resolves them inside the game folder, or nowhere.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/demo_events.h"
#include "support/download_server.h"
#include "support/game_builder.h"
#include "support/player_run.h"
#include "support/test_paths.h"
#include "support/zip_writer.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// The extended commands: 16 makes a folder, 17 saves the screen as a JPEG file, 18 copies "SOURCE>>DESTINATION".
std::string Extended(int subCode, const std::string& text) {
    return R"({"code": 10001, "args": [)" + std::to_string(subCode) + R"(], "strings": [")" + text + R"("]})";
}

// The download command, waiting for its end: `mode` 0 writes the file, -2 extracts the zip.
std::string Download(const std::string& url, const std::string& destination, int mode) {
    return R"({"code": 260, "args": [2, )" + std::to_string(mode) + R"(], "strings": [")" + url + R"(", ")" +
           destination + R"("]})";
}

// Everything below `folder`, as paths relative to it; "(no folder)" when it is none.
std::set<std::string> Tree(const fs::path& folder) {
    if (!fs::is_directory(fs::symlink_status(folder))) return {"(no folder)"};
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).string());
    return names;
}

// The places below `folder` named `name`, relative to it.
std::set<std::string> Named(const fs::path& folder, const std::string& name) {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename() == name) found.insert(entry.path().lexically_relative(folder).string());
    return found;
}

// What the link `path` holds; "(no link)" when it is none.
std::string LinkText(const fs::path& path) {
    std::error_code error;
    const fs::path text = fs::read_symlink(path, error);
    return error ? "(no link)" : text.string();
}

const char kNoSuchFile[] = "No such file or directory";
const char kNotAFolder[] = "Not a directory";

// A game folder `game` with, beside it, the folder `outside`, which the link `evil` in the game folder names; and
// the plain file `afile`. A link whose text goes through `missing/..` or `afile/..` cannot be followed by the system.
struct LinkedGame {
    test::TempDir root;
    fs::path game = root.path() / "game", outside = root.path() / "outside";

    explicit LinkedGame(const std::string& events) {
        test::BuildGame(test::DemoWithEvents(events), game);
        fs::create_directories(outside);
        fs::create_directory_symlink(outside, game / "evil");
        std::ofstream(game / "afile", std::ios::binary) << "plain";
    }
};

TEST(WriteRuleRun, ASaveThroughALinkTheSystemCannotFollowIsRefusedAndSaidOnceWithItsReason) {
    // The game saves to slot 1 in frames 2 and 3.
    const std::string save = R"({"code": 220, "args": [0, 1]})";
    const std::string events = "[" + test::EventAtFrame(0, 2, save) + ", " + test::EventAtFrame(1, 3, save) + "]";
    for (const auto& [target, reason] : {std::pair{"missing/../evil", kNoSuchFile}, {"afile/../evil", kNotAFolder}}) {
        for (const char* words : {"", "Test_Of_Main"}) {
            SCOPED_TRACE(std::string("Save -> ") + target + "; words: " + words);
            LinkedGame linked(events);
            fs::create_directory_symlink(target, linked.game / "Save");
            test::PlayerRun run = test::ScriptedRun(5, "");
            run.words = words;
            const test::RunOutcome outcome = test::RunPlayer(linked.game, run);
            ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
            EXPECT_TRUE(fs::is_empty(linked.outside)) << "a save went outside the game folder";
            EXPECT_EQ(LinkText(linked.game / "Save"), target);
            EXPECT_EQ(
                test::CountLines(outcome.log, "[error report] [Save error] / Unable to write to Save/SaveData01.sav / "
                                              "Please check access permissions. / " +
                                                  std::string(reason)),
                1u)
                << outcome.log;
            EXPECT_EQ(test::CountOf(outcome.log, "[Save"), 1u) << outcome.log;
            EXPECT_EQ(test::CountOf(outcome.errorLog, reason), 1u) << outcome.errorLog;
            EXPECT_NE(test::ParseVariableDump(outcome.dump).ints.at(9000025), 1) << "the game counts as saved";
        }
    }
}

TEST(WriteRuleRun, StringAndCsvWritesThroughLinksTheSystemCannotFollowPutNothingOutside) {
    // L1 and L2 name files through folders the system cannot follow; their texts lead to `outside` through `evil`.
    const std::string writes = test::AssignText(3000001, "written") + ", " + test::WriteTextFile(3000001, "L1") + ", " +
                               test::WriteTextFile(3000001, "L2") + ", " + test::CsvWrite("L1") + ", " +
                               test::CsvWrite("L2") + ", " + test::SetLine(2000002, 1);
    LinkedGame linked("[" + test::EventAtFrame(0, 2, writes) + "]");
    fs::create_symlink("missing/../evil/file", linked.game / "L1");
    fs::create_symlink("afile/../evil/file2", linked.game / "L2");
    const test::RunOutcome outcome = test::RunPlayer(linked.game, test::ScriptedRun(5, ""));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_EQ(test::ParseVariableDump(outcome.dump).ints.at(2000002), 1) << "the event went on";

    EXPECT_TRUE(fs::is_empty(linked.outside)) << "a write went outside the game folder";
    EXPECT_EQ(LinkText(linked.game / "L1"), "missing/../evil/file");
    EXPECT_EQ(LinkText(linked.game / "L2"), "afile/../evil/file2");
    EXPECT_EQ(test::ReadFileBytes(linked.game / "afile"), "plain");
    // The string command says a file it cannot write in every run, with its own texts (the folder the link names is
    // missing); the CSV export, whose file that cannot be made goes unsaid, says nothing.
    for (const char* name : {"L1", "L2"}) {
        EXPECT_EQ(
            test::CountLines(outcome.log, "[error report] [Text output] Cannot output file. / Either the folder does "
                                          "not exist, or access has been denied. / " +
                                              std::string(name)),
            1u)
            << outcome.log;
    }
    EXPECT_EQ(test::CountOf(outcome.log, "[error report]"), 2u) << outcome.log;
}

TEST(WriteRuleRun, DownloadsZipsFoldersCopiesAndScreenshotsThroughALinkTheSystemCannotFollowStayInside) {
    // Served: three texts and a zip whose entries go into Sub/ and Out/ and beside them.
    test::TempDir served;
    std::ofstream(served.path() / "first.txt", std::ios::binary) << "first";
    std::ofstream(served.path() / "got.txt", std::ios::binary) << "got";
    std::ofstream(served.path() / "deep.txt", std::ios::binary) << "deep";
    test::WriteZipFile((served.path() / "pack.zip").string(), {{"Sub/z1.txt", "z1"},
                                                               {"Sub/deep/z2.txt", "z2"},
                                                               {"Out/z3.txt", "z3"},
                                                               {"Out/z4.txt", "z4"},
                                                               {"top.txt", "top"}});
    test::DownloadServer server(served.path());

    // The same writes into Sub/ (a link through `missing/..`) and into the plain folder Real/, then the zip into
    // Clean/, which holds such a link as Sub and a plain link out as Out; then the game ends itself.
    std::string commands = test::SetLine(2000009, 1);
    for (const std::string folder : {"Sub/", "Real/"})
        commands += ", " + Download(server.Url("/files/first.txt"), folder, 0) + ", " +
                    Download(server.Url("/files/got.txt"), folder + "got.txt", 0) + ", " +
                    Download(server.Url("/files/deep.txt"), folder + "new/deeper/", 0) + ", " +
                    Download(server.Url("/files/pack.zip"), folder, -2) + ", " + Extended(16, folder + "newdir") +
                    ", " + Extended(18, "note.txt>>" + folder + "copy.txt") + ", " + Extended(17, folder + "shot.jpg");
    commands += ", " + Download(server.Url("/files/pack.zip"), "Clean/", -2) + R"(, {"code": 175, "args": []})";
    const std::string events = R"([{"name": "Writes", "number": 0, "trigger": 33, "conditionVariable": 2000009,
        "conditionValue": 0, "commands": [)" +
                               commands + R"(, {"ints": [0]}]}])";
    LinkedGame linked(events);
    const fs::path& game = linked.game;
    std::ofstream(game / "note.txt", std::ios::binary) << "note";
    fs::create_directory_symlink("missing/../evil", game / "Sub");
    fs::create_directories(game / "Real");
    fs::create_directories(game / "Clean");
    fs::create_directory_symlink("../missing/../evil", game / "Clean/Sub");
    fs::create_directory_symlink(linked.outside, game / "Clean/Out");

    // The game ends itself when it is done; the frame count only bounds a run that went wrong.
    const test::RunOutcome outcome = test::RunPlayer(game, test::ScriptedRun(20000, ""));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_EQ(test::ParseVariableDump(outcome.dump).ints.at(9000048), 1) << "the last download ran to its end";

    // Nothing outside; the links as they were.
    EXPECT_EQ(Tree(linked.outside), std::set<std::string>{}) << "a write went outside the game folder";
    EXPECT_EQ(LinkText(game / "Sub"), "missing/../evil");
    EXPECT_EQ(LinkText(game / "Clean/Sub"), "../missing/../evil");
    EXPECT_EQ(LinkText(game / "Clean/Out"), linked.outside.string());

    // Through the plain folder, every write lands.
    const fs::path real = game / "Real";
    EXPECT_EQ(test::ReadFileBytes(real / "first.txt"), "first");
    EXPECT_EQ(test::ReadFileBytes(real / "got.txt"), "got");
    EXPECT_EQ(test::ReadFileBytes(real / "new/deeper/deep.txt"), "deep");
    EXPECT_EQ(test::ReadFileBytes(real / "Sub/z1.txt"), "z1");
    EXPECT_EQ(test::ReadFileBytes(real / "Sub/deep/z2.txt"), "z2");
    EXPECT_EQ(test::ReadFileBytes(real / "Out/z3.txt"), "z3");
    EXPECT_EQ(test::ReadFileBytes(real / "Out/z4.txt"), "z4");
    EXPECT_EQ(test::ReadFileBytes(real / "top.txt"), "top");
    EXPECT_TRUE(fs::is_directory(real / "newdir"));
    EXPECT_EQ(test::ReadFileBytes(real / "copy.txt"), "note");
    EXPECT_EQ(test::ReadFileBytes(real / "shot.jpg").substr(0, 3), "\xFF\xD8\xFF") << "a JPEG file";
    // Into the clean folder: the entry beside the links.
    EXPECT_EQ(Tree(game / "Clean"), (std::set<std::string>{"Out", "Sub", "top.txt"}));
    EXPECT_EQ(test::ReadFileBytes(game / "Clean/top.txt"), "top");

    // A download of a file whose folder the system cannot reach is said as the file it could not write there (the name
    // from the URL in a destination folder), with the system's reason; the extended commands' file-system failures and
    // a zip with nowhere to go are silent. The entries the plain link takes out are said once for the extraction, with
    // their count and the first of them, while those through Clean/Sub are files that cannot be made, skipped. Through
    // Real/ nothing is said.
    for (const char* name : {"Sub/first.txt", "Sub/got.txt", "Sub/new/deeper/deep.txt"}) {
        // The download's own text (not translated), then the file and the reason.
        size_t said = 0;
        std::istringstream lines(outcome.log);
        for (std::string line; std::getline(lines, line);)
            said += line.starts_with("[error report] ") &&
                            line.ends_with(" / " + std::string(name) + " / No such file or directory") &&
                            line.find("Unable to write") == std::string::npos
                        ? 1
                        : 0;
        EXPECT_EQ(said, 1u) << name << "\n" << outcome.log;
    }
    EXPECT_EQ(test::CountLines(outcome.log,
                               "[error report] Writing Error / Unable to write to Out/z3.txt / Please check "
                               "access permissions. / 2 entries of the zip archive skipped: they lead out of "
                               "the folder (by their name or through a link)"),
              1u)
        << outcome.log;
    EXPECT_EQ(test::CountOf(outcome.log, "[error report]"), 4u) << outcome.log;
    EXPECT_EQ(test::CountOf(outcome.log, "Unable to write to Real/"), 0u) << outcome.log;
}

TEST(WriteRuleRun, AFolderSwappedWithALinkOutWhileTheGameWritesIntoItEveryFrameKeepsTheWritesInside) {
    // A parallel common event whose condition always holds writes Out/x.txt every frame, while a thread of the test
    // swaps Out (a real folder) with Other (a link out) as fast as it can.
    const std::string events = R"([{"name": "Writes", "number": 0, "trigger": 34, "conditionVariable": 2000002,
        "conditionValue": 0, "commands": [)" +
                               test::AssignText(3000001, "x") + ", " + test::WriteTextFile(3000001, "Out/x.txt") +
                               R"(, {"ints": [0]}]}])";
    LinkedGame linked(events);
    const fs::path out = linked.game / "Out", other = linked.game / "Other";
    fs::create_directories(out);
    fs::create_directory_symlink(linked.outside, other);

    std::atomic<bool> running{true};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        while (running)
            if (::renameat2(AT_FDCWD, out.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    });
    const test::RunOutcome outcome = test::RunPlayer(linked.game, test::ScriptedRun(1200, ""));
    running = false;
    swapper.join();
    std::cout << "[          ] " << swaps << " swaps during the run\n";
    RecordProperty("swaps", std::to_string(swaps.load()));

    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_GT(swaps, 0);
    EXPECT_EQ(Tree(linked.outside), std::set<std::string>{}) << "x.txt went outside the game folder";
    // The real folder, under whichever name it ended, holds the file; the link still names outside.
    const fs::path realFolder = fs::is_symlink(out) ? other : out;
    const fs::path link = fs::is_symlink(out) ? out : other;
    EXPECT_EQ(test::ReadFileBytes(realFolder / "x.txt"), "x");
    EXPECT_EQ(LinkText(link), linked.outside.string());
}

TEST(WriteRuleRun, TheStartUpMoveLeavesLinksWhereTheyAreAndMovesTheRest) {
    // The download folder itself a link to a folder: left as it is, its target untouched, said once.
    {
        test::TempDir root;
        const fs::path game = root.path() / "game", target = root.path() / "target";
        test::BuildGame(test::DemoWithEvents("[]"), game);
        fs::create_directories(target);
        std::ofstream(target / "kept.txt", std::ios::binary) << "kept";
        fs::create_directory_symlink(target, game / "Data/_NetDownloadData");
        const test::RunOutcome outcome = test::RunPlayer(game, test::ScriptedRun(2, ""));
        ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
        EXPECT_TRUE(fs::is_symlink(game / "Data/_NetDownloadData"));
        EXPECT_EQ(Tree(target), std::set<std::string>{"kept.txt"});
        EXPECT_EQ(test::ReadFileBytes(target / "kept.txt"), "kept");
        EXPECT_FALSE(fs::exists(game / "Data/kept.txt"));
        EXPECT_EQ(test::CountOf(outcome.log, "_NetDownloadData is a link: left where it is, nothing moved"), 1u)
            << outcome.log;
        EXPECT_EQ(test::CountOf(outcome.log, "[start]"), 1u) << outcome.log;
    }
    // A real download folder holding files, a sub-folder and a link to a folder outside: the files and the sub-folder
    // move into the data folder (a file replacing the older one there), the link stays, and so does the folder,
    // which still holds it; said once.
    test::TempDir root;
    const fs::path game = root.path() / "game", outside = root.path() / "outside";
    test::BuildGame(test::DemoWithEvents("[]"), game);
    fs::create_directories(outside);
    std::ofstream(outside / "far.txt", std::ios::binary) << "far";
    const fs::path data = game / "Data", folder = data / "_NetDownloadData";
    std::ofstream(data / "older.txt", std::ios::binary) << "old";
    fs::create_directories(folder / "Extra");
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        std::ofstream(folder / name, std::ios::binary) << name;
    std::ofstream(folder / "older.txt", std::ios::binary) << "new";
    std::ofstream(folder / "Extra/inner.txt", std::ios::binary) << "inner";
    fs::create_directory_symlink(outside, folder / "Link");
    const test::RunOutcome outcome = test::RunPlayer(game, test::ScriptedRun(2, ""));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        EXPECT_EQ(test::ReadFileBytes(data / name), name);
    EXPECT_EQ(test::ReadFileBytes(data / "older.txt"), "new");
    EXPECT_EQ(test::ReadFileBytes(data / "Extra/inner.txt"), "inner");
    EXPECT_EQ(Tree(folder), std::set<std::string>{"Link"});
    EXPECT_EQ(LinkText(folder / "Link"), outside.string());
    EXPECT_EQ(Tree(outside), std::set<std::string>{"far.txt"});
    EXPECT_FALSE(fs::exists(data / "Link"));
    EXPECT_FALSE(fs::exists(data / "far.txt"));
    EXPECT_EQ(test::CountOf(outcome.log, "[start]"), 1u) << outcome.log;
    EXPECT_EQ(test::CountOf(outcome.log, "_NetDownloadData: 1 entry left where it is (the first: Link)"), 1u)
        << outcome.log;
}

TEST(WriteRuleRun, RootedNamesInsideTheGameFolderLandWhereTheyName) {
    // A text into a folder that is still missing, and a save named by a string variable, both rooted at the game
    // folder.
    test::TempDir game;
    const std::string rooted = game.path().string();
    const std::string commands =
        test::AssignText(3000001, "notes") + ", " + test::WriteTextFile(3000001, rooted + "/Save/notes/a.txt") + ", " +
        test::AssignText(3000002, rooted + "/Save/rooted.sav") + R"(, {"code": 220, "args": [0, 3000002]})";
    test::BuildGame(test::DemoWithEvents("[" + test::EventAtFrame(0, 2, commands) + "]"), game.path());
    const test::RunOutcome outcome = test::RunPlayer(game.path(), test::ScriptedRun(5, ""));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_EQ(outcome.errorLog, "");
    EXPECT_EQ(test::CountOf(outcome.log, "[error report]"), 0u) << outcome.log;
    EXPECT_EQ(test::ReadFileBytes(game.path() / "Save/notes/a.txt"), "notes");
    EXPECT_TRUE(fs::is_regular_file(game.path() / "Save/rooted.sav"));
    // No copy of the rooted path made inside the game folder.
    EXPECT_EQ(Named(game.path(), "notes"), std::set<std::string>{"Save/notes"});
    EXPECT_EQ(Named(game.path(), "rooted.sav"), std::set<std::string>{"Save/rooted.sav"});
    const fs::path first = *game.path().relative_path().begin(); // "tmp" of /tmp/...
    EXPECT_FALSE(fs::exists(game.path() / first)) << first;
}

} // namespace
} // namespace tarn
