// Command throughput of the interpreter's step loop (one frame's budget of comments and of integer
// variable operations) against a bare walk over the same commands (the baseline).
#include <benchmark/benchmark.h>

#include "data/event_command.h"
#include "events/interpreter.h"
#include "shell/runtime.h"

namespace {

tarn::CommandList Commands(int32_t code, std::vector<int32_t> args) {
    tarn::EventCommand command;
    command.intArgs = {code};
    command.intArgs.insert(command.intArgs.end(), args.begin(), args.end());
    tarn::CommandList list(100000, command);
    tarn::EventCommand end;
    end.intArgs = {tarn::kEndOfCommands};
    list.push_back(end);
    return list;
}

// Reads every command's code, as any dispatcher must: the floor under the step loop.
void BM_WalkBaseline(benchmark::State& state) {
    const tarn::CommandList list = Commands(103, {});
    for (auto _ : state) {
        int64_t sum = 0;
        for (const tarn::EventCommand& command : list)
            sum += command.code();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}

void RunList(benchmark::State& state, const tarn::CommandList& list) {
    tarn::Runtime runtime;
    tarn::InstallRuntime(&runtime);
    runtime.gameSystem.sceneMode = 1;
    for (auto _ : state) {
        tarn::Interpreter interpreter;
        interpreter.Init(0, false);
        interpreter.Start(&list, -1, 0);
        runtime.FrameCommandCounter = 0;
        interpreter.RunFrame();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
    tarn::InstallRuntime(nullptr);
}

void BM_StepComments(benchmark::State& state) {
    RunList(state, Commands(103, {}));
}

// Plain (not pre-compiled) variable operations on literals into one slot: the general path.
void BM_StepVariableOperations(benchmark::State& state) {
    RunList(state, Commands(121, {500, 3, 4, 0x100 | 12}));
}

BENCHMARK(BM_WalkBaseline);
BENCHMARK(BM_StepComments);
BENCHMARK(BM_StepVariableOperations);

} // namespace
