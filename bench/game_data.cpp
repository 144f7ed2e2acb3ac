// Loading a large "CommonEvent.dat" and a 500 x 500 map beside a plain read of the same files.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench_measure.h"
#include "data/common_event.h"
#include "data/data_file_buffer.h"
#include "data/map_data.h"
#include "platform/system/dialog.h"
#include "support/game_data_writer.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

// Shared by every benchmark below: the scratch folder (ending in a slash) and the byte size of
// each written file, with index 0 for the plain file and 1 for the scrambled one, matching the
// benchmark argument.
struct Files {
    std::string folder;
    size_t commonEventBytes[2] = {};
    size_t mapBytes[2] = {};
};

// Argument 0: the plain file; 1: the scrambled one (descrambled and verified by the loader).
const char* const kCommonEventName[2] = {"BasicData/CommonEvent.dat", "BasicData/CommonEventScrambled.dat"};
// Indexed by the benchmark argument, as kCommonEventName is: 0 for the plain map, 1 for the
// scrambled one.
const char* const kMapName[2] = {"Map.mps", "MapScrambled.mps"};

// 5,000 common events of 200 commands each, and a 500 x 500 map with a few hundred events, written
// once into a scratch folder.
const Files& TheFiles() {
    // A function-local static, so the files are generated and written only on the first call, and
    // every later benchmark reuses them.
    static const Files files = [] {
        Files out;
        const fs::path folder = fs::temp_directory_path() / "tarn-bench-game-data";
        fs::create_directories(folder / "BasicData");
        // The trailing slash matters because the benchmarks build paths by plain concatenation, as
        // in files.folder + kCommonEventName[...].
        out.folder = folder.string() + "/";

        tarn::CommonEventList list;
        list.Resize(5000);
        for (int32_t n = 0; n < list.size(); ++n) {
            auto& event = list[n];
            event.name = "Common event " + std::to_string(n);
            event.commands.resize(200);
            for (int32_t line = 0; line < 200; ++line) {
                auto& command = event.commands[static_cast<size_t>(line)];
                switch (line % 4) {
                case 0:
                    command.intArgs = {121, 2000000 + line, 0, line, 0x100};
                    break;
                case 1:
                    command.intArgs = {111, 1, 2000001, 5, 0};
                    break;
                case 2:
                    command.intArgs = {101};
                    command.stringArgs = {"\x83\x65\x83\x58\x83\x67 message line " + std::to_string(line)};
                    break;
                default:
                    command.intArgs = {499};
                    command.indent = 1;
                    break;
                }
            }
        }
        // Both files come from the same list, so the plain and scrambled loads parse the same
        // events. The recorded sizes feed each benchmark's bytes-per-second figure.
        for (int scrambled = 0; scrambled < 2; ++scrambled) {
            const auto file = tarn::test::MakeCommonEventDat(list, 4, tarn::test::CommonEventHead(scrambled));
            tarn::test::WriteBinaryFile(folder / kCommonEventName[scrambled], file);
            out.commonEventBytes[scrambled] = file.size();
        }

        tarn::MapData map;
        map.header.width = 500;
        map.header.height = 500;
        map.ResizeLayers(true, 0, 0);
        // Layer 0 gets (x * 7 + y) % 2000, so every value stays in 0..1999. For example, x = 1, y
        // = 3 gives 10.
        for (int32_t x = 0; x < 500; ++x)
            for (int32_t y = 0; y < 500; ++y)
                map.Cell(0, x, y) = (x * 7 + y) % 2000;
        // Ids run from 299 down to 0, so the events vector holds 300 events in descending id
        // order. Since every id is below 500, x equals the id.
        for (int32_t id = 299; id >= 0; --id) {
            tarn::MapEventData event(id);
            event.x = id % 500;
            event.pages[0].commands.resize(20);
            map.events.push_back(event);
        }
        // The header count is set from the vector before either form is written, so both map files
        // carry the same count.
        map.header.eventCount = static_cast<int32_t>(map.events.size());
        for (int scrambled = 0; scrambled < 2; ++scrambled) {
            const auto file = tarn::test::MakeMapFile(map, tarn::test::MapHead(scrambled));
            tarn::test::WriteBinaryFile(folder / kMapName[scrambled], file);
            out.mapBytes[scrambled] = file.size();
        }
        tarn::test::SettleGameFolder(folder);
        // Every message box request is answered with 1 at once, so a load that raises one does not
        // wait on a dialog.
        tarn::SetDialogSink([](const tarn::MessageBoxRequest&) { return 1; });
        return out;
    }();
    return files;
}

// A bare read of the same file, with no parsing, as the floor that the loads below compare
// against.
void BM_PlainReadCommonEventFile(benchmark::State& state) {
    const Files& files = TheFiles();
    // Declared outside the loop, so the same cursor goes to every call.
    tarn::DataFileBuffer cursor;
    const bench::AllocationsPerIteration counted{state};
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarn::LoadDataFile(files.folder + kCommonEventName[state.range(0)], cursor));
        benchmark::ClobberMemory();
    }
    // Bytes are iterations times the size of the chosen file. For example, 50 iterations of a
    // 2,000,000-byte file report 100,000,000 bytes, so rates compare directly with the loads.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.commonEventBytes[state.range(0)]));
}
// Arg(0) reads the plain file, Arg(1) the scrambled one.
BENCHMARK(BM_PlainReadCommonEventFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadCommonEvents(benchmark::State& state) {
    const Files& files = TheFiles();
    const bench::AllocationsPerIteration counted{state};
    for (auto _ : state) {
        // The list is built inside the loop, so its destruction at the end of each pass is part of
        // the timed work.
        tarn::CommonEventList list;
        if (!list.Load(files.folder, kCommonEventName[state.range(0)])) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(list.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.commonEventBytes[state.range(0)]));
}
BENCHMARK(BM_LoadCommonEvents)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same load without the freeing of the list it built: the game frees its old list when it loads
// again, but that is no part of reading the file, so this is the figure that compares with the plain read.
void BM_LoadCommonEventsFreedOutside(benchmark::State& state) {
    const Files& files = TheFiles();
    const bench::AllocationsPerIteration counted{state};
    for (auto _ : state) {
        // Held by a unique_ptr so that its release can sit between PauseTiming and ResumeTiming,
        // leaving the freeing untimed.
        auto list = std::make_unique<tarn::CommonEventList>();
        if (!list->Load(files.folder, kCommonEventName[state.range(0)])) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(list->size());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.commonEventBytes[state.range(0)]));
}
BENCHMARK(BM_LoadCommonEventsFreedOutside)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The load and then every script's records built, as the pre-compiler's first pass over the list builds them
// at start-up: the whole cost, against which the load alone leaves the records to their first use.
void BM_LoadCommonEventsAndBuildScripts(benchmark::State& state) {
    const Files& files = TheFiles();
    const bench::AllocationsPerIteration counted{state};
    for (auto _ : state) {
        tarn::CommonEventList list;
        if (!list.Load(files.folder, kCommonEventName[state.range(0)])) state.SkipWithError("load failed");
        // Reaches every event by index through operator[]. DoNotOptimize keeps each access from
        // being dropped.
        for (int32_t n = 0; n < list.size(); ++n)
            benchmark::DoNotOptimize(list[n].commands.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.commonEventBytes[state.range(0)]));
}
BENCHMARK(BM_LoadCommonEventsAndBuildScripts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainReadMapFile(benchmark::State& state) {
    const Files& files = TheFiles();
    tarn::DataFileBuffer cursor;
    const bench::AllocationsPerIteration counted{state};
    for (auto _ : state) {
        // The same bare read as the common-event one, against the map file chosen by the argument.
        benchmark::DoNotOptimize(tarn::LoadDataFile(files.folder + kMapName[state.range(0)], cursor));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.mapBytes[state.range(0)]));
}
BENCHMARK(BM_PlainReadMapFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadMap(benchmark::State& state) {
    const Files& files = TheFiles();
    const bench::AllocationsPerIteration counted{state};
    for (auto _ : state) {
        // A fresh map is made on every pass, so its destruction is timed too, as in
        // BM_LoadCommonEvents.
        tarn::MapData map;
        if (!map.Load(files.folder, kMapName[state.range(0)])) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(map.events.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * files.mapBytes[state.range(0)]));
}
BENCHMARK(BM_LoadMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
