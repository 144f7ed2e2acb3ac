// One frame of the world in steady state, MapState::Update and Hero::Update, on a 100 x 100 map with 200,
// 1,000 and 2,000 map events (a third each on a repeating route, random, approaching the hero; frequency 0,
// speed 4), alternating with a bare walker over the same characters in the same run: pixels toward the
// target, on arrival a random step taken when it stays in the map and no other walker stands there (a
// linear scan); no tiles, triggers or animation. Each frame's heap allocations are counted.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench_measure.h"
#include "data/random.h"
#include "support/small_map.h"

namespace tarn {
namespace {

using bench::gAllocations;
using bench::Median;

constexpr int32_t kMapSize = 100;
constexpr int32_t kWarmFrames = 600;

double ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// A stored event at its own tile: one page, speed 4, frequency 0, move type 1 (a square walked round
// and round, impossible steps skipped), 2 (random) or 3 (approach) by id.
MapEventData MakeEvent(int32_t id, int32_t tile) {
    MapEventData event(id);
    event.x = tile % kMapSize;
    event.y = tile / kMapSize;
    EventPage page;
    page.graphicFile = "CharaChip/walker.png";
    page.movement.moveType = static_cast<uint8_t>(1 + id % 3);
    page.movement.moveSpeed = 4;
    page.movement.frequency = 0;
    if (page.movement.moveType == 1) {
        page.movement.flags = 1 | 2;
        for (const uint8_t code : {2, 2, 0, 0, 1, 1, 3, 3}) {
            MoveCommand step;
            step.code = code;
            page.movement.commands.push_back(step);
        }
    }
    event.pages.push_back(page);
    event.pageCount = 1;
    return event;
}

// The map, its events on distinct tiles spread over the map (not the hero's), the hero in the middle.
struct World {
    explicit World(int32_t events) {
        ResetRandomForTest();
        NextRandom(RandomSet, 12345);
        test::SmallMap(kMapSize, kMapSize).Install(f.runtime);
        MapState& map = f.map();
        map.events.reserve(static_cast<size_t>(events));
        const int32_t heroTile = kMapSize / 2 * kMapSize + kMapSize / 2;
        for (int32_t id = 0, cell = 0; id < events; ++id) {
            do
                cell = (cell + 7919) % (kMapSize * kMapSize);
            while (cell == heroTile);
            map.events.emplace_back(map.mapNumber, MakeEvent(id, cell));
        }
        Hero& hero = f.hero();
        hero.PlaceAt(kMapSize / 2, kMapSize / 2, 0);
        map.CentreOn(hero.x, hero.y);
    }

    void Frame(bool raiseRefresh) {
        if (raiseRefresh) f.map().RequestEventRefresh();
        f.map().Update();
        f.hero().Update();
    }

    test::WorldFixture f;
};

// The bare walker over the same characters: their positions and step speed, nothing else.
struct Walkers {
    struct Walker {
        int32_t x, y;           // half tiles
        int32_t pixelX, pixelY; // quarter pixels
    };

    explicit Walkers(const World& world) {
        const Runtime& runtime = world.f.runtime;
        scale = 2 * runtime.DrawTileSize;
        for (const MapEvent& event : runtime.mapState.events) {
            walkers.push_back({event.x, event.y, event.x * scale, event.y * scale});
            step = event.StepPixels();
        }
    }

    static int32_t Toward(int32_t from, int32_t to, int32_t by) {
        return from < to ? std::min(from + by, to) : std::max(from - by, to);
    }

    bool Free(int32_t x, int32_t y) const {
        for (const Walker& other : walkers)
            if (other.x == x && other.y == y) return false;
        return true;
    }

    void Frame() {
        const int32_t span = 2 * kMapSize;
        for (Walker& w : walkers) {
            const int32_t targetX = w.x * scale, targetY = w.y * scale;
            if (w.pixelX != targetX || w.pixelY != targetY) {
                w.pixelX = Toward(w.pixelX, targetX, step);
                w.pixelY = Toward(w.pixelY, targetY, step);
                continue;
            }
            seed = seed * 1103515245u + 12345u;
            static constexpr int32_t kDx[4] = {0, -1, 1, 0}, kDy[4] = {1, 0, 0, -1};
            const uint32_t d = (seed >> 16) & 3;
            const int32_t x = w.x + kDx[d], y = w.y + kDy[d];
            if (x < 0 || y < 0 || x >= span || y >= span || !Free(x, y)) continue;
            w.x = x;
            w.y = y;
        }
    }

    std::vector<Walker> walkers;
    int32_t scale = 64;
    int32_t step = 1;
    uint32_t seed = 12345;
};

// Each iteration is a pair: one world frame, then one walker frame, so that both meet the same machine
// load; the ratio reported is the median of the per-pair ratios (thread CPU time).
void BM_WorldFrameAgainstWalker(benchmark::State& state) {
    const auto events = static_cast<int32_t>(state.range(0));
    const bool raiseRefresh = state.range(1) != 0;
    World world(events);
    Walkers walkers(world);
    for (int32_t i = 0; i < kWarmFrames; ++i) {
        world.Frame(raiseRefresh);
        walkers.Frame();
    }
    std::vector<double> worldNs, walkerNs, ratios;
    worldNs.reserve(1 << 16);
    walkerNs.reserve(1 << 16);
    ratios.reserve(1 << 16);
    long allocations = 0, framesAllocating = 0;
    for (auto _ : state) {
        const long before = gAllocations.load(std::memory_order_relaxed);
        const double t0 = ThreadCpuNs();
        world.Frame(raiseRefresh);
        const double t1 = ThreadCpuNs();
        const long made = gAllocations.load(std::memory_order_relaxed) - before;
        walkers.Frame();
        const double t2 = ThreadCpuNs();
        allocations += made;
        framesAllocating += made > 0;
        worldNs.push_back(t1 - t0);
        walkerNs.push_back(t2 - t1);
        if (t2 > t1) ratios.push_back((t1 - t0) / (t2 - t1));
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["ratio"] = Median(ratios);
    state.counters["world_us"] = Median(worldNs) / 1e3;
    state.counters["walker_us"] = Median(walkerNs) / 1e3;
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
    state.counters["frames_allocating"] = static_cast<double>(framesAllocating);
    benchmark::DoNotOptimize(walkers.walkers.data());
}
BENCHMARK(BM_WorldFrameAgainstWalker)
    ->ArgNames({"events", "refresh"})
    ->Args({200, 0})
    ->Args({1000, 0})
    ->Args({2000, 0})
    ->Args({200, 1})
    ->Args({1000, 1})
    ->Args({2000, 1})
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tarn
