// Whole runs of the demo game in-process, headless on the virtual clock (the frame loop unpaced), driven
// through its scenes by its play-through (the title, the messages, the Keeper's number entry, pictures and
// save, the walk across the map's edge to the Stone Court, then F12 back to the title), round after round:
// - the start-up to the first frame's last draw call, beside reading every file of the game whole;
// - frames per second with the map, sprites, pictures and windows drawing, beside the same runs with the
//   drawing skipped;
// - each drawn frame against the same frame's kit calls, taken from a run on the recording back end and
//   replayed bare on the GL back end right after it, in the same run; and both against that replay with every
//   batch drawn by a plain texture x colour shader (the floor of the frame's per-pixel cost);
// - with TARN_SOAK_FRAMES=N set, a soak of N frames (TARN_SOAK_BACKEND=record: on the recording back end):
//   resident memory and the image, sound and font handles after 10,000 frames and at the end. It is not part
//   of the default run: a million frames take long.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench_measure.h"
#include "built_game.h"
#include "platform/audio/sound_handles.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/gfx_record.h"
#include "platform/graphics/graphics_device.h"
#include "platform/graphics/image_table.h"
#include "platform/graphics/screen.h"
#include "platform/input/input_script.h"
#include "platform/system/dialog.h"
#include "platform/system/handle.h"
#include "platform/text/font.h"
#include "player_run.h"
#include "shell/run_controls.h"
#include "support/demo_play_through.h"
#include "support/game_folder_scope.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using bench::Median;
using bench::ThreadCpuMs;
using bench::WallMs;

constexpr int64_t kTourFrames = 2000; // one round of the tour: the play-through to its reset, then the title
constexpr double kFrameBudgetMs = 16.6;

bench::BuiltGame& Demo() {
    static bench::BuiltGame demo(bench::DemoGameSpec());
    return demo;
}

// One round of the tour at `at`: the demo's play-through up to its reset key (the Load after it left out), so
// that the next round starts again from the title.
void AddTourRound(std::string& script, int64_t at) {
    std::istringstream lines(test::kDemoPlayThrough);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        int64_t frame = 0;
        if (line.empty() || line[0] == '#' || !(words >> frame) || frame >= kTourFrames) continue;
        std::string rest;
        std::getline(words, rest);
        script += std::to_string(at + frame) + rest + "\n";
    }
}

std::string TourScript(int64_t frames) {
    std::string script;
    for (int64_t at = 0; at < frames; at += kTourFrames)
        AddTourRound(script, at);
    return script;
}

struct RunOptions {
    int64_t frames = 1;
    GraphicsBackendKind backend = GraphicsBackendKind::OpenGl;
    bool skipDrawing = false;
    std::function<void(bool begins)> drawWatcher;
};

// One headless run of the tour from a fresh game folder. Answers the wall time of the start-up and the frame
// loop.
double RunDemo(const RunOptions& options) {
    Demo().Restore();
    test::GameFolderScope scope(Demo().folder.path());
    RunControls controls;
    controls.frameLimit = options.frames;
    controls.skipDrawing = options.skipDrawing;
    controls.drawWatcher = options.drawWatcher;
    InputScript script;
    std::string error;
    if (!ParseInputScript(TourScript(options.frames), &script, &error)) std::fprintf(stderr, "tour: %s\n", error.c_str());
    InputUseScript(std::move(script));
    return bench::RunPlayerInProcess("", controls, options.backend).wallMs;
}

// Message boxes of a run (a missing file, say) answer at once and are counted.
int& MessageBoxes() {
    static int count = 0;
    return count;
}
void QuietDialogs() {
    SetDialogSink([](const MessageBoxRequest& request) {
        if (MessageBoxes()++ < 3) std::fprintf(stderr, "[bench] message box: %s\n", request.text.c_str());
        return 1;
    });
}

// Waits for the GL back end to finish what the frame asked of it (one pixel read back).
void Finish() {
    static std::vector<uint8_t> probe;
    GfxReadScreen(0, 0, 1, 1, probe);
}

// ---- Start-up -----------------------------------------------------------------------------------

// Every file of the game read whole: the floor of any start-up.
size_t ReadGameFiles() {
    size_t bytes = 0;
    std::vector<char> buffer(1 << 16);
    for (const fs::path& path : Demo().built) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) continue;
        for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;)
            bytes += static_cast<size_t>(got);
        close(fd);
    }
    return bytes;
}

void BM_StartUpAgainstReadingFiles(benchmark::State& state) {
    QuietDialogs();
    std::vector<double> startUps, reads, ratios;
    double bytes = 0;
    for (auto _ : state) {
        double start = 0, firstFrame = 0;
        RunOptions options;
        options.drawWatcher = [&](bool begins) {
            if (begins || firstFrame > 0) return;
            Finish();
            firstFrame = WallMs() - start;
        };
        start = WallMs();
        RunDemo(options);
        const double readStart = WallMs();
        bytes = static_cast<double>(ReadGameFiles());
        const double read = WallMs() - readStart;
        startUps.push_back(firstFrame);
        reads.push_back(read);
        if (read > 0) ratios.push_back(firstFrame / read);
    }
    SetDialogSink(nullptr);
    state.counters["startup_ms"] = Median(startUps);
    state.counters["read_files_ms"] = Median(reads);
    state.counters["startup_ratio"] = Median(ratios);
    state.counters["game_bytes"] = bytes;
}
BENCHMARK(BM_StartUpAgainstReadingFiles)->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- Drawn against skipped ------------------------------------------------------------------------

// Per frame: the difference of a run of one tour round plus one frame and a run of one frame, drawn and
// with the drawing skipped, in turns.
void BM_DrawnAgainstSkipped(benchmark::State& state) {
    QuietDialogs();
    std::vector<double> drawnMs, skippedMs, ratios;
    for (auto _ : state) {
        double perFrame[2] = {0, 0};
        for (int skip = 0; skip < 2; ++skip) {
            RunOptions longRun, shortRun;
            longRun.frames = kTourFrames + 1;
            longRun.skipDrawing = shortRun.skipDrawing = skip == 1;
            const double whole = RunDemo(longRun);
            perFrame[skip] = (whole - RunDemo(shortRun)) / kTourFrames;
        }
        drawnMs.push_back(perFrame[0]);
        skippedMs.push_back(perFrame[1]);
        if (perFrame[0] > 0) ratios.push_back(perFrame[1] / perFrame[0]);
    }
    SetDialogSink(nullptr);
    const double drawn = Median(drawnMs), skipped = Median(skippedMs);
    state.counters["drawn_fps"] = drawn > 0 ? 1000 / drawn : 0;
    state.counters["skipped_fps"] = skipped > 0 ? 1000 / skipped : 0;
    state.counters["fps_ratio"] = Median(ratios); // drawn frames per second over skipped ones
    state.counters["drawn_ms"] = drawn;
    state.counters["skipped_ms"] = skipped;
    state.counters["budget_share"] = drawn / kFrameBudgetMs;
}
BENCHMARK(BM_DrawnAgainstSkipped)->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- Drawn frames against their kit calls replayed ------------------------------------------------

struct Call {
    enum Kind {
        kTarget, kClear, kBlend, kBright, kFilter, kImage, kPart, kPartStretched, kStretched, kRotatedXY,
        kRotated, kQuad, kTiled, kMasked, kRect, kLine, kEllipse, kTriangle
    } kind;
    double a[11];
};

bool KindOf(const std::string& name, Call::Kind& kind) {
    static const std::pair<const char*, Call::Kind> kinds[] = {
        {"ScreenSetDrawTarget", Call::kTarget},
        {"ScreenClear", Call::kClear},
        {"GfxSetBlendMode", Call::kBlend},
        {"GfxSetBrightness", Call::kBright},
        {"GfxSetFilterMode", Call::kFilter},
        {"GfxDrawImage", Call::kImage},
        {"GfxDrawImagePart", Call::kPart},
        {"GfxDrawImagePartStretched", Call::kPartStretched},
        {"GfxDrawImageStretched", Call::kStretched},
        {"GfxDrawImageRotatedXY", Call::kRotatedXY},
        {"GfxDrawImageRotated", Call::kRotated},
        {"GfxDrawImageQuad", Call::kQuad},
        {"GfxDrawImageTiled", Call::kTiled},
        {"GfxDrawImageMasked", Call::kMasked},
        {"GfxDrawRect", Call::kRect},
        {"GfxDrawLine", Call::kLine},
        {"GfxDrawEllipse", Call::kEllipse},
        {"GfxDrawTriangle", Call::kTriangle},
    };
    for (const auto& [known, k] : kinds)
        if (name == known) {
            kind = k;
            return true;
        }
    return false;
}

// The image a call draws (its handle's place among the arguments), -1 for none.
int HandleAt(Call::Kind kind) {
    switch (kind) {
    case Call::kImage: return 2;
    case Call::kPart: return 6;
    case Call::kPartStretched: return 8;
    case Call::kStretched: return 4;
    case Call::kRotatedXY: return 7;
    case Call::kRotated: return 4;
    case Call::kQuad: return 8;
    case Call::kTiled: return 8;
    case Call::kMasked: return 2;
    default: return -1;
    }
}

// Answers how many calls drew nothing because their image is not live here.
int Replay(const std::vector<Call>& calls) {
    int missing = 0;
    for (const Call& c : calls) {
        const double* a = c.a;
        auto i = [&](int k) { return static_cast<int>(a[k]); };
        int result = 0;
        switch (c.kind) {
        case Call::kTarget: result = ScreenSetDrawTarget(i(0)); break;
        case Call::kClear: result = ScreenClear(); break;
        case Call::kBlend: result = GfxSetBlendMode(i(0), i(1)); break;
        case Call::kBright: result = GfxSetBrightness(i(0), i(1), i(2)); break;
        case Call::kFilter: result = GfxSetFilterMode(i(0)); break;
        case Call::kImage: result = GfxDrawImage(i(0), i(1), i(2), i(3)); break;
        case Call::kPart: result = GfxDrawImagePart(i(0), i(1), i(2), i(3), i(4), i(5), i(6), i(7), i(8), i(9)); break;
        case Call::kPartStretched:
            result = GfxDrawImagePartStretched(i(0), i(1), i(2), i(3), i(4), i(5), i(6), i(7), i(8), i(9));
            break;
        case Call::kStretched: result = GfxDrawImageStretched(i(0), i(1), i(2), i(3), i(4), i(5)); break;
        case Call::kRotatedXY:
            result = GfxDrawImageRotatedXY(a[0], a[1], a[2], a[3], a[4], a[5], a[6], i(7), i(8), i(9), i(10));
            break;
        case Call::kRotated: result = GfxDrawImageRotated(a[0], a[1], a[2], a[3], i(4), i(5), i(6), i(7)); break;
        case Call::kQuad: result = GfxDrawImageQuad(i(0), i(1), i(2), i(3), i(4), i(5), i(6), i(7), i(8), i(9)); break;
        case Call::kTiled: result = GfxDrawImageTiled(i(0), i(1), i(2), i(3), i(4), i(5), a[6], a[7], i(8), i(9)); break;
        case Call::kMasked: result = GfxDrawImageMasked(i(0), i(1), i(2), i(3), i(4), i(5), i(6)); break;
        case Call::kRect: result = GfxDrawRect(i(0), i(1), i(2), i(3), static_cast<ColorValue>(a[4]), i(5)); break;
        case Call::kLine: result = GfxDrawLine(i(0), i(1), i(2), i(3), static_cast<ColorValue>(a[4]), i(5)); break;
        case Call::kEllipse:
            result = GfxDrawEllipse(i(0), i(1), i(2), i(3), static_cast<ColorValue>(a[4]), i(5), i(6));
            break;
        case Call::kTriangle:
            result = GfxDrawTriangle(i(0), i(1), i(2), i(3), i(4), i(5), static_cast<ColorValue>(a[6]), i(7));
            break;
        }
        if (result < 0 && HandleAt(c.kind) >= 0) ++missing;
    }
    return missing;
}

// The image live here in the slot where the recorded run held `recorded`: both runs make and drop their
// images in the same order, but a slot's generation carries over from the runs before, so handles differ.
int LiveHandleInSlot(int recorded) {
    HandleParts parts{};
    if (!SplitHandle(recorded, parts) || parts.kind != HandleKind::Image) return recorded;
    for (uint32_t generation = 0; generation <= 255; ++generation) {
        const int handle = MakeHandle(HandleKind::Image, generation, parts.index);
        if (handle > 0 && Images().Find(handle)) return handle;
    }
    return recorded;
}

// A recorded frame's calls with their images as this run holds them.
std::vector<Call> WithLiveImages(std::vector<Call> calls) {
    for (Call& c : calls) {
        const int at = HandleAt(c.kind);
        if (at >= 0) c.a[at] = LiveHandleInSlot(static_cast<int>(c.a[at]));
        if (c.kind == Call::kMasked) c.a[4] = LiveHandleInSlot(static_cast<int>(c.a[4]));
    }
    return calls;
}

// Every drawn frame's kit calls, from a run on the recording back end.
std::vector<std::vector<Call>> RecordTour(int64_t frames) {
    std::vector<std::vector<Call>> recorded;
    RunOptions options;
    options.frames = frames;
    options.backend = GraphicsBackendKind::Recording;
    options.drawWatcher = [&](bool begins) {
        if (begins) {
            GfxClearRecordedCalls();
            return;
        }
        std::vector<Call> calls;
        for (const GfxCall& call : GfxRecordedCalls()) {
            Call c{};
            if (!KindOf(call.name, c.kind)) continue;
            for (size_t k = 0; k < call.args.size() && k < 11; ++k)
                c.a[k] = call.args[k];
            calls.push_back(c);
        }
        recorded.push_back(std::move(calls));
    };
    RunDemo(options);
    return recorded;
}

// The GL run of the same tour: each drawn frame timed from its first draw call to its last one finished, then
// the recorded calls of the same frame replayed and timed alike, under the plain shader and then as they are.
// The frame's present then shows the last replay, which draws what the frame drew.
void BM_DrawnFrameAgainstReplay(benchmark::State& state) {
    QuietDialogs();
    const int64_t frames = kTourFrames;
    const std::vector<std::vector<Call>> recorded = RecordTour(frames);
    std::vector<double> ratios, cpuRatios, frameMs, replayMs, frameCpuMs, calls, plainMs, plainRatios,
        replayPlainRatios;
    double frameSum = 0, replaySum = 0, missing = 0, drawnFrames = 0;
    for (auto _ : state) {
        size_t index = 0;
        double wallStart = 0, cpuStart = 0;
        RunOptions options;
        options.frames = frames;
        options.drawWatcher = [&](bool begins) {
            if (begins) {
                // The last frame's present is finished first, as the replays start on a finished device.
                Finish();
                wallStart = WallMs(), cpuStart = ThreadCpuMs();
                return;
            }
            Finish();
            const double frameWall = WallMs() - wallStart, frameCpu = ThreadCpuMs() - cpuStart;
            if (index >= recorded.size()) return;
            const std::vector<Call> replay = WithLiveImages(recorded[index++]);
            Backend()->SetShaderChoice(ShaderChoice::PlainOnly);
            const double plainWallStart = WallMs();
            Replay(replay);
            Finish();
            const double plainWall = WallMs() - plainWallStart;
            Backend()->SetShaderChoice(ShaderChoice::PerBatch);
            const double replayWallStart = WallMs(), replayCpuStart = ThreadCpuMs();
            missing += Replay(replay);
            Finish();
            const double replayWall = WallMs() - replayWallStart, replayCpu = ThreadCpuMs() - replayCpuStart;
            frameMs.push_back(frameWall);
            frameCpuMs.push_back(frameCpu);
            replayMs.push_back(replayWall);
            calls.push_back(static_cast<double>(replay.size()));
            frameSum += frameWall, replaySum += replayWall;
            if (replayWall > 0) ratios.push_back(frameWall / replayWall);
            if (replayCpu > 0) cpuRatios.push_back(frameCpu / replayCpu);
            plainMs.push_back(plainWall);
            if (plainWall > 0) plainRatios.push_back(frameWall / plainWall), replayPlainRatios.push_back(replayWall / plainWall);
        };
        RunDemo(options);
        drawnFrames = static_cast<double>(index);
    }
    SetDialogSink(nullptr);
    state.counters["wall_ratio"] = Median(ratios); // target 1.5 or less
    state.counters["cpu_ratio"] = Median(cpuRatios);
    state.counters["sum_ratio"] = replaySum > 0 ? frameSum / replaySum : 0;
    state.counters["frame_ms"] = Median(frameMs);
    state.counters["frame_cpu_ms"] = Median(frameCpuMs);
    state.counters["replay_ms"] = Median(replayMs);
    // The pixels: the frame, and its replay, against the same calls under the plain shader.
    state.counters["plain_ms"] = Median(plainMs);
    state.counters["wall_ratio_plain"] = Median(plainRatios);
    state.counters["replay_wall_ratio_plain"] = Median(replayPlainRatios);
    state.counters["calls"] = Median(calls);
    state.counters["recorded_frames"] = static_cast<double>(recorded.size());
    state.counters["drawn_frames"] = drawnFrames;
    state.counters["missing_images"] = missing;
}
BENCHMARK(BM_DrawnFrameAgainstReplay)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Soak ---------------------------------------------------------------------------------------

struct Sample {
    int64_t frame = 0;
    double rssMb = 0, heapMb = 0;
    int images = 0, sounds = 0, fonts = 0;
};

Sample Take(int64_t frame) {
    Sample s;
    s.frame = frame;
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    s.rssMb = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
    s.heapMb = static_cast<double>(mallinfo2().uordblks) / 1048576.0;
    s.images = GfxCountImages();
    s.sounds = SndCountHandles();
    s.fonts = FontGetStats().liveFonts;
    return s;
}

// TARN_SOAK_FRAMES frames of the tour on the back end TARN_SOAK_BACKEND ("record" for the recording one, its
// log cleared every frame; else GL), with a line on stderr now and then.
void BM_Soak(benchmark::State& state, int64_t frames, GraphicsBackendKind backend) {
    QuietDialogs();
    Sample early, last;
    for (auto _ : state) {
        int64_t drawn = 0;
        RunOptions options;
        options.frames = frames;
        options.backend = backend;
        options.drawWatcher = [&](bool begins) {
            if (begins) {
                if (backend == GraphicsBackendKind::Recording) GfxClearRecordedCalls();
                return;
            }
            ++drawn;
            const int64_t frame = TheRunControls().framesRun + 1;
            if (frame >= 10000 && early.frame == 0) early = Take(frame);
            // Every ten rounds of the tour from the 10,000th frame: the same point of the tour each time.
            if ((frame - 10000) % (10 * kTourFrames) == 0 || frame == frames) {
                last = Take(frame);
                std::fprintf(stderr, "[soak] frame %lld drawn %lld rss %.1f MB heap %.1f MB images %d sounds %d fonts %d\n",
                             static_cast<long long>(frame), static_cast<long long>(drawn), last.rssMb, last.heapMb,
                             last.images, last.sounds, last.fonts);
            }
        };
        RunDemo(options);
    }
    SetDialogSink(nullptr);
    state.counters["frames"] = static_cast<double>(last.frame);
    state.counters["rss_10k_mb"] = early.rssMb;
    state.counters["rss_end_mb"] = last.rssMb;
    state.counters["rss_ratio"] = early.rssMb > 0 ? last.rssMb / early.rssMb : 0; // target 1.05 or less
    state.counters["heap_10k_mb"] = early.heapMb;
    state.counters["heap_end_mb"] = last.heapMb;
    state.counters["images_10k"] = early.images;
    state.counters["images_end"] = last.images;
    state.counters["sounds_10k"] = early.sounds;
    state.counters["sounds_end"] = last.sounds;
    state.counters["fonts_10k"] = early.fonts;
    state.counters["fonts_end"] = last.fonts;
    state.counters["message_boxes"] = MessageBoxes();
}

const bool kSoakRegistered = [] {
    const char* frames = std::getenv("TARN_SOAK_FRAMES");
    if (!frames || std::atoll(frames) <= 0) return false;
    const char* kind = std::getenv("TARN_SOAK_BACKEND");
    const bool recording = kind && std::string(kind) == "record";
    benchmark::RegisterBenchmark(recording ? "BM_Soak/record" : "BM_Soak/gl", BM_Soak, std::atoll(frames),
                                 recording ? GraphicsBackendKind::Recording : GraphicsBackendKind::OpenGl)
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    return true;
}();

} // namespace
} // namespace tarn
