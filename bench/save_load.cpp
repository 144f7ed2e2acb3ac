// Saving and loading a large game in the real body sections beside a plain write with fsync, a plain read and memcpy.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_measure.h"
#include "data/data_file_head.h"
#include "platform/files/game_folder.h"
#include "save/save_format.h"
#include "save/save_image.h"
#include "save/save_manager.h"
#include "shell/runtime.h"
#include "events/store_fakes.h"
#include "events/variable_id.h"
#include "presentation/picture.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "support/test_paths.h"

namespace {

// A large game in the real sections: a million variables (the ten variable sets of 100,000 each, the most an
// id can reach) and 20,000 texts; a 500 x 500 map with 2,000
// events; 5,000 pictures; a variable database of ten types of 1,000 data with 20 items each.
constexpr int32_t kVariables = 1000000;
constexpr int32_t kTexts = 20000;
constexpr int32_t kMapSide = 500;
constexpr int32_t kEvents = 2000;
constexpr int32_t kPictures = 5000;
constexpr int32_t kDatabaseTypes = 10;
constexpr int32_t kDatabaseData = 1000;

// A game folder, a Runtime holding the large game, and its save written once.
struct Fixture {
    tarn::test::TempDir dir;
    tarn::Runtime runtime;
    tarn::Database sysDataBase = tarn::test::MakeDatabase(tarn::kDatabaseKindSystem, 25, 10);
    tarn::Database variableDatabase = tarn::test::MakeDatabase(tarn::kDatabaseKindVariable, kDatabaseTypes, kDatabaseData);
    size_t stateBytes = 0;
    Fixture() {
        tarn::GameFolderResolver().SetBase(dir.path());
        runtime.GameFolder = dir.str() + "/";
        runtime.gameBasicInfo.strings.assign(10, "");
        runtime.gameBasicInfo.strings[tarn::GameTitle] = "Bench";
        tarn::InstallRuntime(&runtime);
        tarn::TheSaveLayout() = tarn::StandardSaveLayout();
        // The variable database's section reads the game's definitions after the values.
        for (int32_t type = 0; type < kDatabaseTypes; ++type)
            variableDatabase.definitions.push_back(tarn::test::MakeTypeDefinition("T", std::vector<std::string>(20, "i"), {}));
        tarn::test::WriteBinaryFile(dir.path() / "Data/BasicData/CDataBase.project",
                                    tarn::test::MakeDatabaseProject(variableDatabase));
        runtime.links.CDataBase = &variableDatabase;
        for (int32_t set = 0; set < tarn::kVariableSetCount; ++set)
            sysDataBase.SetDataCount(14 + set, kVariables / tarn::kVariableSetCount);
        runtime.links.SysDataBase = &sysDataBase;
        tarn::VariableStore& store = runtime.variableStore;
        store.Resize(0, &sysDataBase);
        for (int32_t i = 0; i < kVariables; ++i)
            store.WriteInt(tarn::kVariableSetBase + i, i % 65536 * 7919);
        for (int32_t i = 0; i < kTexts; ++i)
            store.WriteString(tarn::kStringVariableBase + i, "text " + std::to_string(i) + std::string(40, 'x'));
        tarn::MapState& map = runtime.mapState;
        map.mapNumber = -1; // no map file to load on a live read
        map.mapData.header.width = kMapSide;
        map.mapData.header.height = kMapSide;
        for (auto& layer : map.mapData.layers)
            layer.assign(kMapSide, std::vector<int32_t>(kMapSide, 100000));
        for (int32_t id = 0; id < kEvents; ++id) {
            map.events.emplace_back(0, tarn::MapEventData{});
            map.events.back().id = id;
        }
        tarn::PictureShowArgs args;
        args.name = "<SQUARE>";
        runtime.pictureManager.ShowPictures(1, kPictures, args, true, {});
        for (tarn::DatabaseType& type : variableDatabase.types)
            for (tarn::DatabaseRecord& record : type.records) {
                std::fill(record.ints.begin(), record.ints.end(), 12345);
                record.strings.assign(record.strings.size(), "name");
            }
        runtime.saveManager.Save(1, true, "Save/SaveData");
        stateBytes = SavedBytes().size();
        CheckRoundTrip();
    }
    // The figures only count when the load really reads every section back: one value of each.
    void CheckRoundTrip() {
        runtime.saveManager.ClearCache();
        const bool loaded = runtime.saveManager.Load(1, false, false, "Save/SaveData");
        tarn::SaveSnapshot& read = runtime.saveManager.SnapshotFor(runtime.saveManager.KeyFor(SavePath().substr(dir.str().size() + 1)));
        const bool whole = loaded && read.variables.variableSet(9).size() == 100000 &&
                           read.variables.variableSet(9)[99999] == 999999 % 65536 * 7919 &&
                           read.variables.stringVariables().size() == static_cast<size_t>(kTexts) &&
                           read.mapState.mapData.header.width == kMapSide &&
                           read.mapState.events.size() == static_cast<size_t>(kEvents) &&
                           read.pictures.pictures.size() >= static_cast<size_t>(kPictures) &&
                           read.variableDatabase.GetDataCount(kDatabaseTypes - 1) == kDatabaseData &&
                           read.variableDatabase.types.back().records.back().ints[0] == 12345;
        if (!whole) {
            std::fprintf(stderr, "the large save did not read back whole\n");
            std::abort();
        }
    }
    std::string SavePath() const { return dir.str() + "/Save/SaveData01.sav"; }
    std::vector<uint8_t> SavedBytes() const { return tarn::test::ReadBinaryFile(SavePath()); }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_SaveToFile(benchmark::State& state) {
    Fixture& f = TheFixture();
    for (auto _ : state)
        if (!f.runtime.saveManager.Save(1, false, "Save/SaveData")) state.SkipWithError("the save failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TheFixture().stateBytes));
}
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same bytes in one write to one file, flushed.
void BM_PlainWriteWithFsync(benchmark::State& state) {
    Fixture& f = TheFixture();
    const std::vector<uint8_t> bytes = f.SavedBytes();
    const std::string path = f.dir.str() + "/plain.bin";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd))
            state.SkipWithError("the plain write failed");
        ::close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TheFixture().stateBytes));
}
BENCHMARK(BM_PlainWriteWithFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

// A first cache load: read through the file layer, descrambled, parsed. "allocations": heap allocations per load.
void BM_FirstCacheLoad(benchmark::State& state) {
    Fixture& f = TheFixture();
    tarn::test::SettleGameFolder(f.dir.path()); // a save made some time before, not by the benchmarks just run
    const long allocationsBefore = bench::gAllocations.load();
    for (auto _ : state) {
        f.runtime.saveManager.ClearCache();
        if (!f.runtime.saveManager.Load(1, false, false, "Save/SaveData")) state.SkipWithError("the load failed");
    }
    state.counters["allocations"] =
        static_cast<double>(bench::gAllocations.load() - allocationsBefore) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TheFixture().stateBytes));
}
BENCHMARK(BM_FirstCacheLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same file read whole with stdio.
void BM_PlainRead(benchmark::State& state) {
    Fixture& f = TheFixture();
    std::vector<uint8_t> bytes(f.stateBytes + 4096);
    for (auto _ : state) {
        std::FILE* in = std::fopen(f.SavePath().c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), in));
        std::fclose(in);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TheFixture().stateBytes));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The descrambling share of a load.
void BM_DescrambleSave(benchmark::State& state) {
    std::vector<uint8_t> bytes = TheFixture().SavedBytes();
    const uint8_t seeds[3] = {bytes[0], bytes[3], bytes[9]};
    for (auto _ : state) {
        tarn::ScrambleDataFile("", bytes, 20, static_cast<int32_t>(bytes.size()), 3, seeds, 0, nullptr);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TheFixture().stateBytes));
}
BENCHMARK(BM_DescrambleSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save without files: measure, write, scramble.
void BM_SaveImageInMemory(benchmark::State& state) {
    TheFixture();
    tarn::SaveRecords records = tarn::LiveSaveRecords();
    tarn::CrtRandom filler(1);
    const uint8_t seeds[3] = {1, 2, 3};
    for (auto _ : state) {
        auto image =
            tarn::WriteSaveImage(tarn::TheSaveBuffer(), records, "Bench", seeds, filler, tarn::TheSaveLayout());
        benchmark::DoNotOptimize(image.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TheFixture().stateBytes));
}
BENCHMARK(BM_SaveImageInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: copying the saved bytes once.
void BM_MemcpyState(benchmark::State& state) {
    const std::vector<uint8_t> bytes = TheFixture().SavedBytes();
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TheFixture().stateBytes));
}
BENCHMARK(BM_MemcpyState)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
