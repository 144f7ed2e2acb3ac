// Reading large archive entries (compressed and stored) through the file layer, the LZ decode alone, and descrambling
// a large data file, beside memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "data/archive_file_layer.h"
#include "data/archive_lz.h"
#include "data/data_file_buffer.h"
#include "data/data_file_head.h"
#include "data/scramble_key.h"
#include "platform/files/game_folder.h"
#include "support/archive_writer.h"
#include "support/data_file_writer.h"
#include "support/lz_encoder.h"
#include "support/test_paths.h"

namespace {

constexpr size_t kSize = 16 << 20;

// Map-like data: runs of small numbers with some noise, so the LZ coding has matches to find.
std::vector<uint8_t> SampleData() {
    std::vector<uint8_t> data(kSize);
    uint32_t state = 1;
    for (size_t i = 0; i < data.size(); ++i) {
        state = state * 214013u + 2531011u;
        data[i] = (state >> 16) % 16 == 0 ? static_cast<uint8_t>(state >> 8) : static_cast<uint8_t>((i / 64) % 40);
    }
    return data;
}

// A game folder holding Data.tarn (version 6, keyed) with one large compressed entry and one stored entry.
struct ArchiveFixture {
    tarn::test::TempDir dir;
    ArchiveFixture() {
        tarn::GameFolderResolver().SetBase(dir.path());
        tarn::test::ArchiveWriterOptions options;
        options.key = "bench-key";
        tarn::test::WriteBinaryFile(
            dir.path() / "Data.tarn",
            tarn::test::BuildArchive(
                {{"MapData/Big.mps", SampleData(), true}, {"MapData/Stored.mps", SampleData(), false}}, options));
        tarn::ResetArchiveFileLayer();
        tarn::SetArchiveExtension("tarn");
        tarn::SetArchiveKeyString("bench-key");
    }
};

void BM_ReadCompressedArchiveEntry(benchmark::State& state) {
    static ArchiveFixture fixture;
    tarn::DataFileBuffer cursor;
    for (auto _ : state) {
        if (!tarn::LoadDataFile("Data/MapData/Big.mps", cursor) || cursor.Size() != kSize) {
            state.SkipWithError("the entry did not read back");
            break;
        }
        benchmark::DoNotOptimize(cursor.Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_ReadCompressedArchiveEntry)->Unit(benchmark::kMillisecond);

void BM_ReadStoredArchiveEntry(benchmark::State& state) {
    static ArchiveFixture fixture;
    tarn::DataFileBuffer cursor;
    for (auto _ : state) {
        if (!tarn::LoadDataFile("Data/MapData/Stored.mps", cursor) || cursor.Size() != kSize) {
            state.SkipWithError("the entry did not read back");
            break;
        }
        benchmark::DoNotOptimize(cursor.Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_ReadStoredArchiveEntry)->Unit(benchmark::kMillisecond);

// The LZ decode alone: the same entry's block, held in memory, into a buffer that stays.
void BM_DecodeArchiveLz(benchmark::State& state) {
    const std::vector<uint8_t> block = tarn::test::EncodeArchiveLz(SampleData());
    std::vector<uint8_t> out(kSize);
    for (auto _ : state) {
        if (!tarn::DecodeArchiveLz(block, out)) {
            state.SkipWithError("the block did not decode");
            break;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_DecodeArchiveLz)->Unit(benchmark::kMillisecond);

// Argument 0: the fastest walk this CPU has; 1: the AVX2 walk, as a CPU without AVX-512 runs it.
void BM_DescrambleDataFile(benchmark::State& state) {
    tarn::AllowFastestKeyPath(state.range(0) == 1 ? tarn::KeyPath::Avx2 : tarn::KeyPath::Fastest);
    tarn::test::HeadOptions options;
    options.scrambled = true;
    std::vector<uint8_t> image = tarn::test::MakeDataFile(SampleData(), options);
    const uint8_t seeds[3] = {image[0], image[3], image[9]};
    for (auto _ : state) {
        // Exclusive-or: each pass descrambles what the previous one scrambled; the work is the same.
        tarn::ScrambleDataFile("", image, 10, static_cast<int32_t>(image.size()), 3, seeds, 0, nullptr);
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    tarn::AllowFastestKeyPath(tarn::KeyPath::Fastest);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_DescrambleDataFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PlainCopy(benchmark::State& state) {
    std::vector<uint8_t> source = SampleData();
    std::vector<uint8_t> copy(source.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), source.data(), source.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

} // namespace
