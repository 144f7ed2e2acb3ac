// Fuzz target: any bytes as the map file of a fixed game, loaded into the running map and updated for 60
// frames with the hero walking by scripted input and move routes given to the hero and an event.
//
// Input: byte 0 is the length n of a control block that follows it (cut to what the input holds); the
// rest is the map file. Control byte 0 sets the run: bits 0-2 the route flags, bit 3 the route-without-
// waiting value, bit 4 a route for the hero too, bit 5 four move directions, bits 6-7 the follower
// spacing. The other control bytes, in turn, hold the keys of each frame (bits 0-2 a direction, bit 3
// confirm), and read in pairs they are the route's commands (a code, an argument byte).
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "data/game_basic_info.h"
#include "events/interpreter.h"
#include "game_data_fuzz_setup.h"
#include "memory_files.h"
#include "platform/input/input_devices.h"
#include "platform/input/input_script.h"
#include "platform/input/key_table.h"
#include "shell/frame_body.h"
#include "shell/runtime.h"

namespace {

// The fixed game: "SysDataBase" names "Map.mps" as map 0 (all eight items) and holds the normal
// variables; one open tileset; no common events.
void SetUpGame(tarn::Runtime& runtime, tarn::Database& system) {
    system.types.assign(25, tarn::DatabaseType{});
    tarn::DatabaseType& maps = system.types[0];
    // file, BGM, BGS, loop, panorama, BGM file, BGS file, panorama text
    maps.itemCodes = {2000, 1000, 1001, 1002, 1003, 2001, 2002, 2003};
    system.SetDataCount(0, 1);
    system.WriteString(0, 0, 0, "Map.mps");
    system.WriteInt(0, 0, 3, 3); // looping both ways: the wrap paths run too
    system.types[14].itemCodes = {tarn::kItemKindInt * 1000};
    system.SetDataCount(14, 100);
    runtime.links.SysDataBase = &system;
    runtime.variableStore.Resize(0, &system);
    runtime.mapState.tilesets.sets.assign(1, tarn::TileSet());
    runtime.GameDataFolder = "Data/";
    runtime.links.mapState = &runtime.mapStateLink;
    runtime.links.eventWorld = &runtime.mapState;
    runtime.gameSystem.sceneMode = 1;
}

// The keys held in frame f: a direction (none, the four, two diagonals as key pairs) and confirm, as key
// events made directly (the script parser has a target of its own; here it cost a third of each run).
tarn::InputScript InputScriptOf(const uint8_t* control, size_t n, int frames) {
    static const std::vector<int> kDirections[8] = {
        {},
        {tarn::ScanCodeFromName("DOWN")},
        {tarn::ScanCodeFromName("LEFT")},
        {tarn::ScanCodeFromName("RIGHT")},
        {tarn::ScanCodeFromName("UP")},
        {tarn::ScanCodeFromName("DOWN"), tarn::ScanCodeFromName("LEFT")},
        {tarn::ScanCodeFromName("UP"), tarn::ScanCodeFromName("RIGHT")},
        {}};
    static const int kConfirm = tarn::ScanCodeFromName("Z");
    tarn::InputScript script;
    std::vector<int> held;
    for (int frame = 0; n > 1 && frame < frames; ++frame) {
        const uint8_t keys = control[1 + static_cast<size_t>(frame) % (n - 1)];
        std::vector<int> now = kDirections[keys & 7];
        if (keys & 8) now.push_back(kConfirm);
        if (now == held) continue;
        for (int key : held)
            script.events.push_back({frame, tarn::InputScriptEvent::Kind::Key, key, 0, false});
        for (int key : now)
            script.events.push_back({frame, tarn::InputScriptEvent::Kind::Key, key, 0, true});
        held = std::move(now);
    }
    return script;
}

// A route argument: small values as they are, or (top bit set) the ids the route runner rebases or
// refuses and the 32-bit ends.
int32_t RouteArgument(uint8_t b) {
    static const int32_t kSpecial[8] = {1100001, 9190002, 1600000, 2000000, -2, -3, INT32_MAX, INT32_MIN};
    return b & 0x80 ? kSpecial[b & 7] : int32_t{b} - 64;
}

tarn::MoveRoute RouteOf(const uint8_t* control, size_t n) {
    tarn::MoveRoute route;
    route.flags = n > 0 ? control[0] & 7 : 0;
    for (size_t i = 1; i + 1 < n; i += 2) {
        tarn::MoveCommand command;
        command.code = static_cast<uint8_t>(control[i] % 60); // 59: a code that does nothing
        command.args = {RouteArgument(control[i + 1]), RouteArgument(control[i] ^ control[i + 1])};
        route.commands.push_back(command);
    }
    return route;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarn::fuzz::QuietOnce();
    const size_t n = size > 0 ? std::min<size_t>(data[0], size - 1) : 0;
    const uint8_t* control = size > 0 ? data + 1 : data;
    const uint8_t* file = control + n;
    const size_t fileSize = size > 0 ? size - 1 - n : 0;
    static const bool served = (tarn::fuzz::MemoryFiles::Install(), true);
    (void)served;
    tarn::fuzz::MemoryFiles::Put("Data/Map.mps", std::string(reinterpret_cast<const char*>(file), fileSize));
    constexpr int kFrames = 60;
    tarn::InputResetDevices();
    tarn::InputUseScript(InputScriptOf(control, n, kFrames));
    auto runtime = std::make_unique<tarn::Runtime>();
    tarn::Database system;
    tarn::InstallRuntime(runtime.get());
    SetUpGame(*runtime, system);
    const uint8_t run = n > 0 ? control[0] : 0;
    runtime->systemState.moveRouteAtOnce = (run >> 3) & 1;
    runtime->gameBasicInfo.options[tarn::MoveDirections] = run & 0x20 ? 4 : 8;
    runtime->systemState.followerDistance = static_cast<int16_t>(run >> 6);
    try {
        if (runtime->mapState.Load(0)) {
            tarn::Hero& hero = runtime->hero;
            hero.PlaceAndCentre(0, 0, 0);
            hero.GatherParty();
            const tarn::MoveRoute route = RouteOf(control, n);
            if (run & 0x10) hero.StartForcedRoute(route);
            if (!runtime->mapState.events.empty()) runtime->mapState.events.front().StartForcedRoute(route);
            for (int frame = 0; frame < kFrames && runtime->gameSystem.sceneMode == 1; ++frame) {
                runtime->inputState.Update(tarn::InputSettingsOf(*runtime));
                runtime->mapState.Update();
                hero.Update();
            }
        }
    } catch (const tarn::ExitRequested&) {
    }
    tarn::InputResetDevices();
    tarn::InstallRuntime(nullptr);
    tarn::fuzz::ForgetReports();
    return 0;
}
