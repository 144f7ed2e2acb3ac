// The status line of test play against the frame body of a fixture game (a 40 x 30 map with 100 walking
// events and 50 pictures, built by the game builder), headless on the GL kit with the virtual clock.
//
// The frame body is the difference of two whole runs in test play (kFrames + 1 frames and 1 frame): their
// start-up and shut-down cancel. `DrawStatusLine` in mode 1 (the frame-rate title of test play, rebuilt every
// fifth call) is then timed on the runtime the longer run leaves behind, with its pictures, events and
// interpreters as the last frame had them; the F8 overlay (pictures, images, sounds and the running events
// drawn over the screen) beside it, each of its frames against an empty frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench_measure.h"
#include "platform/graphics/gfx.h"
#include "platform/system/dialog.h"
#include "platform/system/window.h"
#include "player_run.h"
#include "shell/runtime.h"
#include "support/game_builder.h"
#include "support/game_folder_scope.h"
#include "support/json.h"
#include "support/test_paths.h"
#include "tools/status_line.h"

namespace tarn {
namespace {

using bench::Median;
using bench::TimeFrame;
using bench::WallMs;
using test::Json;

constexpr int64_t kFrames = 300; // frames of the longer run beyond the shorter one's
constexpr int kCalls = 600;      // status-line calls timed after each run

constexpr int kEvents = 100;
constexpr int kPictures = 50;

// "SysDataBase": the shadow and window images (types 9 and 10) and ten normal variables (type 14) over the
// map list and the start place.
Json SystemDatabase() {
    Json types = Json::Array();
    for (int type = 0; type < 20; ++type) {
        Json entry = Json::Parse(R"({"name": "t", "items": [{"name": "v", "kind": "int"}],
                                     "data": [{"name": "d"}]})");
        if (type == 9)
            entry = Json::Parse(R"({"name": "shadows", "items": [{"name": "file", "kind": "string"}],
                                    "data": [{"name": "soft", "cells": ["SystemFile/shadow.png"]}]})");
        if (type == 10)
            entry = Json::Parse(R"({"name": "window images", "items": [{"name": "file", "kind": "string"},
                                    {"name": "frames", "kind": "int"}],
                                    "data": [{"name": "pause", "cells": ["SystemFile/pause.png", 4]},
                                             {"name": "skin", "cells": ["SystemFile/skin.png", 1]},
                                             {"name": "cursor", "cells": ["SystemFile/cursor.png", 1]}]})");
        if (type == 14) {
            Json data = Json::Array();
            for (int i = 0; i < 10; ++i)
                data.Push(Json::Parse(R"({"name": "d"})"));
            entry.Set("data", data);
        }
        types.Push(entry);
    }
    Json database = Json::Object();
    database.Set("types", types);
    return database;
}

// The fixture: 100 walking events with a character sheet on a 40 x 30 map, and an autorun event that shows
// pictures 1 to 50 (one ranged command) in the first frame and then ends its own condition.
Json FixtureGame() {
    Json spec = Json::Parse(R"({"gameDat": {"strings": {"GameTitle": "Fixture"}},
        "tileSets": [{"name": "Field", "images": ["MapChip/field.png"]}],
        "images": [{"path": "Data/MapChip/field.png", "width": 256, "height": 64, "cell": [32, 32]},
                   {"path": "Data/CharaChip/walker.png", "width": 96, "height": 128, "cell": [32, 32]},
                   {"path": "Data/Picture/p.png", "width": 48, "height": 48, "cell": [16, 16]},
                   {"path": "Data/SystemFile/skin.png", "draw": "windowSkin"},
                   {"path": "Data/SystemFile/shadow.png", "draw": "shadow"},
                   {"path": "Data/SystemFile/cursor.png", "draw": "cursor"},
                   {"path": "Data/SystemFile/pause.png", "draw": "pause"}],
        "mapList": [{"file": "MapData/Map000.mps"}], "start": {"map": 0, "x": 20, "y": 15},
        "databases": {"CDataBase": {"types": [{"name": "V", "items": [{"name": "i", "kind": "int"}],
                                               "data": [{"name": "d"}]}]}},
        "commonEvents": [{"name": "Pictures", "number": 0, "trigger": 33, "conditionVariable": 2000009,
            "conditionValue": 0, "commands": [
                {"code": 150, "args": [16777216, 1, 0, 1, 1, 1, 255, 10, 10, 100, 0, 0, 6579300, 0, 50],
                 "strings": ["Picture/p.png"]},
                {"code": 121, "args": [2000009, 1, 0]}, {"ints": [0]}]}]})");
    Json databases = *spec.Get("databases");
    databases.Set("DataBase", Json::Parse(R"({"types": [{"name": "U", "items": [{"name": "i", "kind": "int"}],
                                                         "data": [{"name": "d"}]}]})"));
    databases.Set("SysDataBase", SystemDatabase());
    spec.Set("databases", databases);
    Json events = Json::Array();
    for (int id = 1; id <= kEvents; ++id) {
        Json event = Json::Parse(R"({"name": "Walker", "pages": [{"tileGraphic": -1, "graphic": "CharaChip/walker.png",
            "direction": 2, "pattern": 1, "opacity": 255, "blend": 0, "trigger": 0,
            "comparisons": [32, 32, 32, 32], "left": [0, 0, 0, 0], "right": [0, 0, 0, 0],
            "movement": {"type": 2, "moveSpeed": 3, "frequency": 3, "options": 3, "flags": 2},
            "commands": [{"ints": [0]}], "extraBytes": [0, 0, 0]}]})");
        event.Set("id", static_cast<int64_t>(id));
        event.Set("x", static_cast<int64_t>(id % 40));
        event.Set("y", static_cast<int64_t>(id / 40 * 7 + 2));
        events.Push(event);
    }
    Json map = Json::Parse(R"({"file": "MapData/Map000.mps", "name": "Field", "tileSet": 0, "width": 40,
                               "height": 30, "fill": 0})");
    map.Set("events", events);
    Json maps = Json::Array();
    maps.Push(map);
    spec.Set("maps", maps);
    return spec;
}

struct Fixture {
    Fixture() { test::WriteGameFiles(test::BuildGameFiles(FixtureGame()), folder.path()); }
    test::TempDir folder;
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// One headless run of the fixture in test play for `frames` frames; `after` sees the runtime it leaves.
bench::RunSpent RunFixture(int64_t frames, const std::function<void(Runtime&)>& after) {
    RunControls controls;
    controls.frameLimit = frames;
    return bench::RunPlayerInProcess("Test_Of_Main", controls, GraphicsBackendKind::OpenGl, after);
}

// Each iteration: a short and a long run, then the status line timed on the long run's runtime, alone and
// with the F8 overlay. The ratios are medians over the iterations, each pair met by the same machine load.
void BM_StatusLineAgainstFrameBody(benchmark::State& state) {
    test::GameFolderScope scope(TheFixture().folder.path());
    SetDialogSink([](const MessageBoxRequest& request) {
        std::fprintf(stderr, "[bench] message box: %s\n", request.text.c_str());
        return 1;
    });
    std::vector<double> bodyMs, bodyCpuMs, lineMs, overlayMs, lineRatios, overlayRatios, pictures, images;
    for (auto _ : state) {
        const bench::RunSpent shortRun = RunFixture(1, nullptr);
        double line = 0, overlay = 0;
        const bench::RunSpent longRun = RunFixture(kFrames + 1, [&](Runtime& runtime) {
            pictures.push_back(static_cast<double>(runtime.pictureManager.pictures.size()));
            images.push_back(GfxCountImages());
            runtime.inputState.f8Held = 0;
            const double start = WallMs();
            for (int i = 0; i < kCalls; ++i)
                DrawStatusLine(runtime);
            line = (WallMs() - start) / kCalls;
            // The overlay draws on the screen: each of its frames is read back, beside an empty frame.
            runtime.inputState.f8Held = 1;
            std::vector<uint8_t> probe;
            std::vector<double> withOverlay, empty;
            for (int i = 0; i < kCalls / 10; ++i) {
                withOverlay.push_back(TimeFrame(probe, [&] { DrawStatusLine(runtime); }).wallMs);
                empty.push_back(TimeFrame(probe, [] {}).wallMs);
            }
            runtime.inputState.f8Held = 0;
            overlay = Median(withOverlay) - Median(empty);
        });
        const double body = (longRun.wallMs - shortRun.wallMs) / kFrames;
        bodyMs.push_back(body);
        bodyCpuMs.push_back((longRun.cpuMs - shortRun.cpuMs) / kFrames);
        lineMs.push_back(line);
        overlayMs.push_back(overlay);
        if (body > 0) {
            lineRatios.push_back(line / body);
            overlayRatios.push_back(overlay / body);
        }
    }
    SetDialogSink(nullptr);
    state.counters["line_ratio"] = Median(lineRatios); // target 0.05 or less
    state.counters["overlay_ratio"] = Median(overlayRatios);
    state.counters["body_wall_ms"] = Median(bodyMs);
    state.counters["body_cpu_ms"] = Median(bodyCpuMs);
    state.counters["line_us"] = Median(lineMs) * 1000;
    state.counters["overlay_us"] = Median(overlayMs) * 1000;
    state.counters["pictures"] = Median(pictures);
    state.counters["images"] = Median(images);
}
BENCHMARK(BM_StatusLineAgainstFrameBody)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tarn
