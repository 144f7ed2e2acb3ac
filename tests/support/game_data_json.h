// JSON forms of the game-data records, shared by the game builder (JSON to records) and tarn-dump (records to JSON).
#pragma once

#include <string>

#include "data/common_event.h"
#include "data/game_basic_info.h"
#include "data/map_data.h"
#include "data/tile_set.h"
#include "json.h"
#include "platform/text/code_page.h"

namespace tarn::test {

// Game text in JSON: a string is UTF-8 converted to the game's code page; {"hex": "8140"} gives
// raw bytes. Dumps write a string when the bytes convert cleanly, the hex form otherwise.
std::string GameTextFromJson(const Json& value, CodePage codePage);
Json GameTextToJson(const std::string& bytes, CodePage codePage);

// Each FromJson starts from the record's defaults and sets the members the JSON names; every
// ToJson writes all members, in a form its FromJson reads back unchanged.
GameBasicInfo GameBasicInfoFromJson(const Json& json, CodePage codePage);
Json GameBasicInfoToJson(const GameBasicInfo& info, CodePage codePage);

MoveRoute MoveRouteFromJson(const Json& json, CodePage codePage);
Json MoveRouteToJson(const MoveRoute& route, CodePage codePage);
EventCommand EventCommandFromJson(const Json& json, CodePage codePage);
Json EventCommandToJson(const EventCommand& command, CodePage codePage);
CommandList CommandListFromJson(const Json& json, CodePage codePage);
Json CommandListToJson(const CommandList& list, CodePage codePage);

CommonEvent CommonEventFromJson(const Json& json, CodePage codePage);
Json CommonEventToJson(const CommonEvent& event, CodePage codePage);
CommonEventList CommonEventListFromJson(const Json& events, CodePage codePage); // an array of events
Json CommonEventListToJson(const CommonEventList& list, CodePage codePage);

TileSet TileSetFromJson(const Json& json, CodePage codePage);
Json TileSetToJson(const TileSet& set, CodePage codePage);

EventPage EventPageFromJson(const Json& json, CodePage codePage);
Json EventPageToJson(const EventPage& page, CodePage codePage);
MapEventData MapEventFromJson(const Json& json, CodePage codePage);
Json MapEventToJson(const MapEventData& event, CodePage codePage);
MapData MapDataFromJson(const Json& json, CodePage codePage);
Json MapDataToJson(const MapData& map, CodePage codePage);

} // namespace tarn::test
