// Whole runs of tarn-player on "Game.ini": each start reads what the last run wrote, lines that are no settings and
// links stay, values run to their line end whatever it is, a write that fails (a file-size limit too) leaves the file
// as it was and is said once, a device stays a device and a FIFO or a folder is left as it is, a file longer than the
// start reads keeps its end (a line it cuts written back once, a note it cuts whole), a link inside is written where it
// leads without /proc, and no temporary file outlives its write.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "support/demo_events.h"
#include "support/game_builder.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;

// Settings that are none of the defaults, with the player's own comment lines among them.
constexpr char kSettings[] = "; this machine's settings, kept by hand\r\nStart=0\r\nSoftModeFlag=0\r\n"
                             "WindowModeFlag=1\r\n; sound effects only: the music is too loud here\r\nSEandBGM=1\r\n"
                             "FrameSkip=2\r\nProxy=\r\nProxyPort=\r\nScreenShotFlag=0\r\nF12_Reset=0\r\n"
                             "Display_Number=0\r\nOld_DirectX_Use=0\r\n";

// The settings as the player writes them, all at their defaults but "FrameSkip=" and "Start=".
std::string SettingsBlock(int frameSkip, int start = 0) {
    return "Start=" + std::to_string(start) +
           "\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nSEandBGM=3\r\nFrameSkip=" + std::to_string(frameSkip) +
           "\r\nProxy=\r\nProxyPort=\r\nScreenShotFlag=1\r\nF12_Reset=1\r\nDisplay_Number=0\r\nOld_DirectX_Use=0\r\n";
}

// `count` lines of notes, 10 bytes each.
std::string Notes(int count) {
    std::string notes;
    for (int line = 0; line < count; ++line) {
        char text[24];
        std::snprintf(text, sizeof text, "; #%05d\r\n", line);
        notes += text;
    }
    return notes;
}

// The names in `folder` that a write of "Game.ini" (or of `other`) may have left.
std::vector<std::string> TemporaryNamesIn(const fs::path& folder, const std::string& other = "Game.ini") {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".Game.ini.tmp", 0) == 0 || name.rfind("." + other + ".tmp", 0) == 0) names.push_back(name);
    }
    return names;
}

// The draw-speed mode the run holds at its end (system value 33): what it read under "FrameSkip=", as nothing else
// changes it in these runs.
int64_t DrawSpeedModeOf(const test::RunOutcome& outcome) {
    return test::ParseVariableDump(outcome.dump).ints.at(9000033);
}

// Two runs on a "Game.ini" that holds `file`: each reads `frameSkip` from it and leaves `expected` in it.
void ExpectEveryRunToWrite(const std::string& file, const std::string& expected, int64_t frameSkip) {
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents("[]"), game.path());
    std::ofstream(game.path() / "Game.ini", std::ios::binary) << file;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const test::RunOutcome outcome = test::RunPlayer(game.path(), test::ScriptedRun(3, ""));
        ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
        EXPECT_EQ(DrawSpeedModeOf(outcome), frameSkip);
        EXPECT_EQ(ReadFileBytes(game.path() / "Game.ini"), expected);
    }
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) lines.push_back(line);
    return lines;
}

TEST(GameIniRun, AWriteThatFailsLeavesTheFileAsItWasAndIsSaidOnce) {
    // A file of 20 KB under a file-size limit of 16 KB, with the signal at its default: the write fails as on a full
    // disk, and the run goes on.
    std::string large = kSettings;
    while (large.size() < 20 * 1024)
        large += "; a note that makes the file larger than the limit allows\r\n";
    struct Case {
        const char* name;
        const char* reason;
        std::string file;
        bool readOnly; // the file's mode 0444, in a folder anyone may write
        const char* launcher;
    };
    const Case cases[] = {
        {"a file-size limit", "File too large", large, false, "bash -c 'ulimit -f 16; exec \"$@\"' bash"},
        {"a read-only file", "Permission denied", kSettings, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir game;
        test::BuildGame(test::DemoWithEvents("[]"), game.path());
        const fs::path ini = game.path() / "Game.ini";
        std::ofstream(ini, std::ios::binary) << c.file;
        test::PlayerRun run = test::ScriptedRun(3, "");
        run.env = "LC_ALL=C";
        run.launcher = c.launcher;
        if (c.readOnly) {
            if (!test::OtherUserAvailable()) GTEST_SKIP() << "root cannot run a program as nobody here";
            fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            fs::permissions(game.path(), fs::perms::all);
            run.otherUser = true;
        }
        const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
        EXPECT_EQ(ReadFileBytes(ini), c.file);
        // The start's writes and the exit's: one line for the one reason.
        const std::vector<std::string> said = LinesWith(outcome.log, "Game.ini");
        ASSERT_EQ(said.size(), 1u) << outcome.log;
        EXPECT_EQ(said[0], std::string("[dialog] Writing Error: Cannot write to Game.ini  / Check Access Permission "
                                       "settings. / ") +
                               c.reason);
        EXPECT_EQ(TemporaryNamesIn(game.path()), std::vector<std::string>{});
    }
}

TEST(GameIniRun, AFileLongerThanTheStartReadsKeepsItsEnd) {
    // The settings in the order the player writes them, then notes up to 7 KB: the start reads 5,000 bytes of it,
    // and the player's writes must give back every byte, the last line too.
    std::string file = kSettings;
    for (int line = 0; file.size() < 7300; ++line)
        file += "; note " + std::to_string(line) + ": what this machine needs and why, in a line of its own\r\n";
    file += "; the last line\r\n";
    ASSERT_GT(file.size(), 7000u);
    ExpectEveryRunToWrite(file, file, 2);
}

TEST(GameIniRun, EachStartReadsWhatTheLastRunWrote) {
    // Notes that the start reads whole, before the settings or inside them: written after the setting they follow,
    // the settings would end beyond the 5,000 bytes that the next start reads. They go first, the notes after them
    // in order, and the file stays as it is from then on. Run 1 turns the draw speed to 1 (F5), which its exit
    // writes; every later run must read it.
    struct Case {
        const char* name;
        std::string file;
        int notes;
    };
    const Case cases[] = {
        {"5,000 bytes of notes and no setting", Notes(500), 500},
        {"the notes between two settings", "Start=0\r\n" + Notes(495) + "SoftModeFlag=0\r\n", 495},
    };
    ASSERT_EQ(Notes(500).size(), 5000u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.file.size(), 5000u);
        const std::string expected = SettingsBlock(1) + Notes(c.notes);
        test::TempDir game;
        test::BuildGame(test::DemoWithEvents("[]"), game.path());
        const fs::path ini = game.path() / "Game.ini";
        std::ofstream(ini, std::ios::binary) << c.file;
        for (int run = 1; run <= 4; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            const test::RunOutcome outcome =
                test::RunPlayer(game.path(), test::ScriptedRun(4, run == 1 ? "1 press F5\n2 release F5\n" : ""));
            ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
            EXPECT_EQ(DrawSpeedModeOf(outcome), 1);
            const std::string written = ReadFileBytes(ini);
            ASSERT_EQ(written.size(), expected.size());
            EXPECT_EQ(LinesWith(written, "Start=").size(), 1u);
            EXPECT_TRUE(written == expected);
        }
    }
}

TEST(GameIniRun, LinesThatAreNoSettingsComeBackWhateverTheirLineEnds) {
    // A note ended by a CR alone, one by a line feed alone, and one by a CR alone after a setting.
    const std::string file = "; my own note\rStart=0\rSoftModeFlag=0\r; an LF note\nFrameSkip=2\n; a CR note\r";
    const std::string expected =
        "; my own note\rStart=0\r\nSoftModeFlag=0\r\n; an LF note\nWindowModeFlag=1\r\n"
        "SEandBGM=3\r\nFrameSkip=2\r\n; a CR note\rProxy=\r\nProxyPort=\r\nScreenShotFlag=1\r\n"
        "F12_Reset=1\r\nDisplay_Number=0\r\nOld_DirectX_Use=0\r\n";
    ExpectEveryRunToWrite(file, expected, 2);
}

TEST(GameIniRun, AGameIniThatIsALinkInsideStaysOneAndTheFileItNamesIsWritten) {
    struct Case {
        const char* name;
        const char* link;   // what "Game.ini" names
        const char* before; // what game/sub/my.ini holds before the run; none: the link dangles
        int frameSkip;
    };
    const Case cases[] = {
        {"a link", "sub/my.ini", "FrameSkip=2\r\n", 2},
        {"a dangling link", "sub/my.ini", nullptr, 0},
        {"a link that leaves the game folder and comes back", "../game/sub/my.ini", "FrameSkip=2\r\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        const fs::path game = root.path() / "game", sub = game / "sub";
        fs::create_directories(sub);
        test::BuildGame(test::DemoWithEvents("[]"), game);
        if (c.before) std::ofstream(sub / "my.ini", std::ios::binary) << c.before;
        fs::create_symlink(c.link, game / "Game.ini");
        const test::RunOutcome outcome = test::RunPlayer(game, test::ScriptedRun(3, ""));
        ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
        EXPECT_EQ(DrawSpeedModeOf(outcome), c.frameSkip);
        ASSERT_TRUE(fs::is_symlink(game / "Game.ini"));
        EXPECT_EQ(fs::read_symlink(game / "Game.ini"), c.link);
        EXPECT_EQ(ReadFileBytes(sub / "my.ini"), SettingsBlock(c.frameSkip));
        EXPECT_EQ(TemporaryNamesIn(game, "my.ini"), std::vector<std::string>{});
        EXPECT_EQ(TemporaryNamesIn(sub, "my.ini"), std::vector<std::string>{});
    }
}

// A launcher that takes /proc/self/fd away from the player: in a mount namespace of its own, an empty file system
// covers /proc/PID/fd for the shell's process id, which the player keeps when the shell execs it. That is where a
// process names its open files; the rest of /proc stays, as the address sanitizer needs it (it reads its options from
// /proc/self/environ and the leak checker stops the threads through /proc/PID/task: with no /proc at all, every run
// ends in the checker's fatal error). Empty when no such namespace can be made here.
std::string WithoutProcSelfFd() {
    const std::string unshare = ::geteuid() == 0 ? "unshare -m" : "unshare -rm";
    const std::string cover = "mount -t tmpfs -o mode=0555 none /proc/$$/fd";
    const std::string probe = unshare + " sh -c '" + cover + " && test -z \"$(ls -A /proc/$$/fd)\"' >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0 ? unshare + " sh -c '" + cover + " && exec \"$@\"' sh" : "";
}

TEST(GameIniRun, WithoutProcSelfFdAGameIniThatIsALinkIsWrittenWhereItLeads) {
    const std::string launcher = WithoutProcSelfFd();
    if (launcher.empty())
        GTEST_SKIP() << "no mount namespace can cover /proc/self/fd here (unshare -m needs root, unshare -rm user "
                        "namespaces)";
    struct Case {
        const char* name;
        const char* link;   // what "Game.ini" names
        const char* target; // the file it leads to, from the root; missing before the first run when `dangling`
        bool dangling;
    };
    const Case cases[] = {
        {"a link to a folder inside", "sub/real.ini", "game/sub/real.ini", false},
        {"a link that leaves the game folder and comes back", "../game/sub/back.ini", "game/sub/back.ini", false},
        {"a dangling link", "sub/new.ini", "game/sub/new.ini", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        const fs::path game = root.path() / "game", target = root.path() / c.target;
        fs::create_directories(game / "sub");
        test::BuildGame(test::DemoWithEvents("[]"), game);
        if (!c.dangling) std::ofstream(target, std::ios::binary) << SettingsBlock(0);
        fs::create_symlink(c.link, game / "Game.ini");
        // Run 1 turns the draw speed to 1 (F5) and its exit writes it; run 2 reads it from where the link leads.
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            test::PlayerRun played = test::ScriptedRun(4, run == 1 ? "1 press F5\n2 release F5\n" : "");
            played.launcher = launcher;
            played.env = "LC_ALL=C";
            const test::RunOutcome outcome = test::RunPlayer(game, played);
            ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
            EXPECT_EQ(DrawSpeedModeOf(outcome), 1);
            EXPECT_EQ(LinesWith(outcome.log, "Game.ini"), std::vector<std::string>{});
            EXPECT_EQ(fs::read_symlink(game / "Game.ini"), c.link);
            EXPECT_EQ(ReadFileBytes(target), SettingsBlock(1));
        }
        EXPECT_EQ(TemporaryNamesIn(target.parent_path(), target.filename().string()), std::vector<std::string>{});
        EXPECT_EQ(TemporaryNamesIn(game), std::vector<std::string>{});
    }
}

TEST(GameIniRun, ALineLongerThanTheStartReadsIsWrittenBackOnce) {
    // "Proxy=" and 6,000 bytes among the settings in the player's order: the start reads 5,000 bytes, of which the
    // value holds the 4,926 after its 74th byte, and the port lies beyond them.
    const std::string file = "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nSEandBGM=3\r\nFrameSkip=0\r\nProxy=" +
                             std::string(6000, 'a') +
                             "\r\nProxyPort=8080\r\nScreenShotFlag=1\r\nF12_Reset=1\r\nDisplay_Number=0\r\n"
                             "Old_DirectX_Use=0\r\n";
    ASSERT_EQ(file.size(), 6160u);
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents("[]"), game.path());
    const fs::path ini = game.path() / "Game.ini";
    std::ofstream(ini, std::ios::binary) << file;
    std::vector<size_t> sizes;
    for (int run = 1; run <= 4; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const test::RunOutcome outcome = test::RunPlayer(game.path(), test::ScriptedRun(3, ""));
        ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
        const test::VariableDump dump = test::ParseVariableDump(outcome.dump);
        EXPECT_EQ(dump.strings.at(9900020), test::DumpHex(std::string(4926, 'a')));
        const std::string written = ReadFileBytes(ini);
        EXPECT_EQ(LinesWith(written, "Proxy=").size(), 1u);
        sizes.push_back(written.size());
    }
    EXPECT_EQ(sizes[2], sizes[1]);
    EXPECT_EQ(sizes[3], sizes[1]);
}

TEST(GameIniRun, ANoteTheReadCutsStaysWholeThoughItNamesAKeyPastTheCut) {
    using namespace std::string_literals;
    // Neither note holds a key in the bytes the start reads (its first 5,000, or those before a zero byte), so the
    // start reads no setting: the settings are written at their defaults and the whole file follows them, as it
    // stood, at every start.
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"a note longer than the read",
         "; " + std::string(6000, 'n') + " (see Proxy= above)\r\nSEandBGM=1\r\nFrameSkip=2\r\n"},
        {"a note cut by a zero byte", "; note\0 about Proxy= here\r\nProxyPort=8080\r\n"s},
    };
    ASSERT_EQ(cases[1].file.size(), 43u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectEveryRunToWrite(c.file, SettingsBlock(0) + c.file, 0);
    }
}

TEST(GameIniRun, ANoteThatBeginsWhereTheReadEndsStaysThoughItNamesAKey) {
    // The settings, then notes up to byte 5,000 exactly, where the read ends at a line end: the note after them lies
    // wholly past the read, after a line that holds no key, so it is kept as every byte past the read is.
    std::string file = SettingsBlock(2);
    file += "; " + std::string(5000 - Notes(1).size() * 10 - file.size() - 4, 'n') + "\r\n" + Notes(10);
    ASSERT_EQ(file.size(), 5000u);
    file += "; FrameSkip=0 is too slow on this machine: keep 2\r\n; the last line\r\n";
    ExpectEveryRunToWrite(file, file, 2);
}

TEST(GameIniRun, AGameIniThatLeadsToADeviceIsNeverOpened) {
    // A preloaded library says every open of a device and of "Game.ini" (anything but a look that opens nothing):
    // devices made here with the null device's numbers and with 1:5, at the name or where a link at it leads, are
    // never opened; a plain "Game.ini" shows that the watch sees the player's opens.
    struct Case {
        const char* what;
        unsigned minor;   // of a device of major 1; 0: a plain file
        const char* at;   // where it is made, from the folder above the game folder
        const char* link; // the link at "Game.ini" that leads to it; none when it stands at the name
    };
    const Case cases[] = {
        {"a plain file", 0, "game/Game.ini", nullptr},
        {"a link to a null device outside", 3, "null", "../null"},
        {"a link to a 1:5 device outside", 5, "zero", "../zero"},
        {"a link to a 1:5 device inside", 5, "game/dev/zero", "dev/zero"},
        {"a 1:5 device at the name", 5, "game/Game.ini", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir root, scratch;
        const fs::path game = root.path() / "game", node = root.path() / c.at;
        test::BuildGame(test::DemoWithEvents("[]"), game);
        fs::create_directories(node.parent_path());
        if (c.minor == 0) {
            std::ofstream(node, std::ios::binary) << SettingsBlock(1);
        } else if (const std::string refused = test::MakeCharacterDevice(node, 1, c.minor); !refused.empty()) {
            GTEST_SKIP() << refused;
        }
        if (c.link) fs::create_symlink(c.link, game / "Game.ini");
        struct stat made {};
        ASSERT_EQ(::lstat(node.c_str(), &made), 0);
        const std::string id = "id=" + std::to_string(made.st_dev) + ":" + std::to_string(made.st_ino);
        test::PlayerRun run = test::ScriptedRun(3, "");
        run.env = "LC_ALL=C " + test::PreloadWords(TARN_OPEN_WATCH_PATH, scratch.path());
        const test::RunOutcome outcome = test::RunPlayer(game, run);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
        const std::vector<std::string> opened = LinesWith(outcome.log, "open watch: name=Game.ini ");
        if (c.minor == 0) {
            EXPECT_EQ(LinesWith(outcome.log, "open watch: name=Game.ini kind=reg").size(), opened.size());
            EXPECT_FALSE(opened.empty()) << "the watch saw no open of \"Game.ini\"\n" << outcome.log;
            EXPECT_EQ(DrawSpeedModeOf(outcome), 1);
            continue;
        }
        EXPECT_EQ(opened, std::vector<std::string>{});
        EXPECT_EQ(LinesWith(outcome.log, id), std::vector<std::string>{});
        struct stat after {};
        ASSERT_EQ(::lstat(node.c_str(), &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode));
        EXPECT_EQ(after.st_rdev, makedev(1, c.minor));
    }
}

TEST(GameIniRun, AWriteKilledMidWayLeavesTheFileWholeAndNoTemporaryFile) {
    // 24 MB of notes after the settings: each of the start's writes copies them. The player is killed as soon as a
    // write is seen in progress (a temporary file open in the game folder), or wherever it is when none is seen:
    // either way "Game.ini" is whole, as it was or as the first write of the start makes it, and nothing is left
    // beside it.
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents("[]"), game.path());
    const fs::path ini = game.path() / "Game.ini";
    const std::string notes = Notes(2'400'000);
    const std::string old = SettingsBlock(0) + notes, started = SettingsBlock(0, 1) + notes;
    std::ofstream(ini, std::ios::binary) << old;
    test::PlayerProcess player(game.path(), test::ScriptedRun(3, ""));
    ASSERT_GT(player.Pid(), 0);
    // An unnamed file shows as "FOLDER/#INODE (deleted)" among the process's descriptors, a named one by its name.
    const fs::path descriptors = "/proc/" + std::to_string(player.Pid()) + "/fd";
    const std::string folder = fs::canonical(game.path()).string() + "/";
    const auto writing = [&] {
        std::error_code ec;
        for (const fs::directory_entry& entry : fs::directory_iterator(descriptors, ec)) {
            const std::string to = fs::read_symlink(entry.path(), ec).string();
            if (!ec && to.rfind(folder, 0) == 0 &&
                (to.compare(folder.size(), 1, "#") == 0 || to.compare(folder.size(), 13, ".Game.ini.tmp") == 0))
                return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writing() && ::kill(player.Pid(), 0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(player.Pid(), SIGKILL);
    ASSERT_TRUE(player.Wait(std::chrono::seconds(60)).has_value());
    const std::string after = ReadFileBytes(ini);
    EXPECT_TRUE(after == old || after == started) << "a file of " << after.size() << " bytes";
    EXPECT_EQ(TemporaryNamesIn(game.path()), std::vector<std::string>{});
}

TEST(GameIniRun, LeftoversOfKilledWritesGoWithTheNextRunUnlessAWriteHoldsThem) {
    // The older names (the process id and an attempt, 0 to 7) and the present form; one of them is held by a
    // write that runs (this test holds its lock) and stays.
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents("[]"), game.path());
    std::vector<std::string> leftovers;
    for (int attempt = 0; attempt < 8; ++attempt)
        leftovers.push_back(".Game.ini.tmp1-" + std::to_string(attempt));
    leftovers.push_back(".Game.ini.tmp-00112233445566ff");
    for (const std::string& name : leftovers)
        std::ofstream(game.path() / name) << "half a write";
    const std::string held = ".Game.ini.tmp-ffeeddccbbaa9988";
    const int heldFd = ::open((game.path() / held).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(heldFd, 0);
    ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
    const test::RunOutcome outcome = test::RunPlayer(game.path(), test::ScriptedRun(3, ""));
    ::close(heldFd);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_EQ(ReadFileBytes(game.path() / "Game.ini"), SettingsBlock(0));
    EXPECT_EQ(TemporaryNamesIn(game.path()), std::vector<std::string>{held});
}

TEST(GameIniRun, AsTheFirstProcessOfItsNamespaceThePlayerWritesGameIniWhateverStandsBesideIt) {
    // Folders in the eight places that a process 1 once took for its temporary files: no clean-up removes a
    // folder, and the write must not need those names.
    if (std::system("unshare -pf --mount-proc true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "unshare -pf --mount-proc is refused here (it needs root or user namespaces)";
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents("[]"), game.path());
    for (int attempt = 0; attempt < 8; ++attempt)
        fs::create_directory(game.path() / (".Game.ini.tmp1-" + std::to_string(attempt)));
    test::PlayerRun run = test::ScriptedRun(3, "");
    run.launcher = "unshare -pf --mount-proc";
    const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_EQ(LinesWith(outcome.log, "Game.ini"), std::vector<std::string>{});
    EXPECT_EQ(ReadFileBytes(game.path() / "Game.ini"), SettingsBlock(0));
}

// The settings as the player writes them, at their defaults but the proxy's.
std::string SettingsWithProxy(const std::string& proxy, const std::string& port) {
    return "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nSEandBGM=3\r\nFrameSkip=0\r\nProxy=" + proxy +
           "\r\nProxyPort=" + port + "\r\nScreenShotFlag=1\r\nF12_Reset=1\r\nDisplay_Number=0\r\nOld_DirectX_Use=0\r\n";
}

TEST(GameIniRun, ProxyValuesWrittenWithLineFeedsAloneReadWhole) {
    // Every line ended by a line feed alone: the game sees the whole host and port (system strings 20 and 21), the
    // file takes them back whole, and the next start reads them the same.
    const std::string file = "Start=0\nSoftModeFlag=0\nWindowModeFlag=1\nSEandBGM=3\nFrameSkip=0\nProxy=px.example\n"
                             "ProxyPort=8080\nScreenShotFlag=1\nF12_Reset=1\nDisplay_Number=0\nOld_DirectX_Use=0\n";
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents("[]"), game.path());
    std::ofstream(game.path() / "Game.ini", std::ios::binary) << file;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const test::RunOutcome outcome = test::RunPlayer(game.path(), test::ScriptedRun(3, ""));
        ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
        const test::VariableDump dump = test::ParseVariableDump(outcome.dump);
        EXPECT_EQ(dump.strings.at(9900020), test::DumpHex("px.example"));
        EXPECT_EQ(dump.strings.at(9900021), test::DumpHex("8080"));
        const std::string written = ReadFileBytes(game.path() / "Game.ini");
        EXPECT_EQ(LinesWith(written, "Proxy"), (std::vector<std::string>{"Proxy=px.example\r", "ProxyPort=8080\r"}));
        EXPECT_EQ(written, SettingsWithProxy("px.example", "8080"));
    }
}

TEST(GameIniRun, AFileOfLoneCarriageReturnsWithANoteAfterItsSettingsKeepsItsSize) {
    // Every line ended by a CR alone, a note after the last setting: the first start rewrites the settings, and from
    // then on each start leaves the file as it found it.
    const std::string file = "Start=0\rSoftModeFlag=0\rWindowModeFlag=1\rSEandBGM=3\rFrameSkip=2\rProxy=px.example\r"
                             "ProxyPort=8080\rScreenShotFlag=1\rF12_Reset=1\rDisplay_Number=0\rOld_DirectX_Use=0\r"
                             "; a note of the player's own\r";
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents("[]"), game.path());
    const fs::path ini = game.path() / "Game.ini";
    std::ofstream(ini, std::ios::binary) << file;
    std::string first;
    for (int run = 1; run <= 4; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const test::RunOutcome outcome = test::RunPlayer(game.path(), test::ScriptedRun(3, ""));
        ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
        EXPECT_EQ(DrawSpeedModeOf(outcome), 2);
        EXPECT_EQ(test::ParseVariableDump(outcome.dump).strings.at(9900020), test::DumpHex("px.example"));
        const std::string written = ReadFileBytes(ini);
        if (run == 1) {
            first = written;
            for (const char* line : {"Start=0", "FrameSkip=2", "Proxy=px.example", "ProxyPort=8080",
                                     "Old_DirectX_Use=0", "; a note of the player's own"}) {
                size_t count = 0;
                for (size_t at = written.find(line); at != std::string::npos; at = written.find(line, at + 1))
                    count += at == 0 || written[at - 1] == '\n' || written[at - 1] == '\r' ? 1 : 0;
                EXPECT_EQ(count, 1u) << line << " in:\n" << written;
            }
        } else {
            EXPECT_EQ(written.size(), first.size());
            EXPECT_TRUE(written == first) << written;
        }
    }
}

TEST(GameIniRun, AGameIniThatLeadsToADeviceLeavesItADevice) {
    // A character device of the null device's numbers outside the game folder, made here (never the real one), and
    // "Game.ini" a link to it. The run reads nothing from it, writes into it, and says nothing about it.
    test::TempDir root;
    const fs::path game = root.path() / "game", device = root.path() / "null";
    if (const std::string refused = test::MakeNullDevice(device); !refused.empty()) GTEST_SKIP() << refused;
    test::BuildGame(test::DemoWithEvents("[]"), game);
    fs::create_symlink("../null", game / "Game.ini");
    const test::RunOutcome outcome = test::RunPlayer(game, test::ScriptedRun(3, ""));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_EQ(LinesWith(outcome.log, "Game.ini"), std::vector<std::string>{});
    struct stat info {};
    ASSERT_EQ(::lstat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "a file of " << info.st_size << " bytes";
    EXPECT_EQ(info.st_rdev, makedev(1, 3));
    EXPECT_TRUE(fs::is_symlink(game / "Game.ini"));
    EXPECT_EQ(TemporaryNamesIn(root.path(), "null"), std::vector<std::string>{});
    EXPECT_EQ(TemporaryNamesIn(game), std::vector<std::string>{});
}

TEST(GameIniRun, AGameIniThatIsAFifoOrAFolderIsLeftAsItIsAndSaidOnce) {
    struct Case {
        const char* name;
        bool fifo;
        const char* reason;
    };
    const Case cases[] = {{"a FIFO", true, "not a plain file"}, {"a folder", false, "Is a directory"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir game;
        test::BuildGame(test::DemoWithEvents("[]"), game.path());
        const fs::path ini = game.path() / "Game.ini";
        if (c.fifo)
            ASSERT_EQ(::mkfifo(ini.c_str(), 0644), 0);
        else
            fs::create_directory(ini);
        test::PlayerRun run = test::ScriptedRun(3, "", {3});
        run.env = "LC_ALL=C";
        test::PlayerProcess player(game.path(), run);
        ASSERT_GT(player.Pid(), 0);
        // A generous bound: a player that waits for a writer of the FIFO never ends.
        const std::optional<test::RunOutcome> outcome = player.Wait(std::chrono::seconds(60));
        if (!outcome) {
            ADD_FAILURE() << "the player did not end";
            continue;
        }
        EXPECT_EQ(outcome->exitCode, 0) << outcome->log;
        EXPECT_NE(outcome->frameDumps.at(3), "") << "the run did not reach its last frame";
        struct stat info {};
        ASSERT_EQ(::lstat(ini.c_str(), &info), 0);
        EXPECT_TRUE(c.fifo ? S_ISFIFO(info.st_mode) : S_ISDIR(info.st_mode));
        if (!c.fifo) {
            EXPECT_TRUE(fs::is_empty(ini));
        }
        EXPECT_EQ(
            LinesWith(outcome->log, "Game.ini"),
            std::vector<std::string>{std::string("[dialog] Writing Error: Cannot write to Game.ini  / Check Access "
                                                 "Permission settings. / ") +
                                     c.reason});
        EXPECT_EQ(TemporaryNamesIn(game.path()), std::vector<std::string>{});
    }
}

} // namespace
} // namespace tarn
