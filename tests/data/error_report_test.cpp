// Tests of the error report: the error log's bytes, the closing path, the band, the policies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "data/error_location.h"
#include "data/error_log.h"
#include "data/error_report.h"
#include "data/error_report_context.h"
#include "data/language.h"
#include "data/translation.h"
#include "platform/files/game_folder.h"
#include "platform/system/process.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

// Reads the whole file in binary mode, so the CRLF bytes the log writes compare exactly; a file
// that cannot be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fake sink that records each band shown, each wait and each font size set; `closing` and
// `waitResult` let a test choose what the report sees from the window.
class RecordingSink final : public ErrorSink {
public:
    bool closing = false;
    ConfirmWaitResult waitResult = ConfirmWaitResult::kConfirmed;
    std::vector<ErrorBand> bands;
    int waits = 0;
    std::vector<int32_t> fontSizes;

    bool IsWindowClosing() override { return closing; }
    // Width is 5 per byte, the same rule the layout test passes to LayoutErrorBand.
    int32_t MeasureText(std::string_view text) override { return static_cast<int32_t>(text.size()) * 5; }
    void ShowBand(const ErrorBand& band) override { bands.push_back(band); }
    ConfirmWaitResult WaitForConfirm() override {
        ++waits;
        return waitResult;
    }
    void SetDefaultFontSize(int32_t size) override { fontSizes.push_back(size); }
};

// A null value removes the variable, so a case marked unset really has no variable rather than an
// empty one.
void SetEnv(const char* name, const char* value) {
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

// Runs each test headless with no error policy and points the game folder at a fresh temporary
// folder, so the log lands there; TearDown puts back every process-wide setting SetUp or a test
// changed.
class ErrorReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before they are overwritten so TearDown can restore the caller's environment,
        // including leaving a variable absent if it was absent.
        savedHeadless_ = GetRunSetting("TARN_HEADLESS");
        savedPolicy_ = GetRunSetting("TARN_ERROR_POLICY");
        SetEnv("TARN_HEADLESS", "1");
        SetEnv("TARN_ERROR_POLICY", nullptr);
        GameFolderResolver().SetBase(dir_.path());
        SetErrorSink(&sink_);
        SetErrorReportContext(&context_);
        // The report sets the default font size back to 22 after a band, which the expectations
        // check.
        context_.defaultFontSize = 22;
        savedLanguage_ = LanguageIndex;
        LanguageIndex = 1;
        // Clears any location a previous test left, since FormatErrorLocation reads this global.
        ErrorLocation = {};
    }
    void TearDown() override {
        SetEnv("TARN_HEADLESS", savedHeadless_ ? savedHeadless_->c_str() : nullptr);
        SetEnv("TARN_ERROR_POLICY", savedPolicy_ ? savedPolicy_->c_str() : nullptr);
        GameFolderResolver().SetBase(FindGameFolder());
        SetErrorSink(nullptr);
        SetErrorReportContext(nullptr);
        // PolicyDecidesTheWait installs a throwing interceptor; clearing it keeps an exit in a
        // later test from throwing.
        SetExitInterceptor(nullptr);
        LanguageIndex = savedLanguage_;
        ErrorLocation = {};
    }
    std::filesystem::path LogPath() const { return dir_.path() / kErrorLogName; }
    std::string Log() { return ReadFile(LogPath()); }

    test::TempDir dir_;
    RecordingSink sink_;
    StoredErrorReportContext context_;
    std::optional<std::string> savedHeadless_, savedPolicy_;
    int32_t savedLanguage_ = 1;
};

TEST_F(ErrorReportTest, TwoReportsLeaveEightCrlfLinesAndTwoDebugEntries) {
    ErrorLocation = {3, 7, 12};
    ReportError(Translate(kMsgReadError), FormatErrorLocation(), "Data\\\x83\x5c.dat");
    ErrorLocation = {};
    // Even an all-empty report writes its three lines and the separator.
    ReportError("", "", "");

    const std::string location =
        "Process mark:[MapEv 3 CommonEv 7 Line 12] A parallel process error means the pos is unknown";
    // Each report is message, detail and extra text, each ended by CRLF, then a dashed separator
    // line.
    EXPECT_EQ(Log(), "Read Error\r\n" + location +
                         "\r\nData\\\x83\x5c.dat\r\n--------------------\r\n"
                         "\r\n\r\n\r\n--------------------\r\n");
    // The debug log has no separator; the location suffix goes after the extra text, and the
    // cleared location gives " -->[Line-1]".
    EXPECT_EQ(context_.DebugLogText, "Read Error\r\n" + location +
                                         "\r\nData\\\x83\x5c.dat -->[MapEv3/Common7/Line12]\r\n"
                                         "\r\n\r\n -->[Line-1]\r\n");
    ASSERT_EQ(sink_.bands.size(), 2u);
    ASSERT_EQ(sink_.bands[1].texts.size(), 3u); // an empty band still has its three (empty) texts
    EXPECT_EQ(sink_.fontSizes, (std::vector<int32_t>{22, 22}));
    // Headless with no policy, the report neither waits nor ends the game, so the scene mode stays
    // 1.
    EXPECT_EQ(context_.sceneMode, 1);
}

TEST_F(ErrorReportTest, ClosingOrEndingGameOnlyLogsAndEndsTheGame) {
    struct Case {
        bool closing;
        int32_t sceneMode;
    };
    // A closing window with a running scene, a game already ending (-1) with the window open, and
    // a closing window at scene 0.
    for (Case c : {Case{true, 1}, Case{false, -1}, Case{true, 0}}) {
        SCOPED_TRACE(std::to_string(c.closing) + " " + std::to_string(c.sceneMode));
        std::filesystem::remove(LogPath());
        // A fresh sink per case, so counts from the last case do not carry over.
        sink_ = RecordingSink{};
        sink_.closing = c.closing;
        context_.sceneMode = c.sceneMode;
        context_.gameEndedByError = false;
        // Any value other than 5000000 shows that the report sets the counter itself.
        context_.FrameCommandCounter = 17;
        context_.DebugLogText.clear();
        SetEnv("TARN_ERROR_POLICY", "fail"); // nothing waits, so nothing fails either

        ReportError("m", "d", "e");

        // The log is written even when no band is shown.
        EXPECT_EQ(Log(), "m\r\nd\r\ne\r\n--------------------\r\n");
        EXPECT_TRUE(sink_.bands.empty());
        EXPECT_EQ(sink_.waits, 0);
        EXPECT_TRUE(sink_.fontSizes.empty());
        EXPECT_TRUE(context_.DebugLogText.empty());
        // Every case leaves the game ending, whatever the scene mode was.
        EXPECT_EQ(context_.sceneMode, -1);
        EXPECT_EQ(context_.FrameCommandCounter, 5000000);
        EXPECT_FALSE(context_.gameEndedByError) << "the game was ending already; the report did not end it";
    }
}

// Each row gives the headless and policy variables, what a wait returns, and the expected waits,
// exit, scene mode and font restores.
TEST_F(ErrorReportTest, PolicyDecidesTheWait) {
    struct Case {
        const char* headless;
        const char* policy;
        ConfirmWaitResult waitResult;
        int waits;
        bool exits;
        int32_t sceneMode;
        size_t fontRestores;
    };
    // Headless, an unset, "continue" or unknown policy does not wait; "wait" waits once; a quit
    // ends the game and skips the font restore; "fail" exits with code 3 before any wait or
    // restore; a window with no policy waits.
    const Case cases[] = {
        {"1", nullptr, ConfirmWaitResult::kConfirmed, 0, false, 1, 1},
        {"1", "continue", ConfirmWaitResult::kConfirmed, 0, false, 1, 1},
        {"1", "bogus", ConfirmWaitResult::kConfirmed, 0, false, 1, 1},
        {"1", "wait", ConfirmWaitResult::kConfirmed, 1, false, 1, 1},
        {"1", "wait", ConfirmWaitResult::kQuit, 1, false, -1, 0},
        {"1", "fail", ConfirmWaitResult::kConfirmed, 0, true, 1, 0},
        {nullptr, "continue", ConfirmWaitResult::kConfirmed, 0, false, 1, 1}, // a set policy holds with a window too
        {nullptr, nullptr, ConfirmWaitResult::kQuit, 1, false, -1, 0},
    };
    // An exit then shows up as a caught ExitRequested with its code instead of ending the test
    // process.
    SetExitInterceptor(ThrowingExitInterceptor);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.headless ? "headless " : "window ") + (c.policy ? c.policy : "(unset)"));
        SetEnv("TARN_HEADLESS", c.headless);
        SetEnv("TARN_ERROR_POLICY", c.policy);
        sink_ = RecordingSink{};
        sink_.waitResult = c.waitResult;
        context_.sceneMode = 1;
        context_.gameEndedByError = false;
        context_.FrameCommandCounter = 0;
        std::filesystem::remove(LogPath());

        std::optional<int> exitCode;
        try {
            ReportError("m", "", "");
        } catch (const ExitRequested& exit) {
            exitCode = exit.code;
        }
        EXPECT_EQ(exitCode, c.exits ? std::optional<int>(3) : std::nullopt);
        EXPECT_EQ(Log(), "m\r\n\r\n\r\n--------------------\r\n"); // the log is complete before any exit
        EXPECT_EQ(sink_.bands.size(), 1u);
        EXPECT_EQ(sink_.waits, c.waits);
        EXPECT_EQ(context_.sceneMode, c.sceneMode);
        // The counter is set to 5000000 exactly when the game ends.
        EXPECT_EQ(context_.FrameCommandCounter, c.sceneMode == -1 ? 5000000 : 0);
        // A wait that ended in a quit ended the game at the error.
        EXPECT_EQ(context_.gameEndedByError, c.sceneMode == -1);
        EXPECT_EQ(sink_.fontSizes.size(), c.fontRestores);
    }
}

TEST_F(ErrorReportTest, TheLogIsFoundByItsNameInAnyCaseAndWhatCannotTakeLinesIsLeft) {
    // An empty line is still appended, as a bare CRLF.
    EXPECT_TRUE(AppendErrorLog("first"));
    EXPECT_TRUE(AppendErrorLog(""));
    EXPECT_EQ(Log(), "first\r\n\r\n");

    // A log named in another case at the start is the log: the start removes it, and the run's reports make it anew
    // under that name; no second file is made.
    std::filesystem::rename(LogPath(), dir_.path() / "game_errorlog.TXT");
    // Drops the cached folder listing, so the delete looks the log up again and finds the name in
    // its other case.
    GameFolderResolver().Invalidate(); // as at a new start: the folder was listed with the old name
    EXPECT_TRUE(DeleteErrorLog());
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
    // The append after the delete reuses the name the delete found, in its other case.
    EXPECT_TRUE(AppendErrorLog("second"));
    EXPECT_EQ(ReadFile(dir_.path() / "game_errorlog.TXT"), "second\r\n");
    EXPECT_EQ(test::EntriesIn(dir_.path()), 1u);
    std::filesystem::remove(dir_.path() / "game_errorlog.TXT");

    // An empty folder, or a link that cannot be followed, found at the start takes no line and stays as it was.
    std::filesystem::create_directory(LogPath());
    GameFolderResolver().Invalidate();
    EXPECT_TRUE(DeleteErrorLog());
    EXPECT_FALSE(AppendErrorLog("lost"));
    EXPECT_TRUE(std::filesystem::is_directory(LogPath()));
    EXPECT_TRUE(std::filesystem::is_empty(LogPath()));
    std::filesystem::remove(LogPath());
    // A link to its own name, which cannot be followed.
    std::filesystem::create_symlink(kErrorLogName, LogPath());
    GameFolderResolver().Invalidate();
    EXPECT_TRUE(DeleteErrorLog());
    EXPECT_FALSE(AppendErrorLog("lost"));
    EXPECT_EQ(std::filesystem::read_symlink(LogPath()), kErrorLogName);
    std::filesystem::remove(LogPath());

    // Another game folder is another log: one that cannot be created loses the line, and the place the start found in
    // the last folder takes nothing.
    GameFolderResolver().Invalidate();
    EXPECT_TRUE(DeleteErrorLog());
    // A game folder that does not exist: the append fails and does not create the folder.
    GameFolderResolver().SetBase(dir_.path() / "missing");
    EXPECT_FALSE(AppendErrorLog("lost"));
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "missing"));
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
    // Deleting a log in a missing folder still reports success.
    EXPECT_TRUE(DeleteErrorLog());
}

TEST_F(ErrorReportTest, TheLogStopsAtItsBoundWithOneLastLine) {
    // Reports of 100 KB each, more than the bound holds.
    const std::string detail(100 * 1024, 'd');
    const std::string report = "m\r\n" + detail + "\r\ne\r\n--------------------\r\n";
    const std::string endLine = std::string(kErrorLogEndLine) + "\r\n";
    // Three more reports than the bound can hold whole.
    for (uint64_t i = 0; i < kErrorLogLimit / report.size() + 3; ++i)
        ReportError("m", detail, "e");
    const std::string log = Log();
    EXPECT_LE(log.size(), kErrorLogLimit);
    ASSERT_GE(log.size(), endLine.size());
    // Splits off the final end line so the reports before it can be checked one by one.
    const std::string reports = log.substr(0, log.size() - endLine.size());
    EXPECT_EQ(log.substr(reports.size()), endLine);
    // Whole reports before the end line, as many as leave room for it.
    ASSERT_EQ(reports.size() % report.size(), 0u);
    for (size_t at = 0; at < reports.size(); at += report.size())
        ASSERT_EQ(reports.compare(at, report.size(), report), 0) << "at " << at;
    // One more whole report would not have fitted with the end line, so no room was left unused.
    EXPECT_GT(log.size() + report.size(), kErrorLogLimit);
    // Later reports add nothing; the next run (whose start deletes the log) writes again.
    ReportError("later", "", "");
    // Once the end line is written, later reports add nothing.
    EXPECT_EQ(Log().size(), log.size());
    // Deleting the log as a new run's start does lets reports write again.
    DeleteErrorLog();
    ReportError("again", "", "");
    EXPECT_EQ(Log(), "again\r\n\r\n\r\n--------------------\r\n");
}

// Non-empty texts are joined with " / " after "[error report]"; line breaks inside a text split it
// into parts, and a trailing break adds nothing.
TEST(ErrorReportLine, TheTextsStandOnOneLine) {
    struct Case {
        const char *message, *detail, *extra, *line;
    };
    const Case cases[] = {
        {"[Picture] file read error", "Data/a.png was not found", "Line 3",
         "[error report] [Picture] file read error / Data/a.png was not found / Line 3"},
        {"m", "", "", "[error report] m"},
        {"", "", "x", "[error report] x"},
        {"", "", "", "[error report]"},
        {"Unable to write to a\r\nPlease check.\n", "", "Permission denied",
         "[error report] Unable to write to a / Please check. / Permission denied"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorReportLine(c.message, c.detail, c.extra), c.line);
}

// 800 is the band width and 40 the width at which a text is cut; message lines start at y 200,
// detail lines at 234 and the extra text at 260, 10 apart, whether or not the message was cut.
TEST(ErrorBandLayout, WideTextsAreCutAtHalfOnACharacterBoundary) {
    auto measure = [](std::string_view text) { return static_cast<int32_t>(text.size()) * 5; };
    const std::string kanji = "\x8a\xbf"; // one double-byte character
    struct Case {
        std::string message, detail, extra;
        std::vector<std::pair<std::string, int32_t>> lines; // text, y
    };
    const Case cases[] = {
        {"short", "", "", {{"short", 200}, {"", 234}, {"", 260}}},
        // 8 bytes measure 40, the display width: cut in two halves.
        {"abcdefgh", "ijklmnop", "", {{"abcd", 200}, {"efgh", 210}, {"ijkl", 234}, {"mnop", 244}, {"", 260}}},
        {"abcdefg", "", "", {{"abcdefg", 200}, {"", 234}, {"", 260}}},
        // Half of 10 bytes falls inside the third character: it moves to the second line.
        {"a" + kanji + kanji + kanji + kanji + "b",
         "",
         "",
         {{"a" + kanji + kanji, 200}, {kanji + kanji + "b", 210}, {"", 234}, {"", 260}}},
        {"a" + kanji + kanji + "bcde", "", "", {{"a" + kanji, 200}, {kanji + "bcde", 210}, {"", 234}, {"", 260}}},
        // The extra text is never cut.
        {"", "", "0123456789abcdef", {{"", 200}, {"", 234}, {"0123456789abcdef", 260}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message + "|" + c.detail);
        // With 9 bytes "a", two double-byte characters and "bcde", half is 4, the second byte of
        // the second character, so the cut moves back to 3 and the first line is "a" plus one
        // character.
        ErrorBand band = LayoutErrorBand(c.message, c.detail, c.extra, 800, 40, measure, LeadByteRule::ShiftJis);
        EXPECT_EQ(band.width, 800);
        std::vector<std::pair<std::string, int32_t>> lines;
        for (const ErrorBandText& text : band.texts) {
            // Every text starts at x 10.
            EXPECT_EQ(text.x, 10);
            lines.emplace_back(text.text, text.y);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(ErrorLocationText, NamesTheRunningEventAndLine) {
    struct Case {
        ScriptLocation location;
        const char* text;
        const char* suffix;
    };
    // In English every location text ends with this tail.
    const char* tail = "] A parallel process error means the pos is unknown";
    const Case cases[] = {
        {{3, -1, 12}, "Process mark:[MapEv 3 Line 12", " -->[MapEv3/Line12]"},
        {{3, 7, 12}, "Process mark:[MapEv 3 CommonEv 7 Line 12", " -->[MapEv3/Common7/Line12]"},
        {{-1, -1, 5}, "Process mark:[Line 5", " -->[Line5]"},
        {{-1, 40, -1}, "Process mark:[CommonEv 40 Line -1", " -->[Common40/Line-1]"},
    };
    // LanguageIndex is global, so it is saved here and restored at the end.
    int32_t saved = LanguageIndex;
    LanguageIndex = 1;
    for (const Case& c : cases) {
        // An event number of -1 is left out of both texts, but a line of -1 is still printed.
        ErrorLocation = c.location;
        EXPECT_EQ(FormatErrorLocation(), std::string(c.text) + tail);
        EXPECT_EQ(FormatErrorLocationSuffix(), c.suffix);
    }
    // In Japanese the pieces are the source texts themselves.
    LanguageIndex = 0;
    ErrorLocation = {3, -1, 12};
    // In Japanese the head and the line piece come from kMsgLocationHead and kMsgLocationLine,
    // with the line number filled in by FormatWithInt.
    EXPECT_EQ(FormatErrorLocation(), std::string(kMsgLocationHead) +
                                         "\x83}\x83\x62\x83v"
                                         "Ev 3 " +
                                         FormatWithInt(kMsgLocationLine, 12));
    LanguageIndex = saved;
    ErrorLocation = {};
}

} // namespace
} // namespace tarn
