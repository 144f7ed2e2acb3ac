// The benchmarks' main: the C heap is set up as the player sets it up at its start, then Google Benchmark runs.
// With the C library's own settings, a load's large blocks were mapped afresh (and faulted in page by page) in
// some runs of a program and served from the heap in others, and a figure swung fivefold between runs; the
// player never meets those settings.
#include <benchmark/benchmark.h>

#include "platform/system/heap_setup.h"

int main(int argc, char** argv) {
    tarn::PrepareHeap();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
