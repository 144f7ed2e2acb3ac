// The data reload in a whole in-process run: "CommonEvent.dat" rewritten between frames, then F11.
#include "tools/test_play_reload.h"

#include <gtest/gtest.h>

#include "data/database.h"
#include "events/interpreter.h"
#include "events/precompiler.h"
#include "platform/audio/audio_output.h"
#include "platform/input/input_devices.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/system/window.h"
#include "shell/main_interpreter_seam.h"
#include "shell/program.h"
#include "shell/run_controls.h"
#include "shell/runtime.h"
#include "support/game_builder.h"
#include "support/game_folder_scope.h"
#include "support/json.h"
#include "support/test_paths.h"
#include "tools/test_play_fixture.h"

namespace tarn::test {
namespace {

// The game with one autorun event of `name` running `commands` once: it runs while `guard` is 0 and sets it.
std::string GameWith(const std::string& name, const std::string& guard, const std::string& commands) {
    Json spec = Json::Parse(DemoGameSpec());
    spec.Set("commonEvents", Json::Parse(R"([{"name": ")" + name + R"(", "number": 0, "trigger": 33,
        "conditionVariable": )" + guard + R"(, "conditionValue": 0, "commands": [)" + commands +
                                         R"(, {"code": 121, "args": [)" + guard + R"(, 1, 0]}, {"ints": [0]}]}])"));
    return spec.Dump();
}

// The real main interpreter behind the shell's seam. In its third frame the game's common events are
// rewritten, a parallel runner waits in the old list, and F11 is down when the frame loop reads the keys.
class EditingInterpreter final : public MainInterpreterSeam {
public:
    EditingInterpreter(Runtime& runtime, std::filesystem::path folder) : runtime_(runtime), folder_(std::move(folder)) {}
    void PrecompileCommonEvents() override { tarn::PrecompileCommonEvents(); }
    void Init(int32_t depth, int32_t main) override { main_.Init(depth, main != 0); }
    void RunFrame() override {
        main_.RunFrame();
        if (++frames != 3) return;
        runtime_.variableStore.WriteInt(2000005, 77);
        // The file holds 7 here, and the rewrite below writes the same file again.
        TheVariableDatabase().WriteInt(0, 0, 1, 41);
        runtime_.mapState.ScrollX = 1234;
        runtime_.mapState.ScrollY = 567;
        // A parallel event mid-wait in the list that is about to go.
        ParallelCommonRunner& runner = runtime_.mapState.parallelCommons.emplace_back(0);
        runner.runner.clear();
        runner.runner.emplace_back();
        runner.runner.back().Init(0, false);
        runner.runner.back().Start(&runtime_.commonEventList[0].commands, -1, 0);
        runner.runner.back().waitFrames = 100;
        // The compiled form of a variable operation wraps at 32 bits; the plain one would clamp.
        BuildGame(GameWith("Renamed", "2000008", R"({"code": 121, "args": [2000006, 999999, 0]},
                                        {"code": 121, "args": [2000006, 3000, 0, 768]})"),
                  folder_);
        runtime_.inputState.f11Pressed = 1;
    }
    int frames = 0;

private:
    Interpreter main_;
    Runtime& runtime_;
    std::filesystem::path folder_;
};

TEST(TestPlayReload, F11TakesTheEditedCommonEventsAndKeepsTheGame) {
    TempDir folder;
    GameFolderScope scope(folder.path());
    BuildGame(GameWith("Before", "2000009", R"({"code": 121, "args": [2000004, 5, 0]})"), folder.path());
    Runtime runtime;
    ScopedRuntime installed(runtime);
    runtime.links.commonEvents = &runtime.commonEventList;
    VirtualClock clock;
    SetClock(&clock);
    SetExitInterceptor(ThrowingExitInterceptor);
    TheRunControls() = RunControls{};
    TheRunControls().frameLimit = 6;
    EditingInterpreter interpreter(runtime, folder.path());
    SetMainInterpreter(&interpreter);
    EXPECT_EQ(InitializeAndRun("Test_Of_Main"), 0);
    InputShutdown();
    SysShutdown();
    AudioOutput::Shutdown();
    SetMainInterpreter(nullptr);
    TheRunControls() = RunControls{};
    SetExitInterceptor(nullptr);
    SetClock(nullptr);

    EXPECT_EQ(interpreter.frames, 6);
    // The renamed event is found by its new name only, and its commands ran compiled.
    EXPECT_EQ(runtime.commonEventNameIndex.count("Renamed"), 1u);
    EXPECT_EQ(runtime.commonEventNameIndex.count("Before"), 0u);
    EXPECT_EQ(runtime.variableStore.ReadInt(2000006), -1294970296);
    // What the game had stays: the variables (the old event's too), the variable database, the scroll.
    EXPECT_EQ(runtime.variableStore.ReadInt(2000004), 5);
    EXPECT_EQ(runtime.variableStore.ReadInt(2000005), 77);
    EXPECT_EQ(TheVariableDatabase().ReadInt(0, 0, 1), 41);
    EXPECT_EQ(runtime.mapState.ScrollX, 1234);
    EXPECT_EQ(runtime.mapState.ScrollY, 567);
    // Nothing runs on in the replaced list: a runner's interpreter, if any, is on the new list.
    for (const ParallelCommonRunner& runner : runtime.mapState.parallelCommons)
        for (const Interpreter& interpreter : runner.runner)
            EXPECT_TRUE(interpreter.commands == nullptr || interpreter.commands == runner.Commands());
    EXPECT_EQ(runtime.gameSystem.freshStart, 0) << "the fresh start ran in the next frame";
}

} // namespace
} // namespace tarn::test
