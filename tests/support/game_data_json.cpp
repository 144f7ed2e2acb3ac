// JSON to game-data records and back, for the game builder and the dump tool.
#include "game_data_json.h"

#include "events/commands/map_chip_commands.h"

#include <cstdio>
#include <limits>

namespace tarn::test {
namespace {

// Takes -2^31 to 2^32-1. Values above INT32_MAX wrap through uint32_t, so 4294967295 (0xFFFFFFFF)
// is stored as -1. Anything outside that range throws a JsonError naming the member.
int32_t ToInt32(const Json& value, const char* what) {
    const int64_t v = value.AsInt();
    // Accept unsigned spellings of 32-bit values too (flag words are often written in hex).
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<uint32_t>::max())
        throw JsonError(std::string("JSON: ") + what + " does not fit 32 bits");
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// Takes -128 to 255 so a byte may be written signed or unsigned: -1 and 255 both store 0xFF.
uint8_t ToByte(const Json& value, const char* what) {
    const int64_t v = value.AsInt();
    if (v < -128 || v > 255) throw JsonError(std::string("JSON: ") + what + " does not fit a byte");
    return static_cast<uint8_t>(v);
}

// The same for 16 bits: 65535 becomes -1 through uint16_t.
int16_t ToInt16(const Json& value, const char* what) {
    const int64_t v = value.AsInt();
    if (v < -32768 || v > 65535) throw JsonError(std::string("JSON: ") + what + " does not fit 16 bits");
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}

// Optional members: each setter leaves the field alone when the member is absent.
void Int(const Json& json, const char* key, int32_t& field) {
    if (const Json* v = json.Get(key)) field = ToInt32(*v, key);
}
void Byte(const Json& json, const char* key, uint8_t& field) {
    if (const Json* v = json.Get(key)) field = ToByte(*v, key);
}
// Into a std::string or a SharedText.
template <typename TextField> void Text(const Json& json, const char* key, TextField& field, CodePage cp) {
    // Goes through GameTextFromJson, so the member may be UTF-8 text or a {"hex": ...} object.
    if (const Json* v = json.Get(key)) field = GameTextFromJson(*v, cp);
}
// Into a std::vector or a command's argument list.
template <typename IntList> void Ints(const Json& json, const char* key, IntList& field) {
    if (const Json* v = json.Get(key)) {
        // A present list replaces the field's whole contents, so an empty array clears it.
        field.clear();
        for (const auto& item : v->Items())
            field.push_back(ToInt32(item, key));
    }
}
// A byte list: std::vector<uint8_t> or SmallByteList.
template <class List> void Bytes(const Json& json, const char* key, List& field) {
    if (const Json* v = json.Get(key)) {
        field.clear();
        for (const auto& item : v->Items())
            field.push_back(ToByte(item, key));
    }
}
void Texts(const Json& json, const char* key, std::vector<std::string>& field, CodePage cp) {
    if (const Json* v = json.Get(key)) {
        field.clear();
        for (const auto& item : v->Items())
            field.push_back(GameTextFromJson(item, cp));
    }
}

template <typename IntList> Json IntsToJson(const IntList& values) {
    Json out = Json::Array();
    for (int32_t v : values)
        out.Push(Json(v));
    return out;
}
template <class List> Json BytesToJson(const List& values) {
    Json out = Json::Array();
    for (uint8_t v : values)
        out.Push(Json(static_cast<int>(v)));
    return out;
}
Json TextsToJson(const std::vector<std::string>& values, CodePage cp) {
    Json out = Json::Array();
    for (const auto& v : values)
        out.Push(GameTextToJson(v, cp));
    return out;
}

// Returns -1 for any character that is not a hex digit; callers turn that into a JsonError.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Pairs a JSON member name with its slot in one of the game-info lists.
struct NamedIndex {
    const char* name;
    int index;
};
// The names the "options" object of gameDat accepts; each maps to a game-info constant used as the
// slot.
constexpr NamedIndex kOptionNames[] = {
    {"TileSize", TileSize},
    {"SheetDirections", SheetDirections},
    {"MoveDirections", MoveDirections},
    {"UseMidiLibrary", UseMidiLibrary},
    {"FrameRate", FrameRate},
    {"CharacterShadows", CharacterShadows},
    {"MidiDevice", MidiDevice},
    {"AnimationPatterns", AnimationPatterns},
    {"WholeTileSteps", WholeTileSteps},
    {"TallCollision", TallCollision},
    {"TextLayoutValue1", TextLayoutValue1},
    {"TextLayoutValue2", TextLayoutValue2},
    {"TextLayoutValue3", TextLayoutValue3},
    {"FontSmoothing", FontSmoothing},
    {"CharacterSet", CharacterSet},
    {"ImageFiltering", ImageFiltering},
    {"RunWhenInactive", RunWhenInactive},
    {"Language", Language},
    {"FreeScreenSize", FreeScreenSize},
};
constexpr NamedIndex kNumberNames[] = {
    {"BehaviourVersion", BehaviourVersion},
    {"ScreenWidth", ScreenWidth},
    {"ScreenHeight", ScreenHeight},
    {"DataVersion", DataVersion},
};
// The four font names sit in consecutive slots from GameFontName0.
constexpr NamedIndex kStringNames[] = {
    {"GameTitle", GameTitle},         {"HiddenString", HiddenString},   {"HeroStartGraphic", HeroStartGraphic},
    {"TitleSuffix", TitleSuffix},     {"FontName0", GameFontName0},     {"FontName1", GameFontName0 + 1},
    {"FontName2", GameFontName0 + 2}, {"FontName3", GameFontName0 + 3},
};

// A list member given either as a whole array or as an object of names (or decimal indexes)
// over the defaults.
template <typename T, size_t N, typename Convert>
void NamedList(const Json& json, const char* key, std::vector<T>& list, const NamedIndex (&names)[N], Convert convert) {
    const Json* v = json.Get(key);
    if (!v) return;
    // Array form: the given values replace the whole list, defaults included.
    if (v->IsArray()) {
        list.clear();
        for (const auto& item : v->Items())
            list.push_back(convert(item));
        return;
    }
    // Object form: each member overwrites one slot and keeps the other defaults, so
    // {"DataVersion": 222} changes only the DataVersion slot.
    for (const auto& [name, value] : v->Members()) {
        int index = -1;
        for (const auto& entry : names)
            if (name == entry.name) index = entry.index;
        // A name not in the table must be a plain decimal index from 0 to 100000; "", "3x" and
        // "-1" all throw.
        if (index < 0) {
            char* end = nullptr;
            long parsed = std::strtol(name.c_str(), &end, 10);
            if (name.empty() || *end != '\0' || parsed < 0 || parsed > 100000)
                throw JsonError("JSON: unknown " + std::string(key) + " entry \"" + name + "\"");
            index = static_cast<int>(parsed);
        }
        // An index past the end grows the list, filling new slots with default values.
        if (list.size() <= static_cast<size_t>(index)) list.resize(static_cast<size_t>(index) + 1);
        list[static_cast<size_t>(index)] = convert(value);
    }
}

} // namespace

std::string GameTextFromJson(const Json& value, CodePage codePage) {
    if (value.IsObject()) {
        // Two hex digits per byte, in either case: "8140" gives bytes 0x81 0x40. An object with no
        // "hex" member gives an empty string.
        const std::string hex = value.StringOr("hex", "");
        if (hex.size() % 2) throw JsonError("JSON: odd hex text");
        std::string bytes;
        for (size_t i = 0; i < hex.size(); i += 2) {
            const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
            if (hi < 0 || lo < 0) throw JsonError("JSON: bad hex text");
            bytes += static_cast<char>(hi << 4 | lo);
        }
        return bytes;
    }
    // Converts the UTF-8 text to the code page. A character the page lacks throws instead of being
    // replaced.
    bool lossy = false;
    std::string bytes = Utf8ToCodePage(value.AsString(), codePage, &lossy);
    if (lossy) throw JsonError("JSON: text \"" + value.AsString() + "\" does not fit the game's code page");
    return bytes;
}

Json GameTextToJson(const std::string& bytes, CodePage codePage) {
    std::string utf8;
    // UTF-8 is written only when the bytes decode and encode back to the same bytes, so
    // GameTextFromJson restores them exactly. Anything else is written as lower-case hex.
    if (TryCodePageToUtf8(bytes, codePage, utf8) && Utf8ToCodePage(utf8, codePage) == bytes) return Json(utf8);
    std::string hex;
    char pair[3];
    for (unsigned char c : bytes) {
        // The buffer of 3 holds two digits and the terminating zero.
        std::snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    Json out = Json::Object();
    out.Set("hex", hex);
    return out;
}

GameBasicInfo GameBasicInfoFromJson(const Json& json, CodePage cp) {
    GameBasicInfo info;
    // Options are stored as signed bytes: 255 is kept as -1, and 300 throws.
    NamedList(json, "options", info.options, kOptionNames,
              [](const Json& v) { return static_cast<int8_t>(ToByte(v, "option")); });
    NamedList(json, "numbers", info.numbers, kNumberNames, [](const Json& v) { return ToInt16(v, "number"); });
    NamedList(json, "strings", info.strings, kStringNames, [cp](const Json& v) { return GameTextFromJson(v, cp); });
    // Move speeds fill interleaved slots of numbers: player speeds at 1, 3 … 13 and event speeds
    // at 2, 4 … 14. Entries past the seventh are ignored. These lines run after "numbers", so they
    // override it at those slots.
    if (const Json* speeds = json.Get("playerMoveSpeeds"))
        for (size_t i = 0; i < 7 && i < speeds->size(); ++i)
            info.numbers[1 + 2 * i] = ToInt16((*speeds)[i], "speed");
    if (const Json* speeds = json.Get("eventMoveSpeeds"))
        for (size_t i = 0; i < 7 && i < speeds->size(); ++i)
            info.numbers[2 + 2 * i] = ToInt16((*speeds)[i], "speed");
    return info;
}

// Lists are written whole, in the array form NamedList reads back. frameStepFactor, damaged and
// frameRateReplaced come from the loader, and GameBasicInfoFromJson does not read them.
Json GameBasicInfoToJson(const GameBasicInfo& info, CodePage cp) {
    Json out = Json::Object();
    Json options = Json::Array();
    for (int8_t v : info.options)
        options.Push(Json(static_cast<int>(v)));
    Json numbers = Json::Array();
    for (int16_t v : info.numbers)
        numbers.Push(Json(static_cast<int>(v)));
    out.Set("options", options);
    out.Set("numbers", numbers);
    out.Set("strings", TextsToJson(info.strings, cp));
    out.Set("frameStepFactor", Json(info.FrameStepFactor()));
    out.Set("damaged", Json(info.lastLoad.damaged));
    out.Set("frameRateReplaced", Json(info.lastLoad.frameRateReplaced));
    return out;
}

// Each field keeps its default when its member is absent, and commands are appended in the order
// given.
MoveRoute MoveRouteFromJson(const Json& json, CodePage cp) {
    MoveRoute route;
    Byte(json, "type", route.moveType);
    Byte(json, "animationSpeed", route.animationSpeed);
    Byte(json, "moveSpeed", route.moveSpeed);
    Byte(json, "frequency", route.frequency);
    Byte(json, "options", route.options);
    Byte(json, "flags", route.flags);
    if (const Json* commands = json.Get("commands")) {
        for (const auto& item : commands->Items()) {
            MoveCommand command;
            Byte(item, "code", command.code);
            Ints(item, "args", command.args);
            Text(item, "text", command.text, cp);
            route.commands.push_back(std::move(command));
        }
    }
    return route;
}

// Writes every field, defaults included, under the keys MoveRouteFromJson reads.
Json MoveRouteToJson(const MoveRoute& route, CodePage cp) {
    Json out = Json::Object();
    out.Set("type", Json(static_cast<int>(route.moveType)));
    out.Set("animationSpeed", Json(static_cast<int>(route.animationSpeed)));
    out.Set("moveSpeed", Json(static_cast<int>(route.moveSpeed)));
    out.Set("frequency", Json(static_cast<int>(route.frequency)));
    out.Set("options", Json(static_cast<int>(route.options)));
    out.Set("flags", Json(static_cast<int>(route.flags)));
    Json commands = Json::Array();
    for (const auto& command : route.commands) {
        Json item = Json::Object();
        item.Set("code", Json(static_cast<int>(command.code)));
        item.Set("args", IntsToJson(command.args));
        item.Set("text", GameTextToJson(command.text, cp));
        commands.Push(item);
    }
    out.Set("commands", commands);
    return out;
}

EventCommand EventCommandFromJson(const Json& json, CodePage cp) {
    EventCommand command;
    // Either the whole integer list ("ints", A0 first) or the code with its arguments.
    if (json.Has("ints")) {
        Ints(json, "ints", command.intArgs);
    } else {
        std::vector<int32_t> args;
        Ints(json, "args", args);
        // Without "ints", A0 is the code (0 when absent) and args follow it, so {"code": 121,
        // "args": [2000000, 5, 0]} gives 121, 2000000, 5, 0.
        command.intArgs.assign(1, 0);
        Int(json, "code", command.intArgs[0]);
        command.intArgs.insert(command.intArgs.end(), args.begin(), args.end());
    }
    Byte(json, "indent", command.indent);
    // The string arguments pass through a std::vector, the type Texts fills, and are then moved
    // back into stringArgs.
    std::vector<std::string> strings(command.stringArgs.begin(), command.stringArgs.end());
    Texts(json, "strings", strings, cp);
    command.stringArgs = std::move(strings);
    // A single "route" is added before any routes from the "routes" list.
    if (const Json* route = json.Get("route")) command.moveRoutes.push_back(MoveRouteFromJson(*route, cp));
    if (const Json* routes = json.Get("routes"))
        for (const auto& route : routes->Items())
            command.moveRoutes.push_back(MoveRouteFromJson(route, cp));
    return command;
}

Json EventCommandToJson(const EventCommand& command, CodePage cp) {
    Json out = Json::Object();
    // Always written as the whole "ints" list, the form that takes precedence when read back.
    out.Set("ints", IntsToJson(command.intArgs));
    out.Set("indent", Json(static_cast<int>(command.indent)));
    out.Set("strings", TextsToJson({command.stringArgs.begin(), command.stringArgs.end()}, cp));
    if (!command.moveRoutes.empty()) out.Set("route", MoveRouteToJson(command.moveRoutes[0], cp));
    return out;
}

CommandList CommandListFromJson(const Json& json, CodePage cp) {
    CommandList list;
    for (const auto& item : json.Items())
        list.push_back(EventCommandFromJson(item, cp));
    return list;
}

Json CommandListToJson(const CommandList& list, CodePage cp) {
    Json out = Json::Array();
    for (const auto& command : list)
        out.Push(EventCommandToJson(command, cp));
    return out;
}

// Every member is optional and leaves the CommonEvent default when absent; list members replace
// their whole list.
CommonEvent CommonEventFromJson(const Json& json, CodePage cp) {
    CommonEvent event;
    Int(json, "number", event.number);
    Text(json, "name", event.name, cp);
    Byte(json, "trigger", event.trigger);
    Int(json, "conditionVariable", event.conditionVariable);
    Int(json, "conditionValue", event.conditionValue);
    Byte(json, "option1", event.optionByte1);
    Byte(json, "option2", event.optionByte2);
    if (const Json* commands = json.Get("commands")) event.commands = CommandListFromJson(*commands, cp);
    Bytes(json, "byteList", event.byteList);
    Text(json, "text", event.text, cp);
    Texts(json, "block1Texts", event.block1Texts, cp);
    Bytes(json, "block1Bytes", event.block1Bytes);
    // Each inner array becomes one list of texts, and a present outer array replaces all existing
    // lists.
    if (const Json* lists = json.Get("block1TextLists")) {
        event.block1TextLists.clear();
        for (const auto& list : lists->Items()) {
            std::vector<std::string> texts;
            for (const auto& item : list.Items())
                texts.push_back(GameTextFromJson(item, cp));
            event.block1TextLists.push_back(std::move(texts));
        }
    }
    if (const Json* lists = json.Get("block1NumberLists")) {
        event.block1NumberLists.clear();
        for (const auto& list : lists->Items()) {
            std::vector<int32_t> values;
            for (const auto& item : list.Items())
                values.push_back(ToInt32(item, "block1NumberLists"));
            event.block1NumberLists.push_back(std::move(values));
        }
    }
    Ints(json, "block1Numbers", event.block1Numbers);
    // Self-variable names: a full array of 100, or an object of slot numbers to names.
    if (const Json* names = json.Get("selfVariableNames")) {
        if (names->IsArray()) {
            // The array form fills slots from 0 upward, and no more than kSelfVariableNames
            // entries are allowed.
            if (names->size() > CommonEvent::kSelfVariableNames)
                throw JsonError("JSON: more than 100 self-variable names");
            for (size_t i = 0; i < names->size(); ++i)
                event.selfVariableNames.Set(i, GameTextFromJson((*names)[i], cp));
        } else {
            for (const auto& [slot, name] : names->Members()) {
                // Object keys are decimal slot numbers from 0 to 99; {"3": "HP"} sets slot 3 only.
                const long index = std::strtol(slot.c_str(), nullptr, 10);
                if (index < 0 || index >= 100) throw JsonError("JSON: self-variable slot " + slot + " out of range");
                event.selfVariableNames.Set(static_cast<size_t>(index), GameTextFromJson(name, cp));
            }
        }
    }
    Int(json, "block2Number", event.block2Number);
    Text(json, "block4Text", event.block4Text, cp);
    Int(json, "resultSlot", event.resultSlot);
    return event;
}

// Writes every member that CommonEventFromJson reads, under the same keys.
Json CommonEventToJson(const CommonEvent& event, CodePage cp) {
    Json out = Json::Object();
    out.Set("number", Json(event.number));
    out.Set("name", GameTextToJson(event.name, cp));
    out.Set("trigger", Json(static_cast<int>(event.trigger)));
    out.Set("conditionVariable", Json(event.conditionVariable));
    out.Set("conditionValue", Json(event.conditionValue));
    out.Set("option1", Json(static_cast<int>(event.optionByte1)));
    out.Set("option2", Json(static_cast<int>(event.optionByte2)));
    out.Set("commands", CommandListToJson(event.commands, cp));
    out.Set("byteList", BytesToJson(event.byteList));
    out.Set("text", GameTextToJson(event.text, cp));
    out.Set("block1Texts", TextsToJson(event.block1Texts, cp));
    out.Set("block1Bytes", BytesToJson(event.block1Bytes));
    Json textLists = Json::Array();
    for (const auto& list : event.block1TextLists)
        textLists.Push(TextsToJson(list, cp));
    out.Set("block1TextLists", textLists);
    Json numberLists = Json::Array();
    for (const auto& list : event.block1NumberLists)
        numberLists.Push(IntsToJson(list));
    out.Set("block1NumberLists", numberLists);
    out.Set("block1Numbers", IntsToJson(event.block1Numbers));
    Json names = Json::Object();
    // Only non-empty names are written, keyed by slot, in the object form read back above.
    for (size_t i = 0; i < event.selfVariableNames.size(); ++i)
        if (!event.selfVariableNames[i].empty())
            names.Set(std::to_string(i), GameTextToJson(event.selfVariableNames[i], cp));
    out.Set("selfVariableNames", names);
    out.Set("block2Number", Json(event.block2Number));
    out.Set("block4Text", GameTextToJson(event.block4Text, cp));
    out.Set("resultSlot", Json(event.resultSlot));
    return out;
}

CommonEventList CommonEventListFromJson(const Json& events, CodePage cp) {
    CommonEventList list;
    // The list is sized first, then filled by index.
    list.Resize(static_cast<int32_t>(events.size()));
    for (size_t i = 0; i < events.size(); ++i) {
        CommonEvent event = CommonEventFromJson(events[i], cp);
        // A missing "number" defaults to the event's position, so the second event of the array
        // gets 1.
        if (!events[i].Has("number")) event.number = static_cast<int32_t>(i);
        list[static_cast<int32_t>(i)] = std::move(event);
    }
    return list;
}

Json CommonEventListToJson(const CommonEventList& list, CodePage cp) {
    Json out = Json::Array();
    for (int32_t i = 0; i < list.size(); ++i)
        out.Push(CommonEventToJson(list[i], cp));
    return out;
}

TileSet TileSetFromJson(const Json& json, CodePage cp) {
    TileSet set;
    Text(json, "name", set.name, cp);
    if (const Json* images = json.Get("images")) {
        // Images go into fixed slots from 0, at most kImageCount of them; slots past the given
        // list keep their defaults.
        if (images->size() > TileSet::kImageCount) throw JsonError("JSON: more than 16 tileset images");
        for (size_t i = 0; i < images->size(); ++i)
            set.imageFiles[i] = GameTextFromJson((*images)[i], cp);
    }
    Bytes(json, "tags", set.tags);
    // Each flag passes through ToInt32, so unsigned words up to 0xFFFFFFFF are accepted, and is
    // then stored unsigned.
    if (const Json* flags = json.Get("flags")) {
        set.flags.clear();
        for (const auto& item : flags->Items())
            set.flags.push_back(static_cast<uint32_t>(ToInt32(item, "flags")));
    }
    return set;
}

Json TileSetToJson(const TileSet& set, CodePage cp) {
    Json out = Json::Object();
    out.Set("name", GameTextToJson(set.name, cp));
    Json images = Json::Array();
    for (const auto& image : set.imageFiles)
        images.Push(GameTextToJson(image, cp));
    out.Set("images", images);
    out.Set("tags", BytesToJson(set.tags));
    Json flags = Json::Array();
    for (uint32_t flag : set.flags)
        flags.Push(Json(flag));
    out.Set("flags", flags);
    return out;
}

EventPage EventPageFromJson(const Json& json, CodePage cp) {
    EventPage page;
    Int(json, "tileGraphic", page.tileGraphic);
    Text(json, "graphic", page.graphicFile, cp);
    Byte(json, "direction", page.direction);
    Byte(json, "pattern", page.pattern);
    Byte(json, "opacity", page.opacity);
    Byte(json, "blend", page.blendMode);
    Byte(json, "trigger", page.conditions.trigger);
    // Fills up to four entries of a fixed-size condition array, leaving later entries as they
    // were. convert is ToByte or ToInt32, with the key as its error label.
    auto four = [&](const char* key, auto& field, auto convert) {
        if (const Json* v = json.Get(key)) {
            if (v->size() > 4) throw JsonError(std::string("JSON: more than 4 ") + key);
            for (size_t i = 0; i < v->size(); ++i)
                field[i] = convert((*v)[i], key);
        }
    };
    four("comparisons", page.conditions.comparisons, ToByte);
    four("left", page.conditions.leftOperands, ToInt32);
    four("right", page.conditions.rightOperands, ToInt32);
    if (const Json* movement = json.Get("movement")) page.movement = MoveRouteFromJson(*movement, cp);
    if (const Json* commands = json.Get("commands")) page.commands = CommandListFromJson(*commands, cp);
    // commandCount defaults to the number of commands, but an explicit "commandCount" overrides
    // it, so a page can carry a count that differs from its list.
    page.commandCount = static_cast<int32_t>(page.commands.size());
    Int(json, "commandCount", page.commandCount);
    Bytes(json, "extraBytes", page.extraBytes);
    return page;
}

// Writes every member EventPageFromJson reads, with all four entries of each condition array.
Json EventPageToJson(const EventPage& page, CodePage cp) {
    Json out = Json::Object();
    out.Set("tileGraphic", Json(page.tileGraphic));
    out.Set("graphic", GameTextToJson(page.graphicFile.str(), cp));
    out.Set("direction", Json(static_cast<int>(page.direction)));
    out.Set("pattern", Json(static_cast<int>(page.pattern)));
    out.Set("opacity", Json(static_cast<int>(page.opacity)));
    out.Set("blend", Json(static_cast<int>(page.blendMode)));
    out.Set("trigger", Json(static_cast<int>(page.conditions.trigger)));
    Json comparisons = Json::Array(), left = Json::Array(), right = Json::Array();
    for (int i = 0; i < 4; ++i) {
        comparisons.Push(Json(static_cast<int>(page.conditions.comparisons[i])));
        left.Push(Json(page.conditions.leftOperands[i]));
        right.Push(Json(page.conditions.rightOperands[i]));
    }
    out.Set("comparisons", comparisons);
    out.Set("left", left);
    out.Set("right", right);
    out.Set("movement", MoveRouteToJson(page.movement, cp));
    out.Set("commandCount", Json(page.commandCount));
    out.Set("commands", CommandListToJson(page.commands, cp));
    out.Set("extraBytes", BytesToJson(page.extraBytes));
    return out;
}

MapEventData MapEventFromJson(const Json& json, CodePage cp) {
    MapEventData event(0);
    Int(json, "id", event.id);
    Text(json, "name", event.name, cp);
    Int(json, "x", event.x);
    Int(json, "y", event.y);
    Bytes(json, "extraBytes", event.extraBytes);
    if (const Json* pages = json.Get("pages")) {
        event.pages.clear();
        for (const auto& page : pages->Items())
            event.pages.push_back(EventPageFromJson(page, cp));
        // An empty "pages" array still leaves one default page, while pageCount is 0 from the
        // given size.
        if (event.pages.empty()) event.pages.emplace_back();
        event.pageCount = static_cast<int32_t>(pages->size());
    }
    // An explicit pageCount overrides the one taken from "pages".
    Int(json, "pageCount", event.pageCount);
    return event;
}

Json MapEventToJson(const MapEventData& event, CodePage cp) {
    Json out = Json::Object();
    out.Set("id", Json(event.id));
    out.Set("name", GameTextToJson(event.name, cp));
    out.Set("x", Json(event.x));
    out.Set("y", Json(event.y));
    out.Set("pageCount", Json(event.pageCount));
    out.Set("extraBytes", BytesToJson(event.extraBytes));
    Json pages = Json::Array();
    for (const auto& page : event.pages)
        pages.Push(EventPageToJson(page, cp));
    out.Set("pages", pages);
    return out;
}

namespace {

// "rows": {"legend": {"g": 0, "~": 200000}, "layers": [[row, ...], ...], "wrap": false}: one character per
// cell, rows top to bottom, for up to three layers. An autotile that the legend gives bare (a multiple of
// 100000 from 200000 on) gets the corner code of its neighbours; outside the map counts as the same
// autotile, as the editor has it, unless "wrap" makes the neighbours wrap round (a looping map).
void PaintRows(MapData& map, const Json& rows) {
    const Json* legend = rows.Get("legend");
    const Json* layers = rows.Get("layers");
    // Layers past those given keep what fill, layers and cells set.
    if (!legend || !layers || layers->size() > 3) throw JsonError("JSON: \"rows\" takes a legend and up to three layers");
    const int32_t w = map.header.width, h = map.header.height;
    // Layer and (x, y) of each bare autotile cell. Corner codes are worked out only after every
    // layer is painted, so each cell sees its final neighbours.
    std::vector<std::pair<int, std::pair<int32_t, int32_t>>> bare;
    for (size_t layer = 0; layer < layers->size(); ++layer) {
        const Json& lines = (*layers)[layer];
        if (lines.size() != static_cast<size_t>(h)) throw JsonError("JSON: a layer of \"rows\" has one row per map row");
        for (int32_t y = 0; y < h; ++y) {
            const std::string& line = lines[static_cast<size_t>(y)].AsString();
            // Length is counted in bytes, so each legend key must be a single byte.
            if (line.size() != static_cast<size_t>(w)) throw JsonError("JSON: a row of \"rows\" has one character per cell");
            for (int32_t x = 0; x < w; ++x) {
                const Json* value = legend->Get(std::string(1, line[static_cast<size_t>(x)]));
                if (!value) throw JsonError(std::string("JSON: \"") + line[static_cast<size_t>(x)] + "\" is not in the legend");
                const int32_t tile = ToInt32(*value, "legend");
                map.Cell(static_cast<int>(layer), x, y) = tile;
                // 200000, 300000 and so on count as bare. 100000, and any value that already
                // carries a corner code, is kept as given.
                if (tile >= 200000 && tile % 100000 == 0) bare.push_back({static_cast<int>(layer), {x, y}});
            }
        }
    }
    const bool wrap = rows.BoolOr("wrap", false);
    for (const auto& [layer, at] : bare) {
        // a is the 100000 block. Comparing neighbours by block means one already given its corner
        // code still counts as the same autotile.
        const int32_t a = map.Cell(layer, at.first, at.second) / 100000;
        std::array<bool, 9> same{};
        // k walks the 3 x 3 block row by row: dx = k % 3 - 1 and dy = k / 3 - 1, with k = 4 the
        // cell itself.
        for (int k = 0; k < 9; ++k) {
            int64_t x = at.first + k % 3 - 1, y = at.second + k / 3 - 1;
            // Adding w or h first turns -1 into the far edge. bare is only filled when the map has
            // cells, so w and h are non-zero here.
            if (wrap) x = (x + w) % w, y = (y + h) % h;
            // Without wrap, an off-map neighbour counts as the same autotile, so an edge cell is
            // drawn as running on past the edge.
            const bool outside = x < 0 || y < 0 || x >= w || y >= h;
            same[static_cast<size_t>(k)] =
                outside || map.Cell(layer, static_cast<int32_t>(x), static_cast<int32_t>(y)) / 100000 == a;
        }
        map.Cell(layer, at.first, at.second) = a * 100000 + AutotileCornerCode(same);
    }
}

} // namespace

MapData MapDataFromJson(const Json& json, CodePage cp) {
    MapData map;
    Text(json, "name", map.header.name, cp);
    Int(json, "tileSet", map.header.tileSetNumber);
    Int(json, "width", map.header.width);
    Int(json, "height", map.header.height);
    // The product is taken in 64 bits, so two large 32-bit sizes cannot overflow before the
    // 100,000,000-cell limit is checked.
    if (map.header.width < 0 || map.header.height < 0 ||
        static_cast<int64_t>(map.header.width) * map.header.height > 100000000)
        throw JsonError("JSON: map size out of range");
    map.ResizeLayers(true, 0, 0);
    // "fill": one tile for all three layers, or one per layer; "layers": [layer][x][y] in full;
    // "cells": [layer, x, y, tile] entries.
    if (const Json* fill = json.Get("fill")) {
        for (int layer = 0; layer < 3; ++layer) {
            // A scalar is used for all three layers; an array gives layers 0, 1 and 2 in turn.
            const Json& value = fill->IsArray() ? (*fill)[static_cast<size_t>(layer)] : *fill;
            const int32_t tile = ToInt32(value, "fill");
            for (auto& column : map.layers[static_cast<size_t>(layer)])
                for (auto& cell : column)
                    cell = tile;
        }
    }
    if (const Json* layers = json.Get("layers")) {
        if (layers->size() != 3) throw JsonError("JSON: a map has three layers");
        for (size_t layer = 0; layer < 3; ++layer) {
            // The full form is indexed [layer][x][y]: one array per column, each holding height
            // values.
            const Json& columns = (*layers)[layer];
            if (columns.size() != static_cast<size_t>(map.header.width)) throw JsonError("JSON: layer width differs");
            for (size_t x = 0; x < columns.size(); ++x) {
                if (columns[x].size() != static_cast<size_t>(map.header.height))
                    throw JsonError("JSON: layer height differs");
                for (size_t y = 0; y < columns[x].size(); ++y)
                    map.layers[layer][x][y] = ToInt32(columns[x][y], "cell");
            }
        }
    }
    if (const Json* cells = json.Get("cells")) {
        for (const auto& cell : cells->Items()) {
            if (cell.size() != 4) throw JsonError("JSON: a cell is [layer, x, y, tile]");
            const int64_t layer = cell[0].AsInt(), x = cell[1].AsInt(), y = cell[2].AsInt();
            // Each entry must name layer 0 to 2 and an (x, y) inside the map.
            if (layer < 0 || layer > 2 || x < 0 || y < 0 || x >= map.header.width || y >= map.header.height)
                throw JsonError("JSON: cell outside the map");
            map.Cell(static_cast<int>(layer), static_cast<int32_t>(x), static_cast<int32_t>(y)) =
                ToInt32(cell[3], "tile");
        }
    }
    if (const Json* rows = json.Get("rows")) PaintRows(map, *rows);
    // Events keep the order given, so a test can store them out of id order.
    if (const Json* events = json.Get("events"))
        for (const auto& event : events->Items())
            map.events.push_back(MapEventFromJson(event, cp));
    // eventCount defaults to the number of events given, and an explicit "eventCount" overrides
    // it.
    map.header.eventCount = static_cast<int32_t>(map.events.size());
    Int(json, "eventCount", map.header.eventCount);
    return map;
}

// Writes layers in the full [layer][x][y] form and no file path, so feeding the result back needs
// a "file" member, as the round-trip test adds.
Json MapDataToJson(const MapData& map, CodePage cp) {
    Json out = Json::Object();
    out.Set("name", GameTextToJson(map.header.name, cp));
    out.Set("tileSet", Json(map.header.tileSetNumber));
    out.Set("width", Json(map.header.width));
    out.Set("height", Json(map.header.height));
    out.Set("eventCount", Json(map.header.eventCount));
    Json layers = Json::Array();
    for (const auto& layer : map.layers) {
        Json columns = Json::Array();
        for (const auto& column : layer)
            columns.Push(IntsToJson(column));
        layers.Push(columns);
    }
    out.Set("layers", layers);
    Json events = Json::Array();
    for (const auto& event : map.events)
        events.Push(MapEventToJson(event, cp));
    out.Set("events", events);
    return out;
}

} // namespace tarn::test
