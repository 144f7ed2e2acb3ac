// Games of one map with scripted common events and map events, for the commands and runners that need a map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "events/script_lines.h"
#include "support/json.h"

namespace tarn::test {

// A common event: its trigger byte (low nibble the kind, high nibble the comparison), condition and
// script (an end command is added).
struct CommonSpec {
    int32_t trigger = 0x20;
    int32_t conditionVariable = kVar0;
    int32_t conditionValue = 0;
    Script script;
    int32_t resultSlot = -1;
};

// A map event at tile (x, y) whose pages run the given scripts with the given trigger (no conditions).
struct MapEventSpec {
    int32_t id = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t trigger = 0;
    std::vector<Script> pages;
};

// The builder's commands of one script, an end command added (as the script harness writes them).
inline Json ScriptCommandsJson(const Script& script) {
    return *CommonEventsJson({script})[0].Get("commands");
}

// The "commonEvents" member of a game spec: common event n from commons[n].
inline Json CommonSpecsJson(const std::vector<CommonSpec>& commons) {
    std::vector<Script> scripts;
    for (const CommonSpec& spec : commons)
        scripts.push_back(spec.script);
    const Json called = CommonEventsJson(scripts);
    Json list = Json::Array();
    for (size_t n = 0; n < commons.size(); ++n) {
        Json event = called[n];
        event.Set("name", "C" + std::to_string(n));
        event.Set("trigger", commons[n].trigger);
        event.Set("conditionVariable", commons[n].conditionVariable);
        event.Set("conditionValue", commons[n].conditionValue);
        event.Set("resultSlot", commons[n].resultSlot);
        list.Push(event);
    }
    return list;
}

// A game of common events only, for the script harness (which reserves common event 0).
inline Json CommonsGame(const std::vector<CommonSpec>& commons) {
    Json spec = Json::Object();
    spec.Set("commonEvents", CommonSpecsJson(commons));
    return spec;
}

// Map 0, `width` x `height` tiles on one tileset, with the events; the hero starts at (1, 1).
inline Json WorldScriptGame(const std::vector<CommonSpec>& commons, const std::vector<MapEventSpec>& events = {},
                            int32_t width = 20, int32_t height = 15) {
    Json spec = Json::Parse(R"({
      "tileSets": [{"name": "T", "images": ["MapChip/base.png"], "tags": [0], "flags": [0]}],
      "mapList": {"items": 8, "maps": [{"file": "MapData/Map000.mps"}]},
      "start": {"map": 0, "x": 1, "y": 1}})");
    spec.Set("commonEvents", CommonSpecsJson(commons));
    Json mapEvents = Json::Array();
    for (const MapEventSpec& source : events) {
        Json event = Json::Object();
        event.Set("id", source.id);
        event.Set("name", "E" + std::to_string(source.id));
        event.Set("x", source.x);
        event.Set("y", source.y);
        Json pages = Json::Array();
        for (const Script& script : source.pages) {
            Json page = Json::Parse(R"({"comparisons": [32, 32, 32, 32], "left": [0, 0, 0, 0], "right": [0, 0, 0, 0],
                                        "movement": {"type": 0}, "extraBytes": [0, 0, 0]})");
            page.Set("trigger", source.trigger);
            page.Set("commands", ScriptCommandsJson(script));
            pages.Push(page);
        }
        event.Set("pages", pages);
        mapEvents.Push(event);
    }
    Json map = Json::Object();
    map.Set("file", "MapData/Map000.mps");
    map.Set("tileSet", 0);
    map.Set("width", width);
    map.Set("height", height);
    map.Set("events", mapEvents);
    Json maps = Json::Array();
    maps.Push(map);
    spec.Set("maps", maps);
    return spec;
}

} // namespace tarn::test
