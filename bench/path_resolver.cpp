// Game-path resolution, cached and uncached, beside a plain stat of the real path.
#include "platform/files/path_resolver.h"

#include <benchmark/benchmark.h>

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

} // namespace
