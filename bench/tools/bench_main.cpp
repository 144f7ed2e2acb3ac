// The benchmarks' main: the C heap is set up as the player sets it up at its start, then Google Benchmark runs.
// With the C library's own settings, a load's large blocks were mapped afresh (and faulted in page by page) in
// some runs of a program and served from the heap in others, and a figure swung fivefold between runs; the
// player never meets those settings.
//
// The benchmarks' game folders go where nothing else writes, unless TMPDIR names a folder: the file layer looks
// for an archive at every folder of a game's path, and a folder other programs keep changing (a shared /tmp) is
// listed again at each lookup, which would weigh on the loads and their plain-read baselines alike.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/system/heap_setup.h"

namespace {

void UseQuietTempFolder() {
    const char* chosen = std::getenv("TMPDIR");
    if (chosen && *chosen) return;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    const std::filesystem::path folder = exe.parent_path().parent_path() / "bench-tmp"; // build/<preset>/bench-tmp
    std::filesystem::create_directories(folder, ec);
    if (!ec) setenv("TMPDIR", folder.c_str(), 1);
}

} // namespace

int main(int argc, char** argv) {
    tarn::PrepareHeap();
    UseQuietTempFolder();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
