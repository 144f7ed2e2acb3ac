// Whole runs of tarn-player on a virtual X server with two displays: "Display_Number=" in "Game.ini" chooses the
// display of the game window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/demo_events.h"
#include "support/game_builder.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

TEST(DisplayRun, DisplayNumberChoosesTheDisplayOfTheWindow) {
    const std::string onXvfb = test::OnXvfb("-screen 0 640x480x24 -screen 1 1600x1200x24");
    if (onXvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents("[]"), game.path());
    // Two X screens are two displays of the kit, both at the desktop's origin: the first 640 x 480, the second
    // 1600 x 1200. The game's 640 x 480 window, centred on the second, lies outside the first.
    test::PlayerRun run;
    run.frames = 2;
    run.env = std::string("SDL_VIDEODRIVER=x11 ") + test::kNoSessionBus;
    run.launcher = onXvfb;
    const struct {
        const char* number;
        const char* display;
    } cases[] = {
        {"0", "0 0 640 480"},   // none chosen: the window's own display
        {"2", "0 0 1600 1200"}, // the second
        {"3", "0 0 640 480"},   // a display the kit does not have: the first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("Display_Number=") + c.number);
        std::ofstream(game.path() / "Game.ini", std::ios::binary) << "Display_Number=" << c.number << "\r\n";
        const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
        EXPECT_EQ(test::ParseVariableDump(outcome.dump).kit.at("windowDisplay"), c.display) << outcome.log;
    }
}

} // namespace
} // namespace tarn
