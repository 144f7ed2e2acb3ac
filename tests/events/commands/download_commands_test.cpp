// The URL command and the extended commands: what reaches the download job and the opener, paths, copies, the tile
// table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/interpreter_links.h"
#include "events/script_lines.h"
#include "support/test_paths.h"

namespace tarn::test {
namespace {

namespace fs = std::filesystem;

// Takes every request while idle and holds its waiter until Finish.
struct RecordingJob final : link::DownloadJob {
    // One accepted Start request, with each argument kept as passed so the tests can check exactly
    // what reached the job.
    struct Call {
        std::string url, destination;
        bool noFile;
        int32_t mode;
        int32_t waiter;
    };
    // Holds the accepted requests in order. A request refused while busy is not appended, so the
    // size counts accepted starts only.
    std::vector<Call> calls;
    // Set by an accepted Start and cleared by Finish or Stop. While it is set, Start refuses and
    // returns false.
    bool busy = false;
    bool Start(const std::string& url, const std::string& destination, bool noFile, int32_t mode,
               int32_t waiter) override {
        // A request made while one is running is refused without being recorded. The URL test
        // relies on this to see its third request dropped.
        if (busy) return false;
        calls.push_back({url, destination, noFile, mode, waiter});
        busy = true;
        // A non-negative waiter is held on the download through SetDownloadWait(waiter, 1). A
        // negative waiter starts the job without holding any interpreter.
        if (waiter >= 0) Interpreter::SetDownloadWait(waiter, 1);
        return true;
    }
    bool IsBusy() const override { return busy; }
    void Poll() override {}
    // Stop ends the job the same way Finish does, so the waiter is released here too.
    void Stop() override { Finish(); }
    // Clears busy and releases only the waiter of the last recorded call; waiters of earlier calls
    // are not touched.
    void Finish() {
        busy = false;
        // The empty check lets Finish run before any request has been recorded without reading
        // calls.back().
        if (!calls.empty() && calls.back().waiter >= 0) Interpreter::SetDownloadWait(calls.back().waiter, 0);
    }
};

// "<v>" stands for an expanded value code; "<esc>" for an escaped backslash that only Strip turns back.
struct MarkerCodes final : link::MessageCodes {
    std::string Expand(const std::string& text, int32_t, int32_t, int32_t, bool) override {
        std::string out = text;
        // Each search starts again from the front. "42" contains no marker, so the loop ends once
        // every "<v>" is gone.
        for (size_t at; (at = out.find("<v>")) != std::string::npos;)
            out.replace(at, 3, "42");
        return out;
    }
    // Turns each "<esc>" into one backslash. The expected destination "Dl\\42/" shows that the
    // destination passes through both Expand and Strip.
    std::string Strip(const std::string& text) override {
        std::string out = text;
        for (size_t at; (at = out.find("<esc>")) != std::string::npos;)
            out.replace(at, 5, "\\");
        return out;
    }
};

// Builds a code-260 line whose integers are flags and what, and whose two strings are the address
// and the destination.
ScriptLine Url(int32_t flags, int32_t what, const std::string& address, const std::string& destination) {
    return Line({260, flags, what}, 0, {address, destination});
}
// Builds a code-10001 line with a sub-command number and one text. The tests below use
// sub-commands 16, 17, 18 and 20, plus the unknown 77.
ScriptLine Extended(int32_t sub, const std::string& text) {
    return Line({10001, sub}, 0, {text});
}

// First, a waiting download with flags 3. Then a variable set that must stay held until the
// download finishes. Then two requests without a wait; the second of these finds the job busy.
TEST(UrlCommand, RequestsReachTheJobExpandedWithTheirWaitAndRebasedTarget) {
    ScriptHarness run({{Url(3, 1600007, "http://h/<v>.txt", "Dl<esc><v>/"), SetVar(kVar0, 1),
                        Url(0, 0, "http://h/second<v>", "x"), Url(0, 0, "http://h/third", "")}});
    RecordingJob job;
    MarkerCodes codes;
    run.runtime.links.downloadJob = &job;
    run.runtime.links.messageCodes = &codes;
    // Three frames pass, but the first request holds the script, so none of the later lines has
    // run yet.
    run.RunFrames(3);
    ASSERT_EQ(job.calls.size(), 1u);
    EXPECT_EQ(job.calls[0].url, "http://h/42.txt");
    // "<v>" was expanded to 42 and "<esc>" stripped to a backslash, in that order.
    EXPECT_EQ(job.calls[0].destination, "Dl\\42/");
    // Flags 3 arrive at the job as noFile true, and the destination is still passed along.
    EXPECT_TRUE(job.calls[0].noFile);
    EXPECT_EQ(job.calls[0].mode, 15000007); // common event 0's self variable 7
    // The waiter is the main interpreter's handle, so the job's SetDownloadWait call is what holds
    // the script.
    EXPECT_EQ(job.calls[0].waiter, run.main.handle());
    EXPECT_EQ(run.Int(kVar0), 0) << "held while the download runs";
    // Finish releases the waiter with SetDownloadWait(..., 0). The next frame runs the variable
    // set and the second request.
    job.Finish();
    run.RunFrame();
    EXPECT_EQ(run.Int(kVar0), 1);
    // The third request meets the running second: reported with the address as typed, then dropped.
    ASSERT_EQ(job.calls.size(), 2u);
    // The second request carries no waiter, so the script goes straight on to the third request,
    // which meets the busy job.
    EXPECT_EQ(job.calls[1].waiter, kNoInterpreter);
    ASSERT_EQ(run.reports().size(), 1u);
    EXPECT_STREQ(run.reports()[0].message.c_str(), Translate(kMsgDownloadStillRunning));
    EXPECT_EQ(run.reports()[0].detail, "http://h/third");
    // With nothing holding it, the script reaches its end within that same frame.
    EXPECT_FALSE(run.main.IsRunning());
}

TEST(UrlCommand, TheOpenerGetsOnlyWebAddressesAndDocumentsOfTheGameFolder) {
    ScriptHarness run({{Url(0, -1, "HTTPS://example.com/<v>", ""), Url(0, -1, "Manual.PDF", ""),
                        Url(0, -1, "file:///etc/passwd", "")}});
    MarkerCodes codes;
    run.runtime.links.messageCodes = &codes;
    // Test play is on so that the refused "file:" address produces a report.
    run.runtime.TestPlayFlag = 1;
    // The document must exist in the game folder for the relative name to be opened as an absolute
    // path under it.
    std::ofstream(run.recorder.folder() / "Manual.PDF") << "%PDF";
    ::testing::internal::CaptureStderr();
    run.RunUntilIdle();
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The upper-case scheme is accepted and kept as typed, and the value code in the address is
    // still expanded.
    EXPECT_NE(log.find("[system] open: HTTPS://example.com/42\n"), std::string::npos) << log;
    // The relative name "Manual.PDF" is opened as the absolute path of that file inside the game
    // folder.
    EXPECT_NE(log.find("[system] open: " + (fs::absolute(run.recorder.folder()) / "Manual.PDF").string() + "\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("[system] open: file:"), std::string::npos) << log; // the report's own line names it
    ASSERT_EQ(run.reports().size(), 1u);
    EXPECT_STREQ(run.reports()[0].message.c_str(), Translate(kMsgUrlOpenRefused));
    // The report's detail is the address exactly as typed.
    EXPECT_EQ(run.reports()[0].detail, "file:///etc/passwd");
}

TEST(ExtendedCommands, FoldersAndCopiesStayInTheGameFolder) {
    // The process id makes the outside folder name unique to this run, so a leftover from another
    // run cannot affect the not-exists check.
    const std::string outsideName = "outside_ext_" + std::to_string(::getpid());
    ScriptHarness run({{
        Extended(16, "Made"),
        Extended(16, "../" + outsideName),
        Extended(16, "<v>"), // used as stored
        Extended(18, "src.txt>>Made/dst.txt"),
        Extended(18, "src.txt>>old.txt"),
        Extended(18, "missing.txt>>keep.txt"),
        Extended(18, "pipe>>piped.txt"),
        Extended(18, "../src.txt>>in.txt"),
        Extended(18, "src.txt>>../out.txt"),
        Extended(18, "no mark"),
        Extended(77, "nothing"),
    }});
    MarkerCodes codes;
    // Expansion is available, yet the folder named "<v>" is still created under its stored name.
    run.runtime.links.messageCodes = &codes;
    const fs::path game = run.recorder.folder();
    // Gives the copies a source, an existing target to overwrite, and a target that a failed copy
    // must leave alone.
    std::ofstream(game / "src.txt") << "source";
    std::ofstream(game / "old.txt") << "old";
    std::ofstream(game / "keep.txt") << "keep";
    // A decoy source one level up, the file "../src.txt" would reach if a parent path were
    // followed.
    std::ofstream(game.parent_path() / "src.txt") << "outside";
    ASSERT_EQ(::mkfifo((game / "pipe").c_str(), 0644), 0); // no writer: a copy that waited for one would hang
    run.RunUntilIdle();
    EXPECT_TRUE(fs::is_directory(game / "Made"));
    EXPECT_TRUE(fs::is_directory(game / "<v>"));
    // The folder name starting with "../" is refused, so nothing is created next to the game
    // folder.
    EXPECT_FALSE(fs::exists(game.parent_path() / outsideName));
    EXPECT_EQ(ReadFileBytes(game / "Made" / "dst.txt"), "source");
    // Copying onto an existing file replaces its contents.
    EXPECT_EQ(ReadFileBytes(game / "old.txt"), "source");
    // A missing source leaves the named target untouched.
    EXPECT_EQ(ReadFileBytes(game / "keep.txt"), "keep");
    // The named pipe is not copied, and the run still ends because the copy does not wait on the
    // pipe.
    EXPECT_FALSE(fs::exists(game / "piped.txt"));
    EXPECT_FALSE(fs::exists(game / "in.txt"));
    EXPECT_FALSE(fs::exists(game.parent_path() / "out.txt"));
    // The decoy lies outside the game folder, so it is removed here.
    fs::remove(game.parent_path() / "src.txt");
    // Outside test play only the format error is reported.
    ASSERT_EQ(run.reports().size(), 1u);
    // Only "no mark" is reported. The refused paths, the missing source, the pipe and the unknown
    // sub-command 77 pass silently.
    EXPECT_EQ(run.reports()[0].message, "[Copy Error] Not found \">>\"");
    // No file whose name begins with ".copy_" is left in the game folder after any of the copies,
    // whether they succeeded or failed.
    for (const auto& entry : fs::directory_iterator(game))
        EXPECT_EQ(entry.path().filename().string().rfind(".copy_", 0), std::string::npos);
}

// In test play each refusal reports the path as typed. The three cases are a parent reference, an
// absolute target and a drive-letter path, and sub-command 17 is refused too.
TEST(ExtendedCommands, PathRefusalsAreReportedInTestPlay) {
    ScriptHarness run({{Extended(16, "../x"), Extended(18, "a.txt>>/abs.txt"), Extended(17, "C:/shot.jpg")}});
    run.runtime.TestPlayFlag = 1;
    run.RunUntilIdle();
    ASSERT_EQ(run.reports().size(), 3u);
    const std::string paths[] = {"../x", "/abs.txt", "C:/shot.jpg"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(run.reports()[i].message.c_str(), Translate(kMsgOutsideGameFolder));
        EXPECT_EQ(run.reports()[i].detail, paths[i]);
    }
}

// Each case runs sub-command 20 in a fresh interpreter against the same SystemState, so the two
// lists carry over from one case to the next.
TEST(ExtendedCommands, TheTileImageTable) {
    struct Case {
        std::string text;
        size_t size; // of both lists afterwards
        size_t slot; // checked when size > slot
        std::string name;
        int32_t pair;
        bool dirty;
    };
    // The cases fit these rules: "n,a,b" writes slot n at index n + 1 and grows both lists to n +
    // 2. The pair is a × 10000 + b, with a at most 9999. So 1,1,2 gives 10002; 2,12000,3 gives
    // 99990003; 1,-2,5 gives -19995; and 3 alone gives 30003. Slot 0 and 99999999 change nothing.
    const Case cases[] = {
        {"zero.png=>0,1,2", 0, 0, "", 0, false},
        {"a.png=>1,1,2", 3, 2, "a.png", 10002, true},
        {"b.png=>2,12000,3", 4, 3, "b.png", 99990003, true},
        {"c.png=>3", 5, 4, "c.png", 30003, true}, // no commas: the rest read again
        {"d.png=>1,-2,5,9", 5, 2, "d.png", -19995, true},
        {"huge.png=>99999999,1,1", 5, 2, "d.png", -19995, false},
        {"RESET", 0, 0, "", 0, false},
    };
    // One empty script gives the harness a runtime, while each case runs its own command list.
    ScriptHarness run(std::vector<Script>{Script{}});
    SystemState& state = run.runtime.systemState;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CommandList list{Command({10001, 20}, 0, {c.text}), Command({kEndOfCommands})};
        // The dirty flag is cleared before each case, so each case's expectation sees only its own
        // command.
        run.runtime.gameSystem.tilePrioritiesDirty = 0;
        Interpreter interpreter;
        interpreter.Init(0, false);
        interpreter.Start(&list, -1, 0);
        run.runtime.gameSystem.sceneMode = 1;
        interpreter.RunFrame();
        EXPECT_EQ(state.mapSettingImages.size(), c.size);
        EXPECT_EQ(state.mapSettingOffsets.size(), c.size);
        // Slot 0 is skipped, so the zero and RESET cases check only the list sizes.
        if (c.size > c.slot && c.slot > 0) {
            EXPECT_EQ(state.mapSettingImages[c.slot], c.name);
            EXPECT_EQ(state.mapSettingOffsets[c.slot], c.pair);
        }
        EXPECT_EQ(run.runtime.gameSystem.tilePrioritiesDirty != 0, c.dirty);
    }
    // None of the cases produces a report, not even the ignored slot 0 or the oversized number.
    EXPECT_TRUE(run.reports().empty());
    // Lower-case "reset" is not taken as the reset word. It fails like any line without "=>".
    CommandList lower{Command({10001, 20}, 0, {"reset"}), Command({kEndOfCommands})};
    Interpreter interpreter;
    interpreter.Init(0, false);
    interpreter.Start(&lower, -1, 0);
    interpreter.RunFrame();
    ASSERT_EQ(run.reports().size(), 1u);
    EXPECT_EQ(run.reports()[0].message, "[MapSetting Error] Not found \"=>\"");
}

} // namespace
} // namespace tarn::test
