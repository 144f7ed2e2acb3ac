// "Game.dat": round trips, the lists that grow and never shrink, the post-processing and damaged files.
#include <gtest/gtest.h>

#include "data/character_set.h"
#include "data/game_basic_info.h"
#include "data/language.h"
#include "data/translation.h"
#include "platform/text/code_page.h"
#include "support/game_data_writer.h"
#include "support/game_folder_scope.h"
#include "support/report_recorder.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

// Fixture for loading a Game.dat image from a temporary game folder. Members are built in
// declaration order and torn down in reverse, so the folder scope is set after the recorder exists
// and is undone before the recorder goes away. This lets each test count the message boxes and
// damage reports a load produced.
class GameDatTest : public ::testing::Test {
protected:
    // A load can switch the global language and character set, as the post-processing cases show.
    // Putting both back to 1 here means the next test starts from the same globals, whatever this
    // one loaded.
    ~GameDatTest() override {
        LanguageIndex = 1;
        SetCharacterSetIndex(1);
    }
    // Writes the image under the fixed name Game.dat in the temporary folder and loads it back by
    // full path. showMessages is passed through unchanged; it decides whether warnings and the
    // missing-file box appear at all.
    bool Load(const std::vector<uint8_t>& image, GameBasicInfo& info, bool showMessages = true) {
        test::WriteBinaryFile(dir.path() / "Game.dat", image);
        return info.Load(dir.str() + "/Game.dat", showMessages);
    }
    // Sets only a few slots and leaves every other entry at the record's defaults. The option list
    // gets one entry past its default size, so the round trip also checks that a file with more
    // options than the default makes the list longer.
    static GameBasicInfo Sample() {
        GameBasicInfo info;
        info.options[FrameRate] = 30;
        info.options[TileSize] = 40;
        info.options[FreeScreenSize] = 1;
        info.options.push_back(77); // a 23rd option byte
        info.numbers[ScreenWidth] = 800;
        info.numbers[ScreenHeight] = 600;
        info.numbers[3] = 5;
        info.strings[GameTitle] = "\x83\x65\x83\x58\x83\x67"; // テスト in CP932
        info.strings[HiddenString] = "hidden-key-123";
        info.strings[GameFontName0 + 1] = "Font";
        info.strings[TitleSuffix] = "beta";
        return info;
    }
    test::TempDir dir;
    test::ReportRecorder dialogs;
    test::GameFolderScope scope{dir.path()}; // over the recorder's: the files lie in the game folder
};

// The same record is written once with a plain head and once with a scrambled one. Both images
// must give identical option, number and string lists, with no damage flag, no report and no box.
TEST_F(GameDatTest, RoundTripsPlainAndScrambled) {
    const GameBasicInfo written = Sample();
    for (bool scrambled : {false, true}) {
        SCOPED_TRACE(scrambled ? "scrambled" : "plain");
        GameBasicInfo info;
        ASSERT_TRUE(Load(test::MakeGameDat(written, test::GameDatHead(scrambled)), info));
        EXPECT_EQ(info.options, written.options);
        EXPECT_EQ(info.numbers, written.numbers);
        EXPECT_EQ(info.strings, written.strings);
        EXPECT_FALSE(info.lastLoad.damaged);
        EXPECT_TRUE(dialogs.reports.empty());
        // Sample's frame rate of 30 gives a factor of 2. This fits the post-processing cases,
        // where a rate of 60 gives 1 and 20 gives 3.
        EXPECT_EQ(info.FrameStepFactor(), 2);
        EXPECT_EQ(dialogs.messageBoxes.size(), 0u);
    }
}

// The first load uses the full record, and the second loads a shorter file into the same object.
// Whatever the shorter file leaves out must keep the first file's values rather than fall back to
// defaults.
TEST_F(GameDatTest, ShortListsKeepEarlierValuesAcrossLoads) {
    GameBasicInfo full = Sample();
    full.options[WholeTileSteps] = 1;
    full.options[Language] = 1;
    GameBasicInfo shorter = Sample();
    // Only indices 0 to 4 remain, so WholeTileSteps and Language come only from the first load.
    // The list-size check below shows the list never shrinks.
    shorter.options.resize(5); // up to FrameRate
    shorter.numbers.resize(3);
    shorter.strings.resize(1);
    GameBasicInfo info;
    ASSERT_TRUE(Load(test::MakeGameDat(full), info));
    ASSERT_TRUE(Load(test::MakeGameDat(shorter), info));
    // Entries beyond the short file's counts keep what the first file gave, not the defaults.
    EXPECT_EQ(info.options.size(), full.options.size());
    EXPECT_EQ(info.option(WholeTileSteps), 1);
    EXPECT_EQ(info.option(Language), 1);
    EXPECT_EQ(info.numbers[ScreenWidth], 800);
    EXPECT_EQ(info.string(TitleSuffix), "beta");
}

// Each case writes only its listed options and numbers into a default record, then checks what the
// loader derives from them. Without FreeScreenSize, the screen size follows the tile size as 20 by
// 15 tiles: a tile of 16 gives 320 x 240 even when the stored width is 999, and a tile of 40 gives
// 800 x 600.
TEST_F(GameDatTest, PostProcessingOfTheLoadedValues) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> options;
        std::vector<std::pair<int, int>> numbers;
        int frameStep, width, height, language, characterSet;
        bool frameRateReplaced;
    };
    // Frame rates of 0 and 61 fall outside the accepted range, so they become 60 and set
    // frameRateReplaced. A rate of 20 is kept, and 60 / 20 gives a factor of 3.
    const Case cases[] = {
        {"frame rate 0 is taken as 60", {{FrameRate, 0}, {FreeScreenSize, 1}}, {}, 1, 640, 480, 0, 1, true},
        {"frame rate 61 is taken as 60", {{FrameRate, 61}, {FreeScreenSize, 1}}, {}, 1, 640, 480, 0, 1, true},
        {"frame rate 20", {{FrameRate, 20}, {FreeScreenSize, 1}}, {}, 3, 640, 480, 0, 1, false},
        {"tile size 16 without free size gives 320 x 240",
         {{FrameRate, 60}, {TileSize, 16}},
         {{ScreenWidth, 999}},
         1,
         320,
         240,
         0,
         1,
         false},
        {"tile size 40 without free size gives 800 x 600",
         {{FrameRate, 60}, {TileSize, 40}},
         {},
         1,
         800,
         600,
         0,
         1,
         false},
        {"character set 3 switches to English",
         {{FrameRate, 60}, {CharacterSet, 3}, {Language, 0}},
         {},
         1,
         640,
         480,
         1,
         3,
         false},
        {"language byte 1", {{FrameRate, 60}, {Language, 1}}, {}, 1, 640, 480, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameBasicInfo written;
        for (auto [index, value] : c.options)
            written.options[static_cast<size_t>(index)] = static_cast<int8_t>(value);
        for (auto [index, value] : c.numbers)
            written.numbers[static_cast<size_t>(index)] = static_cast<int16_t>(value);
        written.numbers[1] = 0;  // a hero speed of 0
        written.numbers[4] = -3; // an event speed below 0
        // The file stores 0 here, yet the option is expected to read back as 1 after the load.
        written.options[UseMidiLibrary] = 0;
        GameBasicInfo info;
        // Cleared before every load, so the expected language comes from this file alone. Either a
        // language byte of 1 or character set 3 moves it to 1; otherwise it stays 0.
        LanguageIndex = 0;
        ASSERT_TRUE(Load(test::MakeGameDat(written), info));
        EXPECT_EQ(info.FrameStepFactor(), c.frameStep);
        EXPECT_EQ(info.lastLoad.frameRateReplaced, c.frameRateReplaced);
        EXPECT_EQ(info.number(ScreenWidth), c.width);
        EXPECT_EQ(info.number(ScreenHeight), c.height);
        EXPECT_EQ(LanguageIndex.load(), c.language);
        EXPECT_EQ(CharacterSetIndex, c.characterSet);
        // The stored hero speed of 0 and event speed of -3 both come back as 1 from these
        // accessors.
        EXPECT_EQ(info.PlayerMoveSpeed(0), 1);
        EXPECT_EQ(info.EventMoveSpeed(1), 1);
        EXPECT_EQ(info.option(UseMidiLibrary), 1);
    }
    // The last case leaves character set 1, and under that setting the game's code page is CP932.
    EXPECT_EQ(GameCodePage(), CodePage::Cp932);
}

// Each version is loaded both with and without messages. Only version 223 with messages on shows a
// box, and that box names both 2.23 and 2.22.
TEST_F(GameDatTest, NewerDataVersionWarnsOnlyWithMessages) {
    for (int version : {222, 223}) {
        for (bool show : {true, false}) {
            GameBasicInfo written;
            written.numbers[DataVersion] = static_cast<int16_t>(version);
            written.options[FrameRate] = 60;
            GameBasicInfo info;
            // Cleared before each load so the count below belongs to this load alone.
            dialogs.messageBoxes.clear();
            ASSERT_TRUE(Load(test::MakeGameDat(written), info, show));
            const bool warned = version > 222 && show;
            ASSERT_EQ(dialogs.messageBoxes.size(), warned ? 1u : 0u) << version;
            if (warned) {
                EXPECT_NE(dialogs.messageBoxes[0].text.find("2.23"), std::string::npos);
                EXPECT_NE(dialogs.messageBoxes[0].text.find("2.22"), std::string::npos);
            }
        }
    }
}

// A missing file makes Load return false whether messages are on or off. Only with messages on
// does an OK/Cancel box appear, and its text names the file.
TEST_F(GameDatTest, MissingFileShowsItsBoxOnlyWithMessages) {
    GameBasicInfo info;
    EXPECT_FALSE(info.Load(dir.str() + "/Nope.dat", false));
    EXPECT_EQ(dialogs.messageBoxes.size(), 0u);
    EXPECT_FALSE(info.Load(dir.str() + "/Nope.dat", true));
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].buttons, MessageBoxButtons::OkCancel);
    EXPECT_NE(dialogs.messageBoxes[0].text.find("Nope.dat"), std::string::npos);
}

// The image is written without its end check. The load still succeeds but sets the damage flag and
// records exactly one report carrying the translated broken-file message.
TEST_F(GameDatTest, DamagedFilesLoadWithOneReport) {
    GameBasicInfo written = Sample();
    GameBasicInfo info;
    ASSERT_TRUE(Load(test::MakeGameDat(written, test::GameDatHead(), /*endCheck=*/false), info));
    EXPECT_TRUE(info.lastLoad.damaged);
    ASSERT_EQ(dialogs.reports.size(), 1u);
    EXPECT_EQ(dialogs.reports[0].message, Translate(kMsgGameDatBroken));
    EXPECT_EQ(info.strings, written.strings); // the values read stay

    // Every truncation point: a successful load with the damage flagged, and never a read outside the image.
    const auto image = test::MakeGameDat(written, test::GameDatHead(true));
    for (size_t cut = 0; cut < image.size(); ++cut) {
        SCOPED_TRACE(cut);
        GameBasicInfo truncated;
        // The one shared buffer is reused on every pass; Assign replaces its content with the
        // current prefix.
        DataFileBuffer& cursor = TheDataFileBuffer();
        cursor.Assign(std::vector<uint8_t>(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(cut)));
        // Each prefix must still produce a load result, and that result must be marked damaged.
        EXPECT_TRUE(truncated.LoadFromCursor(cursor, false).damaged);
        // Even when the frame-rate byte is cut off, the factor stays at least 1.
        EXPECT_GE(truncated.FrameStepFactor(), 1);
    }
}

} // namespace
} // namespace tarn
