// Whole runs of tarn-player on "Game.ini": a write that fails leaves the file as it was and is said once, and a file
// longer than the start reads keeps its end.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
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

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) lines.push_back(line);
    return lines;
}

TEST(GameIniRun, AWriteThatFailsLeavesTheFileAsItWasAndIsSaidOnce) {
    struct Case {
        const char* name;
        const char* reason;
        bool readOnly;       // the file's mode 0444, in a folder anyone may write
        const char* launcher; // the run under a file-size limit of 0 (its stderr through a pipe, which no limit stops)
    };
    const Case cases[] = {
        {"a file-size limit", "File too large", false,
         "bash -c 'set -o pipefail; ( trap \"\" XFSZ; ulimit -f 0; exec \"$@\" ) 2>&1 | cat >&2' bash"},
        {"a read-only file", "Permission denied", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir game;
        test::BuildGame(test::DemoWithEvents("[]"), game.path());
        const fs::path ini = game.path() / "Game.ini";
        std::ofstream(ini, std::ios::binary) << kSettings;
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
        EXPECT_EQ(ReadFileBytes(ini), kSettings);
        // The start's writes and the exit's: one line for the one reason.
        const std::vector<std::string> said = LinesWith(outcome.log, "Game.ini");
        ASSERT_EQ(said.size(), 1u) << outcome.log;
        EXPECT_EQ(said[0], std::string("[dialog] Writing Error: Cannot write to Game.ini  / Check Access Permission "
                                       "settings. / ") +
                               c.reason);
        for (const fs::directory_entry& entry : fs::directory_iterator(game.path()))
            EXPECT_EQ(entry.path().filename().string().rfind(".Game.ini", 0), std::string::npos)
                << "a temporary file was left: " << entry.path();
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
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents("[]"), game.path());
    std::ofstream(game.path() / "Game.ini", std::ios::binary) << file;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const test::RunOutcome outcome = test::RunPlayer(game.path(), test::ScriptedRun(3, ""));
        ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
        EXPECT_EQ(ReadFileBytes(game.path() / "Game.ini"), file);
    }
}

} // namespace
} // namespace tarn
