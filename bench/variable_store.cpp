// Variable store access per operation (normal variables, string variables, database cells) beside a plain vector.
#include <benchmark/benchmark.h>

#include <vector>

#include "shell/runtime.h"

namespace tarn {
namespace {

constexpr int32_t kCount = 1000;

// A runtime whose "SysDataBase" sizes the normal variables to kCount and whose "CDataBase" type 0 has
// kCount data of ten integer items.
struct BenchRuntime {
    Database sys, variable;
    Runtime runtime;

    BenchRuntime() {
        sys.types.assign(24, DatabaseType{});
        for (int32_t type = 0; type < 24; ++type)
            sys.SetDataCount(type, type == 14 ? kCount : 1);
        variable.types.assign(1, DatabaseType{});
        variable.types[0].itemCodes.clear();
        for (int32_t slot = 0; slot < 10; ++slot)
            variable.types[0].itemCodes.push_back(kItemKindInt * 1000 + slot);
        variable.SetDataCount(0, kCount);
        runtime.links.SysDataBase = &sys;
        runtime.links.CDataBase = &variable;
        runtime.variableStore.Resize(0, &sys);
        InstallRuntime(&runtime);
        for (int32_t i = 0; i < kCount; ++i)
            runtime.variableStore.WriteString(kStringVariableBase + i, "text");
    }
    ~BenchRuntime() { InstallRuntime(nullptr); }
};

void BM_PlainVectorReadWrite(benchmark::State& state) {
    std::vector<int> values(kCount);
    int32_t i = 0;
    for (auto _ : state) {
        values[static_cast<size_t>(i)] = values[static_cast<size_t>((i + 1) % kCount)] + 1;
        benchmark::DoNotOptimize(values.data());
        i = (i + 7) % kCount;
    }
}
BENCHMARK(BM_PlainVectorReadWrite);

// One read and one write per iteration, walking the cells with a stride.
template <class Step> void RunOnStore(benchmark::State& state, Step step) {
    BenchRuntime bench;
    VariableStore& store = bench.runtime.variableStore;
    int32_t i = 0;
    for (auto _ : state) {
        step(store, i, (i + 1) % kCount);
        i = (i + 7) % kCount;
    }
}

void BM_NormalVariableReadWrite(benchmark::State& state) {
    RunOnStore(state, [](VariableStore& store, int32_t to, int32_t from) {
        store.WriteInt(kVariableSetBase + to, store.ReadInt(kVariableSetBase + from) + 1);
    });
}
BENCHMARK(BM_NormalVariableReadWrite);

void BM_StringVariableReadWrite(benchmark::State& state) {
    RunOnStore(state, [](VariableStore& store, int32_t to, int32_t from) {
        store.WriteString(kStringVariableBase + to, store.ReadString(kStringVariableBase + from));
    });
}
BENCHMARK(BM_StringVariableReadWrite);

void BM_DatabaseCellReadWrite(benchmark::State& state) {
    RunOnStore(state, [](VariableStore& store, int32_t to, int32_t from) {
        store.WriteInt(kCDataBaseBase + to * 100 + to % 10, store.ReadInt(kCDataBaseBase + from * 100) + 1);
    });
}
BENCHMARK(BM_DatabaseCellReadWrite);

} // namespace
} // namespace tarn
