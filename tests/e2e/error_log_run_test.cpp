// Whole runs on what stands at the player's own files' names, "Game_ErrorLog.txt" above all, and "Game.ini" beside it:
// a link inside the game folder stays and the start empties the plain file it leads to, where the reports' lines then
// go; a link out of it writes nothing outside and is said once; the null device takes the lines; another device, a
// FIFO, a socket or a folder is left as it was and said once; whatever stands there, the game goes on and its later
// reports still work. The start empties what the run appends to, and the run's reports all go there. A plain log that
// cannot be appended to is made anew.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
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
std::optional<test::RunOutcome> Play(const fs::path& game, bool otherUser = false, bool keepErrorLog = false,
                                     const std::string& env = "") {
    test::PlayerRun run = test::ScriptedRun(kFrames, "", {kFrames});
    run.env = "LC_ALL=C " + env;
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

// The lines of a run's stderr that name `name` (the log by default).
std::vector<std::string> LinesNamingTheLog(const std::string& log, const std::string& name = kLog) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < log.size();) {
        const size_t end = std::min(log.find('\n', at), log.size());
        if (const std::string line = log.substr(at, end - at); line.find(name) != std::string::npos)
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

// What "o.txt" holds in GameWithTheLastLogBesideAFileOutside.
constexpr char kOwnText[] = "the user's own text\r\n";

// The reporting game in `root`/game with the last run's plain log, beside `root`/outside, which holds "o.txt", a file
// of the user's.
std::pair<fs::path, fs::path> GameWithTheLastLogBesideAFileOutside(const fs::path& root) {
    const fs::path game = root / "game", outside = root / "outside";
    test::BuildGame(ReportingGame(), game);
    fs::create_directories(outside);
    std::ofstream(outside / "o.txt", std::ios::binary) << kOwnText;
    std::ofstream(game / kLog, std::ios::binary) << "an earlier run's lines\r\n--------------------\r\n";
    return {game, outside};
}

TEST(ErrorLogRun, AFifoASocketOrAFolderAtTheLogsNameIsLeftAsItWasAndSaidOnce) {
    struct Case {
        const char* what;
        std::function<std::string(const fs::path&)> make; // empty when made, else why it cannot be here
        mode_t kind;
        const char* said;
        bool reader = false;
    };
    const auto fifo = [](const fs::path& path) {
        return ::mkfifo(path.c_str(), 0644) == 0 ? std::string() : std::strerror(errno);
    };
    const Case cases[] = {
        {"a FIFO", fifo, S_IFIFO, "a FIFO"},
        {"a FIFO with a reader at the other end", fifo, S_IFIFO, "a FIFO", true},
        {"a socket",
         [](const fs::path& path) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             if (path.native().size() >= sizeof address.sun_path) return std::string("too long a path for a socket");
             std::strcpy(address.sun_path, path.c_str());
             const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
             ::close(fd);
             return bound ? std::string() : std::strerror(errno);
         },
         S_IFSOCK, "a socket"},
        {"an empty folder", [](const fs::path& path) { return fs::create_directory(path) ? "" : "not made"; }, S_IFDIR,
         "a folder"},
        // The numbers of a device that takes writes as the null device does, yet is not it: only the null device
        // is the user's way to discard.
        {"another character device", [](const fs::path& path) { return test::MakeCharacterDevice(path, 1, 5); },
         S_IFCHR, "a character device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir game;
        test::BuildGame(ReportingGame(), game.path());
        const fs::path log = game.path() / kLog;
        if (const std::string refused = c.make(log); !refused.empty()) {
            std::printf("%s cannot be made here (%s): not tried\n", c.what, refused.c_str());
            continue;
        }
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

TEST(ErrorLogRun, ANullDeviceAtTheLogsNameTakesTheLinesAndStaysADevice) {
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

TEST(ErrorLogRun, ALinkInsideTheGameFolderStaysAndTheFileItLeadsToTakesTheLines) {
    ASSERT_NE(PlainLog(), "") << "the game reported nothing";
    struct Case {
        const char* what;
        const char* link;   // the link's text, from the game folder
        const char* target; // from the folder above it
        bool exists;        // the target holds an earlier run's lines; otherwise the link dangles
    };
    const Case cases[] = {
        {"a link inside the game folder", "Logs/mine.txt", "game/Logs/mine.txt", true},
        {"a dangling link inside the game folder", "Logs/new.txt", "game/Logs/new.txt", false},
        {"a link that leaves the game folder and comes back", "../game/Logs/mine.txt", "game/Logs/mine.txt", true},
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

TEST(ErrorLogRun, LinksOutAtTheLogAndAtGameIniLeaveWhatTheyLeadToAsItWas) {
    // A game unpacked from an archive may carry links at the player's own files, to the user's shell start file or
    // settings. The files outside keep every byte and the links stay, each said once; "Game.ini" is still read
    // through its link (its "FrameSkip=2" is the draw speed of the run).
    const std::string shellStart = "# the user's shell start file\nalias ll='ls -l'\n";
    const std::string settings = "FrameSkip=2\r\n; the user's own settings file\r\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // the link in the game folder, and its text
        int64_t drawSpeed;
    };
    const Case cases[] = {
        {"links", {{kLog, "../outside/rc"}, {"Game.ini", "../outside/ini"}}, 2},
        {"chains that pass out",
         {{kLog, "log.link"}, {"log.link", "../outside/rc"}, {"Game.ini", "ini.link"}, {"ini.link", "../outside/ini"}},
         2},
        {"dangling links", {{kLog, "../outside/new.txt"}, {"Game.ini", "../outside/new.ini"}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir root;
        const fs::path game = root.path() / "game", outside = root.path() / "outside";
        test::BuildGame(ReportingGame(), game);
        fs::create_directories(outside);
        std::ofstream(outside / "rc", std::ios::binary) << shellStart;
        std::ofstream(outside / "ini", std::ios::binary) << settings;
        for (const auto& [link, text] : c.links)
            fs::create_symlink(text, game / link);
        const std::optional<test::RunOutcome> outcome = Play(game);
        EXPECT_EQ(ReadFileBytes(outside / "rc"), shellStart);
        EXPECT_EQ(ReadFileBytes(outside / "ini"), settings);
        EXPECT_EQ(test::EntriesIn(outside), 2u) << "a file was made outside the game folder";
        for (const auto& [link, text] : c.links) {
            ASSERT_TRUE(fs::is_symlink(game / link)) << link;
            EXPECT_EQ(fs::read_symlink(game / link), text);
        }
        if (!outcome) continue;
        ExpectTheGameWentOn(*outcome);
        EXPECT_EQ(test::ParseVariableDump(outcome->dump).ints.at(9000033), c.drawSpeed);
        const std::string leadsOut = ": leads out of the game folder through a link, left as it is; ";
        EXPECT_EQ(LinesNamingTheLog(outcome->log),
                  std::vector<std::string>{"tarn-player: " + (game / kLog).string() + leadsOut +
                                           "reports go on without the error log"});
        EXPECT_EQ(LinesNamingTheLog(outcome->log, "Game.ini"),
                  std::vector<std::string>{"tarn-player: " + (game / "Game.ini").string() + leadsOut +
                                           "the settings are not written"});
    }
}

TEST(ErrorLogRun, LinksOutToANullDeviceTakeTheLinesAndTheSettingsWithoutHarm) {
    // A device of the null device's numbers made outside the game folder (never the real one): the user's way to
    // discard both files.
    test::TempDir root;
    const fs::path game = root.path() / "game", device = root.path() / "null";
    if (const std::string refused = test::MakeNullDevice(device); !refused.empty()) GTEST_SKIP() << refused;
    test::BuildGame(ReportingGame(), game);
    fs::create_symlink("../null", game / kLog);
    fs::create_symlink("../null", game / "Game.ini");
    const std::optional<test::RunOutcome> outcome = Play(game);
    ExpectANullDevice(device);
    EXPECT_EQ(fs::read_symlink(game / kLog), "../null");
    EXPECT_EQ(fs::read_symlink(game / "Game.ini"), "../null");
    EXPECT_EQ(test::EntriesIn(root.path()), 2u) << "something was made beside the device";
    if (!outcome) return;
    ExpectTheGameWentOn(*outcome);
    EXPECT_EQ(LinesNamingTheLog(outcome->log), std::vector<std::string>{});
    EXPECT_EQ(LinesNamingTheLog(outcome->log, "Game.ini"), std::vector<std::string>{});
}

TEST(ErrorLogRun, TheReportsGoWhereTheStartEmptiedNotToAnotherNameOfTheLog) {
    // The last run's plain log beside a link out under the log's name in capitals: the start removes the plain one,
    // and every report of the run goes to that name, never through the link.
    ASSERT_NE(PlainLog(), "") << "the game reported nothing";
    test::TempDir root;
    const auto [game, outside] = GameWithTheLastLogBesideAFileOutside(root.path());
    const std::string own = kOwnText;
    fs::create_symlink("../outside/o.txt", game / "GAME_ERRORLOG.TXT");
    const std::optional<test::RunOutcome> outcome = Play(game, false, true);
    EXPECT_EQ(ReadFileBytes(outside / "o.txt"), own);
    EXPECT_EQ(fs::read_symlink(game / "GAME_ERRORLOG.TXT"), "../outside/o.txt");
    if (!outcome) return;
    ExpectTheGameWentOn(*outcome);
    EXPECT_EQ(outcome->errorLog, PlainLog());
}

TEST(ErrorLogRun, AFileWithASecondNameOutsideTheGameFolderKeepsItsBytes) {
    // The log, or the file a link at its name leads to inside the game folder, is a hard link of a file outside it.
    // The start removes the log's own name, and the reports go to a new file; the file a link leads to is left as it
    // is, said once, and the reports go on without the log. Either way the outside file keeps every byte.
    ASSERT_NE(PlainLog(), "") << "the game reported nothing";
    struct Case {
        const char* what;
        const char* secondName; // from the game folder
        const char* link;       // at the log's name, leading to the second name; none when it is the log's own name
    };
    const Case cases[] = {
        {"the log's own name", kLog, nullptr},
        {"a link inside to it", "Logs/err.txt", "Logs/err.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir root;
        const fs::path game = root.path() / "game", outside = root.path() / "outside" / "f.txt";
        test::BuildGame(ReportingGame(), game);
        fs::create_directories(outside.parent_path());
        const std::string own = "the user's own file, not the game's\r\n";
        std::ofstream(outside, std::ios::binary) << own;
        fs::create_directories((game / c.secondName).parent_path());
        fs::create_hard_link(outside, game / c.secondName);
        if (c.link) fs::create_symlink(c.link, game / kLog);
        const std::optional<test::RunOutcome> outcome = Play(game, false, true);
        EXPECT_EQ(ReadFileBytes(outside), own);
        if (c.link) {
            EXPECT_EQ(fs::hard_link_count(outside), 2u);
            EXPECT_EQ(fs::read_symlink(game / kLog), c.link);
        }
        if (!outcome) continue;
        ExpectTheGameWentOn(*outcome);
        const std::string secondName = fs::canonical(game / c.secondName).string();
        EXPECT_EQ(LinesNamingTheLog(outcome->log, secondName),
                  c.link ? std::vector<std::string>{"tarn-player: " + secondName +
                                                    ": has another name, left as it is; reports go on without the "
                                                    "error log"}
                         : std::vector<std::string>{});
        if (!c.link) {
            EXPECT_EQ(outcome->errorLog, PlainLog());
        }
    }
}

TEST(ErrorLogRun, ALinkOutPutAtTheLogsNameAfterTheStartTakesNoneOfTheLaterReports) {
    // Right after the start removes the last run's log, a preloaded library puts a link out of the game folder at its
    // name: the place the start found is no link, and no report of the run may be written through the one now there.
    test::TempDir root, scratch;
    const auto [game, outside] = GameWithTheLastLogBesideAFileOutside(root.path());
    const std::string own = kOwnText;
    const std::optional<test::RunOutcome> outcome = Play(
        game, false, true,
        "TARN_TEST_LOG_LINK=../outside/o.txt " + test::PreloadWords(TARN_LOG_LINK_AFTER_START_PATH, scratch.path()));
    EXPECT_EQ(ReadFileBytes(outside / "o.txt"), own);
    EXPECT_EQ(test::EntriesIn(outside), 1u);
    ASSERT_TRUE(fs::is_symlink(game / kLog));
    EXPECT_EQ(fs::read_symlink(game / kLog), "../outside/o.txt");
    if (!outcome) return;
    EXPECT_EQ(test::CountLines(outcome->log, "log link put: ../outside/o.txt"), 1u) << outcome->log;
    ExpectTheGameWentOn(*outcome);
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
