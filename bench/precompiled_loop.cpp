// A counted loop in a common event (loop, variable operations, a one-condition branch) run for one
// full frame of commands, pre-compiled and on the general path, beside the same loop in plain C++.
#include <benchmark/benchmark.h>

#include "data/database.h"
#include "events/interpreter.h"
#include "events/precompiler.h"
#include "shell/runtime.h"

namespace {

using tarn::EventCommand;

constexpr int32_t kVar0 = 2000000;

EventCommand Line(std::vector<int32_t> ints, uint8_t indent) {
    EventCommand command(std::move(ints));
    command.indent = indent;
    return command;
}

// for (;;) { i += 1; x += i; if (x > 1000000000) x -= 1000000000; }  (x: V0, i: V1, V2 = 1000000000)
tarn::CommandList CountedLoop() {
    return {Line({170}, 0),
            Line({121, kVar0 + 1, 1, 0, 0x100}, 1),
            Line({121, kVar0, kVar0 + 1, 0, 0x100}, 1),
            Line({111, 1, kVar0, 1000000000, 0x10}, 1),
            Line({401, 1}, 1),
            Line({121, kVar0, kVar0 + 2, 0, 0x200}, 2),
            Line({499}, 1),
            Line({498}, 0),
            Line({tarn::kEndOfCommands}, 0)};
}

// A Runtime whose normal variables exist (the store takes their count from "SysDataBase" type 14).
struct LoopRuntime {
    LoopRuntime() {
        system.kind = tarn::kDatabaseKindSystem;
        system.types.assign(24, tarn::DatabaseType{});
        system.types[14].itemCodes = {tarn::kItemKindInt * 1000};
        system.SetDataCount(14, 100);
        runtime.links.SysDataBase = &system;
        runtime.gameSystem.sceneMode = 1;
        runtime.variableStore.Resize(1, &system);
        tarn::InstallRuntime(&runtime);
        runtime.variableStore.WriteInt(kVar0 + 2, 1000000000);
    }
    ~LoopRuntime() {
        tarn::Interpreter::CellResolver() = nullptr;
        tarn::InstallRuntime(nullptr);
    }
    tarn::Database system;
    tarn::Runtime runtime;
};

// Each iteration is one frame: the loop runs until the frame's command budget is spent.
void RunFrames(benchmark::State& state, bool compiled) {
    LoopRuntime loop;
    tarn::CommandList list = CountedLoop();
    if (compiled) {
        tarn::Interpreter::CellResolver() = &tarn::ResolveStoreOperand;
        tarn::PrecompileCommandList(list, 0, loop.runtime.variableStore, false);
    }
    tarn::Interpreter interpreter;
    interpreter.Init(0, false);
    interpreter.Start(&list, -1, 0);
    int64_t commands = 0;
    for (auto _ : state) {
        loop.runtime.FrameCommandCounter = 0;
        interpreter.RunFrame();
        commands += loop.runtime.FrameCommandCounter;
    }
    state.SetItemsProcessed(commands);
}

void BM_CountedLoopCompiled(benchmark::State& state) {
    RunFrames(state, true);
}

void BM_CountedLoopGeneralPath(benchmark::State& state) {
    RunFrames(state, false);
}

// The same loop in C++, one iteration per five commands of the script (three variable operations
// counted as the two that run most iterations, the branch, the case line and the loop end).
void BM_CountedLoopNative(benchmark::State& state) {
    int32_t x = 0, i = 0;
    for (auto _ : state) {
        for (int32_t n = 0; n < tarn::kFrameCommandLimit / 5; ++n) {
            i += 1;
            x += i;
            if (x > 1000000000) x -= 1000000000;
            benchmark::DoNotOptimize(x);
        }
    }
    state.SetItemsProcessed(state.iterations() * tarn::kFrameCommandLimit);
}

BENCHMARK(BM_CountedLoopNative)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountedLoopCompiled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountedLoopGeneralPath)->Unit(benchmark::kMillisecond);

} // namespace
