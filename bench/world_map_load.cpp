// MapState::Load on big maps beside reading the file's bytes and beside MapData::Load of the same file, plain and
// scrambled.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench_measure.h"
#include "data/map_data.h"
#include "platform/files/file_stream.h"
#include "support/data_file_writer.h"
#include "support/game_data_writer.h"
#include "support/test_paths.h"
#include "support/world_harness.h"

namespace tarn {
namespace {

// Map-list numbers of the four files.
enum MapFile : int32_t { kWideMap, kManyEvents, kWideMapScrambled, kManyEventsScrambled };

// A stored event of `pages` pages of `commands` variable operations each (the pages always hold).
MapEventData MakeEvent(int32_t id, int32_t width, int32_t height, int32_t pages, int32_t commands) {
    MapEventData event(id);
    event.x = id % width;
    event.y = (id / width) % height;
    event.pages.assign(static_cast<size_t>(pages), EventPage());
    event.pageCount = pages;
    for (EventPage& page : event.pages) {
        page.graphicFile = "CharaChip/someone.png";
        page.commands.assign(static_cast<size_t>(commands), EventCommand({121, 2000001, 1, 0, 0x10C}));
        page.commandCount = commands;
    }
    return event;
}

MapData MakeMap(int32_t width, int32_t height, int32_t events, int32_t pages, int32_t commands) {
    MapData map;
    map.header.width = width;
    map.header.height = height;
    map.ResizeLayers(true, 0, 0);
    for (int32_t id = 0; id < events; ++id)
        map.events.push_back(MakeEvent(id, width, height, pages, commands));
    map.header.eventCount = events;
    return map;
}

// One game for every benchmark of the run: the four map files and the map list naming them.
test::WorldHarness& Game() {
    static std::unique_ptr<test::WorldHarness> game = [] {
        auto harness = std::make_unique<test::WorldHarness>(test::Json::Parse(R"({
          "tileSets": [{"name": "T", "images": ["MapChip/base.png"], "tags": [0], "flags": [0]}],
          "mapList": [{"file": "MapData/wide.mps"}, {"file": "MapData/many.mps"},
                      {"file": "MapData/wide_s.mps"}, {"file": "MapData/many_s.mps"}]})"));
        const auto folder = harness->recorder.folder() / "Data" / "MapData";
        // (a) 256 x 256 tiles, 300 events of two pages; (b) 2,000 events of three 30-command pages.
        const MapData wide = MakeMap(256, 256, 300, 2, 3);
        const MapData many = MakeMap(64, 64, 2000, 3, 30);
        test::WriteBinaryFile(folder / "wide.mps", test::MakeMapFile(wide, test::MapHead(false)));
        test::WriteBinaryFile(folder / "many.mps", test::MakeMapFile(many, test::MapHead(false)));
        test::WriteBinaryFile(folder / "wide_s.mps", test::MakeMapFile(wide, test::MapHead(true)));
        test::WriteBinaryFile(folder / "many_s.mps", test::MakeMapFile(many, test::MapHead(true)));
        test::SettleGameFolder(harness->recorder.folder());
        return harness;
    }();
    InstallRuntime(&game->runtime);
    return *game;
}

std::string FileName(int32_t n) {
    static const char* const names[] = {"MapData/wide.mps", "MapData/many.mps", "MapData/wide_s.mps",
                                        "MapData/many_s.mps"};
    return names[n];
}

// Baseline: the file's bytes, read whole with the kit's file calls.
void BM_ReadFileBytes(benchmark::State& state) {
    test::WorldHarness& game = Game();
    const std::string path = game.runtime.GameDataFolder + FileName(static_cast<int32_t>(state.range(0)));
    std::vector<uint8_t> bytes;
    const bench::AllocationsPerIteration counted{state};
    for (auto _ : state) {
        const int64_t size = FileGetSize(path);
        bytes.resize(static_cast<size_t>(size));
        const FileHandle handle = FileOpenRead(path);
        const int64_t read = FileRead(bytes.data(), size, handle);
        FileClose(handle);
        if (read != size) state.SkipWithError("short read");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// Baseline: the map file's reader alone, into one record as the running map reads into its own.
void BM_MapDataLoad(benchmark::State& state) {
    test::WorldHarness& game = Game();
    const std::string name = FileName(static_cast<int32_t>(state.range(0)));
    MapData map;
    const bench::AllocationsPerIteration counted{state};
    for (auto _ : state) {
        if (!map.Load(game.runtime.GameDataFolder, name)) state.SkipWithError("the map did not load");
        benchmark::DoNotOptimize(map.events.data());
    }
}

// The running map's load: the file read, the tileset, and the running events built with their pages.
void BM_MapStateLoad(benchmark::State& state) {
    test::WorldHarness& game = Game();
    const auto n = static_cast<int32_t>(state.range(0));
    const bench::AllocationsPerIteration counted{state};
    for (auto _ : state) {
        if (!game.map().Load(n)) state.SkipWithError("the map did not load");
        benchmark::DoNotOptimize(game.map().events.data());
    }
    state.counters["events"] = static_cast<double>(game.map().events.size());
    if (game.map().events.empty()) state.SkipWithError("the map has no events");
}

BENCHMARK(BM_ReadFileBytes)
    ->Arg(kWideMap)
    ->Arg(kManyEvents)
    ->Arg(kWideMapScrambled)
    ->Arg(kManyEventsScrambled)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapDataLoad)
    ->Arg(kWideMap)
    ->Arg(kManyEvents)
    ->Arg(kWideMapScrambled)
    ->Arg(kManyEventsScrambled)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapStateLoad)
    ->Arg(kWideMap)
    ->Arg(kManyEvents)
    ->Arg(kWideMapScrambled)
    ->Arg(kManyEventsScrambled)
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tarn
