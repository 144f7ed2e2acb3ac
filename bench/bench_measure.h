// What the frame benchmarks measure with: counted heap allocations, thread CPU and wall clocks, medians
// and one timed frame on the graphics kit. Include it in one source file of a benchmark program only:
// it replaces the global allocation functions.
#pragma once

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/graphics/gfx.h"
#include "platform/graphics/graphics_device.h"
#include "platform/graphics/screen.h"

namespace bench {

inline std::atomic<long> gAllocations{0};

// Out of line, so the compiler cannot drop a counted allocation with its matching release.
[[gnu::noinline]] inline void* CountedAllocate(size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
[[gnu::noinline]] inline void CountedRelease(void* p) {
    std::free(p);
}

// Reports the heap allocations made from its construction to the end of the benchmark's function as the
// counter "allocations", per iteration of the loop.
template <class State> struct AllocationsPerIteration {
    State& state;
    long before = gAllocations.load();
    ~AllocationsPerIteration() {
        if (state.iterations() > 0)
            state.counters["allocations"] =
                static_cast<double>(gAllocations.load() - before) / static_cast<double>(state.iterations());
    }
};

inline double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

inline double WallMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    return values[middle];
}

// What one frame cost: the calling thread's CPU time (the software rasterizer's worker threads weigh on
// neither side), wall time, batches handed to the device and heap allocations.
struct FrameCost {
    double cpuMs = 0, wallMs = 0;
    double flushes = 0, allocations = 0;
};

// One frame of `submit` over a cleared screen, closed by one pixel read back; the present is not counted.
template <class Submit> FrameCost TimeFrame(std::vector<uint8_t>& probe, Submit&& submit) {
    tarn::ScreenClear();
    const long allocationsBefore = gAllocations.load();
    const int64_t flushesBefore = tarn::Backend()->FlushCount();
    const double cpuStart = ThreadCpuMs(), wallStart = WallMs();
    submit();
    tarn::GfxReadScreen(0, 0, 1, 1, probe);
    FrameCost cost;
    cost.cpuMs = ThreadCpuMs() - cpuStart;
    cost.wallMs = WallMs() - wallStart;
    cost.flushes = static_cast<double>(tarn::Backend()->FlushCount() - flushesBefore);
    cost.allocations = static_cast<double>(gAllocations.load() - allocationsBefore);
    tarn::ScreenPresent();
    return cost;
}

} // namespace bench

void* operator new(size_t size) {
    if (void* p = bench::CountedAllocate(size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    bench::CountedRelease(p);
}
void operator delete(void* p, size_t) noexcept {
    bench::CountedRelease(p);
}
