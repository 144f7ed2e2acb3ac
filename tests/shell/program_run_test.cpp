// In-process runs of the shell on a built game: the reset point re-applies the command-line variables.
#include "shell/program.h"

#include <gtest/gtest.h>


#include "data/random.h"
#include "platform/audio/audio_output.h"
#include "platform/input/input_devices.h"
#include "platform/input/input_script.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/system/window.h"
#include "shell/main_interpreter_seam.h"
#include "shell/run_controls.h"
#include "shell/runtime.h"
#include "support/demo_events.h"
#include "support/game_builder.h"
#include "support/game_folder_scope.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

// Stands in for the main interpreter: clears a variable and asks for a reset on its third frame.
class ResettingInterpreter final : public MainInterpreterSeam {
public:
    explicit ResettingInterpreter(Runtime& runtime) : runtime_(runtime) {}
    void PrecompileCommonEvents() override { ++precompiles; }
    void Init(int32_t, int32_t) override { ++inits; }
    void RunFrame() override {
        if (++frames == 3) {
            runtime_.variableStore.WriteInt(2000003, 0);
            valueBeforeReset = runtime_.variableStore.ReadInt(2000003);
            runtime_.gameSystem.sceneMode = 0;
        }
    }
    int precompiles = 0, inits = 0, frames = 0;
    int32_t valueBeforeReset = -1;

private:
    Runtime& runtime_;
};

class ShellRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::BuildGame(test::DemoSpec(), folder_.path());
        SetClock(&clock_);
        SetExitInterceptor(ThrowingExitInterceptor);
        TheRunControls() = RunControls{};
        TheRunControls().frameLimit = 6;
        SetMainInterpreter(&interpreter_);
    }
    void TearDown() override {
        InputShutdown();
        SysShutdown();
        AudioOutput::Shutdown();
        SetMainInterpreter(nullptr);
        TheRunControls() = RunControls{};
        SetExitInterceptor(nullptr);
        SetClock(nullptr);
    }
    test::TempDir folder_;
    test::GameFolderScope scope_{folder_.path()};
    Runtime runtime_;
    ScopedRuntime installed_{runtime_};
    VirtualClock clock_;
    ResettingInterpreter interpreter_{runtime_};
};

TEST_F(ShellRunTest, CommandLineVariablesComeBackAfterAReset) {
    EXPECT_EQ(InitializeAndRun("-vinput 2000003 42 -sinput 3000000 hello"), 0);
    EXPECT_EQ(interpreter_.frames, 6);
    EXPECT_EQ(interpreter_.valueBeforeReset, 0);
    EXPECT_EQ(interpreter_.inits, 2); // the first pass and the reset
    EXPECT_EQ(runtime_.variableStore.ReadInt(2000003), 42);
    EXPECT_EQ(runtime_.variableStore.ReadString(3000000), "hello");
    EXPECT_EQ(runtime_.gameSystem.sceneMode, 1);
    // The start position from "SysDataBase" type 7 (the demo starts at tile 14, 9), in half tiles.
    EXPECT_EQ(runtime_.gameSystem.transferX, 28);
    EXPECT_EQ(runtime_.gameSystem.transferY, 18);
    // Frames counted since the reset only.
    EXPECT_EQ(runtime_.systemState.frameCount, 3);
}

// Starts a replay on its second frame, as a replay load does, and watches what the frames see.
class ReplayingInterpreter final : public MainInterpreterSeam {
public:
    explicit ReplayingInterpreter(Runtime& runtime) : runtime_(runtime) {}
    void PrecompileCommonEvents() override {}
    void Init(int32_t, int32_t) override {
        ++inits;
        seedAtStart.push_back(NextRandom(RandomRead, 0));
    }
    void RunFrame() override {
        up.push_back(runtime_.inputState.up);
        if (++frames == 2) {
            runtime_.replayRecord.kinds = {250, 100};
            runtime_.replayRecord.values = {777, 0x01};
            runtime_.replayRecord.playIndex = 0;
            runtime_.ReplayPlaybackFlag = 1;
            runtime_.gameSystem.sceneMode = 0;
        }
    }
    int inits = 0, frames = 0;
    std::vector<int32_t> seedAtStart;
    std::vector<int> up;

private:
    Runtime& runtime_;
};

TEST_F(ShellRunTest, AReplayRestartsFromItsSeedAndTheCancelButtonEndsIt) {
    ReplayingInterpreter replaying(runtime_);
    SetMainInterpreter(&replaying);
    TheRunControls().frameLimit = 8;
    InputScript script;
    std::string error;
    ASSERT_TRUE(ParseInputScript("5 press X\n", &script, &error)) << error;
    InputUseScript(std::move(script));
    EXPECT_EQ(InitializeAndRun(""), 0);
    // Live, live; the reset keeps the record and starts the generator at its seed; four replayed frames
    // of up (the devices hold none) until the held cancel ends the replay; then live again from a reset.
    ASSERT_EQ(replaying.inits, 3);
    EXPECT_EQ(replaying.seedAtStart[1], 777);
    EXPECT_EQ(replaying.up, (std::vector<int>{0, 0, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(runtime_.ReplayPlaybackFlag, 0);
    EXPECT_EQ(runtime_.ReplayEndedFlag, 0);
    EXPECT_EQ(runtime_.replayRecord.kinds.front(), 250);
    EXPECT_NE(runtime_.replayRecord.kinds.size(), 2u);
    InputResetDevices();
}

TEST_F(ShellRunTest, AGameWithoutCommonEventsEndsWithCodeOne) {
    std::filesystem::remove(folder_.path() / "Data/BasicData/CommonEvent.dat");
    try {
        InitializeAndRun("");
        FAIL() << "the run went on without its common events";
    } catch (const ExitRequested& exit) {
        EXPECT_EQ(exit.code, 1);
    }
}

} // namespace
} // namespace tarn
