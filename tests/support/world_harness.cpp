// The headless world harness: builds a game with maps, enters a map and runs the map's update part.
#include "support/world_harness.h"

#include <filesystem>
#include <stdexcept>

#include "data/error_location.h"
#include "data/language.h"
#include "platform/input/input_devices.h"
#include "platform/input/input_script.h"
#include "shell/frame_body.h"
#include "support/game_builder.h"

namespace tarn::test {

WorldHarness::WorldHarness(const Json& gameSpec) {
    // These three globals are reset each time a harness is built, before any file is written or
    // loaded.
    LanguageIndex = 0;
    ErrorLocation = {};
    DatabaseReadError = 0;
    // The game files are written into the recorder's folder. The runtime is installed before any
    // Load call below.
    WriteGameFiles(BuildGameFiles(gameSpec), recorder.folder());
    InstallRuntime(&runtime);
    // The built map list and start place, in a system database that also holds the variables.
    Database built;
    if (!built.Load("BasicData/SysDataBase")) throw std::runtime_error("the built system database did not load");
    sysDataBase = MakeDatabase(kDatabaseKindSystem, 25, 10);
    // Built types replace the fresh ones by index, up to 25. Indexes the built database doesn't
    // reach keep what MakeDatabase made.
    for (int32_t type = 0; type < built.GetTypeCount() && type < 25; ++type)
        sysDataBase.types[static_cast<size_t>(type)] = built.types[static_cast<size_t>(type)];
    // This runs after the copy, so these counts override the built ones. The town game's 100 data
    // in type 14 become 1000 here.
    sysDataBase.SetDataCount(14, 1000);
    sysDataBase.SetDataCount(15, 100);
    runtime.links.SysDataBase = &sysDataBase;
    // Common events and tilesets are loaded only when the spec names them. A spec without them
    // skips the load and never throws for it.
    if (gameSpec.Has("commonEvents") && !runtime.commonEventList.Load("Data/"))
        throw std::runtime_error("the built common events did not load");
    runtime.links.commonEvents = &runtime.commonEventList;
    if (gameSpec.Has("tileSets") && !runtime.mapState.tilesets.Load("Data/"))
        throw std::runtime_error("the built tilesets did not load");
    runtime.GameFolder = recorder.folder().string() + "/";
    runtime.GameDataFolder = runtime.GameFolder + "Data/";
    // The store is sized from the common-event list, so this has to follow the common-event load.
    runtime.variableStore.Resize(runtime.commonEventList.size(), &sysDataBase);
    runtime.links.mapState = &runtime.mapStateLink;
    runtime.links.eventWorld = &runtime.mapState;
    runtime.links.soundManager = &sound;
    sound.filePlayVolume = &runtime.FilePlayVolume;
    mainLink.main = &main;
    runtime.links.mainInterpreter = &mainLink;
    // sceneMode 1 is the condition that RunFrame, RunFrames and tarn-world's loop check before
    // going on.
    runtime.gameSystem.sceneMode = 1;
    runtime.hero.Assign(Hero());
    main.Init(0, true);
    // The scene is built last, after every link above is set.
    scene.emplace(runtime);
}

WorldHarness::~WorldHarness() {
    // Devices are reset only when PlayHero installed a script, and then the runtime is
    // uninstalled.
    if (heroPlays) InputResetDevices();
    InstallRuntime(nullptr);
}

// A parse failure returns false with the devices untouched. Success swaps in the script and sets
// heroPlays. This turns on input and hero updates in RunFrame and the hero fields in FrameState.
bool WorldHarness::PlayHero(std::string_view script, std::string* error) {
    InputScript parsed;
    if (!ParseInputScript(script, &parsed, error)) return false;
    InputResetDevices();
    InputUseScript(std::move(parsed));
    runtime.inputState.Reset();
    runtime.hero.GatherParty();
    heroPlays = true;
    return true;
}

bool WorldHarness::EnterMap(int32_t n) {
    if (!runtime.mapState.Load(n)) return false;
    runtime.mapState.ApplySettings();
    return true;
}

bool WorldHarness::EnterStartMap() {
    // Type 7, data 0 of the system database holds the start place: cell 0 is the map, and cells 1
    // and 2 are x and y.
    const int32_t start = sysDataBase.ReadInt(7, 0, 0);
    if (!EnterMap(start)) return false;
    runtime.hero.PlaceAt(sysDataBase.ReadInt(7, 0, 1), sysDataBase.ReadInt(7, 0, 2), 0);
    runtime.mapState.CentreOn(runtime.hero.x, runtime.hero.y);
    return true;
}

// Each frame runs in this order: input, map, main interpreter, parallel common events, then hero
// movement and any requested transfer. The hero steps run only while heroPlays is set and
// sceneMode is still 1. framesRun counts every call.
void WorldHarness::RunFrame() {
    if (heroPlays) runtime.inputState.Update(InputSettingsOf(runtime));
    runtime.mapState.Update();
    main.RunFrame();
    for (size_t i = 0; i < runtime.mapState.parallelCommons.size() && runtime.gameSystem.sceneMode == 1; ++i)
        runtime.mapState.parallelCommons[i].RunFrame();
    if (heroPlays && runtime.gameSystem.sceneMode == 1) {
        runtime.hero.Update();
        if (runtime.gameSystem.transferRequested) scene->TransferMap();
    }
    ++framesRun;
}

void WorldHarness::RunFrames(int32_t frames) {
    for (int32_t i = 0; i < frames && runtime.gameSystem.sceneMode == 1; ++i)
        RunFrame();
}

Json WorldHarness::FrameState() const {
    const MapState& map = runtime.mapState;
    auto pair = [](int64_t a, int64_t b) {
        Json json = Json::Array();
        json.Push(a);
        json.Push(b);
        return json;
    };
    Json state = Json::Object();
    state.Set("frame", static_cast<int64_t>(framesRun));
    state.Set("map", static_cast<int64_t>(map.mapNumber));
    state.Set("scroll", pair(map.ScrollX, map.ScrollY));
    state.Set("shake", pair(map.shakeX, map.shakeY));
    Json zoom = pair(map.zoomX, map.zoomY);
    zoom.Push(static_cast<int64_t>(map.zoomPercent));
    state.Set("zoom", zoom);
    Json events = Json::Array();
    for (const MapEvent& event : map.events) {
        Json json = Json::Object();
        json.Set("id", static_cast<int64_t>(event.id));
        json.Set("x", static_cast<int64_t>(event.x));
        json.Set("y", static_cast<int64_t>(event.y));
        json.Set("page", static_cast<int64_t>(event.activePage));
        json.Set("trigger", static_cast<int64_t>(event.trigger));
        json.Set("start", event.startRequested);
        // When eraseTotal is -1, the event writes -1, otherwise the frames still remaining.
        json.Set("erase", static_cast<int64_t>(event.eraseTotal == -1 ? -1 : event.eraseRemaining));
        events.Push(json);
    }
    state.Set("events", events);
    if (heroPlays) {
        // Each place is [x, y, pixelX, pixelY]. The hero adds its direction as a fifth value.
        auto place = [&](const Character& c) {
            Json json = pair(c.x, c.y);
            json.Push(static_cast<int64_t>(c.pixelX));
            json.Push(static_cast<int64_t>(c.pixelY));
            return json;
        };
        const Hero& hero = runtime.hero;
        Json json = place(hero);
        json.Push(static_cast<int64_t>(hero.direction));
        state.Set("hero", json);
        Json party = Json::Array();
        for (const Character& member : hero.party)
            party.Push(place(member));
        state.Set("party", party);
    }
    return state;
}

} // namespace tarn::test
