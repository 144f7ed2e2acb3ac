// The demo game played through by scripted keys and pad, headless on the virtual clock: its scenes against
// golden frames and dumps, a save and a load that give the state back, a reset to the title, and the same
// run twice giving the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "platform/text/font_matcher.h"
#include "support/demo_play_through.h"
#include "support/load_differences.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// Frames after whose present the screen or the variables are taken.
constexpr int kTitle = 95;          // the title's pictures and choice
constexpr int kEveryCode = 400;     // the message with every text code, at its key wait
constexpr int kPicturesMoving = 930; // pictures moving, turning, zooming and fading
constexpr int kChoice = 1135;       // the Keeper's choice, its cursor on the third line
constexpr int kSaved = 1142;        // the frame whose commands saved to slot 1
constexpr int kAcrossEdge = 1444;   // the party stepping from column 0 to column 39 of the looping map
constexpr int kPastEdge = 1448;     // the hero on column 39
constexpr int kMidTransition = 1645; // the fade of the transfer to the Stone Court
constexpr int kTitleAgain = kTitle + 1921; // as many frames after the reset as the first title after the start
constexpr int kLoaded = 2033;       // the frame after the load's: the run ends here

test::PlayerRun DemoRun() {
    test::PlayerRun run;
    run.frames = kLoaded;
    run.input = test::kDemoPlayThrough;
    run.shots = {kTitle, kEveryCode, kPicturesMoving, kChoice, kAcrossEdge, kMidTransition, kTitleAgain};
    run.dumps = {kSaved, kPastEdge};
    return run;
}

// The game's faces (none named in "Game.dat", so the default face of either language and its fallback) as
// the player resolves them; empty when every one is an IPA face, else which one is not.
std::string FacesNotIpa() {
    std::string missing;
    for (const char* face : {"ＭＳ ゴシック", "MS UI Gothic", "Meiryo UI"}) {
        const FontFaceFile file = FontResolveFace(face, 1);
        if (file.family.rfind("IPA", 0) != 0)
            missing += std::string(face) + " -> " + (file.path.empty() ? "nothing" : file.path) + "; ";
    }
    return missing;
}

TEST(DemoReplay, ThePlayThroughMatchesItsGoldensAndRepeatsByteForByte) {
    const std::string notIpa = FacesNotIpa();
    if (!notIpa.empty()) GTEST_SKIP() << "the demo's goldens need the IPA fonts (scripts/setup-deps): " << notIpa;

    // The same run twice, side by side in two copies of the built demo's data (no settings, no saves).
    test::TempDir first, second;
    for (const test::TempDir* game : {&first, &second})
        fs::copy(fs::path(TARN_DEMO_GAME_DIR) / "Data", game->path() / "Data", fs::copy_options::recursive);
    test::RunOutcome one, two;
    std::thread other([&] { two = test::RunPlayer(second.path(), DemoRun()); });
    one = test::RunPlayer(first.path(), DemoRun());
    other.join();
    ASSERT_EQ(one.exitCode, 0) << one.log;
    ASSERT_EQ(two.exitCode, 0) << two.log;
    EXPECT_EQ(test::RunDifferences(one, two), "");

    ASSERT_EQ(one.shots.size(), DemoRun().shots.size()) << one.log;
    EXPECT_EQ(one.shots.at(kTitleAgain).pixels, one.shots.at(kTitle).pixels) << "the reset shows the title afresh";
    EXPECT_TRUE(fs::exists(first.path() / "Save/SaveData01.sav"));

    // What a load gives back: the dump of the saving frame against the dump after the load's.
    const test::VariableDump saved = test::ParseVariableDump(one.frameDumps.at(kSaved));
    const test::VariableDump loaded = test::ParseVariableDump(one.dump);
    EXPECT_EQ(test::DumpDifferences(saved, loaded, test::ALoadMayChange), "");
    EXPECT_EQ(saved.ints.at(2000005), 5) << "the number entry's stars";
    EXPECT_EQ(test::ParseVariableDump(one.frameDumps.at(kPastEdge)).ints.at(2000010), 39) << "the hero's column";

    // The goldens, kept small: the text scenes cut to their lines at full size, the fade at every second pixel,
    // and the grassy scenes, whose every pixel differs, at every fourth.
    test::RunOutcome golden = std::move(one);
    golden.shots.erase(kTitleAgain);
    const std::pair<int, test::GoldenArea> areas[] = {{kEveryCode, {8, 296, 624, 136}},
                                                      {kChoice, {312, 144, 200, 128}},
                                                      {kMidTransition, {0, 0, 0, 0, 2}},
                                                      {kPicturesMoving, {0, 0, 0, 0, 4}},
                                                      {kAcrossEdge, {0, 0, 0, 0, 4}}};
    for (const auto& [frame, area] : areas)
        golden.shots[frame] = test::CropImage(golden.shots.at(frame), area);
    EXPECT_EQ(test::CompareRunWithGoldens("demo_replay", golden), "");
}

} // namespace
} // namespace tarn
