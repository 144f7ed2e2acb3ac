// The database ".dat" and ".project" readers, the type-block and record readers, and LoadAllDatabases.
#include "data/database.h"

#include <algorithm>

#include "data/data_file_head.h"
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/record_io.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/system/dialog.h"
#include "platform/system/problem_line.h"
#include "platform/system/process.h"

namespace tarn {

namespace {

constexpr uint8_t kVersionOld = 0xC0;
constexpr uint8_t kVersionNew = 0xC1;
// The editor keeps ".project" texts in buffers of this size; a longer text is damage.
constexpr size_t kMaxProjectTextLength = 50000;
// Records of a type whose items hold no values take no bytes, so the file size cannot bound their
// number; no editor database comes near this many data.
#ifndef TARN_FUZZ_BUILD
constexpr int64_t kMaxEmptyRecordCount = 1 << 20;
#else
// The fuzz build draws the same line lower: a few bytes claiming the full number made each run take a
// second, and the fuzzer soon bred little else.
constexpr int64_t kMaxEmptyRecordCount = 1 << 12;
#endif

bool IsVersionByte(uint8_t value) {
    return value == kVersionOld || value == kVersionNew;
}

// A count read from the file fits when it is not negative and `count` entries of at least
// `entrySize` bytes each fit in what is left.
bool CountFits(DataFileBuffer& cursor, int32_t count, size_t entrySize) {
    if (count < 0 || static_cast<uint64_t>(count) * entrySize > cursor.Remaining()) {
        MarkDamaged(cursor);
        return false;
    }
    return true;
}

// A 32-bit count, then as many strings (each at least its length and its zero byte).
bool ReadTextList(DataFileBuffer& cursor, std::vector<std::string>& list, size_t limit) {
    const int32_t count = cursor.ReadI32();
    if (!CountFits(cursor, count, 5)) return false;
    list.assign(static_cast<size_t>(count), std::string());
    for (std::string& text : list) {
        if (!cursor.ReadString(text) || cursor.LastLength() > limit) {
            MarkDamaged(cursor);
            return false;
        }
    }
    return true;
}

bool ReadProjectText(DataFileBuffer& cursor, std::string& text) {
    if (cursor.ReadString(text) && cursor.LastLength() <= kMaxProjectTextLength) return true;
    MarkDamaged(cursor);
    return false;
}

// The count of one of the five item sections: at most `limit` entries.
bool ReadSectionCount(DataFileBuffer& cursor, size_t limit, size_t entrySize, int32_t& count) {
    count = cursor.ReadI32();
    if (static_cast<uint64_t>(static_cast<uint32_t>(count)) > limit) {
        MarkDamaged(cursor);
        return false;
    }
    return CountFits(cursor, count, entrySize);
}

void ShowDamagedMessage(std::string_view name) {
    ShowMessageBox(FormatText(Translate(kMsgDatabaseFileBroken), std::string(name).c_str()), "MsgBox");
}

} // namespace

void LoadDatabaseFileOrExit(const std::string& path, DataFileBuffer& cursor) {
    if (LoadDataFile(path, cursor)) return;
    PrintFileProblem(path, "cannot be read; the game cannot start");
    ShowMessageBox(FormatText(Translate(kMsgDatabaseReadFailedExit), path.c_str()), Translate(kMsgReadError));
    FatalExit(1);
}

bool DatabaseRecord::Read(int32_t intCount, int32_t stringCount, const RecordTexts::BlockRef& textBlock) {
    DataFileBuffer& cursor = DatabaseBlockCursor();
    ints.resize(static_cast<size_t>(intCount));
    if (!ReadI32Array(cursor, ints.data(), ints.size())) {
        strings.resize(static_cast<size_t>(stringCount));
        return false;
    }
    // Texts are stored as read: widening of older control sequences applies to saves only.
    return strings.ReadInto(cursor, static_cast<size_t>(stringCount), textBlock);
}

void DatabaseRecord::Write(int32_t intCount, int32_t stringCount) {
    DataFileBuffer& cursor = DatabaseBlockCursor();
    if (ints.size() < static_cast<size_t>(intCount)) ints.resize(static_cast<size_t>(intCount));
    if (strings.size() < static_cast<size_t>(stringCount)) strings.resize(static_cast<size_t>(stringCount));
    for (int32_t i = 0; i < intCount; ++i)
        cursor.WriteI32(ints[static_cast<size_t>(i)]);
    const RecordTexts& texts = strings;
    for (int32_t i = 0; i < stringCount; ++i)
        cursor.WriteString(texts[static_cast<size_t>(i)]);
}

void DatabaseType::Write() {
    DataFileBuffer& cursor = DatabaseBlockCursor();
    layoutMarker = -2;
    cursor.WriteI32(layoutMarker);
    cursor.WriteI32(nameMode);
    cursor.WriteI32(static_cast<int32_t>(itemCodes.size()));
    int32_t intCount = 0, stringCount = 0;
    for (int32_t code : itemCodes) {
        cursor.WriteI32(code);
        intCount += code / 1000 == kItemKindInt;
        stringCount += code / 1000 == kItemKindString;
    }
    cursor.WriteI32(static_cast<int32_t>(records.size()));
    for (DatabaseRecord& record : records)
        record.Write(intCount, stringCount);
}

bool DatabaseType::Read() {
    DataFileBuffer& cursor = DatabaseBlockCursor();
    int32_t itemCount = cursor.ReadI32();
    if (itemCount <= -2) nameMode = cursor.ReadI32();
    if (itemCount < 0) {
        layoutMarker = itemCount;
        itemCount = cursor.ReadI32();
    }
    if (cursor.ShortRead() || !CountFits(cursor, itemCount, 4)) return false;
    itemCodes.resize(static_cast<size_t>(itemCount));
    int32_t intCount = 0, stringCount = 0;
    for (int32_t& code : itemCodes) {
        code = cursor.ReadI32();
        intCount += code / 1000 == kItemKindInt;
        stringCount += code / 1000 == kItemKindString;
    }
    const int32_t dataCount = cursor.ReadI32();
    if (cursor.ShortRead()) return false;
    // Each integer takes 4 bytes and each text at least its length and its zero byte.
    const size_t recordSize = static_cast<size_t>(intCount) * 4 + static_cast<size_t>(stringCount) * 5;
    if (recordSize == 0 ? dataCount < 0 || dataCount > kMaxEmptyRecordCount
                        : !CountFits(cursor, dataCount, recordSize)) {
        MarkDamaged(cursor);
        return false;
    }
    // Built empty and filled in place: the constructed record's own string would be thrown away.
    records.assign(static_cast<size_t>(dataCount), DatabaseRecord{{}, {}});
    // The texts of the whole type go into one block that its records share.
    const RecordTexts::BlockRef textBlock =
        RecordTexts::MakeBlock(static_cast<size_t>(dataCount), static_cast<size_t>(stringCount));
    for (DatabaseRecord& record : records)
        if (!record.Read(intCount, stringCount, textBlock)) return false;
    return true;
}

bool ReadTypeBlocks(std::vector<DatabaseType>& types) {
    int64_t emptyRecords = 0;
    for (DatabaseType& type : types) {
        if (!type.Read()) return false;
        const bool holdsValues = std::any_of(type.itemCodes.begin(), type.itemCodes.end(), [](int32_t code) {
            return code / 1000 == kItemKindInt || code / 1000 == kItemKindString;
        });
        if (!holdsValues) emptyRecords += static_cast<int64_t>(type.records.size());
        if (emptyRecords > kMaxEmptyRecordCount) {
            MarkDamaged(DatabaseBlockCursor());
            return false;
        }
    }
    return true;
}

bool Database::ReadTypeDefinition(DatabaseTypeDefinition& definition, DataFileBuffer& cursor) {
    if (!ReadProjectText(cursor, definition.typeName)) return false;
    if (!ReadTextList(cursor, definition.itemNames, kMaxProjectTextLength)) return false;
    if (!ReadTextList(cursor, definition.dataNames, kMaxProjectTextLength)) return false;
    if (!ReadProjectText(cursor, definition.typeNote)) return false;
    const size_t itemCount = definition.itemNames.size();
    definition.itemSettingTexts.assign(itemCount, std::string());
    definition.itemTextLists.assign(itemCount, {});
    definition.itemNumberLists.assign(itemCount, {});
    definition.itemDefaults.assign(itemCount, 0);
    if (DatabaseFileVersion != kVersionNew) return true;

    int32_t count = 0;
    if (!ReadSectionCount(cursor, definition.itemSettingBytes.size(), 1, count)) return false;
    cursor.ReadBytes(definition.itemSettingBytes.data(), static_cast<size_t>(count));
    if (!ReadSectionCount(cursor, itemCount, 5, count)) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!ReadProjectText(cursor, definition.itemSettingTexts[static_cast<size_t>(i)])) return false;
    if (!ReadSectionCount(cursor, itemCount, 4, count)) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!ReadTextList(cursor, definition.itemTextLists[static_cast<size_t>(i)], kMaxProjectTextLength))
            return false;
    if (!ReadSectionCount(cursor, itemCount, 4, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        std::vector<int32_t>& numbers = definition.itemNumberLists[static_cast<size_t>(i)];
        const int32_t length = cursor.ReadI32();
        if (!CountFits(cursor, length, 4)) return false;
        numbers.resize(static_cast<size_t>(length));
        for (int32_t& number : numbers)
            number = cursor.ReadI32();
    }
    if (!ReadSectionCount(cursor, itemCount, 4, count)) return false;
    for (int32_t i = 0; i < count; ++i)
        definition.itemDefaults[static_cast<size_t>(i)] = cursor.ReadI32();
    return !cursor.ShortRead();
}

bool Database::ReadValues(DataFileBuffer& cursor, std::string_view name, const std::string& path) {
    DescrambledBody body;
    if (!DescrambleDataFile(cursor, DataFileHead::Short, 'M', body)) {
        ShowDamagedMessage(name);
        return false;
    }
    DatabaseFileVersion = kVersionOld;
    const uint8_t version = cursor.ReadU8();
    if (!IsVersionByte(version)) {
        PrintFileProblem(path, "damaged: unknown version " + std::to_string(version) + "; the database stays empty");
        return false;
    }
    DatabaseFileVersion = version;

    const int32_t typeCount = cursor.ReadI32();
    storageGeneration.Advance();
    // The smallest type block is its item count and its data count.
    if (CountFits(cursor, typeCount, 8)) {
        types.resize(static_cast<size_t>(typeCount));
        // The data-file cursor is what DatabaseBlockCursor gives outside save handling.
        const bool savedSwitch = UseSaveBuffer();
        SetUseSaveBuffer(false);
        ReadTypeBlocks(types);
        SetUseSaveBuffer(savedSwitch);
    }
    // A cut or damaged file ends in a short read, which no closing byte follows.
    const uint8_t closing = cursor.ReadU8();
    if (cursor.ShortRead() || !IsVersionByte(closing)) {
        ShowDamagedMessage(name);
        return false;
    }
    VerifyDataFile(cursor, DataFileHead::Short, path, body);
    return true;
}

bool Database::ReadDefinitions(DataFileBuffer& cursor) {
    const int32_t typeCount = cursor.ReadI32();
    // The smallest definition: a type name, two counts and a note.
    if (!CountFits(cursor, typeCount, 18)) return false;
    definitions.resize(static_cast<size_t>(typeCount));
    for (DatabaseTypeDefinition& definition : definitions)
        if (!ReadTypeDefinition(definition, cursor)) return false;
    return !cursor.ShortRead();
}

bool Database::Load(std::string_view name) {
    DataFileBuffer& cursor = TheDataFileBuffer();
    const std::string base = DataFolder + std::string(name);
    const std::string valuesPath = base + ".dat";
    LoadDatabaseFileOrExit(valuesPath, cursor);
    const bool valuesRead = ReadValues(cursor, name, valuesPath);
    cursor.Release();
    if (!valuesRead) return false;

    LoadDatabaseFileOrExit(base + ".project", cursor);
    const bool definitionsRead = ReadDefinitions(cursor);
    cursor.Release();
    if (!definitionsRead) ShowDamagedMessage(name);
    return definitionsRead;
}

void LoadAllDatabases(bool keepVariableDatabase) {
    Database& system = TheSystemDatabase();
    Database& user = TheUserDatabase();
    system = Database();
    user = Database();
    user.kind = kDatabaseKindUser;
    system.kind = kDatabaseKindSystem;
    system.Load("BasicData/SysDataBase");
    user.Load("BasicData/DataBase");
    // Room for the sounds that event commands play by file name (BGM, BGS and SE lists).
    for (int32_t type = 1; type <= 3; ++type)
        system.SetDataCount(type, system.GetDataCount(type) + 10);
    if (keepVariableDatabase) return;

    Database& variable = TheVariableDatabase();
    variable = Database();
    variable.kind = kDatabaseKindVariable;
    variable.Load("BasicData/CDataBase");

    CDataBaseLoadedDataCounts.clear();
    CDataBaseLoadedItemKinds.assign(variable.types.size(), {});
    CDataBaseLoadedItemDefaults.assign(variable.types.size(), {});
    for (int32_t type = 0; type < variable.GetTypeCount(); ++type) {
        CDataBaseLoadedDataCounts.push_back(variable.GetDataCount(type));
        const DatabaseType& block = variable.types[static_cast<size_t>(type)];
        for (size_t item = 0; item < block.itemCodes.size(); ++item) {
            CDataBaseLoadedItemKinds[static_cast<size_t>(type)].push_back(block.itemCodes[item] / 1000);
            CDataBaseLoadedItemDefaults[static_cast<size_t>(type)].push_back(
                variable.GetItemDefault(type, static_cast<int32_t>(item)));
        }
    }
}

} // namespace tarn
