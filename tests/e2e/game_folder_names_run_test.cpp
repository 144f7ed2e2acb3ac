// Whole runs of the demo game from game folders named in any way: not ASCII, with a blank, not UTF-8, loose and as
// an archive game; messages that name the folder, and a data folder named by a word that is not ASCII.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/text/code_page.h"
#include "support/archive_writer.h"
#include "support/data_file_writer.h"
#include "support/demo_play_through.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// The demo's play-through up to the frame whose commands save to slot 1 (the Keeper's talk, his pictures and the
// number entry on the start map), whose dump the demo's replay test keeps as a golden. The rest of the tour (the
// walk to the second map, the reset and the load) goes the same ways through the file layer.
constexpr int kSaved = 1142;

struct FolderCase {
    const char* label;  // the test's name
    const char* folder; // the game folder's name on disk
    bool archive;       // the data folder packed into "Data.tarn"
};

// The built demo's data folder packed into one archive "Data.tarn" (compressed), its names in the game's code page.
void WriteDemoArchive(const fs::path& game) {
    const fs::path data = fs::path(TARN_DEMO_GAME_DIR) / "Data";
    std::vector<test::ArchiveFileSpec> files;
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = Utf8ToCodePage(fs::relative(entry.path(), data).string(), CodePage::Cp932);
        files.push_back({name, test::ReadBinaryFile(entry.path()), true});
    }
    test::WriteBinaryFile(game / "Data.tarn", test::BuildArchive(files));
}

void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.label;
}

class GameFolderNames : public ::testing::TestWithParam<FolderCase> {};

TEST_P(GameFolderNames, TheDemoPlaysAsFromAnyFolder) {
    const FolderCase& c = GetParam();
    test::TempDir parent;
    const fs::path game = parent.path() / c.folder;
    fs::create_directories(game);
    if (c.archive)
        WriteDemoArchive(game);
    else
        fs::copy(fs::path(TARN_DEMO_GAME_DIR) / "Data", game / "Data", fs::copy_options::recursive);
    // As a newcomer starts it: the game folder as the first word.
    test::PlayerRun tour = test::ScriptedRun(kSaved, test::kDemoPlayThrough, {kSaved});
    tour.words = "'" + game.string() + "'";
    const test::RunOutcome run = test::RunPlayer(game, tour);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(run.log.find("[dialog]"), std::string::npos) << run.log; // no "Map file name ... not present"
    EXPECT_EQ(run.errorLog, "");
    EXPECT_TRUE(fs::is_regular_file(game / "Save/SaveData01.sav")) << "the save lands in the game folder";
    EXPECT_EQ(test::CompareFrameDumpWithGolden("demo_replay", kSaved, run.frameDumps.at(kSaved)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Demo, GameFolderNames,
    ::testing::Values(FolderCase{"JapaneseLoose", "日本語のゲーム", false}, FolderCase{"AccentLoose", "café", false},
                      FolderCase{"BlankLoose", "My Game", false}, FolderCase{"JapaneseArchive", "日本語のゲーム", true},
                      FolderCase{"AccentArchive", "café", true}, FolderCase{"BlankArchive", "My Game", true}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return info.param.label; });

// A folder name that is not UTF-8 ("日本" in Shift-JIS bytes, as an old unzip leaves a name) is the system's too:
// the start, which reads "Game.dat", the databases, the common events, the tilesets and the start map, finds them all.
TEST(GameFolderNames, AFolderNameThatIsNotUtf8Plays) {
    test::TempDir parent;
    const fs::path game = parent.path() / "\x93\xFA\x96\x7B";
    fs::create_directories(game);
    fs::copy(fs::path(TARN_DEMO_GAME_DIR) / "Data", game / "Data", fs::copy_options::recursive);
    const test::RunOutcome run = test::RunPlayer(game, test::ScriptedRun(3, ""));
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(run.log, "");
    EXPECT_EQ(run.errorLog, "");
}

// A message that names a file shows the game folder as the game holds it, in its code page, so it reads as the
// folder's name where the code page has its characters, with "?" for each one it lacks (the demo is Japanese).
TEST(GameFolderNames, AMessageNamesTheFolderReadably) {
    const struct {
        const char* folder;
        const char* shown;
    } cases[] = {{"日本語のゲーム", "日本語のゲーム"}, {"café", "caf?"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        test::TempDir parent;
        const fs::path game = parent.path() / c.folder;
        fs::create_directories(game);
        fs::copy(fs::path(TARN_DEMO_GAME_DIR) / "Data", game / "Data", fs::copy_options::recursive);
        fs::remove(game / "Data/MapData/Map000.mps");
        const test::RunOutcome run = test::RunPlayer(game, test::ScriptedRun(3, ""));
        EXPECT_EQ(run.exitCode, 1) << run.log; // the missing map ends the game
        const std::string path = parent.path().string() + "/" + c.shown + "/Data/MapData/Map000.mps";
        EXPECT_NE(run.log.find(" " + path + " "), std::string::npos) << run.log; // in the game's own language
    }
}

// The data folder's word is one of the game's words: typed in the system's UTF-8, it names the folder and the
// game reads it (system string 52) in its own code page.
TEST(GameFolderNames, TheDataFolderWordIsAGameWord) {
    test::TempDir parent;
    const fs::path game = parent.path() / "日本語のゲーム";
    fs::create_directories(game);
    fs::copy(fs::path(TARN_DEMO_GAME_DIR) / "Data", game / "データ", fs::copy_options::recursive);
    test::PlayerRun run = test::ScriptedRun(3, "");
    run.words = "-b データ"; // the game folder in TARN_GAME_DIR
    const test::RunOutcome outcome = test::RunPlayer(game, run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    EXPECT_EQ(outcome.log.find("[dialog]"), std::string::npos) << outcome.log;
    EXPECT_EQ(test::ParseVariableDump(outcome.dump).strings.at(9900052), "8366815b835e2f"); // "データ/" in CP932
}

} // namespace
} // namespace tarn
