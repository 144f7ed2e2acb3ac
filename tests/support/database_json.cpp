// Databases to and from the builder's JSON.
#include "support/database_json.h"

#include "support/game_data_json.h"

#include <cstdint>
#include <type_traits>

namespace tarn::test {

namespace {

// Accepts values from INT32_MIN to UINT32_MAX, so a 32-bit value may be written signed or
// unsigned. Values above INT32_MAX wrap through uint32_t: 4294967295 becomes -1. Anything outside
// that range throws, naming `what`.
int32_t Int32(const Json& value, const char* what) {
    const int64_t number = value.AsInt();
    if (number < INT32_MIN || number > UINT32_MAX) throw JsonError(std::string("JSON: ") + what + " is not 32-bit");
    return static_cast<int32_t>(static_cast<uint32_t>(number));
}

TypeBlockLayout LayoutFromJson(const std::string& name) {
    if (name == "count") return TypeBlockLayout::Count;
    if (name == "marker") return TypeBlockLayout::Marker;
    if (name == "mode") return TypeBlockLayout::MarkerAndMode;
    throw JsonError("JSON: a database layout is \"count\", \"marker\" or \"mode\"");
}

void ReadType(const Json& json, CodePage cp, DatabaseType& type, DatabaseTypeDefinition& definition) {
    // Keys that are missing take defaults: name "", nameMode 0, layoutMarker -2.
    definition = MakeTypeDefinition(json.Has("name") ? GameTextFromJson(*json.Get("name"), cp) : "", {}, {});
    if (const Json* note = json.Get("note")) definition.typeNote = GameTextFromJson(*note, cp);
    type.nameMode = static_cast<int32_t>(json.IntOr("nameMode", 0));
    type.layoutMarker = static_cast<int32_t>(json.IntOr("layoutMarker", -2));

    std::vector<int32_t> codes;
    // An item without a code gets kind * 1000 plus the next free slot of its kind. A kind other
    // than "string" counts as int. For example, int, string, int gives the int kind's codes with
    // slots 0 and 1 and the string kind's code with slot 0. Items with a given code do not advance
    // these counters.
    int32_t nextSlot[3] = {0, 0, 0};
    for (const Json& item : json.Get("items") ? json.Get("items")->Items() : std::vector<Json>()) {
        int32_t code;
        if (const Json* given = item.Get("code")) {
            code = Int32(*given, "an item code");
        } else {
            const int kind = item.StringOr("kind", "int") == "string" ? kItemKindString : kItemKindInt;
            code = kind * 1000 + nextSlot[kind]++;
        }
        // Every item pushes exactly one value to each per-item list, so the definition's lists
        // stay index-aligned with codes.
        codes.push_back(code);
        definition.itemNames.push_back(item.Has("name") ? GameTextFromJson(*item.Get("name"), cp) : "");
        definition.itemDefaults.push_back(static_cast<int32_t>(item.IntOr("default", 0)));
        definition.itemSettingTexts.push_back(item.Has("settingText") ? GameTextFromJson(*item.Get("settingText"), cp)
                                                                      : "");
        std::vector<std::string> texts;
        if (const Json* list = item.Get("texts"))
            for (const Json& text : list->Items())
                texts.push_back(GameTextFromJson(text, cp));
        definition.itemTextLists.push_back(texts);
        std::vector<int32_t> numbers;
        if (const Json* list = item.Get("numbers"))
            for (const Json& number : list->Items())
                numbers.push_back(Int32(number, "an item number"));
        definition.itemNumberLists.push_back(numbers);
    }
    // The setting bytes are replaced only when the key is present, and each value is cut to its
    // low 8 bits.
    if (const Json* bytes = json.Get("settingBytes")) {
        definition.itemSettingBytes.clear();
        for (const Json& byte : bytes->Items())
            definition.itemSettingBytes.push_back(static_cast<uint8_t>(byte.AsInt()));
    }

    const std::vector<Json> data = json.Get("data") ? json.Get("data")->Items() : std::vector<Json>();
    // MakeDatabaseType gives each record its int and string slots from the codes. Only the codes
    // and records are copied, so nameMode and layoutMarker keep the values read from JSON.
    const DatabaseType sized = MakeDatabaseType(codes, static_cast<int32_t>(data.size()), type.nameMode);
    type.itemCodes = sized.itemCodes;
    type.records = sized.records;
    for (size_t d = 0; d < data.size(); ++d) {
        definition.dataNames.push_back(data[d].Has("name") ? GameTextFromJson(*data[d].Get("name"), cp) : "");
        const Json* cells = data[d].Get("cells");
        // Cells past the item count are ignored. Items past the end of the cells list, and null
        // cells, keep the value MakeDatabaseType gave them.
        for (size_t item = 0; cells && item < cells->size() && item < codes.size(); ++item) {
            const Json& cell = (*cells)[item];
            // A code splits into kind and slot: 2003, for example, gives kind 2 and slot 3.
            const int32_t kind = codes[item] / 1000;
            const size_t slot = static_cast<size_t>(codes[item] % 1000);
            if (cell.IsNull()) continue;
            // A cell whose kind is neither int nor string, or whose slot lies outside the record's
            // arrays, throws instead of being dropped.
            if (kind == kItemKindInt && slot < type.records[d].ints.size())
                type.records[d].ints[slot] = Int32(cell, "an integer cell");
            else if (kind == kItemKindString && slot < type.records[d].strings.size())
                type.records[d].strings[slot] = GameTextFromJson(cell, cp);
            else
                throw JsonError("JSON: a cell of an item that holds no value");
        }
    }
}

} // namespace

Database DatabaseFromJson(const Json& json, CodePage codePage) {
    Database database;
    // One type and one definition for each entry of "types", both pushed together so their indices
    // match. A missing key gives an empty database.
    for (const Json& typeJson : json.Get("types") ? json.Get("types")->Items() : std::vector<Json>()) {
        database.types.emplace_back();
        database.definitions.emplace_back();
        ReadType(typeJson, codePage, database.types.back(), database.definitions.back());
    }
    return database;
}

Json DatabaseToJson(const Database& database, CodePage codePage) {
    Json types = Json::Array();
    for (size_t t = 0; t < database.types.size(); ++t) {
        const DatabaseType& type = database.types[t];
        const DatabaseTypeDefinition definition =
            t < database.definitions.size() ? database.definitions[t] : DatabaseTypeDefinition();
        // nth returns a default-constructed value past the end of a list, so a definition shorter
        // than the item or record count exports as empty names, 0 defaults and empty lists.
        auto nth = [](const auto& list, size_t i) {
            return i < list.size() ? list[i] : std::remove_cvref_t<decltype(list[0])>{};
        };
        // Every key ReadType reads is written, and the code is always given, so the "kind" key is
        // not needed when reading back.
        Json typeJson = Json::Object();
        typeJson.Set("name", GameTextToJson(definition.typeName, codePage));
        typeJson.Set("note", GameTextToJson(definition.typeNote, codePage));
        typeJson.Set("nameMode", type.nameMode);
        typeJson.Set("layoutMarker", type.layoutMarker);
        Json items = Json::Array();
        for (size_t i = 0; i < type.itemCodes.size(); ++i) {
            Json item = Json::Object();
            item.Set("name", GameTextToJson(nth(definition.itemNames, i), codePage));
            item.Set("code", type.itemCodes[i]);
            item.Set("default", nth(definition.itemDefaults, i));
            item.Set("settingText", GameTextToJson(nth(definition.itemSettingTexts, i), codePage));
            Json texts = Json::Array();
            for (const std::string& text : nth(definition.itemTextLists, i))
                texts.Push(GameTextToJson(text, codePage));
            item.Set("texts", texts);
            Json numbers = Json::Array();
            for (int32_t number : nth(definition.itemNumberLists, i))
                numbers.Push(number);
            item.Set("numbers", numbers);
            items.Push(item);
        }
        typeJson.Set("items", items);
        Json bytes = Json::Array();
        for (uint8_t byte : definition.itemSettingBytes)
            bytes.Push(int{byte});
        typeJson.Set("settingBytes", bytes);
        Json data = Json::Array();
        for (size_t d = 0; d < type.records.size(); ++d) {
            Json record = Json::Object();
            record.Set("name", GameTextToJson(nth(definition.dataNames, d), codePage));
            Json cells = Json::Array();
            for (size_t item = 0; item < type.itemCodes.size(); ++item) {
                // Cells are split as they are on reading. A cell outside the record's arrays is
                // written as null, which reading skips.
                const int32_t kind = type.itemCodes[item] / 1000;
                const size_t slot = static_cast<size_t>(type.itemCodes[item] % 1000);
                if (kind == kItemKindInt && slot < type.records[d].ints.size())
                    cells.Push(type.records[d].ints[slot]);
                else if (kind == kItemKindString && slot < type.records[d].strings.size())
                    cells.Push(GameTextToJson(std::string(type.records[d].strings[slot]), codePage));
                else
                    cells.Push(nullptr);
            }
            record.Set("cells", cells);
            data.Push(record);
        }
        typeJson.Set("data", data);
        types.Push(typeJson);
    }
    Json out = Json::Object();
    out.Set("types", types);
    return out;
}

DatabaseFileOptions DatabaseFileOptionsFromJson(const Json& json) {
    DatabaseFileOptions options;
    // The version defaults to 0xC1 and only 0xC0 or 0xC1 (192 or 193) pass.
    const int64_t version = json.IntOr("version", 0xC1);
    if (version != 0xC0 && version != 0xC1) throw JsonError("JSON: a database version is 192 or 193");
    options.version = static_cast<uint8_t>(version);
    // The top-level layout, "mode" by default, applies to each type that gives no "layout" of its
    // own. One layout is pushed per entry of "types", in the same order.
    const TypeBlockLayout layout = LayoutFromJson(json.StringOr("layout", "mode"));
    for (const Json& type : json.Get("types") ? json.Get("types")->Items() : std::vector<Json>())
        options.layouts.push_back(type.Has("layout") ? LayoutFromJson(type.StringOr("layout", "")) : layout);
    return options;
}

} // namespace tarn::test
