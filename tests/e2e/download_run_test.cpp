// Whole runs of tarn-player that download: what the game reads of the HTTP status while a redirect is followed, where
// a file named by its URL lands in a destination folder, and what a download onto a file it may not replace says.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "support/demo_events.h"
#include "support/download_server.h"
#include "support/game_builder.h"
#include "support/json.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::Json;

// One script line at `indent`.
Json Line(int indent, int code, std::vector<int64_t> args = {}, std::vector<std::string> strings = {}) {
    Json line = Json::Object();
    line.Set("code", code);
    Json list = Json::Array();
    for (int64_t arg : args)
        list.Push(arg);
    line.Set("args", list);
    Json texts = Json::Array();
    for (const std::string& text : strings)
        texts.Push(text);
    line.Set("strings", texts);
    line.Set("indent", indent);
    return line;
}

constexpr int kEquals = 2 | 0x10, kDiffers = 5 | 0x10; // branch operators against a constant
constexpr int32_t kStatus = 9000051, kBytes = 9000043, kState = 9000048;
constexpr int32_t kSaw302 = 2000020, kAsked = 2000021;

// "if `left` OP `right`" around `body` (lines one indent deeper), at `indent`.
void Branch(Json& lines, int indent, int32_t left, int op, int32_t right, const std::vector<Json>& body) {
    lines.Push(Line(indent, 111, {1, left, right, op}));
    lines.Push(Line(indent, 401, {1}));
    for (const Json& line : body)
        lines.Push(line);
    lines.Push(Line(indent, 499));
}

// Every frame of a wait looks at the status: a 302 read even once is kept in V20.
void WatchFor302(Json& lines, int indent) {
    Branch(lines, indent, kStatus, kEquals, 302, {Line(indent + 1, 121, {kSaw302, 1, 0})});
}

// A loop of one-frame waits at `indent` that ends once `left` differs from `right`, first running `onEnd`.
void WaitUntilDiffers(Json& lines, int indent, int32_t left, int32_t right, std::vector<Json> onEnd = {}) {
    lines.Push(Line(indent, 170));
    lines.Push(Line(indent + 1, 180, {1}));
    WatchFor302(lines, indent + 1);
    onEnd.push_back(Line(indent + 2, 171));
    Branch(lines, indent + 1, left, kDiffers, right, onEnd);
    lines.Push(Line(indent, 498));
}

// The names in `folder`.
std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The events of a game whose one event runs `lines` (the first of which sets V9, so that it runs once) and then ends
// the game.
std::string EndingAfter(Json lines) {
    lines.Push(Line(0, 175));
    Json end = Json::Object();
    end.Set("ints", Json::Parse("[0]"));
    lines.Push(end);
    Json event = Json::Parse(R"({"name": "Fetch", "number": 0, "trigger": 33, "conditionVariable": 2000009,
                                 "conditionValue": 0})");
    event.Set("commands", lines);
    Json events = Json::Array();
    events.Push(event);
    return events.Dump();
}

TEST(DownloadRun, AGameNeverReadsTheStatusOfAFollowedRedirect) {
    test::TempDir game;
    const std::string body(3000, 'b');
    test::DownloadServer server(game.path()); // serves the game folder, where the game's files release the target
    const std::string held = server.Url("/redirect?to=" + server.Url("/held/file.bin"));
    const std::string missing = server.Url("/redirect?to=" + server.Url("/status/404"));
    Json lines = Json::Array();
    lines.Push(Line(0, 121, {2000009, 1, 0}));
    lines.Push(Line(0, 260, {0, 0}, {held, "Got/held.bin"}));
    // The redirect has been answered once the target was asked; a few frames more give a 302 time to show.
    lines.Push(Line(0, 170));
    WatchFor302(lines, 1);
    lines.Push(Line(1, 122, {kAsked, 5 << 8, 0}, {"file.bin.asked"}));
    Branch(lines, 1, kAsked, kEquals, 1, {Line(2, 171)});
    lines.Push(Line(1, 180, {1}));
    lines.Push(Line(0, 498));
    lines.Push(Line(0, 179, {3}));
    lines.Push(Line(1, 180, {1}));
    WatchFor302(lines, 1);
    lines.Push(Line(0, 498));
    // The target's head and first bytes: the first status read is kept with the state and the bytes then.
    lines.Push(Line(0, 122, {3000000, 6 << 8, 0}, {"file.bin.head"}));
    WaitUntilDiffers(
        lines, 0, kStatus, 0,
        {Line(2, 121, {2000023, kState, 0}), Line(2, 121, {2000024, kBytes, 0}), Line(2, 121, {2000025, kStatus, 0})});
    // The rest of the body, then the end.
    lines.Push(Line(0, 122, {3000000, 6 << 8, 0}, {"file.bin.body"}));
    WaitUntilDiffers(lines, 0, kState, 0);
    lines.Push(Line(0, 121, {2000026, kState, 0}));
    lines.Push(Line(0, 121, {2000027, kStatus, 0}));
    // A redirect to a missing file.
    lines.Push(Line(0, 260, {0, 0}, {missing, "Got/missing.bin"}));
    WaitUntilDiffers(lines, 0, kState, 0);
    lines.Push(Line(0, 121, {2000030, kStatus, 0}));
    lines.Push(Line(0, 121, {2000031, kState, 0}));
    test::BuildGame(test::DemoWithEvents(EndingAfter(lines)), game.path());
    std::ofstream(game.path() / "file.bin", std::ios::binary) << body;

    // The game ends itself when it is done; the frame count only bounds a run that went wrong.
    const test::RunOutcome outcome = test::RunPlayer(game.path(), test::ScriptedRun(20000, ""));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    const test::VariableDump dump = test::ParseVariableDump(outcome.dump);
    EXPECT_EQ(dump.ints.at(2000031), -1) << "the game ran to its end";
    EXPECT_EQ(dump.ints.at(kSaw302), 0) << "the redirect's 302 was read";
    EXPECT_EQ(dump.ints.at(2000025), 200) << "the first status read is the target's";
    EXPECT_EQ(dump.ints.at(2000023), 0) << "read while the download still ran";
    EXPECT_LT(dump.ints.at(2000024), 3000) << "read before the body had come";
    EXPECT_EQ(dump.ints.at(2000026), 1);
    EXPECT_EQ(dump.ints.at(2000027), 200);
    EXPECT_EQ(test::ReadFileBytes(game.path() / "Got/held.bin"), body);
    EXPECT_EQ(dump.ints.at(2000030), 404) << "a missing target's status";
    EXPECT_FALSE(std::filesystem::exists(game.path() / "Got/missing.bin"));
}

TEST(DownloadRun, AFileNamedByItsUrlTakesTheWriteRuleInItsFolder) {
    // Served: three files whose names, in Docs/, match a file of another case, a link inside and a link out.
    test::TempDir served;
    for (const char* name : {"readme.txt", "link.txt", "out.txt"})
        std::ofstream(served.path() / name, std::ios::binary) << "new " << name;
    test::DownloadServer server(served.path());

    // Each download waits for its end; its result goes to V21.. (the link out twice).
    Json lines = Json::Array();
    lines.Push(Line(0, 121, {2000009, 1, 0}));
    int32_t resultVariable = 2000021;
    for (const char* name : {"readme.txt", "link.txt", "out.txt", "out.txt"}) {
        lines.Push(Line(0, 260, {2, 0}, {server.Url(std::string("/files/") + name), "Docs/"}));
        lines.Push(Line(0, 180, {1})); // a refused request shows its result from the next frame's poll on
        lines.Push(Line(0, 121, {resultVariable++, kState, 0}));
    }

    test::TempDir root;
    const fs::path game = root.path() / "game", outside = root.path() / "outside", docs = game / "Docs";
    test::BuildGame(test::DemoWithEvents(EndingAfter(lines)), game);
    fs::create_directories(docs);
    fs::create_directories(game / "Other");
    fs::create_directories(outside);
    std::ofstream(docs / "README.TXT", std::ios::binary) << "old readme";
    std::ofstream(game / "Other/target.txt", std::ios::binary) << "old target";
    fs::create_symlink("../Other/target.txt", docs / "link.txt");
    std::ofstream(outside / "o.txt", std::ios::binary) << "old outside";
    fs::create_symlink(outside / "o.txt", docs / "out.txt");

    // The game ends itself when it is done; the frame count only bounds a run that went wrong.
    const test::RunOutcome outcome = test::RunPlayer(game, test::ScriptedRun(20000, ""));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    const test::VariableDump dump = test::ParseVariableDump(outcome.dump);
    EXPECT_EQ(dump.ints.at(2000021), 1) << "readme.txt";
    EXPECT_EQ(dump.ints.at(2000022), 1) << "link.txt";
    EXPECT_EQ(dump.ints.at(2000023), -1) << "out.txt";
    EXPECT_EQ(dump.ints.at(2000024), -1) << "out.txt again";

    // The name matched without regard to case: one file, the new bytes.
    EXPECT_EQ(NamesIn(docs), (std::set<std::string>{"README.TXT", "link.txt", "out.txt"}));
    EXPECT_EQ(test::ReadFileBytes(docs / "README.TXT"), "new readme.txt");
    // Written through the link inside: the link stays, its target holds the new bytes.
    EXPECT_TRUE(fs::is_symlink(docs / "link.txt"));
    std::error_code notALink;
    EXPECT_EQ(fs::read_symlink(docs / "link.txt", notALink), "../Other/target.txt");
    EXPECT_EQ(test::ReadFileBytes(game / "Other/target.txt"), "new link.txt");
    // Refused through the link out, and said once with its reason; the outside file and the link as they were.
    EXPECT_TRUE(fs::is_symlink(docs / "out.txt"));
    EXPECT_EQ(test::ReadFileBytes(outside / "o.txt"), "old outside");
    EXPECT_EQ(test::CountLines(outcome.log, "[error report] Writing Error / Unable to write to Docs/out.txt / Please "
                                            "check access permissions. / the path leads out of the game folder "
                                            "through a link"),
              1u)
        << outcome.log;
    EXPECT_EQ(test::CountOf(outcome.log, "[error report]"), 1u) << outcome.log;
}

TEST(DownloadRun, ATargetThatMayNotBeReplacedIsNamedAndKept) {
    // The game downloads readme.txt into Docs twice, named by the URL ("Docs/") and by its destination
    // ("Docs/readme.txt"), each result to V21, V22. Where a file stands at that name that may not be replaced, both
    // reports name it with the reason, the file stays as it was and nothing is said of a temporary file; only where the
    // temporary file itself cannot be made (no file there, in a folder the player may not write) is that said.
    const std::string copyFailed = "[error report] [ダウンロード] ファイルがダウンロードできませんでした。"
                                   "以下のファイルが読み取り専用になっていないかご確認下さい。 / Docs/readme.txt / ";
    enum Target { ReadOnlyFile, Fifo, DanglingLink, Nothing };
    struct Case {
        const char* what;
        Target target;
        bool otherUser;      // run as another user (nobody, as root), whom the permissions below stop
        bool folderWritable; // Docs, for that user
        std::string said;    // the report's line, each download's (the same)
    };
    const Case cases[] = {
        {"a FIFO", Fifo, false, true, copyFailed + "not a plain file"},
        {"a dangling link inside whose folder is missing", DanglingLink, false, true,
         copyFailed + "No such file or directory"},
        {"a read-only file in a folder the player may write", ReadOnlyFile, true, true,
         copyFailed + "Permission denied"},
        {"a read-only file in a folder the player may not write", ReadOnlyFile, true, false,
         copyFailed + "Permission denied"},
        {"no file, in a folder the player may not write", Nothing, true, false,
         "[error report] Network error: a temporary file could not be created / "},
    };
    test::TempDir served;
    std::ofstream(served.path() / "readme.txt", std::ios::binary) << "new readme";
    test::DownloadServer server(served.path());
    Json lines = Json::Array();
    lines.Push(Line(0, 121, {2000009, 1, 0}));
    int32_t resultVariable = 2000021;
    for (const char* destination : {"Docs/", "Docs/readme.txt"}) {
        lines.Push(Line(0, 260, {2, 0}, {server.Url("/files/readme.txt"), destination}));
        lines.Push(Line(0, 180, {1})); // a refused request shows its result from the next frame's poll on
        lines.Push(Line(0, 121, {resultVariable++, kState, 0}));
    }
    const std::string events = EndingAfter(lines);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherUser && !test::OtherUserAvailable()) GTEST_SKIP() << "root cannot run a program as nobody here";
        test::TempDir root;
        const fs::path game = root.path() / "game", docs = game / "Docs", readme = docs / "readme.txt";
        test::BuildGame(test::DemoWithEvents(events), game);
        fs::create_directories(docs);
        switch (c.target) {
        case ReadOnlyFile:
            std::ofstream(readme, std::ios::binary) << "old readme";
            fs::permissions(readme, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            break;
        case Fifo:
            ASSERT_EQ(::mkfifo(readme.c_str(), 0666), 0);
            break;
        case DanglingLink:
            fs::create_symlink("../Gone/readme.txt", readme);
            break;
        case Nothing:
            break;
        }
        const std::set<std::string> before = NamesIn(docs);
        test::PlayerRun run = test::ScriptedRun(20000, "");
        run.env = "LC_ALL=C";
        if (c.otherUser) {
            fs::permissions(game, fs::perms::all);
            fs::permissions(docs, c.folderWritable
                                      ? fs::perms::all
                                      : fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
            run.otherUser = true;
        }

        // The game ends itself when it is done; the frame count only bounds a run that went wrong.
        const test::RunOutcome outcome = test::RunPlayer(game, run);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
        const test::VariableDump dump = test::ParseVariableDump(outcome.dump);
        EXPECT_EQ(dump.ints.at(2000021), -1) << "named by the URL";
        EXPECT_EQ(dump.ints.at(2000022), -1) << "named by its destination";
        // The two reports are the same line, said once on stderr and then counted.
        const std::string again = "\n(the line above repeated 1 more time)\n";
        EXPECT_EQ(test::CountOf(outcome.log, "[error report]"), 1u) << outcome.log;
        if (c.target == Nothing) {
            EXPECT_EQ(test::CountOf(outcome.log, c.said), 1u) << outcome.log;
            EXPECT_EQ(test::CountOf(outcome.log, "/game/Docs" + again), 1u) << "the folder it could not be made in";
        } else {
            EXPECT_EQ(test::CountOf(outcome.log, c.said + again), 1u) << outcome.log;
            EXPECT_EQ(outcome.log.find("temporary file"), std::string::npos) << outcome.log;
        }

        // What stood at the name stays as it was, and nothing is left beside it.
        EXPECT_EQ(NamesIn(docs), before);
        struct stat is {};
        switch (c.target) {
        case ReadOnlyFile:
            EXPECT_EQ(test::ReadFileBytes(readme), "old readme");
            ASSERT_EQ(::lstat(readme.c_str(), &is), 0);
            EXPECT_EQ(is.st_mode & 07777, 0444u);
            break;
        case Fifo:
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status(readme)));
            break;
        case DanglingLink: {
            std::error_code notALink;
            EXPECT_EQ(fs::read_symlink(readme, notALink), "../Gone/readme.txt");
            EXPECT_FALSE(fs::exists(game / "Gone"));
            break;
        }
        case Nothing:
            break;
        }
        fs::permissions(docs, fs::perms::owner_write, fs::perm_options::add);
    }
}

} // namespace
} // namespace tarn
