// Loading game-data files through the real loaders for tarn-dump.
#include "game_data_dump.h"

#include "game_data_json.h"

namespace tarn::test {

std::optional<Json> DumpGameData(const std::string& subcommand, const std::string& path) {
    // Read before any load. The gamedat branch asks again after its load, while the other
    // subcommands convert text with the code page already in force, which an earlier Game.dat load
    // may have set.
    const CodePage codePage = GameCodePage();
    Json out = Json::Object();
    if (subcommand == "gamedat") {
        GameBasicInfo info;
        const bool loaded = info.Load(path, true);
        out.Set("loaded", Json(loaded));
        // The loader has switched the code page to the game's character set.
        const Json record = GameBasicInfoToJson(info, GameCodePage());
        for (const auto& [key, value] : record.Members())
            out.Set(key, value);
    } else if (subcommand == "commonevents" || subcommand == "common") {
        CommonEventList list;
        if (subcommand == "commonevents") {
            // An empty data folder with the full path as the file name.
            out.Set("loaded", Json(list.Load("", path)));
        } else {
            // Empties the list so the import lands at index 0. A negative count from ImportFile is
            // reported as not loaded.
            list.Resize(0);
            const int32_t count = list.ImportFile(path, 0, true);
            out.Set("loaded", Json(count >= 0));
            out.Set("count", Json(count));
        }
        out.Set("events", CommonEventListToJson(list, codePage));
    } else if (subcommand == "tileset") {
        TileSetList list;
        out.Set("loaded", Json(list.Load("", path)));
        // The format the loader detected, written as its enum number.
        out.Set("level", Json(static_cast<int>(list.lastFormat)));
        Json sets = Json::Array();
        for (const auto& set : list.sets)
            sets.Push(TileSetToJson(set, codePage));
        out.Set("sets", sets);
    } else if (subcommand == "map") {
        MapData map;
        out.Set("loaded", Json(map.Load("", path)));
        const Json record = MapDataToJson(map, codePage);
        for (const auto& [key, value] : record.Members())
            out.Set(key, value);
    } else {
        return std::nullopt;
    }
    return out;
}

} // namespace tarn::test
