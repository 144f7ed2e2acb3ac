// A frame of 1,000 moving pictures (headless OpenGL on Mesa, 1280 x 720): the frame update and the lower
// layer's draw, alternating with a steady frame's kit calls replayed bare from an array in the same run.
// The difference is the pictures' own work: interpolation, effects, passes and the calls' arguments.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <vector>

#include "bench_measure.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/gfx_record.h"
#include "platform/graphics/graphics_device.h"
#include "platform/graphics/screen.h"
#include "platform/system/window.h"
#include "presentation/picture_manager.h"
#include "shell/runtime.h"

namespace {

using namespace tarn;
using bench::FrameCost;
using bench::Median;
using bench::TimeFrame;

constexpr int kPictures = 1000;
constexpr int kWarmFrames = 30;

// One image of 128 x 128 split 2 x 2.
std::vector<int> MakePieces() {
    std::vector<uint8_t> pixels(128 * 128 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7 + (i >> 9));
    const int atlas = GfxCreateFromPixels(128, 128, pixels.data());
    std::vector<int> pieces;
    for (int i = 0; i < 4; ++i)
        pieces.push_back(GfxDeriveImage((i % 2) * 64, (i / 2) * 64, 64, 64, atlas));
    return pieces;
}

// Picture i's next change: position, zoom 50-200 %, every third turning, over 600 frames.
PictureShowArgs NextChange(int i, int round) {
    PictureShowArgs args;
    const int k = i * 7919 + round * 104729;
    args.x = k % 1216;
    args.y = (k / 13) % 656;
    args.zoomX = args.zoomY = 50 + (k / 7) % 151;
    args.angle = i % 3 == 0 ? (k % 7200) : 0;
    args.frames = 600;
    args.pattern = 1 + (i + round) % 4;
    args.opacity = 255;
    args.blend = (i / 25) % 5;
    args.colour = kPictureNoColor;
    return args;
}

struct Scene {
    Runtime runtime;
    std::vector<int> rounds;
    explicit Scene(const std::vector<int>& pieces) : rounds(kPictures, 0) {
        InstallRuntime(&runtime);
        PictureManager& manager = runtime.pictureManager;
        for (int i = 0; i < kPictures; ++i) {
            Picture p(i);
            p.image = pieces[0];
            p.pieces = pieces;
            p.cellWidth = p.cellWidthStart = p.cellHeight = p.cellHeightStart = 64;
            p.splitX = p.splitY = 2;
            p.hidden = false;
            p.opacity = p.opacityStart = 255;
            p.remaining = -1;
            // 100 positive colours (a second pass), 100 negative.
            if (i < 100) p.tone = p.toneStart = {128, 40, 0};
            if (i >= 100 && i < 200) p.tone = p.toneStart = {-100, -60, 0};
            if (i % 20 == 10) {
                p.freeTransform = true;
                p.cornerX = p.cornerXStart = {0, 64, 0, 64};
                p.cornerY = p.cornerYStart = {0, 0, 64, 64};
            }
            manager.pictures.push_back(std::move(p));
        }
        manager.RebuildIndex();
        for (int i = 0; i < kPictures; ++i) {
            Picture& p = manager.pictures[static_cast<size_t>(i)];
            p.Change(NextChange(i, 0));
            p.remaining = 1 + (i * 37) % 600; // spread the restarts over the frames
        }
    }
    ~Scene() { InstallRuntime(nullptr); }
    void Update() {
        PictureManager& manager = runtime.pictureManager;
        manager.UpdateAll();
        for (size_t i = 0; i < manager.pictures.size(); ++i) {
            Picture& p = manager.pictures[i];
            if (p.remaining < 0) p.Change(NextChange(static_cast<int>(i), ++rounds[i]));
        }
    }
};

struct Call {
    enum Kind { kBlend, kBright, kStretched, kRotated, kQuad } kind;
    double a[10];
};

// One steady frame's kit calls, taken on the recording back end.
std::vector<Call> RecordFrame(std::vector<int>& recordedPieces) {
    std::vector<Call> calls;
    ScreenSetBackendKind(GraphicsBackendKind::Recording);
    ScreenSetMode(1280, 720, 32, 60);
    if (SysInitialize() != 0) return calls;
    {
        recordedPieces = MakePieces();
        Scene scene(recordedPieces);
        for (int f = 0; f < kWarmFrames; ++f)
            scene.Update();
        GfxClearRecordedCalls();
        scene.runtime.pictureManager.DrawLayer(0);
        for (const GfxCall& call : GfxRecordedCalls()) {
            Call c{};
            if (call.name == "GfxSetBlendMode")
                c.kind = Call::kBlend;
            else if (call.name == "GfxSetBrightness")
                c.kind = Call::kBright;
            else if (call.name == "GfxDrawImageStretched")
                c.kind = Call::kStretched;
            else if (call.name == "GfxDrawImageRotated")
                c.kind = Call::kRotated;
            else if (call.name == "GfxDrawImageQuad")
                c.kind = Call::kQuad;
            else
                continue;
            for (size_t k = 0; k < call.args.size() && k < 10; ++k)
                c.a[k] = call.args[k];
            calls.push_back(c);
        }
    }
    SysShutdown();
    ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
    return calls;
}

struct World {
    std::vector<Call> replay;
    std::vector<int> pieces;
    bool started = false;
};

World& TheWorld() {
    static World world;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::vector<int> recorded;
        world.replay = RecordFrame(recorded);
        ScreenSetMode(1280, 720, 32, 60);
        if (SysInitialize() != 0) return world;
        world.pieces = MakePieces();
        world.started = !world.replay.empty();
        // The replay names the pieces by handle: those of this back end stand in for the recorded ones.
        for (Call& c : world.replay) {
            if (c.kind == Call::kBlend || c.kind == Call::kBright) continue;
            double& handle = c.kind == Call::kQuad ? c.a[8] : c.a[4];
            const auto found = std::find(recorded.begin(), recorded.end(), int(handle));
            if (found == recorded.end()) {
                world.started = false;
                break;
            }
            handle = world.pieces[size_t(found - recorded.begin())];
        }
    }
    return world;
}

// The started world, or null after marking the benchmark skipped.
World* StartedWorld(benchmark::State& state) {
    World& world = TheWorld();
    if (world.started) return &world;
    state.SkipWithError("no OpenGL");
    return nullptr;
}

void Replay(const std::vector<Call>& calls) {
    for (const Call& c : calls) {
        const double* a = c.a;
        switch (c.kind) {
        case Call::kBlend:
            GfxSetBlendMode(int(a[0]), int(a[1]));
            break;
        case Call::kBright:
            GfxSetBrightness(int(a[0]), int(a[1]), int(a[2]));
            break;
        case Call::kStretched:
            GfxDrawImageStretched(int(a[0]), int(a[1]), int(a[2]), int(a[3]), int(a[4]), 1);
            break;
        case Call::kRotated:
            GfxDrawImageRotated(a[0], a[1], a[2], a[3], int(a[4]), 1, 0, 0);
            break;
        case Call::kQuad:
            GfxDrawImageQuad(int(a[0]), int(a[1]), int(a[2]), int(a[3]), int(a[4]), int(a[5]), int(a[6]), int(a[7]),
                             int(a[8]), 1);
            break;
        }
    }
}

// Each iteration is a pair: one picture frame (the update and the lower layer's draw), then the bare replay
// of a steady frame's kit calls. Both sides of a pair meet the same machine load, so the ratio reported is
// the median of the per-pair ratios.
void BM_PictureFrameAgainstReplay(benchmark::State& state) {
    World* world = StartedWorld(state);
    if (!world) return;
    Scene scene(world->pieces);
    for (int f = 0; f < kWarmFrames; ++f)
        scene.Update();
    std::vector<uint8_t> probe;
    probe.reserve(16);
    std::vector<FrameCost> frames, replays;
    frames.reserve(4096);
    replays.reserve(4096);
    for (auto _ : state) {
        frames.push_back(TimeFrame(probe, [&] {
            scene.Update();
            scene.runtime.pictureManager.DrawLayer(0);
        }));
        replays.push_back(TimeFrame(probe, [&] { Replay(world->replay); }));
    }
    std::vector<double> cpuRatios, wallRatios;
    auto column = [](const std::vector<FrameCost>& costs, double FrameCost::*field) {
        std::vector<double> values;
        for (const FrameCost& cost : costs)
            values.push_back(cost.*field);
        return values;
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        if (replays[i].cpuMs > 0) cpuRatios.push_back(frames[i].cpuMs / replays[i].cpuMs);
        if (replays[i].wallMs > 0) wallRatios.push_back(frames[i].wallMs / replays[i].wallMs);
    }
    state.counters["cpu_ratio"] = Median(cpuRatios);
    state.counters["wall_ratio"] = Median(wallRatios);
    state.counters["frame_cpu_ms"] = Median(column(frames, &FrameCost::cpuMs));
    state.counters["replay_cpu_ms"] = Median(column(replays, &FrameCost::cpuMs));
    state.counters["frame_wall_ms"] = Median(column(frames, &FrameCost::wallMs));
    state.counters["replay_wall_ms"] = Median(column(replays, &FrameCost::wallMs));
    state.counters["frame_flushes"] = Median(column(frames, &FrameCost::flushes));
    state.counters["replay_flushes"] = Median(column(replays, &FrameCost::flushes));
    const std::vector<double> allocations = column(frames, &FrameCost::allocations);
    state.counters["frame_allocs"] = Median(allocations);
    // Frames that allocated at all, and the index of the last: the GL driver's first draws in a new state
    // compile shaders (its compiler allocates through the same operator new), the pictures themselves not.
    double allocatingFrames = 0, lastAllocatingFrame = -1;
    for (size_t i = 0; i < allocations.size(); ++i)
        if (allocations[i] > 0) {
            ++allocatingFrames;
            lastAllocatingFrame = static_cast<double>(i);
        }
    state.counters["frames_allocating"] = allocatingFrames;
    state.counters["last_allocating_frame"] = lastAllocatingFrame;
    state.counters["replay_calls"] = static_cast<double>(world->replay.size());
}
BENCHMARK(BM_PictureFrameAgainstReplay)->Unit(benchmark::kMillisecond)->Iterations(120);

// The update alone and the placing alone (draw flag off), per picture.
void BM_UpdateAll(benchmark::State& state) {
    World* world = StartedWorld(state);
    if (!world) return;
    Scene scene(world->pieces);
    for (auto _ : state)
        scene.Update();
    state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_UpdateAll)->Unit(benchmark::kMicrosecond);

void BM_PlaceOnly(benchmark::State& state) {
    World* world = StartedWorld(state);
    if (!world) return;
    Scene scene(world->pieces);
    for (int f = 0; f < kWarmFrames; ++f)
        scene.Update();
    for (auto _ : state)
        for (Picture& p : scene.runtime.pictureManager.pictures)
            p.Draw(false);
    state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_PlaceOnly)->Unit(benchmark::kMicrosecond);

} // namespace
