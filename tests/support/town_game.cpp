// The town game's spec.
#include "support/town_game.h"

#include "support/json.h"

namespace tarn::test {

namespace {

constexpr int kWidth = 40, kHeight = 30;

std::string Number(int value) {
    return std::to_string(value);
}

// "SysDataBase" of twenty types (the map list and the start place go over types 0 and 7): type 9, the shadow
// list, holds one shadow sheet as data 1; type 14 the hundred normal variables. "DataBase" and "CDataBase"
// hold one type each.
Json Databases() {
    // Each type other than 9 gets one data of value 0, except type 14, which gets 100. That makes
    // twenty types with indexes 0 to 19.
    Json types = Json::Array();
    for (int i = 0; i < 20; ++i) {
        if (i == 9) {
            types.Push(Json::Parse(R"({"name": "shadows", "items": [{"name": "file", "kind": "string"}],
                "data": [{"name": "none", "cells": [""]}, {"name": "round", "cells": ["CharaChip/shadow.png"]}]})"));
            continue;
        }
        Json data = Json::Array();
        for (int k = 0; k < (i == 14 ? 100 : 1); ++k)
            data.Push(Json::Parse(R"({"name": "data", "cells": [0]})"));
        // The data array is set after parsing, so one template gives every type its own data list.
        Json type = Json::Parse(R"({"name": "type", "items": [{"name": "value", "code": 1000}]})");
        type.Set("data", data);
        types.Push(type);
    }
    Json system = Json::Object();
    system.Set("types", types);
    Json databases = Json::Object();
    databases.Set("SysDataBase", system);
    // The same text is parsed twice, so DataBase and CDataBase each get their own Json value.
    const char* one = R"({"types": [{"name": "one", "items": [{"name": "value", "code": 1000}],
        "data": [{"name": "data", "cells": [0]}]}]})";
    databases.Set("DataBase", Json::Parse(one));
    databases.Set("CDataBase", Json::Parse(one));
    return databases;
}

Json TownMap(const TownGameOptions& options) {
    Json cells = Json::Array();
    // Pushes one [layer, x, y, tile] array for each placed tile.
    auto cell = [&](int layer, int x, int y, int tile) {
        cells.Push(Json::Parse("[" + Number(layer) + ", " + Number(x) + ", " + Number(y) + ", " + Number(tile) + "]"));
    };
    for (int x = 0; x < kWidth; ++x)
        for (int y = 0; y < kHeight; ++y) {
            // Ponds of water and a road across every eighth row: autotiles on the lowest layer.
            if ((x / 5 + y / 4) % 5 == 0 && y % 4 != 0) cell(0, x, y, 200000);
            // Rows 3, 11, 19 and 27 match. A cell in one of these rows that also matches the pond
            // test gets two layer-0 entries, pond first, for example (0, 3).
            if (y % 8 == 3) cell(0, x, y, 300000);
            // Trees: a trunk of priority 1 under a crown of priority 2.
            if ((x * 31 + y * 17) % 11 == 0 && y > 0) {
                // y > 0 keeps the crown at y - 1 on the map. For example, (0, 11) gives 17 × 11 =
                // 187, which is divisible by 11, so the trunk goes at (0, 11) and the crown at (0,
                // 10).
                cell(1, x, y, 1);
                cell(2, x, y - 1, 2);
            }
        }
    Json events = Json::Array();
    for (int k = 0; k < options.folk; ++k) {
        // The movement block goes into the page JSON as text, in place of the fixed "type": 0
        // block.
        const std::string movement = options.walking
                                         ? R"({"type": 2, "moveSpeed": 3, "frequency": 2, "options": 3, "flags": 2})"
                                         : R"({"type": 0})";
        // Direction cycles 2, 4, 6, 8 with k % 4 and pattern cycles 0 to 2. Opacity is 160 when k
        // % 3 == 2, otherwise 255. Blend is 1 only when k % 5 == 4.
        const std::string page = R"({"tileGraphic": -1, "graphic": "CharaChip/folk.png", "direction": )" +
                                 Number(2 + 2 * (k % 4)) + R"(, "pattern": )" + Number(k % 3) +
                                 R"(, "opacity": )" + Number(k % 3 == 2 ? 160 : 255) + R"(, "blend": )" +
                                 Number(k % 5 == 4 ? 1 : 0) + R"(, "trigger": 0,
            "comparisons": [32, 32, 32, 32], "left": [0, 0, 0, 0], "right": [0, 0, 0, 0],
            "movement": )" + movement +
                                 R"(, "commands": [{"ints": [0]}], "extraBytes": [1, 0, 0]})";
        // Ids start at 1. x runs 3, 7, … 31 across eight folk per row. The modulo binds before the
        // + 2, so y = 2 + ((k / 8) × 5 % 30). For example, k = 39 gives 2 + 20 = 22, and k = 48
        // gives 2 + 0 = 2.
        events.Push(Json::Parse(R"({"id": )" + Number(k + 1) + R"(, "name": "Folk", "x": )" + Number(3 + (k % 8) * 4) +
                                R"(, "y": )" + Number(2 + (k / 8) * 5 % kHeight) + R"(, "pages": [)" + page + "]}"));
    }
    Json map = Json::Object();
    map.Set("file", "MapData/Map000.mps");
    map.Set("name", "Town");
    map.Set("tileSet", 0);
    map.Set("width", kWidth);
    map.Set("height", kHeight);
    map.Set("fill", Json::Parse("[0, 100000, 100000]")); // grass under two empty layers
    map.Set("cells", cells);
    map.Set("events", events);
    Json maps = Json::Array();
    maps.Push(map);
    return maps;
}

} // namespace

std::string TownGameSpec(const TownGameOptions& options) {
    Json spec = Json::Object();
    spec.Set("dataFolder", "Data");
    spec.Set("gameDat", Json::Parse(R"({"options": {"TileSize": 32, "FrameRate": 60, "CharacterSet": 1,
        "CharacterShadows": 1}, "numbers": {"ScreenWidth": 640, "ScreenHeight": 480, "DataVersion": 222,
        "BehaviourVersion": 10000}, "strings": {"GameTitle": "Town", "HeroStartGraphic": "CharaChip/hero.png"}})"));
    spec.Set("databases", Databases());
    // When options.images is false, the images array is empty.
    spec.Set("images", options.images ? Json::Parse(R"([
        {"path": "Data/MapChip/town.png", "width": 256, "height": 64, "cell": [32, 32], "blue": 40},
        {"path": "Data/MapChip/water.png", "width": 96, "height": 160, "cell": [16, 16], "blue": 220},
        {"path": "Data/MapChip/road.png", "width": 64, "height": 160, "cell": [16, 16], "blue": 160},
        {"path": "Data/CharaChip/hero.png", "width": 144, "height": 128, "cell": [24, 32], "blue": 90},
        {"path": "Data/CharaChip/folk.png", "width": 144, "height": 128, "cell": [24, 32], "blue": 120},
        {"path": "Data/CharaChip/shadow.png", "width": 96, "height": 32, "cell": [16, 8], "blue": 10},
        {"path": "Data/Fog/mist.png", "width": 640, "height": 480, "color": 3235971071},
        {"path": "Data/Picture/sky.png", "width": 640, "height": 480, "cell": [160, 120], "blue": 60}])")
                                      : Json::Array());
    // Flags: sixteen autotile entries (200000 is slot 0's, 300000 slot 1's), then the plain tiles: 0 open
    // grass, 1 a trunk (priority 1, blocking), 2 a crown (priority 2).
    std::string flags, tags;
    // The sixteen leading zeros in each list are followed by three plain-tile entries, so both
    // lists hold 19 entries.
    for (int i = 0; i < 16; ++i)
        flags += "0, ", tags += "0, ";
    spec.Set("tileSets", Json::Parse(R"([{"name": "Town", "images": ["MapChip/town.png", "MapChip/water.png",
        "MapChip/road.png"], "tags": [)" + tags + R"(0, 0, 0], "flags": [)" + flags + R"(0, 271, 16]}])"));
    spec.Set("maps", TownMap(options));
    spec.Set("mapList", Json::Parse(R"([{"file": "MapData/Map000.mps", "panorama": -3,
        "panoramaText": "Picture/sky.png\n2\n1\n0"}])"));
    spec.Set("start", Json::Parse(R"({"map": 0, "x": 20, "y": 15})"));
    // Once, in the first frame: the fog (file, speeds, link; multiply at opacity 200) and the followers' sheets.
    std::string commands = R"([{"code": 122, "args": [9900031, 0, 0], "strings": ["Fog/mist.png\n3\n1\n1"]},
        {"code": 121, "args": [9000064, 3, 0]}, {"code": 121, "args": [9000065, 200, 0]})";
    // Four commands with first arguments 9900011 to 9900014, each naming the folk sheet.
    for (int slot = 1; slot <= 4; ++slot)
        commands += R"(, {"code": 122, "args": [)" + Number(9900010 + slot) +
                    R"(, 0, 0], "strings": ["CharaChip/folk.png"]})";
    // The last command before the terminating {"ints": [0]} writes 1 to 2000009. That is the same
    // number the event gives as conditionVariable, whose conditionValue is 0.
    commands += R"(, {"code": 121, "args": [2000009, 1, 0]}, {"ints": [0]}])";
    spec.Set("commonEvents", Json::Parse(R"([{"name": "Town", "number": 0, "trigger": 33,
        "conditionVariable": 2000009, "conditionValue": 0, "commands": )" + commands + "}]"));
    return spec.Dump();
}

} // namespace tarn::test
