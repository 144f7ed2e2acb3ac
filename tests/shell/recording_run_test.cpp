// A long in-process run of the demo game on the recording back end: its call log stays the size of a few frames.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/audio/audio_output.h"
#include "platform/graphics/gfx_record.h"
#include "platform/graphics/screen.h"
#include "platform/input/input_devices.h"
#include "platform/input/input_script.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/system/window.h"
#include "shell/program.h"
#include "shell/run_controls.h"
#include "shell/runtime.h"
#include "support/demo_events.h"
#include "support/game_builder.h"
#include "support/game_folder_scope.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

TEST(RecordingRun, TheCallLogKeepsTheLastEightPresentedFramesAndTheOneBeingDrawn) {
    test::TempDir folder;
    test::GameFolderScope scope(folder.path());
    test::BuildGame(test::DemoSpec(), folder.path());
    Runtime runtime;
    ScopedRuntime installed(runtime);
    VirtualClock clock;
    SetClock(&clock);
    SetExitInterceptor(ThrowingExitInterceptor);
    // Only the recording back end gives a call log to inspect; it is set back to OpenGl after the
    // run, once the counts below have been taken.
    ConnectPlayerServices(runtime);
    ScreenSetBackendKind(GraphicsBackendKind::Recording);

    // The hero walks about while the frames go by.
    InputScript script;
    std::string error;
    // Each direction is held for 90 frames with 10 frames of rest between, so the hero moves
    // during the first 390 of the 600 frames.
    ASSERT_TRUE(ParseInputScript("0 press RIGHT\n90 release RIGHT\n100 press DOWN\n190 release DOWN\n"
                                 "200 press LEFT\n290 release LEFT\n300 press UP\n390 release UP\n",
                                 &script, &error))
        << error;
    InputUseScript(std::move(script));

    constexpr int kFrames = 600;
    size_t largestFrame = 0, largestLog = 0, mostPresents = 0, drawn = 0;
    TheRunControls() = RunControls{};
    TheRunControls().frameLimit = kFrames;
    // Only the call with begins false is measured, so drawn grows once per frame and must end
    // equal to kFrames.
    TheRunControls().drawWatcher = [&](bool begins) {
        if (begins) return;
        // Before this frame's present: the last eight presented frames, then this one's calls.
        const std::vector<GfxCall>& calls = GfxRecordedCalls();
        const auto lastPresent = std::find_if(calls.rbegin(), calls.rend(),
                                              [](const GfxCall& call) { return call.name == "ScreenPresent"; });
        // Walking back from the end, the distance to the last present is the number of calls this
        // frame has made so far; before any present it is the whole log.
        largestFrame = std::max<size_t>(largestFrame, lastPresent - calls.rbegin());
        largestLog = std::max(largestLog, calls.size());
        // Counting presents in the whole log shows how many presented frames are kept; the test
        // expects this to peak at exactly eight.
        mostPresents = std::max<size_t>(mostPresents, std::count_if(calls.begin(), calls.end(), [](const GfxCall& c) {
                                            return c.name == "ScreenPresent";
                                        }));
        ++drawn;
    };
    EXPECT_EQ(InitializeAndRun(""), 0);
    // Counted after the run ends, so the log still holds eight presents once the last frame is
    // done.
    const size_t presentsAtEnd = std::count_if(GfxRecordedCalls().begin(), GfxRecordedCalls().end(),
                                               [](const GfxCall& c) { return c.name == "ScreenPresent"; });
    InputResetDevices();
    InputShutdown();
    SysShutdown();
    AudioOutput::Shutdown();
    TheRunControls() = RunControls{};
    ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
    SetExitInterceptor(nullptr);
    SetClock(nullptr);

    EXPECT_EQ(drawn, static_cast<size_t>(kFrames));
    EXPECT_GT(largestFrame, 0u);
    EXPECT_EQ(mostPresents, 8u);
    // Eight presented frames plus the one being drawn make nine, so ten of the largest frame
    // leaves one frame of slack.
    EXPECT_LE(largestLog, 10 * largestFrame); // nine frames and a little
    EXPECT_EQ(presentsAtEnd, 8u);
}

} // namespace
} // namespace tarn
