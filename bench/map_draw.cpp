// One drawn map frame (headless OpenGL on Mesa): a 100 x 100 map at T 32 with three layers (autotiles on
// the lowest), panorama, multiply fog, the hero, five followers and 120 events with shadows and mixed
// blends, scrolling a little every frame. Each frame is timed beside the same frame's kit calls, taken on
// the recording back end, replayed in the same run two ways:
// - bare: as many quads of the same sizes through GfxDrawImage from one texture, one blend mode, no other
//   call (the floor a map frame is held against);
// - replay: every recorded call with its own images, blends and brightness (the kit and driver's share of
//   the frame; the rest is the map drawing's own work);
// - plain: the same replay with every batch drawn by a plain texture x colour shader (the floor of the
//   frame's per-pixel cost: what the kit's shaders add shows against it).
// Then whole headless runs of a small map-drawing game built by the game builder, unpaced on the virtual
// clock: frames per second beside the same game's runs with its images left out.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "bench_measure.h"
#include "data/database.h"
#include "events/commands/map_chip_commands.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/gfx_record.h"
#include "platform/graphics/graphics_device.h"
#include "platform/graphics/screen.h"
#include "platform/system/dialog.h"
#include "platform/system/window.h"
#include "player_run.h"
#include "shell/run_controls.h"
#include "shell/runtime.h"
#include "support/game_builder.h"
#include "support/game_folder_scope.h"
#include "support/json.h"
#include "support/small_map.h"
#include "support/test_paths.h"
#include "support/town_game.h"
#include "world/map_scene.h"

namespace tarn {
namespace {

using bench::FrameCost;
using bench::Median;
using bench::TimeFrame;
using bench::WallMs;

constexpr int kFrames = 64;     // distinct frames of the scroll path, recorded once each
constexpr int kWarmFrames = 8;  // first draws load the images and compile the driver's shaders
constexpr int kEvents = 120;
constexpr int kAtlasWidth = 2048, kAtlasHeight = 1024;

// The town: images written by the game builder, the map, its characters and the map scene that draws them.
class Town {
public:
    Town(int width, int height) {
        Runtime& runtime = world.runtime;
        runtime.GameScreenWidth = static_cast<int16_t>(width);
        runtime.GameScreenHeight = static_cast<int16_t>(height);
        runtime.DisplayWidth = width;
        const std::string screen = std::to_string(width) + ", \"height\": " + std::to_string(height);
        const std::string images = R"([
            {"path": "Data/tiles.png", "width": 256, "height": 256, "cell": [32, 32], "blue": 40},
            {"path": "Data/water.png", "width": 96, "height": 160, "cell": [16, 16], "blue": 220},
            {"path": "Data/road.png", "width": 64, "height": 160, "cell": [16, 16], "blue": 160},
            {"path": "Data/hero.png", "width": 144, "height": 128, "cell": [24, 32], "blue": 90},
            {"path": "Data/folk0.png", "width": 144, "height": 128, "cell": [24, 32], "blue": 100},
            {"path": "Data/folk1.png", "width": 144, "height": 128, "cell": [24, 32], "blue": 110},
            {"path": "Data/folk2.png", "width": 144, "height": 128, "cell": [24, 32], "blue": 120},
            {"path": "Data/folk3.png", "width": 144, "height": 128, "cell": [24, 32], "blue": 130},
            {"path": "Data/shadow.png", "width": 96, "height": 32, "cell": [16, 8], "blue": 10},
            {"path": "Data/pano.png", "width": )" + screen + R"(, "cell": [160, 120], "blue": 60},
            {"path": "Data/fog.png", "width": )" + screen + R"(, "color": 3235971071}])";
        test::Json spec = test::Json::Object();
        spec.Set("images", test::Json::Parse(images));
        test::WriteGameFiles(test::BuildGameFiles(spec), world.recorder.folder());

        test::SmallMap small(100, 100);
        const int32_t grass = small.Tile(0), flower = small.Tile(0), trunk = small.Tile(0x100),
                      crown = small.Tile(0x10), wall = small.Tile(0x100), roof = small.Tile(0x10);
        small.Fill(0, grass);
        for (int x = 0; x < 100; ++x)
            for (int y = 0; y < 100; ++y) {
                const int k = x * 31 + y * 17;
                if (k % 7 == 0) small.Set(0, x, y, flower);
                if (k % 11 == 0 && y > 0) small.Set(1, x, y, trunk).Set(2, x, y - 1, crown);
                if (y % 9 == 4 && x % 13 < 4) small.Set(1, x, y, wall).Set(2, x, y - 1, roof);
            }
        // The events stand on an 12 x 10 grid one and a half tiles apart, over the view's whole path.
        for (int k = 0; k < kEvents; ++k)
            small.Event({.id = k, .x = 2 * 12 + 3 * (k % 12), .y = 2 * 9 + 3 * (k / 12)});
        small.Install(runtime);
        MapState& map = runtime.mapState;
        map.tilesetImage = "tiles.png";
        map.autotileImages[0] = "water.png";
        map.autotileImages[1] = "road.png";
        for (int pond = 0; pond < 12; ++pond)
            FillMapChips(map, 0, 8 + (pond % 4) * 9, 6 + (pond / 4) * 8, 4, 3, 1);
        for (int road = 0; road < 5; ++road)
            FillMapChips(map, 0, 0, 11 + road * 8, 100, 1, 2);

        runtime.gameBasicInfo.options[CharacterShadows] = 1;
        Database& list = world.sysDataBase;
        list.types[9].itemCodes = {kItemKindString * 1000};
        list.SetDataCount(9, 2);
        list.WriteString(9, 1, 0, "shadow.png");
        const char* sheets[] = {"folk0.png", "folk1.png", "folk2.png", "folk3.png"};
        for (int k = 0; k < kEvents; ++k) {
            MapEvent& event = map.events[static_cast<size_t>(k)];
            event.SetGraphic(sheets[k % 4]);
            event.extraBytes[0] = 1;
            event.direction = static_cast<int16_t>(2 + 2 * (k % 4));
            event.pattern = static_cast<int16_t>(k % 3);
            event.blendMode = static_cast<int16_t>(k % 5 == 4 ? 1 : 0);
            event.opacity = static_cast<int16_t>(k % 3 == 2 ? 160 : 255);
        }
        Hero& hero = runtime.hero;
        hero.SetGraphic("hero.png");
        hero.extraBytes[0] = 1;
        hero.x = 44, hero.y = 34, hero.pixelX = 64 * hero.x, hero.pixelY = 64 * hero.y;
        for (int i = 0; i < Hero::kPartySize; ++i) {
            Character& follower = hero.party[static_cast<size_t>(i)];
            follower.SetGraphic(sheets[i % 4]);
            follower.extraBytes[0] = 1;
            follower.x = hero.x - 2 * (i + 1), follower.y = hero.y;
            follower.pixelX = 64 * follower.x, follower.pixelY = 64 * follower.y;
            follower.direction = 6;
        }
        SystemState& state = runtime.systemState;
        state.panoramaFile = "pano.png\n2\n1\n0";
        runtime.gameSystem.panoramaChanged = 1;
        state.fogFile = "fog.png\n3\n1\n1";
        state.fogBlend = 3;
        state.fogOpacity = 200;
        runtime.gameSystem.fogChanged = 1;
        scene.RebuildSprites();
    }
    ~Town() { world.runtime.graphicCache.ReleaseAllGraphics(); }

    // Frame f of the path: the view two pixels right and one down per frame from tile (12, 9), the autotiles
    // at their frame, the layers scrolled.
    void Place(int f) {
        MapState& map = world.runtime.mapState;
        map.ScrollX = 4 * (32 * 12 + 2 * f);
        map.ScrollY = 4 * (32 * 9 + f);
        map.frameCounter = 7 * f;
        scene.UpdateScrollLayers();
        scene.TakeViewScroll();
    }
    void Draw() { scene.DrawMapScene(); }

    // "name#entry" of a handle held by the graphics cache ("" for none).
    std::string PieceName(int handle) const {
        const GraphicCache& cache = world.runtime.graphicCache;
        for (const auto& [name, image] : cache.nameIndex) {
            const auto& list = cache.handles[static_cast<size_t>(image)];
            for (size_t e = 0; e < list.size(); ++e)
                if (list[e] == handle) return name + "#" + std::to_string(e);
        }
        return "";
    }
    int HandleOf(const std::string& piece) const {
        const GraphicCache& cache = world.runtime.graphicCache;
        const size_t hash = piece.rfind('#');
        const auto found = cache.nameIndex.find(piece.substr(0, hash));
        if (hash == std::string::npos || found == cache.nameIndex.end()) return -1;
        return cache.Handle(found->second, std::stoi(piece.substr(hash + 1)));
    }

    test::WorldFixture world;
    MapScene scene{world.runtime};
};

// One recorded kit call: what it is, its arguments, and for a draw its image by cache name.
struct Call {
    enum Kind { kBlend, kBright, kFilter, kImage, kStretched, kPart, kRect } kind;
    int a[10];
    std::string piece;
};

// One frame's calls and the quads they draw (destination rectangles) for the bare replay.
struct RecordedFrame {
    std::vector<Call> calls;
    struct Quad {
        int x, y, w, h;
    };
    std::vector<Quad> quads;
};

// Every frame of the path, drawn on the recording back end.
std::vector<RecordedFrame> RecordFrames(int width, int height) {
    std::vector<RecordedFrame> frames;
    ScreenSetBackendKind(GraphicsBackendKind::Recording);
    ScreenSetMode(width, height, 32, 60);
    if (SysInitialize() == 0) {
        Town town(width, height);
        for (int f = 0; f < kWarmFrames; ++f) {
            town.Place(f);
            town.Draw();
        }
        for (int f = 0; f < kFrames; ++f) {
            town.Place(f);
            GfxClearRecordedCalls();
            town.Draw();
            RecordedFrame frame;
            for (const GfxCall& call : GfxRecordedCalls()) {
                Call c{};
                const std::string& n = call.name;
                int handleAt = -1;
                if (n == "GfxSetBlendMode") c.kind = Call::kBlend;
                else if (n == "GfxSetBrightness") c.kind = Call::kBright;
                else if (n == "GfxSetFilterMode") c.kind = Call::kFilter;
                else if (n == "GfxDrawImage") c.kind = Call::kImage, handleAt = 2;
                else if (n == "GfxDrawImageStretched") c.kind = Call::kStretched, handleAt = 4;
                else if (n == "GfxDrawImagePart") c.kind = Call::kPart, handleAt = 6;
                else if (n == "GfxDrawRect") c.kind = Call::kRect;
                else continue;
                for (size_t k = 0; k < call.args.size() && k < 10; ++k)
                    c.a[k] = static_cast<int>(call.args[k]);
                if (handleAt >= 0) c.piece = town.PieceName(c.a[handleAt]);
                int w = 0, h = 0;
                switch (c.kind) {
                case Call::kImage:
                    GfxGetSize(c.a[2], &w, &h);
                    frame.quads.push_back({c.a[0], c.a[1], w, h});
                    break;
                case Call::kStretched:
                case Call::kRect:
                    frame.quads.push_back(
                        {std::min(c.a[0], c.a[2]), std::min(c.a[1], c.a[3]), std::abs(c.a[2] - c.a[0]),
                         std::abs(c.a[3] - c.a[1])});
                    break;
                case Call::kPart:
                    frame.quads.push_back({c.a[0], c.a[1], c.a[4], c.a[5]});
                    break;
                default:
                    break;
                }
                frame.calls.push_back(std::move(c));
            }
            frames.push_back(std::move(frame));
        }
    }
    SysShutdown();
    ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
    return frames;
}

void Replay(const std::vector<Call>& calls, const std::vector<int>& handles) {
    for (size_t i = 0; i < calls.size(); ++i) {
        const int* a = calls[i].a;
        const int h = handles[i];
        switch (calls[i].kind) {
        case Call::kBlend:
            GfxSetBlendMode(a[0], a[1]);
            break;
        case Call::kBright:
            GfxSetBrightness(a[0], a[1], a[2]);
            break;
        case Call::kFilter:
            GfxSetFilterMode(a[0]);
            break;
        case Call::kImage:
            GfxDrawImage(a[0], a[1], h, a[3]);
            break;
        case Call::kStretched:
            GfxDrawImageStretched(a[0], a[1], a[2], a[3], h, a[5]);
            break;
        case Call::kPart:
            GfxDrawImagePart(a[0], a[1], a[2], a[3], a[4], a[5], h, a[7], a[8], a[9]);
            break;
        case Call::kRect:
            GfxDrawRect(a[0], a[1], a[2], a[3], static_cast<ColorValue>(a[4]), a[5]);
            break;
        }
    }
}

struct BareQuad {
    int x, y, handle;
};

void ReplayBare(const std::vector<BareQuad>& quads) {
    for (const BareQuad& q : quads)
        GfxDrawImage(q.x, q.y, q.handle, 1);
}

// The frame against both replays, in turns, at one screen size.
void BM_MapFrameAgainstReplay(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const std::vector<RecordedFrame> recorded = RecordFrames(width, height);
    ScreenSetMode(width, height, 32, 60);
    if (recorded.size() != kFrames || SysInitialize() != 0) {
        state.SkipWithError("no OpenGL");
        return;
    }
    {
        Town town(width, height);
        for (int f = 0; f < kWarmFrames; ++f) {
            town.Place(f);
            town.Draw();
            ScreenPresent();
        }
        // The recorded images by this back end's handles; the bare quads as views of one texture, one view
        // per size.
        std::vector<uint8_t> pixels(size_t{kAtlasWidth} * kAtlasHeight * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
        const int atlas = GfxCreateFromPixels(kAtlasWidth, kAtlasHeight, pixels.data());
        std::map<std::pair<int, int>, int> views;
        std::vector<std::vector<int>> handles(kFrames);
        std::vector<std::vector<BareQuad>> bare(kFrames);
        bool complete = true;
        double quads = 0, calls = 0;
        for (int f = 0; f < kFrames; ++f) {
            for (const Call& c : recorded[static_cast<size_t>(f)].calls) {
                handles[static_cast<size_t>(f)].push_back(c.piece.empty() ? -1 : town.HandleOf(c.piece));
                if (!c.piece.empty() && handles[static_cast<size_t>(f)].back() == -1) complete = false;
            }
            for (const RecordedFrame::Quad& q : recorded[static_cast<size_t>(f)].quads) {
                const std::pair<int, int> size{std::clamp(q.w, 1, kAtlasWidth), std::clamp(q.h, 1, kAtlasHeight)};
                auto [at, fresh] = views.try_emplace(size, 0);
                if (fresh) at->second = GfxDeriveImage(0, 0, size.first, size.second, atlas);
                bare[static_cast<size_t>(f)].push_back({q.x, q.y, at->second});
            }
            quads += static_cast<double>(recorded[static_cast<size_t>(f)].quads.size());
            calls += static_cast<double>(recorded[static_cast<size_t>(f)].calls.size());
        }
        if (!complete) {
            state.SkipWithError("a recorded image is missing on the OpenGL back end");
            return;
        }
        std::vector<uint8_t> probe;
        probe.reserve(16);
        std::vector<FrameCost> frames, bares, replays, plains;
        frames.reserve(8192);
        bares.reserve(8192);
        replays.reserve(8192);
        plains.reserve(8192);
        int f = 0;
        for (auto _ : state) {
            const size_t i = static_cast<size_t>(f);
            town.Place(f);
            frames.push_back(TimeFrame(probe, [&] { town.Draw(); }));
            bares.push_back(TimeFrame(probe, [&] {
                GfxSetBlendMode(kBlendAlpha, 255);
                GfxSetBrightness(255, 255, 255);
                ReplayBare(bare[i]);
            }));
            replays.push_back(TimeFrame(probe, [&] { Replay(recorded[i].calls, handles[i]); }));
            Backend()->SetShaderChoice(ShaderChoice::PlainOnly);
            plains.push_back(TimeFrame(probe, [&] { Replay(recorded[i].calls, handles[i]); }));
            Backend()->SetShaderChoice(ShaderChoice::PerBatch);
            f = (f + 1) % kFrames;
        }
        auto column = [](const std::vector<FrameCost>& costs, double FrameCost::*field) {
            std::vector<double> values;
            for (const FrameCost& cost : costs)
                values.push_back(cost.*field);
            return values;
        };
        // Both sides of a turn meet the same machine load: the ratios are medians of per-turn ratios.
        auto ratioOf = [&](const std::vector<FrameCost>& measured, const std::vector<FrameCost>& baseline,
                           double FrameCost::*field) {
            std::vector<double> ratios;
            for (size_t k = 0; k < measured.size(); ++k)
                if (baseline[k].*field > 0) ratios.push_back(measured[k].*field / (baseline[k].*field));
            return Median(ratios);
        };
        auto ratio = [&](const std::vector<FrameCost>& baseline, double FrameCost::*field) {
            return ratioOf(frames, baseline, field);
        };
        state.counters["cpu_ratio_bare"] = ratio(bares, &FrameCost::cpuMs);
        state.counters["cpu_ratio_replay"] = ratio(replays, &FrameCost::cpuMs);
        state.counters["wall_ratio_bare"] = ratio(bares, &FrameCost::wallMs);
        state.counters["wall_ratio_replay"] = ratio(replays, &FrameCost::wallMs);
        // The pixels: the frame, and its replay, against the same quads under the plain shader.
        state.counters["wall_ratio_plain"] = ratio(plains, &FrameCost::wallMs);
        state.counters["replay_wall_ratio_plain"] = ratioOf(replays, plains, &FrameCost::wallMs);
        state.counters["plain_wall_ms"] = Median(column(plains, &FrameCost::wallMs));
        state.counters["frame_wall_ms"] = Median(column(frames, &FrameCost::wallMs));
        state.counters["replay_wall_ms"] = Median(column(replays, &FrameCost::wallMs));
        state.counters["frame_cpu_ms"] = Median(column(frames, &FrameCost::cpuMs));
        state.counters["bare_cpu_ms"] = Median(column(bares, &FrameCost::cpuMs));
        state.counters["replay_cpu_ms"] = Median(column(replays, &FrameCost::cpuMs));
        state.counters["frame_flushes"] = Median(column(frames, &FrameCost::flushes));
        state.counters["bare_flushes"] = Median(column(bares, &FrameCost::flushes));
        state.counters["replay_flushes"] = Median(column(replays, &FrameCost::flushes));
        state.counters["quads"] = quads / kFrames;
        state.counters["calls"] = calls / kFrames;
        // Allocations: the median frame's, and how many frames made any (the driver's shader compiler
        // allocates through the same operator new on a first draw in a new state).
        const std::vector<double> allocations = column(frames, &FrameCost::allocations);
        state.counters["frame_allocs"] = Median(allocations);
        state.counters["frames_allocating"] =
            static_cast<double>(std::count_if(allocations.begin(), allocations.end(), [](double a) { return a > 0; }));
    }
    SysShutdown();
}
BENCHMARK(BM_MapFrameAgainstReplay)
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(256);

// The map drawing alone on the recording back end: the passes, the draw order and the sprites with the
// kit's calls only logged (the log is cleared each frame).
void BM_MapFrameRecordingOnly(benchmark::State& state) {
    ScreenSetBackendKind(GraphicsBackendKind::Recording);
    ScreenSetMode(640, 480, 32, 60);
    if (SysInitialize() != 0) {
        state.SkipWithError("no kit");
        ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
        return;
    }
    {
        Town town(640, 480);
        int f = 0;
        for (auto _ : state) {
            town.Place(f);
            GfxClearRecordedCalls();
            town.Draw();
            f = (f + 1) % kFrames;
        }
    }
    SysShutdown();
    ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
}
BENCHMARK(BM_MapFrameRecordingOnly)->Unit(benchmark::kMicrosecond);

// ---- Whole runs --------------------------------------------------------------------------------

struct TownGames {
    TownGames() {
        test::BuildGame(test::TownGameSpec({.images = true, .walking = true}), drawn.path());
        test::BuildGame(test::TownGameSpec({.images = false, .walking = true}), blank.path());
    }
    test::TempDir drawn, blank;
};

TownGames& Games() {
    static TownGames games;
    return games;
}

// One headless run of `frames` frames.
void RunGame(int64_t frames) {
    RunControls controls;
    controls.frameLimit = frames;
    bench::RunPlayerInProcess("", controls);
}

// Frames per second of whole runs (the start-up is part of each run); `range(1)` 1 runs the game with its
// images, 0 the same game without them (the same-run baseline).
void BM_TownGameFrames(benchmark::State& state) {
    const int64_t frames = state.range(0);
    test::GameFolderScope scope(state.range(1) ? Games().drawn.path() : Games().blank.path());
    SetDialogSink([](const MessageBoxRequest&) { return 1; });
    // The game without images reports each missing one at every map entry: those reports go nowhere.
    const int savedError = state.range(1) ? -1 : dup(STDERR_FILENO);
    if (savedError >= 0) {
        const int nothing = open("/dev/null", O_WRONLY);
        dup2(nothing, STDERR_FILENO);
        close(nothing);
    }
    for (auto _ : state)
        RunGame(frames);
    if (savedError >= 0) {
        dup2(savedError, STDERR_FILENO);
        close(savedError);
    }
    SetDialogSink(nullptr);
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_TownGameFrames)
    ->Args({1200, 0})
    ->Args({1200, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
} // namespace tarn
