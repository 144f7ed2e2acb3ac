// The clock, the exit path and the dialog interface.
#include "platform/system/clock.h"
#include "platform/system/dialog.h"
#include "platform/system/process.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tarn {
namespace {

TEST(Clock, VirtualClockAdvancesOnlyWhenWaitedOn) {
    // The clock counts in microseconds, so 5'000 reads as 5 ms. Only a wait moves it: after the 17
    // ms wait it reads 22 ms, or 22'000 µs.
    VirtualClock clock(5'000);
    SetClock(&clock);
    EXPECT_EQ(TimeGetMs(), 5);
    EXPECT_EQ(TimeGetMs(), 5);
    TimeWaitMs(17);
    EXPECT_EQ(TimeGetMs(), 22);
    EXPECT_EQ(TimeGetUs(), 22'000);
    TimeWaitMs(-3); // a negative wait is no wait
    EXPECT_EQ(TimeGetMs(), 22);
    // The virtual clock lives only in this test, so it is uninstalled before it goes out of scope.
    SetClock(nullptr);
}

TEST(Clock, MillisecondsWrapLikeA32BitTickCount) {
    // The start is (2^32 + 7) ms. Taken to 32 bits, the millisecond reading keeps only the 7.
    VirtualClock clock((int64_t{1} << 32) * 1000 + 7'000);
    SetClock(&clock);
    EXPECT_EQ(TimeGetMs(), 7);
    SetClock(nullptr);
}

TEST(Clock, RealClockIsMonotonic) {
    RealClock clock;
    int64_t a = clock.NowUs();
    // Waiting on the real clock must move its reading by at least the time waited.
    clock.WaitUs(1000);
    EXPECT_GE(clock.NowUs() - a, 1000);
}

TEST(Process, FatalExitCanBeIntercepted) {
    // With this interceptor, FatalExit throws ExitRequested carrying its code instead of ending
    // the process, so the test can check the code.
    SetExitInterceptor(ThrowingExitInterceptor);
    try {
        FatalExit(3);
        FAIL() << "FatalExit returned";
    } catch (const ExitRequested& exit) {
        EXPECT_EQ(exit.code, 3);
    }
    SetExitInterceptor(nullptr);
}

// A worker still busy when the process forks, and what the fork's steps did.
std::thread forkWorker;
std::atomic<bool> forkWorkerDone{false};
std::atomic<int> forkWaits{0}, forkResumes{0};

// The wait step counts how often it ran and joins the worker, so no second thread is left running
// when the process forks.
void JoinForkWorker() {
    ++forkWaits;
    if (forkWorker.joinable()) forkWorker.join();
}

void CountForkResume() {
    ++forkResumes;
}

// The worker sleeps 200 ms, so it is still busy when fork is called. The test expects fork to run
// the wait step before forking and the resume step after, once in each process.
TEST(Process, AForkWaitsForTheRegisteredWorkersAndResumesAfterInBothProcesses) {
    forkWorker = std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        forkWorkerDone = true;
    });
    WaitBeforeFork(&JoinForkWorker, &CountForkResume);
    WaitBeforeFork(&JoinForkWorker, &CountForkResume); // registered once
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status. It uses _exit so that no test-framework teardown
    // runs in it, and its counters are its own copies from the fork.
    if (child == 0) _exit(forkWorkerDone && forkWaits == 1 && forkResumes == 1 ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child saw the worker running, or no resume";
    EXPECT_TRUE(forkWorkerDone);
    EXPECT_EQ(forkWaits, 1);
    EXPECT_EQ(forkResumes, 1);
}

TEST(Dialog, SinkReceivesGameTextAndAnswers) {
    MessageBoxRequest seen;
    // The sink sees the request as given, and whatever it returns is what ShowMessageBox answers.
    SetDialogSink([&](const MessageBoxRequest& request) {
        seen = request;
        return MessageBoxCancel;
    });
    EXPECT_EQ(ShowMessageBox("\x83\x65\x83\x58\x83\x67", "cap", MessageBoxButtons::OkCancel), MessageBoxCancel);
    EXPECT_EQ(seen.text, "\x83\x65\x83\x58\x83\x67");
    EXPECT_EQ(seen.buttons, MessageBoxButtons::OkCancel);
    SetDialogSink(nullptr);
}

TEST(Dialog, HeadlessDefaultLogsAndAnswersFirstButton) {
    // The tests run with TARN_HEADLESS=1.
    ASSERT_TRUE(IsHeadless());
    // With no window, YesNo answers its first button, Yes.
    EXPECT_EQ(ShowMessageBox("a", "b", MessageBoxButtons::YesNo), MessageBoxYes);
    MessageBoxRequest request{"line1\r\nline2", "\x83\x47\x83\x89\x81\x5B", MessageBoxButtons::Ok, false};
    // The log line puts the caption, converted to UTF-8, before the text, and the CRLF becomes " /
    // ".
    EXPECT_EQ(FormatDialogLogLine(request), "[dialog] エラー: line1 / line2");
}

} // namespace
} // namespace tarn
