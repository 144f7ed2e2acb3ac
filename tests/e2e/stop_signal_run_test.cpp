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

// A game whose frame 2 reads a text of 4 MiB of "a" into a string variable and then deletes every "a" from it; the
// deletion searches again from the start after each removal, so that frame lasts far longer than any test.
class StopSignalRun : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string read = R"({"code": 122, "args": [3000000, 1280, 0], "strings": ["big.txt"]})";
        const std::string remove = R"({"code": 122, "args": [3000000, 2048, 0], "strings": ["a"]})";
        test::BuildGame(test::DemoWithEvents("[" + test::EventAtFrame(0, 2, read + ", " + remove) + "]"), game_.path());
        std::ofstream(game_.path() / "big.txt", std::ios::binary) << std::string(4 << 20, 'a');
    }

    // Starts the player and waits until it is inside frame 2: frame 1's dump is written, and a second has passed
    // (the read takes milliseconds). False when the run ended, or never got there.
    bool StartBusy(std::optional<test::PlayerProcess>& player) {
        const fs::path firstFrame = game_.path() / "dump_1.json";
        player.emplace(game_.path(), test::ScriptedRun(1000, "", {1}));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!fs::exists(firstFrame) || fs::file_size(firstFrame) == 0) {
            if (player->Wait(std::chrono::milliseconds(20)) || std::chrono::steady_clock::now() > deadline)
                return false;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return true;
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
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::kill(player->Pid(), SIGINT), 0);
    const std::optional<test::RunOutcome> outcome = player->Wait(kEndLimit);
    ASSERT_TRUE(outcome) << "the signals did not end the run";
    EXPECT_EQ(outcome->signal, SIGINT) << "exit code " << outcome->exitCode << "\n" << outcome->log;
}

} // namespace
} // namespace tarn
