// Whole runs of the demo game in-process, headless, with the virtual clock (the frame loop unpaced):
// frames per second of the whole frame loop and the start-up time to the first frame, beside the
// reading of "Game.dat" alone as the baseline.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "data/game_basic_info.h"
#include "platform/audio/audio_output.h"
#include "platform/graphics/screen.h"
#include "platform/input/input_devices.h"
#include "platform/system/clock.h"
#include "platform/system/dialog.h"
#include "platform/system/window.h"
#include "shell/program.h"
#include "shell/run_controls.h"
#include "shell/runtime.h"
#include "support/game_builder.h"
#include "support/game_folder_scope.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

struct DemoGame {
    DemoGame() {
        std::ifstream in(TARN_SOURCE_DIR "/examples/demo/game.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        test::BuildGame(text.str(), folder.path());
    }
    test::TempDir folder;
};

DemoGame& Demo() {
    static DemoGame demo;
    return demo;
}

// One headless run of `frames` frames on a fresh Runtime.
void RunDemo(int64_t frames) {
    Runtime runtime;
    ScopedRuntime installed(runtime);
    VirtualClock clock;
    SetClock(&clock);
    TheRunControls() = RunControls{};
    TheRunControls().frameLimit = frames;
    InitializeAndRun("");
    InputShutdown();
    SysShutdown();
    AudioOutput::Shutdown();
    SetClock(nullptr);
}

void BM_Baseline_ReadGameDat(benchmark::State& state) {
    test::GameFolderScope scope(Demo().folder.path());
    for (auto _ : state) {
        GameBasicInfo info;
        benchmark::DoNotOptimize(info.Load("Data/BasicData/Game.dat", false));
    }
}
BENCHMARK(BM_Baseline_ReadGameDat);

void BM_StartUpToFirstFrame(benchmark::State& state) {
    test::GameFolderScope scope(Demo().folder.path());
    SetDialogSink([](const MessageBoxRequest&) { return 1; });
    for (auto _ : state)
        RunDemo(1);
    SetDialogSink(nullptr);
}
BENCHMARK(BM_StartUpToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_DemoFrames(benchmark::State& state) {
    test::GameFolderScope scope(Demo().folder.path());
    const int64_t frames = state.range(0);
    for (auto _ : state)
        RunDemo(frames);
    // Frames per second of whole runs; the start-up is part of each run.
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_DemoFrames)->Arg(600)->Arg(6000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarn
