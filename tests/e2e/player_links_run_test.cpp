// Whole runs of tarn-player on the demo's map with events of their own: the system values that read and move
// the mouse, the key bindings and the window, and the error report's band and wait, all through the running
// player's own records and kit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <sstream>
#include <utility>

#include "support/demo_events.h"
#include "support/game_builder.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

using test::DumpHex;

test::VariableDump Dump(const std::string& json) {
    return test::ParseVariableDump(json);
}

// Copies system strings into the running common event's string slots 5, 6, ... (15000000 + 100 x event + slot).
std::string CopyStrings(int event, std::initializer_list<int> strings) {
    std::string lines;
    int slot = 5;
    for (int n : strings)
        lines += std::string(lines.empty() ? "" : ", ") + R"({"code": 122, "args": [)" +
                 std::to_string(15000000 + 100 * event + slot++) + ", 1, " + std::to_string(9900000 + n) + "]}";
    return lines;
}

TEST(PlayerLinksRun, MouseKeyBindingAndWindowValuesGoThroughTheRunningPlayer) {
    // Frame 2 takes the binding names; frame 3 rebinds (a swap, a pad code, two codes out of range), moves the
    // pointer and takes the names again; the window loses the focus in frame 6 and gets it back in frame 7; F12
    // in frame 9 resets the game, whose frame 2 takes the names once more.
    const std::string events =
        "[" + test::EventAtFrame(0, 2, CopyStrings(0, {1, 2, 3, 4, 6})) + ", " +
        test::EventAtFrame(1, 3,
                           test::SetLine(9000052, 145) + ", " + test::SetLine(9000055, 318) + ", " +
                               test::SetLine(9000056, 321) + ", " + test::SetLine(9000054, 356) + ", " +
                               test::SetLine(9000071, 123) + ", " + test::SetLine(9000072, 45) + ", " +
                               CopyStrings(1, {1, 2, 4})) +
        "]";
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents(events), game.path());
    const std::string input = "0 mouse move 200 150\n5 focus off\n6 focus on\n8 press F12\n9 release F12\n";
    const test::RunOutcome outcome = test::RunPlayer(game.path(), test::ScriptedRun(11, input, {2, 3, 4, 6, 7}));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;

    const std::string z = DumpHex("Z"), x = DumpHex("X");
    const test::VariableDump start = Dump(outcome.frameDumps.at(2));
    const test::VariableDump afterReset = Dump(outcome.dump);
    ASSERT_EQ(afterReset.ints.at(9000120), 1) << "the F12 reset";
    ASSERT_EQ(afterReset.ints.at(9000028), 2);
    for (const test::VariableDump* dump : {&start, &afterReset}) {
        SCOPED_TRACE(dump == &start ? "after the start" : "after the reset");
        const int32_t bindings[] = {144, 145, 146, 301, 302, 303};
        for (int32_t n = 52; n <= 57; ++n)
            EXPECT_EQ(dump->ints.at(9000000 + n), bindings[n - 52]) << n;
        const std::string names[] = {z, x, DumpHex("C"), DumpHex("Button 1"), DumpHex("Button 3")};
        for (int slot = 0; slot < 5; ++slot)
            EXPECT_EQ(dump->strings.at(15000005 + slot), names[slot]) << slot;
        EXPECT_EQ(dump->ints.at(9000111), 1);
    }
    EXPECT_EQ(start.ints.at(9000071), 200);
    EXPECT_EQ(start.ints.at(9000072), 150);
    EXPECT_EQ(afterReset.ints.at(9000071), 123) << "the pointer stays where the game put it";

    const test::VariableDump rebound = Dump(outcome.frameDumps.at(3));
    EXPECT_EQ(rebound.ints.at(9000052), 145);
    EXPECT_EQ(rebound.ints.at(9000053), 144) << "the swap";
    EXPECT_EQ(rebound.ints.at(9000054), 146) << "356 is out of range";
    EXPECT_EQ(rebound.ints.at(9000055), 307) << "318 binds the mask of 307";
    EXPECT_EQ(rebound.ints.at(9000056), 302) << "321 is out of range";
    EXPECT_EQ(rebound.strings.at(15000105), x);
    EXPECT_EQ(rebound.strings.at(15000106), z);
    EXPECT_EQ(rebound.strings.at(15000107), DumpHex("Button 7"));
    // The next update reads the pointer where the write put it.
    const test::VariableDump moved = Dump(outcome.frameDumps.at(4));
    EXPECT_EQ(moved.ints.at(9000071), 123);
    EXPECT_EQ(moved.ints.at(9000072), 45);
    EXPECT_EQ(Dump(outcome.frameDumps.at(6)).ints.at(9000111), 0) << "focus off";
    EXPECT_EQ(Dump(outcome.frameDumps.at(7)).ints.at(9000111), 1) << "focus on";
    EXPECT_EQ(outcome.errorLog, "") << "nothing reported outside test play";
}

TEST(PlayerLinksRun, TheMouseReadsAndMovesInGamePixelsAtScaleTwo) {
    test::TempDir game;
    test::BuildGame(
        test::DemoWithEvents("[" + test::EventAtFrame(0, 2, test::SetLine(9000071, 50)) + "]", R"({"TileSize": 16})"),
        game.path());
    const test::RunOutcome outcome = test::RunPlayer(game.path(), test::ScriptedRun(3, "0 mouse move 201 151\n", {1}));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    const test::VariableDump first = Dump(outcome.frameDumps.at(1));
    ASSERT_EQ(first.ints.at(9000116), 320) << "a 320 x 240 game";
    EXPECT_EQ(first.ints.at(9000071), 100);
    EXPECT_EQ(first.ints.at(9000072), 75);
    const test::VariableDump last = Dump(outcome.dump);
    EXPECT_EQ(last.ints.at(9000071), 50);
    EXPECT_EQ(last.ints.at(9000072), 75);
}

// The class that serves each link the game reads, the error sink and the report's context: the running player's
// own, never a stand-in such as the logging sink or the stored report context, and never left null.
const std::map<std::string, std::string> kPlayerLinks = {
    {"CDataBase", "Database"},
    {"DataBase", "Database"},
    {"SysDataBase", "Database"},
    {"choiceWindow", "ChoiceWindow"},
    {"clock", "FixedCalendarClock"}, // the run's TARN_CALENDAR_TIME
    {"commonEvents", "CommonEventList"},
    {"downloadJob", "DownloadJob"},
    {"errorReportContext", "RuntimeErrorReportContext"},
    {"errorSink", "KitErrorSink"},
    {"eventWorld", "MapState"},
    {"frameInput", "RuntimeFrameInput"},
    {"inputState", "RuntimeInputLink"},
    {"interpreterSeam", "ShellMainInterpreter"},
    {"mainInterpreter", "ShellMainInterpreter"},
    {"mapChips", "MapState"},
    {"mapState", "MapStateLink"},
    {"messageCodes", "MessageCodeService"},
    {"messageWindow", "MessageWindow"},
    {"soundManager", "SoundManager"},
    {"transitionScreen", "GameSystemTransitionScreen"},
    {"window", "RuntimeGameWindow"},
};

TEST(PlayerLinksRun, EveryLinkIsThePlayersOwnAfterTheStartAndAfterAnF12Reset) {
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents("[]"), game.path());
    // The reset in frame 2.
    const test::RunOutcome outcome =
        test::RunPlayer(game.path(), test::ScriptedRun(3, "1 press F12\n2 release F12\n", {1, 3}));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    const test::VariableDump afterReset = Dump(outcome.frameDumps.at(3));
    ASSERT_EQ(afterReset.ints.at(9000120), 1) << "the F12 reset";
    EXPECT_EQ(Dump(outcome.frameDumps.at(1)).links, kPlayerLinks) << "after the start";
    EXPECT_EQ(afterReset.links, kPlayerLinks) << "after the reset";
}

// The kit's cursor after a frame: its own flag and SDL's agree.
bool CursorShown(const test::VariableDump& dump) {
    EXPECT_EQ(dump.kit.at("cursorShown"), dump.kit.at("sdlCursorShown")) << "the kit passed its flag on to SDL";
    return dump.kit.at("cursorShown") == "1";
}

TEST(PlayerLinksRun, SystemValue74HidesTheKitsCursorAndShowsItAgain) {
    // 74 = 0 in frame 2 and 1 in frame 4, with the pointer over the window; 0 again in frame 6, while the window
    // has lost the focus; 1 in frame 7 and 0 in frame 8, with the window back and the pointer above its client
    // area (over the title bar).
    const std::string events = "[" + test::EventAtFrame(0, 2, test::SetLine(9000074, 0)) + ", " +
                               test::EventAtFrame(1, 4, test::SetLine(9000074, 1)) + ", " +
                               test::EventAtFrame(2, 6, test::SetLine(9000074, 0)) + ", " +
                               test::EventAtFrame(3, 7, test::SetLine(9000074, 1)) + ", " +
                               test::EventAtFrame(4, 8, test::SetLine(9000074, 0)) + "]";
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents(events), game.path());
    const test::RunOutcome outcome = test::RunPlayer(
        game.path(), test::ScriptedRun(8, "0 mouse move 100 100\n5 focus off\n6 focus on\n7 mouse move 100 -5\n",
                                       {1, 2, 3, 4, 6, 8}));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    const std::map<int, std::pair<bool, int64_t>> expected = {
        {1, {true, 1}}, {2, {false, 0}}, {3, {false, 0}}, {4, {true, 1}}, {6, {true, 0}}, {8, {true, 0}}};
    for (const auto& [frame, want] : expected) {
        SCOPED_TRACE("after frame " + std::to_string(frame));
        const test::VariableDump dump = Dump(outcome.frameDumps.at(frame));
        EXPECT_EQ(CursorShown(dump), want.first);
        EXPECT_EQ(dump.ints.at(9000074), want.second);
    }
}

// The clip rectangle the lock gives a 640 x 480 screen: the window's client area at `scale`, in screen pixels.
std::string LockedClip(const test::VariableDump& dump, int scale = 1) {
    std::istringstream origin(dump.kit.at("windowOrigin"));
    int x = 0, y = 0;
    origin >> x >> y;
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 640 * scale) + " " +
           std::to_string(y + 480 * scale);
}

TEST(PlayerLinksRun, SystemValues69And70LockAndFreeTheKitsCursorClip) {
    // Frame 2 turns the lock on while it is not allowed; frame 3 allows it; frame 4 turns it off, frame 5 on
    // again (5 counts as 1). F9 turns it off in frame 6 and on in frame 8. F11 in frame 10 goes full screen while
    // the window loses the focus for frame 11: the lock is applied again in frame 12, when the window is back.
    // F11 in frame 13 goes back to the window; F12 in frame 15 resets the game.
    const std::string events = "[" + test::EventAtFrame(0, 2, test::SetLine(9000070, 1)) + ", " +
                               test::EventAtFrame(1, 3, test::SetLine(9000069, 1)) + ", " +
                               test::EventAtFrame(2, 4, test::SetLine(9000070, 0)) + ", " +
                               test::EventAtFrame(3, 5, test::SetLine(9000070, 5)) + "]";
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents(events), game.path());
    const std::string input = "5 press F9\n6 release F9\n7 press F9\n8 release F9\n"
                              "9 press F11\n10 release F11\n10 focus off\n11 focus on\n12 press F11\n13 release F11\n"
                              "14 press F12\n15 release F12\n";
    const test::RunOutcome outcome =
        test::RunPlayer(game.path(), test::ScriptedRun(16, input, {1, 2, 3, 4, 5, 6, 8, 11, 12, 14, 16}));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    struct Step {
        int frame;
        bool locked;
        int64_t mode, allowed; // system values 70 (-1: not checked) and 69
        const char* what;
    };
    const Step steps[] = {
        {1, false, -1, 0, "the start: free"},
        {2, false, 1, 0, "the lock on but not allowed"},
        {3, true, 1, 1, "allowed"},
        {4, false, 0, 1, "the lock off"},
        {5, true, 1, 1, "on again"},
        {6, false, 0, 1, "F9 turns it off"},
        {8, true, 1, 1, "F9 turns it on"},
        {11, true, 1, 1, "full screen, but the window is inactive: nothing applies it again"},
        {12, false, 1, 1, "the window is active again: the full screen frees it"},
        {14, true, 1, 1, "back in the window"},
        {16, false, -1, 0, "the reset frees it"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const test::VariableDump dump = Dump(outcome.frameDumps.at(step.frame));
        if (step.mode >= 0) {
            EXPECT_EQ(dump.ints.at(9000070), step.mode);
        }
        EXPECT_EQ(dump.ints.at(9000069), step.allowed);
        EXPECT_EQ(dump.kit.at("cursorClip"), step.locked ? LockedClip(dump) : "");
        EXPECT_EQ(dump.kit.at("sdlMouseRect"), step.locked ? "0 0 640 480" : "") << "SDL's own rectangle";
    }
    EXPECT_EQ(Dump(outcome.frameDumps.at(16)).ints.at(9000120), 1) << "the F12 reset";
}

TEST(PlayerLinksRun, UnderXvfbTheLockFollowsTheWindowToScaleTwo) {
    const std::string onXvfb = test::OnXvfb("-screen 0 1600x1200x24");
    if (onXvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    // A real window: the lock in frame 2 clips to its client area; F4 in frame 4 doubles the window, and the
    // clip with it.
    const std::string events =
        "[" + test::EventAtFrame(0, 2, test::SetLine(9000070, 1) + ", " + test::SetLine(9000069, 1)) + "]";
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents(events, R"({"RunWhenInactive": 1})"), game.path());
    test::PlayerRun run = test::ScriptedRun(5, "3 press F4\n4 release F4\n", {2, 5});
    run.env = std::string("TARN_HEADLESS=0 SDL_VIDEODRIVER=x11 ") + test::kNoSessionBus + " " + onXvfb;
    const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
    if (outcome.exitCode != 0 && outcome.frameDumps.at(2).empty())
        GTEST_SKIP() << "no window could be opened on Xvfb: " << outcome.log;
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    const test::VariableDump one = Dump(outcome.frameDumps.at(2)), two = Dump(outcome.frameDumps.at(5));
    EXPECT_EQ(one.kit.at("cursorClip"), LockedClip(one, 1));
    EXPECT_EQ(one.kit.at("sdlMouseRect"), "0 0 640 480");
    EXPECT_EQ(two.kit.at("cursorClip"), LockedClip(two, 2));
    EXPECT_EQ(two.kit.at("sdlMouseRect"), "0 0 1280 960");
}

// A picture whose file is missing: the report's detail names the path, long enough to take two lines.
std::string MissingPicture() {
    return R"({"code": 150, "args": [0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0], "strings": ["Picture/)" +
           std::string(140, 'n') + R"(.png"]})";
}

// "FrameSkip=2" draws every fourth frame: frame 4 draws the map, and frame 5, which reports, is not drawn over
// the band.
void DrawEveryFourthFrame(const std::filesystem::path& game) {
    std::ofstream(game / "Game.ini", std::ios::binary) << "FrameSkip=2\r\n";
}

TEST(PlayerErrorScreen, TheBandIsDrawnOverTheMapAtItsFixedPlace) {
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents("[" + test::EventAtFrame(0, 5, MissingPicture()) + "]"), game.path());
    DrawEveryFourthFrame(game.path());
    const test::RunOutcome outcome = test::RunPlayer(game.path(), test::ScriptedRun(5, "", {}, {5}));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    ASSERT_EQ(outcome.shots.count(5), 1u) << outcome.log;
    EXPECT_NE(outcome.log.find("[error report] [Picture] file read error"), std::string::npos) << outcome.log;
    test::RunOutcome golden = outcome;
    golden.shots[5] = test::CropImage(outcome.shots.at(5), {0, 176, 640, 128});
    EXPECT_EQ(test::CompareRunWithGoldens("error_band", golden), "");
}

// The wait for a report of frame 2, measured by the pointer: the script moves it to x = the input update's
// number, so a frame's system value 71 tells which update it saw. Without a wait frame 3 sees update 2.
TEST(PlayerErrorScreen, TheWaitHoldsTheFramesUntilConfirmOrAQuit) {
    const std::string moves = test::UpdateNumberMoves(40);
    // The line after the report sets V1: a quit stops every interpreter in that frame.
    const std::string events =
        "[" + test::EventAtFrame(0, 2, MissingPicture() + ", " + test::SetLine(2000001, 1)) + "]";
    struct Case {
        const char* what;
        const char* policy;
        std::string input;
        int updateOfFrame3; // -1: the game ended in frame 2
    };
    const Case cases[] = {
        {"headless default: no wait", "", moves, 2},
        {"a new confirm at update 20", "wait", moves + "20 press Z\n21 release Z\n", 21},
        {"a new left click at update 20", "wait", moves + "20 mouse press left\n", 21},
        {"confirm held from before: the eleventh poll", "wait", moves + "1 press Z\n", 13},
        {"cancel does not end it", "wait", moves + "5 press X\n9 press Z\n", 10},
        {"the window closes during the wait", "wait", moves + "10 close\n", -1},
        {"nothing left that could confirm", "wait", "", -1},
    };
    test::TempDir game;
    test::BuildGame(test::DemoWithEvents(events), game.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::PlayerRun run = test::ScriptedRun(4, c.input, {3});
        if (*c.policy) run.env = std::string("TARN_ERROR_POLICY=") + c.policy;
        const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
        // A game that did not get past the report ended by a data error: exit code 1.
        ASSERT_EQ(outcome.exitCode, c.updateOfFrame3 < 0 ? 1 : 0) << outcome.log;
        EXPECT_NE(outcome.errorLog.find("[Picture] file read error\r\n"), std::string::npos) << outcome.errorLog;
        EXPECT_NE(outcome.log.find("[error report] [Picture] file read error"), std::string::npos) << "the band";
        const test::VariableDump end = Dump(outcome.dump);
        if (c.updateOfFrame3 < 0) {
            EXPECT_EQ(end.ints.at(9000028), 2) << "the game ended in the frame of the report";
            EXPECT_EQ(end.ints.at(2000001), 0) << "no command ran after the quit";
            EXPECT_EQ(outcome.frameDumps.at(3), "");
        } else {
            EXPECT_EQ(end.ints.at(2000001), 1);
            EXPECT_EQ(Dump(outcome.frameDumps.at(3)).ints.at(9000071), c.updateOfFrame3);
        }
    }
}

TEST(PlayerErrorScreen, AReportWhileTheWindowClosesOnlyWritesTheLogAndEndsTheGame) {
    test::TempDir game;
    test::BuildGame(
        test::DemoWithEvents("[" + test::EventAtFrame(0, 2, MissingPicture() + ", " + test::SetLine(2000001, 1)) + "]"),
        game.path());
    test::PlayerRun run = test::ScriptedRun(4, "1 close\n"); // in the input update of frame 2, before its events run
    run.env = "TARN_ERROR_POLICY=wait";
    const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_NE(outcome.errorLog.find("[Picture] file read error\r\n"), std::string::npos) << outcome.errorLog;
    EXPECT_EQ(outcome.log.find("[error report]"), std::string::npos) << "no band, no wait: " << outcome.log;
    EXPECT_EQ(Dump(outcome.dump).ints.at(2000001), 0);
}

TEST(PlayerErrorScreen, AWindowedRunUnderXvfbShowsTheBandForADamagedSaveAndWaits) {
    const std::string onXvfb = test::OnXvfb("-screen 0 1024x768x24");
    if (onXvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    // Frame 5, not drawn, loads the damaged slot 1 and goes on.
    const std::string events =
        "[" + test::EventAtFrame(0, 5, R"({"code": 220, "args": [1, 1]}, )" + test::SetLine(2000006, 1)) + "]";
    test::Json spec = test::Json::Parse(test::DemoWithEvents(events, R"({"RunWhenInactive": 1})"));
    spec.Set("saves", test::Json::Parse(R"([{"path": "Save/SaveData01.sav", "scrambled": true,
        "ints": {"2000006": 77}}])"));
    test::TempDir game;
    test::WriteGameFiles(test::BuildGameFiles(spec), game.path());
    const std::filesystem::path save = game.path() / "Save/SaveData01.sav";
    std::string bytes;
    {
        std::ifstream in(save, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 100u);
    bytes[60] = static_cast<char>(bytes[60] ^ 0x40);
    std::ofstream(save, std::ios::binary | std::ios::trunc) << bytes;
    DrawEveryFourthFrame(game.path());

    // No TARN_ERROR_POLICY: a windowed run waits; Z at update 20 confirms.
    test::PlayerRun run = test::ScriptedRun(6, test::UpdateNumberMoves(40) + "20 press Z\n21 release Z\n", {6}, {5});
    run.env = std::string("TARN_HEADLESS=0 SDL_VIDEODRIVER=x11 ") + test::kNoSessionBus + " " + onXvfb;
    const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
    if (outcome.exitCode != 0 && outcome.log.find("[error report]") == std::string::npos)
        GTEST_SKIP() << "no window could be opened on Xvfb: " << outcome.log;
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_TRUE(std::filesystem::exists(game.path() / "Save/SaveData01.sav.broken"));
    EXPECT_NE(outcome.errorLog, "");
    EXPECT_EQ(Dump(outcome.dump).ints.at(2000006), 1) << "the event went on after the confirm";
    EXPECT_EQ(Dump(outcome.frameDumps.at(6)).ints.at(9000071), 21) << "frame 5 waited through updates 5 to 20";
    // The band over the map: dark green at 240 of 255 below its texts; the map above it is not.
    ASSERT_EQ(outcome.shots.count(5), 1u) << outcome.log;
    const RgbaImage& shot = outcome.shots.at(5);
    auto pixel = [&](int x, int y) { return &shot.pixels[(static_cast<size_t>(y) * shot.width + x) * 4]; };
    for (int x : {5, 320, 630}) {
        const uint8_t* band = pixel(x, 282);
        EXPECT_LE(band[0], 20) << x;
        EXPECT_GE(band[1], 40) << x;
        EXPECT_LE(band[1], 70) << x;
        EXPECT_LE(band[2], 20) << x;
    }
    const uint8_t* above = pixel(320, 100);
    EXPECT_FALSE(above[0] <= 20 && above[1] >= 40 && above[1] <= 70 && above[2] <= 20) << "the map above the band";
}

// With a window too, TARN_ERROR_POLICY decides (the default, a wait, has the test above): "continue" goes on at
// once, "fail" exits with code 3. The report comes in frame 2; a confirm at update 20 would end a wait.
TEST(PlayerErrorScreen, TheErrorPolicyHoldsInAWindowedRunToo) {
    const std::string onXvfb = test::OnXvfb("-screen 0 1024x768x24");
    if (onXvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    test::TempDir game;
    test::BuildGame(
        test::DemoWithEvents("[" + test::EventAtFrame(0, 2, MissingPicture() + ", " + test::SetLine(2000001, 1)) + "]"),
        game.path());
    for (const auto& [policy, code] : {std::pair{"continue", 0}, {"fail", 3}}) {
        SCOPED_TRACE(policy);
        test::PlayerRun run = test::ScriptedRun(4, test::UpdateNumberMoves(40) + "20 press Z\n21 release Z\n", {3});
        run.env = std::string("TARN_ERROR_POLICY=") + policy + " TARN_HEADLESS=0 SDL_VIDEODRIVER=x11 " +
                  test::kNoSessionBus + " " + onXvfb;
        const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
        if (outcome.log.find("[error report]") == std::string::npos)
            GTEST_SKIP() << "no window could be opened on Xvfb: " << outcome.log;
        ASSERT_EQ(outcome.exitCode, code) << outcome.log;
        if (code == 0) {
            EXPECT_EQ(Dump(outcome.frameDumps.at(3)).ints.at(9000071), 2) << "no wait: frame 3 read update 2";
            EXPECT_EQ(Dump(outcome.dump).ints.at(2000001), 1);
        } else {
            EXPECT_NE(outcome.log.find("[error report] TARN_ERROR_POLICY=fail: exiting with code 3"), std::string::npos)
                << outcome.log;
        }
    }
}

} // namespace
} // namespace tarn
