// Saving and loading a large game state (a bulk body section) beside a plain write with fsync, a plain read and memcpy.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "data/data_file_head.h"
#include "platform/files/game_folder.h"
#include "save/save_format.h"
#include "save/save_image.h"
#include "save/save_manager.h"
#include "shell/runtime.h"
#include "support/test_paths.h"

namespace {

constexpr size_t kStateBytes = 16 << 20;

// Stands in for the body sections until they exist: one length-prefixed block of state bytes.
std::vector<uint8_t>& BulkState() {
    static std::vector<uint8_t> state = [] {
        std::vector<uint8_t> bytes(kStateBytes);
        uint32_t s = 7;
        for (size_t i = 0; i < bytes.size(); ++i) {
            s = s * 214013u + 2531011u;
            bytes[i] = (s >> 16) % 8 == 0 ? static_cast<uint8_t>(s >> 8) : static_cast<uint8_t>(i / 256);
        }
        return bytes;
    }();
    return state;
}

tarn::SaveSection BulkSection() {
    return {"bulk",
            [](tarn::SaveRecords&, tarn::SaveBuffer& b) {
                b.WriteI32(static_cast<int32_t>(BulkState().size()));
                b.WriteBytes(BulkState().data(), BulkState().size());
            },
            [](tarn::SaveRecords&, tarn::SaveBuffer& b, bool) {
                static std::vector<uint8_t> read;
                int32_t count = 0;
                if (!tarn::ReadSaveCount(b, count, 1)) return false;
                read.resize(static_cast<size_t>(count));
                return b.ReadBytes(read.data(), read.size());
            }};
}

// A game folder, a Runtime and the bulk layout for the whole program.
struct Fixture {
    tarn::test::TempDir dir;
    tarn::Runtime runtime;
    tarn::Database variableDatabase;
    Fixture() {
        tarn::GameFolderResolver().SetBase(dir.path());
        runtime.GameFolder = dir.str() + "/";
        runtime.gameBasicInfo.strings.assign(10, "");
        runtime.gameBasicInfo.strings[tarn::GameTitle] = "Bench";
        runtime.links.CDataBase = &variableDatabase;
        tarn::InstallRuntime(&runtime);
        tarn::TheSaveLayout() = {BulkSection(), tarn::ReplaySaveSection()};
        runtime.saveManager.Save(1, true, "Save/SaveData");
    }
    std::string SavePath() const { return dir.str() + "/Save/SaveData01.sav"; }
    std::vector<uint8_t> SavedBytes() const {
        std::vector<uint8_t> bytes;
        std::FILE* in = std::fopen(SavePath().c_str(), "rb");
        if (!in) return bytes;
        bytes.resize(kStateBytes + 4096);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
        std::fclose(in);
        return bytes;
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_SaveToFile(benchmark::State& state) {
    Fixture& f = TheFixture();
    for (auto _ : state)
        if (!f.runtime.saveManager.Save(1, false, "Save/SaveData")) state.SkipWithError("the save failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStateBytes));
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
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStateBytes));
}
BENCHMARK(BM_PlainWriteWithFsync)->Unit(benchmark::kMillisecond)->UseRealTime();

// A first cache load: read through the file layer, descrambled, parsed.
void BM_FirstCacheLoad(benchmark::State& state) {
    Fixture& f = TheFixture();
    for (auto _ : state) {
        f.runtime.saveManager.ClearCache();
        if (!f.runtime.saveManager.Load(1, false, false, "Save/SaveData")) state.SkipWithError("the load failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStateBytes));
}
BENCHMARK(BM_FirstCacheLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same file read whole with stdio.
void BM_PlainRead(benchmark::State& state) {
    Fixture& f = TheFixture();
    std::vector<uint8_t> bytes(kStateBytes + 4096);
    for (auto _ : state) {
        std::FILE* in = std::fopen(f.SavePath().c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), in));
        std::fclose(in);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStateBytes));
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
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStateBytes));
}
BENCHMARK(BM_DescrambleSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save without files: measure, write, scramble.
void BM_SaveImageInMemory(benchmark::State& state) {
    Fixture& f = TheFixture();
    tarn::SaveSnapshot snapshot(0, nullptr);
    tarn::SaveRecords records = snapshot.Records();
    tarn::CrtRandom filler(1);
    const uint8_t seeds[3] = {1, 2, 3};
    for (auto _ : state) {
        auto image =
            tarn::WriteSaveImage(tarn::TheSaveBuffer(), records, "Bench", seeds, filler, tarn::TheSaveLayout());
        benchmark::DoNotOptimize(image.data());
    }
    (void)f;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStateBytes));
}
BENCHMARK(BM_SaveImageInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: copying the state once.
void BM_MemcpyState(benchmark::State& state) {
    std::vector<uint8_t> copy(kStateBytes);
    for (auto _ : state) {
        std::memcpy(copy.data(), BulkState().data(), kStateBytes);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStateBytes));
}
BENCHMARK(BM_MemcpyState)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
