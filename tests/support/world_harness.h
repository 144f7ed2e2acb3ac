// A headless world run: a built game's start map loaded and its update part run frame by frame, as JSON lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/database.h"
#include "events/interpreter.h"
#include "events/store_fakes.h"
#include "shell/runtime.h"
#include "support/json.h"
#include "support/report_recorder.h"
#include "world/map_scene.h"

namespace tarn::test {

// While alive: its own Runtime installed, reports recorded, a game folder holding the game built
// from the spec (the `tarn-build` format, with "mapList" and "start"). Its tilesets, common events
// and "SysDataBase" are read back by the real readers; the system database also gets 1000 normal
// variables. The map, event and main-interpreter links are the real ones; the sound manager is a
// recording fake. Nothing is drawn. The hero stands at the start place until PlayHero.
class WorldHarness {
public:
    explicit WorldHarness(const Json& gameSpec);
    ~WorldHarness();
    WorldHarness(const WorldHarness&) = delete;
    WorldHarness& operator=(const WorldHarness&) = delete;

    // Loads map n (MapState::Load, then its BGM and BGS); false as Load.
    bool EnterMap(int32_t n);
    // The start map of "SysDataBase" type 7, with the hero placed at the start place.
    bool EnterStartMap();
    // From now on each frame begins with an input update over `script` (the TARN_INPUT format) and
    // ends with the hero's update and a requested transfer, as the frame body orders them. False,
    // with the parse error, when the script does not read.
    bool PlayHero(std::string_view script, std::string* error);
    // One frame of the update part: the map's update, the main interpreter's frame, the parallel
    // common events'.
    void RunFrame();
    void RunFrames(int32_t frames);
    // The state a frame leaves: scroll, shake, zoom and each event's position, page, trigger,
    // start request and erase timer.
    Json FrameState() const;

    MapState& map() { return runtime.mapState; }
    int32_t Int(int32_t id) { return runtime.variableStore.ReadInt(id); }

    // The main interpreter as the triggers see it.
    struct MainLink final : link::MainInterpreter {
        const Interpreter* main = nullptr;
        bool IsRunning() const override { return main && main->IsRunning(); }
        const Interpreter* Get() const override { return main; }
    };

    ReportRecorder recorder;
    Database sysDataBase;
    FakeSoundManager sound;
    Runtime runtime;
    Interpreter main;
    MainLink mainLink;
    int32_t framesRun = 0;
    bool heroPlays = false;
    std::optional<MapScene> scene;
};

} // namespace tarn::test
