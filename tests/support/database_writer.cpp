// Database ".dat" and ".project" images for tests and tools.
#include "support/database_writer.h"

#include <algorithm>

namespace tarn::test {

// Writes one type's part of the ".dat" body. The layout decides how the block opens, then come the
// item codes with their count, the record count, and each record's ints followed by its strings.
// No record carries its own count of values, so each record's int and string lists must match what
// its item codes imply. MakeDatabaseType sizes records that way.
void WriteTypeBlock(DataFileBuffer& cursor, const DatabaseType& type, TypeBlockLayout layout) {
    // The Count layout writes no lead at all, so its block starts directly with the item count.
    if (layout == TypeBlockLayout::Marker) cursor.WriteI32(-1);
    if (layout == TypeBlockLayout::MarkerAndMode) {
        // The stored marker is clamped to at most -2: a type left at 0 or -1 is written as -2,
        // while -5 stays -5. This is why the test reads back -2 for its default type.
        cursor.WriteI32(std::min(type.layoutMarker, -2));
        cursor.WriteI32(type.nameMode);
    }
    cursor.WriteI32(static_cast<int32_t>(type.itemCodes.size()));
    for (int32_t code : type.itemCodes)
        cursor.WriteI32(code);
    // Within a record every int is written before any string, whatever order the item codes
    // interleave them in.
    cursor.WriteI32(static_cast<int32_t>(type.records.size()));
    for (const DatabaseRecord& record : type.records) {
        for (int32_t value : record.ints)
            cursor.WriteI32(value);
        for (std::string_view text : record.strings)
            cursor.WriteString(text);
    }
}

// A definition is the type name, the counted item-name and data-name lists, and the note. Only
// version 0xC1 appends the item sections after these.
void WriteTypeDefinition(DataFileBuffer& cursor, const DatabaseTypeDefinition& definition, uint8_t version) {
    auto writeTexts = [&](const std::vector<std::string>& texts) {
        cursor.WriteI32(static_cast<int32_t>(texts.size()));
        for (const std::string& text : texts)
            cursor.WriteString(text);
    };
    cursor.WriteString(definition.typeName);
    writeTexts(definition.itemNames);
    writeTexts(definition.dataNames);
    cursor.WriteString(definition.typeNote);
    // Any other version, such as the 192 (0xC0) the test builds, ends the definition right after
    // the note.
    if (version != 0xC1) return;
    // Every section as stored, so a test can make one longer than the item count.
    cursor.WriteI32(static_cast<int32_t>(definition.itemSettingBytes.size()));
    cursor.WriteBytes(definition.itemSettingBytes.data(), definition.itemSettingBytes.size());
    writeTexts(definition.itemSettingTexts);
    // Nested lists are written as an outer count, then each list with its own count and entries,
    // so an empty inner list still costs one count.
    cursor.WriteI32(static_cast<int32_t>(definition.itemTextLists.size()));
    for (const std::vector<std::string>& texts : definition.itemTextLists)
        writeTexts(texts);
    cursor.WriteI32(static_cast<int32_t>(definition.itemNumberLists.size()));
    for (const std::vector<int32_t>& numbers : definition.itemNumberLists) {
        cursor.WriteI32(static_cast<int32_t>(numbers.size()));
        for (int32_t number : numbers)
            cursor.WriteI32(number);
    }
    // MakeTypeDefinition pads the defaults to the item count, but a hand-built definition is
    // written with however many defaults it stores.
    cursor.WriteI32(static_cast<int32_t>(definition.itemDefaults.size()));
    for (int32_t value : definition.itemDefaults)
        cursor.WriteI32(value);
}

// The body is the version byte, the type count, one block per type and a closing byte.
// MakeDataFile then wraps that body with the head.
std::vector<uint8_t> MakeDatabaseDat(const Database& database, const DatabaseFileOptions& options) {
    const std::vector<uint8_t> body = WriteImage([&](DataFileBuffer& cursor) {
        cursor.WriteU8(options.version);
        cursor.WriteI32(database.GetTypeCount());
        for (size_t type = 0; type < database.types.size(); ++type) {
            // A layouts list shorter than the types leaves the remaining types as MarkerAndMode.
            // With {Count} and three types, types 1 and 2 get the marker and the mode.
            const TypeBlockLayout layout =
                type < options.layouts.size() ? options.layouts[type] : TypeBlockLayout::MarkerAndMode;
            WriteTypeBlock(cursor, database.types[type], layout);
        }
        // Any negative closing repeats the version, so version 0xC1 closes with 0xC1. A closing of
        // 0 or more is cut to its low byte.
        cursor.WriteU8(static_cast<uint8_t>(options.closing < 0 ? options.version : options.closing));
    });
    // The head is copied so the caller's options stay untouched, and its kind is overwritten with
    // 'M' whatever the caller set.
    HeadOptions head = options.head;
    head.kind = 'M';
    return MakeDataFile(body, head);
}

// The project image has no head, only the definition count and the definitions. The version only
// decides whether the item sections follow.
std::vector<uint8_t> MakeDatabaseProject(const Database& database, uint8_t version) {
    return WriteImage([&](DataFileBuffer& cursor) {
        cursor.WriteI32(static_cast<int32_t>(database.definitions.size()));
        for (const DatabaseTypeDefinition& definition : database.definitions)
            WriteTypeDefinition(cursor, definition, version);
    });
}

// Both files get the same version, and the extensions are appended to the base rather than
// replacing one, so "BasicData/DataBase" gives "BasicData/DataBase.dat".
void WriteDatabaseFiles(const std::filesystem::path& base, const Database& database,
                        const DatabaseFileOptions& options) {
    WriteBinaryFile(base.string() + ".dat", MakeDatabaseDat(database, options));
    WriteBinaryFile(base.string() + ".project", MakeDatabaseProject(database, options.version));
}

// Counts the codes whose thousands part (code / 1000) is the int kind and those that are the
// string kind, then gives every record that many zeros and empty strings. Codes of any other kind
// add no value.
DatabaseType MakeDatabaseType(std::vector<int32_t> itemCodes, int32_t dataCount, int32_t nameMode) {
    DatabaseType type;
    size_t ints = 0, strings = 0;
    for (int32_t code : itemCodes) {
        ints += code / 1000 == kItemKindInt;
        strings += code / 1000 == kItemKindString;
    }
    type.itemCodes = std::move(itemCodes);
    type.nameMode = nameMode;
    type.records.assign(static_cast<size_t>(dataCount), DatabaseRecord{});
    for (DatabaseRecord& record : type.records) {
        record.ints.assign(ints, 0);
        record.strings.assign(strings, std::string());
    }
    return type;
}

DatabaseTypeDefinition MakeTypeDefinition(std::string typeName, std::vector<std::string> itemNames,
                                          std::vector<std::string> dataNames, std::vector<int32_t> defaults) {
    DatabaseTypeDefinition definition;
    definition.typeName = std::move(typeName);
    // The item count is taken before itemNames is moved from, since the moved-from vector can no
    // longer be relied on for its size.
    const size_t items = itemNames.size();
    definition.itemNames = std::move(itemNames);
    definition.dataNames = std::move(dataNames);
    definition.itemSettingTexts.assign(items, std::string());
    definition.itemTextLists.assign(items, {});
    definition.itemNumberLists.assign(items, {});
    // The defaults are padded with zeros or truncated to the item count: three items with {5} give
    // {5, 0, 0}, and two items with {1, 2, 3} give {1, 2}.
    defaults.resize(items, 0);
    definition.itemDefaults = std::move(defaults);
    return definition;
}

} // namespace tarn::test
