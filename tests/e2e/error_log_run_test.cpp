// Whole runs on what stands at the error log's name "Game_ErrorLog.txt", the player's own file: a link there stays and
// the start empties the plain file it leads to, where the reports' lines then go; a character device takes the lines
// in place; a FIFO, a socket or a folder is left as it was and said once; whatever stands there, the game goes on and
// its later reports still work. A plain log that cannot be appended to is made anew.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/demo_events.h"
#include "support/folder_watch.h"
#include "support/game_builder.h"
#include "support/json.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;

constexpr char kLog[] = "Game_ErrorLog.txt";
constexpr int kFrames = 6;
// A run takes seconds; one that waits on a FIFO never ends: the bound only keeps such a run from holding the tests.
constexpr std::chrono::seconds kRunLimit{180};

std::string ShowPicture(const std::string& name) {
    return R"({"code": 150, "args": [0, 1, 0, 1, 1, 1, 255, 0, 200, 100, 0, 0], "strings": [")" + name + R"("]})";
}

// Reports in frame 2 and again in frame 4 (pictures whose files are missing), then V6 = 1.
std::string ReportingGame() {
    return test::DemoWithEvents(
        "[" + test::EventAtFrame(0, 2, ShowPicture("Picture/first.png")) + ", " +
        test::EventAtFrame(1, 4, ShowPicture("Picture/second.png") + ", " + test::SetLine(2000006, 1)) + "]");
}

// Plays `game` for kFrames frames in the background, within kRunLimit (as another user when root, with `otherUser`);
// none when the run did not end by then.
std::optional<test::RunOutcome> Play(const fs::path& game, bool otherUser = false, bool keepErrorLog = false) {
    test::PlayerRun run = test::ScriptedRun(kFrames, "", {kFrames});
    run.env = "LC_ALL=C";
    run.otherUser = otherUser;
    run.keepErrorLog = keepErrorLog;
    test::PlayerProcess player(game, run);
    std::optional<test::RunOutcome> outcome = player.Wait(kRunLimit);
    if (!outcome) ADD_FAILURE() << "the run waited";
    return outcome;
}

// The game ran all its frames, both reports were made and the event went on after the second.
void ExpectTheGameWentOn(const test::RunOutcome& outcome) {
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_NE(outcome.frameDumps.at(kFrames), "") << "the last frame was not reached\n" << outcome.log;
    EXPECT_EQ(test::CountOf(outcome.log, "[error report] "), 2u) << outcome.log;
    EXPECT_NE(outcome.log.find("Data/Picture/second.png"), std::string::npos) << outcome.log;
    EXPECT_EQ(test::ParseVariableDump(outcome.dump).ints.at(2000006), 1) << outcome.log;
}

// The lines of a run's stderr that name the log.
std::vector<std::string> LinesNamingTheLog(const std::string& log) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < log.size();) {
        const size_t end = std::min(log.find('\n', at), log.size());
        if (const std::string line = log.substr(at, end - at); line.find(kLog) != std::string::npos)
            lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

mode_t KindAt(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

void ExpectANullDevice(const fs::path& path) {
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << path << " is now a file of " << info.st_size << " bytes";
    EXPECT_EQ(info.st_rdev, makedev(1, 3)) << path;
}

// The log of the same game played with nothing at the log's name: what a log that takes the lines holds.
const std::string& PlainLog() {
    static const std::string log = [] {
        test::TempDir game;
        test::BuildGame(ReportingGame(), game.path());
        const std::optional<test::RunOutcome> outcome = Play(game.path());
        return outcome ? outcome->errorLog : std::string();
    }();
    return log;
}

TEST(ErrorLogRun, AFifoASocketOrAFolderAtTheLogsNameIsLeftAsItWasAndSaidOnce) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        mode_t kind;
        const char* said;
        bool reader = false;
    };
    const auto fifo = [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; };
    const Case cases[] = {
        {"a FIFO", fifo, S_IFIFO, "a FIFO"},
        {"a FIFO with a reader at the other end", fifo, S_IFIFO, "a FIFO", true},
        {"a socket",
         [](const fs::path& path) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             ASSERT_LT(path.native().size(), sizeof address.sun_path) << path;
             std::strcpy(address.sun_path, path.c_str());
             const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
             ::close(fd);
         },
         S_IFSOCK, "a socket"},
        {"an empty folder", [](const fs::path& path) { fs::create_directory(path); }, S_IFDIR, "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir game;
        test::BuildGame(ReportingGame(), game.path());
        const fs::path log = game.path() / kLog;
        c.make(log);
        ASSERT_EQ(KindAt(log), c.kind);
        const int reader = c.reader ? ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        const std::optional<test::RunOutcome> outcome = Play(game.path());
        if (reader >= 0) {
            char byte = 0;
            EXPECT_LE(::read(reader, &byte, 1), 0) << "a line reached the FIFO";
            ::close(reader);
        }
        EXPECT_EQ(KindAt(log), c.kind) << "what stood at the log's name was replaced";
        if (c.kind == S_IFDIR) {
            EXPECT_TRUE(fs::is_empty(log));
        }
        if (!outcome) continue;
        ExpectTheGameWentOn(*outcome);
        EXPECT_EQ(LinesNamingTheLog(outcome->log),
                  std::vector<std::string>{"tarn-player: " + log.string() + ": " + c.said +
                                           ", left as it is; reports go on without the error log"});
    }
}

TEST(ErrorLogRun, ACharacterDeviceAtTheLogsNameTakesTheLinesInPlace) {
    // A device of the null device's numbers made here, never the real one.
    test::TempDir game;
    const fs::path log = game.path() / kLog;
    if (const std::string refused = test::MakeNullDevice(log); !refused.empty()) GTEST_SKIP() << refused;
    test::BuildGame(ReportingGame(), game.path());
    const std::optional<test::RunOutcome> outcome = Play(game.path());
    ExpectANullDevice(log);
    if (!outcome) return;
    ExpectTheGameWentOn(*outcome);
    EXPECT_EQ(LinesNamingTheLog(outcome->log), std::vector<std::string>{});
}

TEST(ErrorLogRun, ALinkToDevNullStaysAndDevNullStaysADevice) {
    // As root the run is another user's, whom the system does not let remove /dev/null whatever the player does.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot && !test::OtherUserAvailable())
        GTEST_SKIP() << "as root, a link to the real /dev/null is tried only as another user, and nobody cannot be "
                        "run here";
    test::TempDir game;
    test::BuildGame(ReportingGame(), game.path());
    fs::permissions(game.path(), fs::perms::all);
    const fs::path log = game.path() / kLog;
    fs::create_symlink("/dev/null", log);
    const std::optional<test::RunOutcome> outcome = Play(game.path(), asRoot);
    ASSERT_TRUE(fs::is_symlink(log));
    EXPECT_EQ(fs::read_symlink(log), "/dev/null");
    ExpectANullDevice("/dev/null");
    if (!outcome) return;
    ExpectTheGameWentOn(*outcome);
    EXPECT_EQ(LinesNamingTheLog(outcome->log), std::vector<std::string>{});
}

TEST(ErrorLogRun, ALinkToAPlainFileStaysAndTheFileItLeadsToTakesTheLines) {
    ASSERT_NE(PlainLog(), "") << "the game reported nothing";
    struct Case {
        const char* what;
        const char* link;   // the link's text, from the game folder
        const char* target; // from the folder above it
        bool exists;        // the target holds an earlier run's lines; otherwise the link dangles
    };
    const Case cases[] = {
        {"a link inside the game folder", "Logs/mine.txt", "game/Logs/mine.txt", true},
        {"a link out of the game folder", "../elsewhere/mine.txt", "elsewhere/mine.txt", true},
        {"a dangling link out of the game folder", "../elsewhere/new.txt", "elsewhere/new.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir root;
        const fs::path game = root.path() / "game", target = root.path() / c.target;
        test::BuildGame(ReportingGame(), game);
        fs::create_directories(target.parent_path());
        if (c.exists) std::ofstream(target, std::ios::binary) << "an earlier run's lines\r\n--------------------\r\n";
        fs::create_symlink(c.link, game / kLog);
        const std::optional<test::RunOutcome> outcome = Play(game);
        ASSERT_TRUE(fs::is_symlink(game / kLog));
        EXPECT_EQ(fs::read_symlink(game / kLog), c.link);
        EXPECT_EQ(ReadFileBytes(target), PlainLog());
        if (!outcome) continue;
        ExpectTheGameWentOn(*outcome);
        EXPECT_EQ(LinesNamingTheLog(outcome->log), std::vector<std::string>{});
    }
}

TEST(ErrorLogRun, APlainLogThatCannotBeAppendedToIsMadeAnew) {
    // A damaged "Game.dat" is reported before the start empties the log: the log of an earlier run is then a file of
    // root's that the player's user may not write, in a folder where it may remove it. The report removes it, makes
    // it anew and writes its lines there; then the start removes that log, and the frames' reports make the next.
    if (::geteuid() == 0 && !test::OtherUserAvailable()) GTEST_SKIP() << "root cannot run a program as nobody here";
    test::TempDir game;
    test::Json spec = test::Json::Parse(ReportingGame());
    test::Json gameDat = spec.Get("gameDat") ? *spec.Get("gameDat") : test::Json::Object();
    gameDat.Set("endCheck", test::Json(false));
    spec.Set("gameDat", gameDat);
    test::BuildGame(spec.Dump(), game.path());
    fs::permissions(game.path(), fs::perms::all);
    const fs::path log = game.path() / kLog;
    std::ofstream(log, std::ios::binary) << "an earlier run's lines\r\n";
    fs::permissions(log, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const test::FolderWatch watch(game.path());
    ASSERT_TRUE(watch.Watching());
    const std::optional<test::RunOutcome> outcome = Play(game.path(), true, true);
    // What befell the log's name, a kind of event once however often it came in a row.
    std::vector<std::string> befell;
    for (const std::string& event : watch.Events("")) {
        const size_t space = event.find(' ');
        if (event.substr(space + 1) != kLog) continue;
        const uint32_t mask = static_cast<uint32_t>(std::stoul(event.substr(0, space)));
        const char* kind = mask & IN_DELETE ? "removed" : mask & IN_CREATE ? "made" : mask & IN_MODIFY ? "written" : "";
        if (*kind && (befell.empty() || befell.back() != kind)) befell.push_back(kind);
    }
    EXPECT_EQ(befell, (std::vector<std::string>{"removed", "made", "written", "removed", "made", "written"}));
    if (!outcome) return;
    EXPECT_EQ(outcome->exitCode, 0) << outcome->log;
    EXPECT_NE(outcome->log.find("Basic info data Game.dat is corrupted."), std::string::npos) << outcome->log;
    EXPECT_EQ(outcome->errorLog.find("an earlier run's lines"), std::string::npos) << outcome->errorLog;
    EXPECT_NE(outcome->errorLog.find("Data/Picture/second.png"), std::string::npos) << outcome->errorLog;
}

} // namespace
} // namespace tarn
