// Fuzz target: any bytes as the map file of a fixed game, loaded into the running map and updated for 60 frames.
#include <filesystem>
#include <fstream>
#include <memory>

#include "events/interpreter.h"
#include "game_data_fuzz_setup.h"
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarn::fuzz::QuietOnce();
    const auto folder = std::filesystem::temp_directory_path() / "tarn-fuzz-errors" / "Data";
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder / "Map.mps", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto runtime = std::make_unique<tarn::Runtime>();
    tarn::Database system;
    tarn::InstallRuntime(runtime.get());
    SetUpGame(*runtime, system);
    try {
        if (runtime->mapState.Load(0)) {
            runtime->hero.PlaceAt(0, 0, 0);
            for (int frame = 0; frame < 60 && runtime->gameSystem.sceneMode == 1; ++frame)
                runtime->mapState.Update();
        }
    } catch (const tarn::ExitRequested&) {
    }
    tarn::InstallRuntime(nullptr);
    tarn::DeleteErrorLog();
    return 0;
}
