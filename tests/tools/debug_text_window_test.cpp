// The debug text window's tail, its placement, its refreshes and the "DebugLog.txt" bytes.
#include "tools/debug_text_window.h"

#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "support/test_paths.h"
#include "tools/test_play_fixture.h"

namespace tarn::test {
namespace {

std::string Repeat(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(DebugLogTail, CutsAtAWholeCharacter) {
    const std::string hiragana = "\x82\xA0"; // one double-byte character
    struct Case {
        std::string log;
        std::string tail;
    };
    const Case cases[] = {
        {"short\r\nlog", "short\r\nlog"},                                       // shorter: whole
        {"x" + Repeat("abcd", 500), Repeat("abcd", 500)},                        // longer: the last 2000 bytes
        {Repeat(hiragana, 1000) + "a", Repeat(hiragana, 999) + "a"},             // a cut on a trail byte
        {"a" + Repeat(hiragana, 1000), Repeat(hiragana, 1000)},                  // a cut before a lead byte
        {"\x01\x02\x01" + Repeat("z", 1998), Repeat("z", 1998)},                // a cut inside an escape
        {"c:\x01\x02\x01" "dir", "c:\\dir"},                                     // escapes undone
    };
    for (const Case& c : cases)
        EXPECT_EQ(DebugLogTail(c.log), c.tail) << c.log.size();
}

TEST(DebugLogTail, PlacementBesideTheMainWindow) {
    EXPECT_EQ(PlaceDebugWindow(800, 100, 1920), (DebugWindowPlace{802, 100}));
    EXPECT_EQ(PlaceDebugWindow(1800, 40, 1920), (DebugWindowPlace{1720, 40}));
    EXPECT_EQ(PlaceDebugWindow(1718, 0, 1920), (DebugWindowPlace{1720, 0})); // 1720 is already too far
    EXPECT_EQ(PlaceDebugWindow(1800, 0, 0), (DebugWindowPlace{1802, 0}));    // no monitor known
}

class DebugWindow : public TestPlayToolsTest {};

TEST_F(DebugWindow, OpeningEmptiesTheLogAndReportsRefreshIt) {
    runtime.DebugLogText = "before the window";
    OpenDebugTextWindow(runtime);
    EXPECT_EQ(runtime.DebugWindowOpen, 1);
    EXPECT_EQ(runtime.DebugRefreshWanted, 1);
    EXPECT_TRUE(runtime.DebugLogText.empty());
    DebugTextWindow& window = runtime.testPlayTools.debugWindow;
    window.scrollX = 100; // as the player left it: kept in whole characters
    runtime.errorReportContext.AppendDebugLog("first\r\n");
    EXPECT_EQ(window.text, "first\r\n");
    EXPECT_EQ(window.scrollX, 96);
    EXPECT_EQ(window.refreshes, 1);
    RefreshDebugTextWindow(runtime);
    EXPECT_EQ(runtime.DebugRefreshWanted, 0);
    // Closed: the log still grows, the window is not refreshed.
    DestroyDebugTextWindow(runtime);
    EXPECT_EQ(runtime.DebugWindowOpen, 0);
    runtime.DebugRefreshWanted = 1;
    runtime.errorReportContext.AppendDebugLog("second\r\n");
    EXPECT_EQ(window.refreshes, 2);
    EXPECT_EQ(runtime.DebugRefreshWanted, 0);
    EXPECT_EQ(runtime.DebugLogText, "first\r\nsecond\r\n");
}

TEST_F(DebugWindow, SavedLogEndsEveryLineWithOneCrLf) {
    runtime.DebugLogText = "a\r\nb\nc\r\r\nd:\x01\x02\x01x";
    EXPECT_EQ(DebugLogFileText(runtime.DebugLogText), "a\nb\nc\nd:\\x");
    runtime.BackgroundRunSetting = 0;
    PressDebugSaveButton(runtime);
    EXPECT_EQ(ReadFileBytes(recorder.folder() / "DebugLog.txt"), "a\r\nb\r\nc\r\nd:\\x");
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].message, Translate(kMsgDebugLogSaved));
    EXPECT_EQ(WinGetRunInBackground(), 0) << "the game's own setting comes back";
}

} // namespace
} // namespace tarn::test
