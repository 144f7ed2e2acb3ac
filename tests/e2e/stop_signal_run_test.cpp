// Whole runs stopped by a signal while the game thread is busy in one frame that does not end for a long time: the
// first stop signal ends the player within two seconds as that signal ends a process, a second one at once.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>

#include "support/demo_events.h"
#include "support/game_builder.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// A game whose frame 2 writes "busy.txt", reads a text of 4 MiB of "a" into a string variable and then deletes every
// "a" from it; the deletion searches again from the start after each removal, so that frame lasts far longer than any
// test.
class StopSignalRun : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string mark = test::AssignText(3000001, "busy") + ", " + test::WriteTextFile(3000001, "busy.txt");
        const std::string read = test::ReadTextFile(3000000, "big.txt");
        const std::string remove = R"({"code": 122, "args": [3000000, 2048, 0], "strings": ["a"]})";
        test::BuildGame(test::DemoWithEvents("[" + test::EventAtFrame(0, 2, mark + ", " + read + ", " + remove) + "]"),
                        game_.path());
        std::ofstream(game_.path() / "big.txt", std::ios::binary) << std::string(4 << 20, 'a');
    }

    // Starts the player and waits until it is inside frame 2 (its mark is written; the game thread looks at no signal
    // before the frame ends). False when the run ended, or never got there.
    bool StartBusy(std::optional<test::PlayerProcess>& player) {
        const fs::path mark = game_.path() / "busy.txt";
        player.emplace(game_.path(), test::ScriptedRun(1000, ""));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!fs::exists(mark)) {
            if (player->Wait(std::chrono::milliseconds(20)) || std::chrono::steady_clock::now() > deadline)
                return false;
        }
        return true;
    }

    // Waits until the process has taken `signal` (it is no longer pending for it), so that a signal sent next comes
    // after it whatever their numbers.
    static void WaitTaken(pid_t pid, int signal) {
        const uint64_t bit = uint64_t{1} << (signal - 1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream status("/proc/" + std::to_string(pid) + "/status");
            bool pending = false;
            for (std::string line; std::getline(status, line);)
                if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:"))
                    pending = pending || (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
            if (!pending) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    test::TempDir game_;
};

// Far more than the two seconds the player has, far less than the frame lasts: a player that waits for its game
// thread fails instead of holding the tests.
constexpr std::chrono::seconds kEndLimit{20};

TEST_F(StopSignalRun, OneStopSignalEndsItAsTheSignalDoes) {
    std::optional<test::PlayerProcess> player;
    ASSERT_TRUE(StartBusy(player)) << "the run did not reach frame 2";
    ASSERT_EQ(::kill(player->Pid(), SIGTERM), 0);
    const std::optional<test::RunOutcome> outcome = player->Wait(kEndLimit);
    ASSERT_TRUE(outcome) << "the signal did not end the run";
    EXPECT_EQ(outcome->signal, SIGTERM) << "exit code " << outcome->exitCode << "\n" << outcome->log;
}

TEST_F(StopSignalRun, ASecondStopSignalEndsItAtOnce) {
    // Told apart from the first one's end by its number: the run ends as SIGINT ends a process, not as SIGTERM.
    std::optional<test::PlayerProcess> player;
    ASSERT_TRUE(StartBusy(player)) << "the run did not reach frame 2";
    ASSERT_EQ(::kill(player->Pid(), SIGTERM), 0);
    WaitTaken(player->Pid(), SIGTERM);
    ASSERT_EQ(::kill(player->Pid(), SIGINT), 0);
    const std::optional<test::RunOutcome> outcome = player->Wait(kEndLimit);
    ASSERT_TRUE(outcome) << "the signals did not end the run";
    EXPECT_EQ(outcome->signal, SIGINT) << "exit code " << outcome->exitCode << "\n" << outcome->log;
}

} // namespace
} // namespace tarn
