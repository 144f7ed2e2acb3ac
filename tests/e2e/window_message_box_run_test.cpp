// Whole windowed runs of tarn-player under Xvfb on a desktop without a dialog helper: the message boxes that the
// desktop cannot show are drawn in the game window and answered there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/demo_events.h"
#include "support/game_builder.h"
#include "support/json.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

// A run in a window on a private X server where no desktop box can show: no zenity or kdialog on the player's
// PATH (an empty folder), and only the server's built-in fonts, which hold none that SDL's own X11 box asks for.
// The window may lack the focus without a window manager: the game runs in the background. SDL tries its own X11
// box in a forked child, which allocates: under the address sanitizer, whose allocator has no fork handlers, a
// thread allocating at the fork left the child (and the run) waiting forever on a loaded machine. The player waits
// for its own workers before a fork (the SoundFont loader among them, which starts no thread of the synth library's);
// the driver draws on the calling thread and keeps no shader cache thread.
test::PlayerRun WindowedRun(const std::filesystem::path& emptyFolder, int frames, std::string input,
                            std::vector<int> dumps, std::vector<int> shots) {
    test::PlayerRun run = test::ScriptedRun(frames, std::move(input), std::move(dumps), std::move(shots));
    run.env = std::string("TARN_HEADLESS=0 SDL_VIDEODRIVER=x11 LP_NUM_THREADS=0 MESA_SHADER_CACHE_DISABLE=true ") +
              test::kNoSessionBus +
              " " + test::OnXvfb("-screen 0 1024x768x24 -fp built-ins") + " env PATH='" + emptyFolder.string() + "'";
    return run;
}

bool NoWindowCouldOpen(const test::RunOutcome& outcome) {
    return outcome.dump.empty() && outcome.log.find("[dialog]") == std::string::npos;
}

test::VariableDump Dump(const std::string& json) {
    return test::ParseVariableDump(json);
}

const uint8_t* Pixel(const RgbaImage& image, int x, int y) {
    return &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
}

// What a box over the frame `before` left in `shot`: the corners of the frame dimmed, and light text over the dark
// box in the middle, where the frame had none so light.
void ExpectBoxOver(const RgbaImage& before, const RgbaImage& shot) {
    ASSERT_EQ(shot.width, before.width);
    ASSERT_EQ(shot.height, before.height);
    for (auto [x, y] :
         {std::pair{4, 4}, {shot.width - 5, 4}, {4, shot.height - 5}, {shot.width - 5, shot.height - 5}}) {
        const uint8_t* was = Pixel(before, x, y);
        const uint8_t* now = Pixel(shot, x, y);
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(now[c], was[c]) << x << "," << y;
        EXPECT_LT(now[0] + now[1] + now[2], was[0] + was[1] + was[2]) << "dimmed at " << x << "," << y;
    }
    int lightNew = 0, darkNow = 0;
    for (int y = shot.height / 3; y < shot.height * 2 / 3; ++y) {
        for (int x = shot.width / 4; x < shot.width * 3 / 4; ++x) {
            const uint8_t* was = Pixel(before, x, y);
            const uint8_t* now = Pixel(shot, x, y);
            lightNew +=
                now[0] >= 200 && now[1] >= 200 && now[2] >= 200 && (was[0] < 200 || was[1] < 200 || was[2] < 200);
            darkNow += now[0] <= 60 && now[1] <= 60 && now[2] <= 60;
        }
    }
    EXPECT_GT(lightNew, 300) << "the box's text, light where the frame was not";
    EXPECT_GT(darkNow, shot.width * shot.height / 24) << "the box itself";
}

bool SkipWithoutXvfb() {
    return test::OnXvfb("").empty();
}

TEST(WindowMessageBoxRun, ADamagedMapShowsItsBoxInTheWindowAndConfirmEndsTheGame) {
    if (SkipWithoutXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    // Frame 5 moves the hero to map 1, whose start byte is wrong: an OK box, after which the game ends in that
    // frame.
    test::TempDir game, emptyFolder;
    test::BuildGame(
        test::DemoWithEvents("[" + test::EventAtFrame(0, 5, R"({"code": 130, "args": [-1, 5, 5, 1]})") + "]",
                             R"({"RunWhenInactive": 1})"),
        game.path());
    const std::filesystem::path map = game.path() / "Data/MapData/Map001.mps";
    std::string bytes;
    {
        std::ifstream in(map, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_EQ(bytes.substr(10, 5), "TARNM") << "a plain map file";
    ASSERT_EQ(bytes[24], 'e') << "its start byte";
    bytes[24] = 'x';
    std::ofstream(map, std::ios::binary | std::ios::trunc) << bytes;

    const test::RunOutcome outcome = test::RunPlayer(
        game.path(), WindowedRun(emptyFolder.path(), 8, "20 press RETURN\n21 release RETURN\n", {}, {4, 5}));
    if (NoWindowCouldOpen(outcome)) GTEST_SKIP() << "no window could be opened on Xvfb: " << outcome.log;
    EXPECT_NE(outcome.log.find("[dialog] Map move error: Error: Map Data MapData/Map001.mps is corrupted / or is not "
                               "in the correct format."),
              std::string::npos)
        << outcome.log;
    EXPECT_EQ(outcome.log.find("no input can answer"), std::string::npos) << "answered by the key: " << outcome.log;
    ASSERT_FALSE(outcome.dump.empty()) << "the ordinary shut-down ran: " << outcome.log;
    EXPECT_EQ(Dump(outcome.dump).ints.at(9000028), 5) << "the game ended in the frame of the box";
    ASSERT_EQ(outcome.shots.count(4), 1u) << outcome.log;
    ASSERT_EQ(outcome.shots.count(5), 1u) << "saved while the box was up: " << outcome.log;
    ExpectBoxOver(outcome.shots.at(4), outcome.shots.at(5));
}

TEST(WindowMessageBoxRun, BoxesHoldTheGameUntilAnsweredAndLeaveTheScreenAsItWas) {
    if (SkipWithoutXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    // Boxes in frames 5, 6 and 9, each followed by a variable set; only frames 4 and 8 are drawn. Each poll of a
    // box is an input update of the script, so the frame after a box sees the update after the one that let its
    // answer go.
    const auto box = [](int frame, int variable) {
        return test::EventAtFrame(frame, frame,
                                  R"({"code": 106, "strings": ["MessageBox:Saved.\nThe game goes on."]}, )" +
                                      test::SetLine(variable, 1));
    };
    const std::string events = "[" + box(5, 2000001) + ", " + box(6, 2000002) + ", " + box(9, 2000003) + "]";
    test::TempDir game, emptyFolder;
    test::BuildGame(test::DemoWithEvents(events, R"({"RunWhenInactive": 1})"), game.path());
    std::ofstream(game.path() / "Game.ini", std::ios::binary) << "FrameSkip=2\r\n";
    // Frame 5 (update 4) brings its box up with the left button held: only a new click, at update 12, answers.
    // Frame 6 (update 14) brings the next one, which confirm answers at update 20. Frame 9 (update 24) brings the
    // last one, through which the window is closed.
    const std::string input = test::UpdateNumberMoves(40) +
                              "4 mouse press left\n8 mouse release left\n12 mouse press left\n13 mouse release left\n"
                              "20 press RETURN\n21 release RETURN\n30 close\n";
    const test::RunOutcome outcome =
        test::RunPlayer(game.path(), WindowedRun(emptyFolder.path(), 12, input, {6, 7}, {4, 5, 6, 7}));
    if (NoWindowCouldOpen(outcome)) GTEST_SKIP() << "no window could be opened on Xvfb: " << outcome.log;
    EXPECT_NE(outcome.log.find("[dialog] Message: Saved. / The game goes on."), std::string::npos) << outcome.log;
    EXPECT_EQ(outcome.log.find("no input can answer"), std::string::npos) << outcome.log;
    ASSERT_FALSE(outcome.dump.empty()) << outcome.log;
    EXPECT_EQ(Dump(outcome.frameDumps.at(6)).ints.at(9000071), 14) << "the click let go at update 13";
    EXPECT_EQ(Dump(outcome.frameDumps.at(7)).ints.at(9000071), 22) << "confirm let go at update 21";
    const test::VariableDump end = Dump(outcome.dump);
    EXPECT_EQ(end.ints.at(9000028), 9) << "the close ended the game in the frame of the last box";
    for (int32_t variable : {2000001, 2000002, 2000003})
        EXPECT_EQ(end.ints.at(variable), 1) << "the line after box " << variable;
    for (int frame : {4, 5, 6, 7})
        ASSERT_EQ(outcome.shots.count(frame), 1u) << frame << ": " << outcome.log;
    ExpectBoxOver(outcome.shots.at(4), outcome.shots.at(5));
    ExpectBoxOver(outcome.shots.at(4), outcome.shots.at(6));
    EXPECT_EQ(outcome.shots.at(7).pixels, outcome.shots.at(4).pixels) << "the screen as frame 4 left it";
}

// A stop signal while a box stands in the window ends the box as the window's close does, and the game through
// its ordinary shut-down. The signal goes once the box has been saved to its screenshot; the input could answer
// the box only at update 600, when the script has no more to give.
TEST(WindowMessageBoxRun, AStopSignalEndsTheBoxAndTheGameThroughItsShutDown) {
    if (SkipWithoutXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    const std::string events =
        "[" + test::EventAtFrame(5, 5, R"({"code": 106, "strings": ["MessageBox:Saved."]})") + "]";
    test::TempDir game, emptyFolder;
    test::BuildGame(test::DemoWithEvents(events, R"({"RunWhenInactive": 1})"), game.path());
    test::PlayerRun run = WindowedRun(emptyFolder.path(), 12, test::UpdateNumberMoves(600), {}, {5});
    const std::string shot = (game.path() / "shot_5.png").string();
    const std::string signalAfterShot = " /bin/sh -c '\"$@\" & p=$!; n=0; while [ ! -s \"$0\" ] && [ $n -lt 600 ]; "
                                        "do sleep 0.1; n=$((n + 1)); done; kill -TERM $p; wait $p' '" + shot + "' env PATH='";
    const size_t at = run.env.find(" env PATH='");
    ASSERT_NE(at, std::string::npos);
    run.env.replace(at, std::string(" env PATH='").size(), signalAfterShot);
    const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
    if (NoWindowCouldOpen(outcome)) GTEST_SKIP() << "no window could be opened on Xvfb: " << outcome.log;
    EXPECT_NE(outcome.log.find("[dialog] Message: Saved."), std::string::npos) << outcome.log;
    ASSERT_EQ(outcome.shots.count(5), 1u) << "the box was up when the signal came: " << outcome.log;
    EXPECT_EQ(outcome.log.find("no input can answer"), std::string::npos) << "the box outlived the signal";
    EXPECT_EQ(outcome.exitCode, 143) << outcome.log;
    EXPECT_FALSE(outcome.dump.empty()) << "the shut-down wrote its dump: " << outcome.log;
}

} // namespace
} // namespace tarn
