// The start-up's decisions as tables: command line, language, screen, software drawing.
#include "shell/startup_rules.h"

#include "platform/text/code_page.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(StartupRules, CommandLineScan) {
    struct Case {
        std::string line;
        int32_t testPlay;
        std::string dataFolder;
        bool debugWindow;
    };
    // Forty filler words push the next words to the 41st place and beyond, past the part of the
    // line the scan reads.
    std::string fortyWords;
    for (int i = 0; i < 40; ++i)
        fortyWords += "w ";
    const Case cases[] = {
        {"", 0, "Data/", false},
        {"Test_Of_Main", 1, "Data/", false},
        {"-b MyData Test_Of_Main", 1, "MyData/", false},
        {"Test_Of_Main -b", 1, "/", false}, // "-b" as the last word
        {"Use_Debug_Window", 0, "Data/", true},
        {fortyWords + "Test_Of_Main Use_Debug_Window", 0, "Data/", false}, // the 41st word is not scanned
        {"  \t-b   Game2  ", 0, "Game2/", false},
    };
    // Each row goes through SplitCommandLine, then ScanCommandLine and CommandLineAsksDebugWindow.
    // "Test_Of_Main" sets the test-play flag, and "-b X" names the folder "X/". A bare "-b" at the
    // end gives "/". Leading, trailing and repeated blanks and tabs never make empty words.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CommandLineWordList words = SplitCommandLine(c.line);
        const CommandLineScan scan = ScanCommandLine(words);
        EXPECT_EQ(scan.TestPlayFlag, c.testPlay);
        EXPECT_EQ(scan.DataFolder, c.dataFolder);
        EXPECT_EQ(CommandLineAsksDebugWindow(words), c.debugWindow);
    }
}

TEST(StartupRules, SplitKeepsFiftyWordsOf255Bytes) {
    std::string line;
    for (int i = 0; i < 60; ++i)
        line += std::to_string(i) + " ";
    // The 300-byte word goes first, so words[0] shows the cut to 255 bytes. The numbers 0 to 59
    // follow it, one per word.
    line = std::string(300, 'x') + " " + line;
    const CommandLineWordList words = SplitCommandLine(line);
    EXPECT_EQ(words[0].size(), 255u);
    // The numbers start at index 1, so index 49 holds "48". The test checks only this word and the
    // first one's length, not the list's size.
    EXPECT_EQ(words[49], "48");
}

TEST(StartupRules, TheSystemsCommandLineBecomesTheGamesWords) {
    struct Case {
        CodePage codePage;
        std::string line; // as the system gives it (UTF-8)
        std::string words;
    };
    const Case cases[] = {
        {CodePage::Cp932, "-b データ  -sinput 3000000 日本",
         "-b \x83\x66\x81\x5B\x83\x5E  -sinput 3000000 \x93\xFA\x96\x7B"},
        // A word the code page cannot hold keeps the system's bytes.
        {CodePage::Cp932, "-b café\tTest_Of_Main", "-b café\tTest_Of_Main"},
        {CodePage::Cp1252, "-b café -sinput 3000000 データ", "-b caf\xE9 -sinput 3000000 データ"},
        {CodePage::Cp932, "-b \x93\xFA", "-b \x93\xFA"}, // not UTF-8: as given
    };
    // GameCommandLine converts the UTF-8 line word by word into the game's code page. A word the
    // page cannot hold stays in its UTF-8 bytes, and input that is not UTF-8 passes through
    // unchanged. The blanks and tabs between words are kept exactly as given.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SetGameCodePage(c.codePage);
        EXPECT_EQ(GameCommandLine(c.line), c.words);
    }
    // SetGameCodePage changes state shared by every later test, so the code page is set back to
    // Cp932 after the loop.
    SetGameCodePage(CodePage::Cp932);
}

TEST(StartupRules, CommandLineVariables) {
    const auto found =
        ScanCommandLineVariables(SplitCommandLine("-vinput 2000000 -5 x -sinput 3000001 hello -vinput 7"));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_FALSE(found[0].isString);
    EXPECT_EQ(found[0].id, 2000000);
    EXPECT_EQ(found[0].value, -5);
    EXPECT_TRUE(found[1].isString);
    EXPECT_EQ(found[1].id, 3000001);
    EXPECT_EQ(found[1].text, "hello");
    EXPECT_EQ(found[2].id, 7); // a missing value reads as 0
    EXPECT_EQ(found[2].value, 0);
}

TEST(StartupRules, LanguageRule) {
    struct Case {
        int32_t characterSet;
        std::string locale;
        bool warn;
        bool forceEnglish;
    };
    const Case cases[] = {
        {0, "ja_JP.UTF-8", false, false},
        {0, "en_US.UTF-8", false, true},
        // C and POSIX speak English: their messages are English.
        {0, "C", false, true},
        {0, "C.UTF-8", false, true},
        {0, "POSIX", false, true},
        {2, "C.UTF-8", true, true},
        {2, "ko_KR.UTF-8", false, true},
        {2, "ja_JP.UTF-8", true, false},
        {3, "zh_TW.UTF-8", false, true},
        {4, "zh_TW.UTF-8", true, true},
        {4, "", false, false}, // a failed query warns of nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale + " / " + std::to_string(c.characterSet));
        // The character set is passed as a bare number and the locale only through
        // LanguageNameOfLocale. The rows fix the outcome per pair: with set 0, only a Japanese
        // locale escapes forced English. With set 2 a Japanese locale warns without forcing, while
        // a Korean one forces without warning. An empty locale gives neither flag.
        const LanguageDecision decision = DecideLanguage(c.characterSet, LanguageNameOfLocale(c.locale));
        EXPECT_EQ(decision.warn, c.warn);
        EXPECT_EQ(decision.forceEnglish, c.forceEnglish);
    }
}

TEST(StartupRules, ScreenDerivation) {
    struct Case {
        int32_t width, height, tile, rate;
        ScreenDerivation expected;
    };
    const Case cases[] = {
        {320, 240, 16, 60, {2, 16, 640, 480, 1}},
        {640, 480, 32, 30, {1, 32, 640, 480, 2}},
        {800, 600, 40, 20, {1, 40, 800, 600, 3}},
        {640, 480, 24, 0, {1, 32, 640, 480, 1}}, // an odd tile size keeps 32; rate 0 never divides
        {320, 480, 16, 61, {1, 16, 320, 480, 1}},
    };
    for (const Case& c : cases) {
        // In these rows the frame step is 60 divided by the rate: 60 gives 1, 30 gives 2 and 20
        // gives 3. Rates 0 and 61 both give 1. Only the 320 x 240 game is doubled, to 640 x 480
        // with scale 2. The 320 x 480 game stays at scale 1.
        const ScreenDerivation got = DeriveScreen(c.width, c.height, c.tile, c.rate);
        EXPECT_EQ(got.ScreenScale, c.expected.ScreenScale);
        EXPECT_EQ(got.DrawTileSize, c.expected.DrawTileSize);
        EXPECT_EQ(got.DisplayWidth, c.expected.DisplayWidth);
        EXPECT_EQ(got.DisplayHeight, c.expected.DisplayHeight);
        EXPECT_EQ(got.FrameStepFactor, c.expected.FrameStepFactor);
    }
}

TEST(StartupRules, SoftModeDecision) {
    // Either argument at 1 turns soft mode on. A first argument of 2 does not.
    EXPECT_FALSE(DecideSoftMode(0, 0));
    EXPECT_TRUE(DecideSoftMode(1, 0)); // the last run died during the kit's start
    EXPECT_TRUE(DecideSoftMode(0, 1));
    EXPECT_FALSE(DecideSoftMode(2, 0));
}

} // namespace
} // namespace tarn
