// Character::CanMove on a 64 x 64 map with 0, 200 and 2,000 map events: the event scan beside the tile tests alone.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "support/small_map.h"

namespace tarn {
namespace {

constexpr int32_t kMapSize = 64;
constexpr size_t kProbes = 256;

struct Probe {
    int32_t x, y, d;
};

// A fixed spread of positions and straight directions on the map's left part (x 4..43); no probe
// is blocked, so every call runs the whole test.
std::array<Probe, kProbes> MakeProbes() {
    std::array<Probe, kProbes> probes{};
    uint32_t seed = 12345;
    const int32_t directions[4] = {2, 4, 6, 8};
    for (Probe& probe : probes) {
        seed = seed * 1103515245u + 12345u;
        probe.x = 4 + static_cast<int32_t>((seed >> 8) % 40);
        probe.y = 4 + static_cast<int32_t>((seed >> 16) % 116);
        probe.d = directions[(seed >> 4) & 3];
    }
    return probes;
}

// The map: layer 0 of open plain tiles, a tile with edge bits every few tiles (the tile tests read
// flags on all three layers), and `events` map events with graphics on columns 100..127, where no
// probe can meet them.
void BM_CanMove(benchmark::State& state) {
    const auto eventCount = static_cast<int32_t>(state.range(0));
    test::WorldFixture f;
    test::SmallMap small(kMapSize, kMapSize);
    const int32_t open = small.Tile(0x0);
    const int32_t edged = small.Tile(0x100);
    small.Fill(0, open);
    for (int32_t tx = 0; tx < kMapSize; tx += 3)
        for (int32_t ty = 0; ty < kMapSize; ty += 5)
            small.Set(1, tx, ty, edged);
    for (int32_t i = 0; i < eventCount; ++i)
        small.Event({.id = i, .x = 100 + i % 28, .y = (i * 7) % (2 * kMapSize)});
    small.Install(f.runtime);
    Character mover = f.CharacterAt(10, 10);
    mover.SetGraphic("mover.png");
    const std::array<Probe, kProbes> probes = MakeProbes();
    size_t i = 0;
    int64_t openCalls = 0;
    for (auto _ : state) {
        const Probe& probe = probes[i++ % kProbes];
        const bool free = mover.CanMove(probe.x, probe.y, probe.d);
        benchmark::DoNotOptimize(free);
        openCalls += free;
    }
    if (openCalls != static_cast<int64_t>(state.iterations())) state.SkipWithError("a probe was blocked");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["events"] = eventCount;
}
BENCHMARK(BM_CanMove)->Arg(0)->Arg(200)->Arg(2000);

} // namespace
} // namespace tarn
