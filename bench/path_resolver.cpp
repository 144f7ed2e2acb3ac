// Game-path resolution, cached and uncached, beside a plain stat of the real path; and the read and write checks of
// deep paths and the archive lookup of a deep path, whose time per component stays flat.
#include "platform/files/path_resolver.h"

#include <benchmark/benchmark.h>

#include "data/archive_file_layer.h"
#include "platform/files/file_stream.h"
#include "platform/files/game_folder.h"
#include "support/test_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A game folder with three levels and a few hundred files beside the one looked up.
struct Fixture {
    fs::path base;
    fs::path real;
    const std::string gamePath = "data\\PICTURE\\Faces\\face_150.PNG";
    Fixture() {
        base = fs::temp_directory_path() / ("tarn-bench-paths-" + std::to_string(::getpid()));
        fs::path folder = base / "Data/Picture/Faces";
        fs::create_directories(folder);
        for (int i = 0; i < 300; ++i)
            std::ofstream(folder / ("Face_" + std::to_string(i) + ".png")) << "x";
        for (int i = 0; i < 50; ++i)
            fs::create_directories(base / "Data" / ("Folder" + std::to_string(i)));
        real = folder / "Face_150.png";
        // An installed game's folders last changed long ago, so a miss in a cached listing is trusted.
        timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        for (const fs::path& dir : {base, base / "Data", base / "Data/Picture", folder}) {
            utimensat(AT_FDCWD, dir.c_str(), old, 0);
        }
    }
    ~Fixture() { fs::remove_all(base); }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_PlainStat(benchmark::State& state) {
    Fixture& f = Shared();
    struct stat info {};
    for (auto _ : state)
        benchmark::DoNotOptimize(stat(f.real.c_str(), &info));
}
BENCHMARK(BM_PlainStat);

void BM_ResolveCached(benchmark::State& state) {
    Fixture& f = Shared();
    tarn::PathResolver resolver(f.base);
    if (!resolver.ResolveForReading(f.gamePath)) state.SkipWithError("not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(resolver.ResolveForReading(f.gamePath));
}
BENCHMARK(BM_ResolveCached);

void BM_ResolveCachedMiss(benchmark::State& state) {
    Fixture& f = Shared();
    tarn::PathResolver resolver(f.base);
    for (auto _ : state)
        benchmark::DoNotOptimize(resolver.ResolveForReading("data\\picture\\faces\\none.png"));
}
BENCHMARK(BM_ResolveCachedMiss);

// A miss in a folder changed within the last seconds lists it again (a file may just have been made).
void BM_ResolveCachedMissInFreshFolder(benchmark::State& state) {
    Fixture& f = Shared();
    tarn::PathResolver resolver(f.base);
    fs::path fresh = f.base / "Data/Picture/Faces";
    for (auto _ : state) {
        state.PauseTiming();
        utimensat(AT_FDCWD, fresh.c_str(), nullptr, 0); // now
        state.ResumeTiming();
        benchmark::DoNotOptimize(resolver.ResolveForReading("data\\picture\\faces\\none.png"));
    }
    timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, fresh.c_str(), old, 0);
}
BENCHMARK(BM_ResolveCachedMissInFreshFolder);

void BM_ResolveUncached(benchmark::State& state) {
    Fixture& f = Shared();
    tarn::PathResolver resolver(f.base);
    for (auto _ : state) {
        resolver.Invalidate();
        benchmark::DoNotOptimize(resolver.ResolveForReading(f.gamePath));
    }
}
BENCHMARK(BM_ResolveUncached);

// A chain of 2000 nested folders "d" in the game folder (as deep as PATH_MAX lets a path below it go), and game
// paths of `components` folders followed by a file name, through the chain or through folders that do not exist. The
// folders at the depths of kLinkDepths hold a link "l" to themselves.
constexpr int kLinkDepths[] = {100, 400, 1000};
struct DeepFixture {
    fs::path base;
    DeepFixture() {
        base = fs::temp_directory_path() / ("tarn-bench-deep-" + std::to_string(::getpid()));
        std::string chain;
        for (int i = 0; i < 2000; ++i)
            chain += "d/";
        tarn::test::MakeFolderChain(base / chain);
        for (int depth : kLinkDepths)
            fs::create_symlink(".", base / chain.substr(0, 2 * depth) / "l");
        // Long unchanged, as an installed game's folders are: a miss in a cached listing is trusted.
        timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        fs::path folder = base;
        for (int i = 0; i <= 2000; ++i, folder /= "d")
            utimensat(AT_FDCWD, folder.c_str(), old, 0);
    }
    ~DeepFixture() {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    static std::string GamePath(int64_t components, const char* folder) {
        std::string path;
        for (int64_t i = 0; i < components; ++i)
            path += std::string(folder) + "\\";
        return path + "f.txt";
    }
};

DeepFixture& SharedDeep() {
    static DeepFixture fixture;
    return fixture;
}

// Each iteration starts from an empty folder cache, so that every check walks the whole path on disk.
template <bool kWrite, bool kExisting> void BM_DeepCheck(benchmark::State& state) {
    DeepFixture& f = SharedDeep();
    tarn::PathResolver resolver(f.base);
    const std::string gamePath = DeepFixture::GamePath(state.range(0), kExisting ? "d" : "m");
    // A write into folders that do not exist is refused at the first one (no folder is made by a check).
    if constexpr (kWrite && kExisting) {
        if (!resolver.PlaceForWriting(gamePath)) state.SkipWithError("refused");
    }
    for (auto _ : state) {
        resolver.Invalidate();
        if constexpr (kWrite)
            benchmark::DoNotOptimize(resolver.PlaceForWriting(gamePath));
        else
            benchmark::DoNotOptimize(resolver.ResolveForReading(gamePath));
    }
    state.counters["per_component"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void DeepSizes(benchmark::internal::Benchmark* b) {
    for (int components : {125, 250, 500, 1000, 2000})
        b->Arg(components);
}
BENCHMARK(BM_DeepCheck<false, true>)->Name("BM_ReadCheckExisting")->Apply(DeepSizes);
BENCHMARK(BM_DeepCheck<false, false>)->Name("BM_ReadCheckMissing")->Apply(DeepSizes);
BENCHMARK(BM_DeepCheck<true, true>)->Name("BM_WriteCheckExisting")->Apply(DeepSizes);
BENCHMARK(BM_DeepCheck<true, false>)->Name("BM_WriteCheckMissing")->Apply(DeepSizes);

// A write check through N links at the bottom of a chain N deep ("d\\" N times, then "l\\" N times), beside one of
// the same length without links ("d\\" 2N times): a link's check costs about what a plain step costs.
template <bool kLinks> void BM_LinkCheck(benchmark::State& state) {
    DeepFixture& f = SharedDeep();
    tarn::PathResolver resolver(f.base);
    const int64_t depth = state.range(0);
    std::string gamePath;
    for (int64_t i = 0; i < 2 * depth; ++i)
        gamePath += kLinks && i >= depth ? "l\\" : "d\\";
    gamePath += "f.txt";
    if (!resolver.PlaceForWriting(gamePath)) state.SkipWithError("refused");
    for (auto _ : state) {
        resolver.Invalidate();
        benchmark::DoNotOptimize(resolver.PlaceForWriting(gamePath));
    }
    state.counters["per_component"] = benchmark::Counter(
        static_cast<double>(2 * depth), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void LinkDepths(benchmark::internal::Benchmark* b) {
    for (int depth : kLinkDepths)
        b->Arg(depth);
}
BENCHMARK(BM_LinkCheck<true>)->Name("BM_WriteCheckThroughLinks")->Apply(LinkDepths)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkCheck<false>)->Name("BM_WriteCheckWithoutLinks")->Apply(LinkDepths)->Unit(benchmark::kMicrosecond);

// A read through the archive-aware file layer: every folder of the path is a place where an archive might stand
// ("d.tarn" beside each "d"), none does, and the file at the end is missing, so that the whole path is looked up.
// The folder listings stay cached between iterations: what is measured is the walk, not the disk.
void BM_ArchiveLookup(benchmark::State& state) {
    DeepFixture& f = SharedDeep();
    tarn::GameFolderResolver().SetBase(f.base);
    tarn::ResetArchiveFileLayer();
    tarn::SetArchiveExtension("tarn");
    const std::string gamePath = DeepFixture::GamePath(state.range(0), "d");
    for (auto _ : state) {
        const tarn::FileHandle handle = tarn::FileOpenRead(gamePath);
        if (handle != 0) {
            tarn::FileClose(handle);
            state.SkipWithError("found a file that is not there");
            break;
        }
    }
    state.counters["per_component"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// What the file layer takes: a path of at most 3,072 bytes.
BENCHMARK(BM_ArchiveLookup)->Arg(125)->Arg(250)->Arg(500)->Arg(1000)->Arg(1500);

} // namespace
