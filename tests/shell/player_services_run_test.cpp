// In-process runs of the player on the demo's map: a report's debug-log entry, and the links and the error
// sink that the player serves itself.
#include <gtest/gtest.h>

#include "data/error_report_context.h"
#include "data/error_sink.h"
#include "platform/audio/audio_output.h"
#include "platform/input/input_devices.h"
#include "platform/input/input_script.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/system/window.h"
#include "shell/kit_error_sink.h"
#include "shell/main_interpreter_seam.h"
#include "shell/program.h"
#include "shell/run_controls.h"
#include "shell/runtime.h"
#include "support/demo_events.h"
#include "support/game_builder.h"
#include "support/game_folder_scope.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

class PlayerServicesRun : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock(&clock_);
        SetExitInterceptor(ThrowingExitInterceptor);
        TheRunControls() = RunControls{};
        ConnectPlayerServices(runtime_);
    }
    void TearDown() override {
        InputResetDevices();
        InputShutdown();
        SysShutdown();
        AudioOutput::Shutdown();
        SetErrorSink(nullptr);
        SetMainInterpreter(nullptr);
        TheRunControls() = RunControls{};
        SetExitInterceptor(nullptr);
        SetClock(nullptr);
    }
    void Play(const std::string& events, int frames, const std::string& input) {
        test::BuildGame(test::DemoWithEvents(events), folder_.path());
        TheRunControls().frameLimit = frames;
        InputScript script;
        std::string error;
        ASSERT_TRUE(ParseInputScript(input, &script, &error)) << error;
        InputUseScript(std::move(script));
        ASSERT_EQ(InitializeAndRun(""), 0);
    }
    test::TempDir folder_;
    test::GameFolderScope scope_{folder_.path()};
    Runtime runtime_;
    ScopedRuntime installed_{runtime_};
    VirtualClock clock_;
};

TEST_F(PlayerServicesRun, AReportAddsItsEntryWithTheLocationToTheDebugLog) {
    const std::string picture = R"({"code": 150, "args": [0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0],
        "strings": ["Picture/none.png"]})";
    Play("[" + test::EventAtFrame(0, 2, test::SetLine(2000001, 1) + ", " + picture) + "]", 3, "");
    const std::string& log = runtime_.DebugLogText;
    const std::string head = "[Picture] file read error\r\nData/Picture/none.png was not found\r\n";
    ASSERT_EQ(log.rfind(head, 0), 0u) << log;
    // The extra text is the location; the suffix names common event 0 and the line of the picture command.
    const std::string suffix = " -->[Common0/Line1]\r\n";
    ASSERT_GE(log.size(), head.size() + suffix.size());
    EXPECT_EQ(log.substr(log.size() - suffix.size()), suffix) << log;
    EXPECT_NE(log.find("CommonEv 0"), std::string::npos) << log;
    // The report went to the running game's records and the kit's sink, and every link the game reads is set.
    EXPECT_EQ(&CurrentErrorSink(), &TheKitErrorSink());
    EXPECT_EQ(&CurrentErrorReportContext(), &runtime_.errorReportContext);
    const RuntimeLinks& links = runtime_.links;
    for (const void* link :
         {static_cast<const void*>(links.inputState), static_cast<const void*>(links.window),
          static_cast<const void*>(links.frameInput), static_cast<const void*>(links.mapState),
          static_cast<const void*>(links.soundManager), static_cast<const void*>(links.downloadJob),
          static_cast<const void*>(links.mainInterpreter), static_cast<const void*>(links.eventWorld),
          static_cast<const void*>(links.messageCodes), static_cast<const void*>(links.transitionScreen)})
        EXPECT_NE(link, nullptr);
}

} // namespace
} // namespace tarn
