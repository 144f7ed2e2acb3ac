// In-process runs of the shell on a built game: the reset point re-applies the command-line variables.
#include "shell/program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/audio/audio_output.h"
#include "platform/input/input_devices.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/system/window.h"
#include "shell/main_interpreter_seam.h"
#include "shell/run_controls.h"
#include "shell/runtime.h"
#include "support/game_builder.h"
#include "support/game_folder_scope.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

std::string DemoSpec() {
    std::ifstream in(std::string(TARN_SOURCE_DIR) + "/examples/demo/game.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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
        test::BuildGame(DemoSpec(), folder_.path());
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
    // The start position from "SysDataBase" type 7, in half tiles.
    EXPECT_EQ(runtime_.gameSystem.transferX, 10);
    EXPECT_EQ(runtime_.gameSystem.transferY, 8);
    // Frames counted since the reset only.
    EXPECT_EQ(runtime_.systemState.frameCount, 3);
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
