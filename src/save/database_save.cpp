// The variable database's save section: its value blocks, then the widening to the game's current layout.
#include <algorithm>

#include "data/database.h"
#include "presentation/stored_byte_codes.h"
#include "save/save_format.h"

namespace tarn {

namespace {

constexpr uint8_t kSectionMarker = 111;

// The database block readers and writers use the save buffer while this lives.
struct SaveBufferInUse {
    SaveBufferInUse() { SetUseSaveBuffer(true); }
    ~SaveBufferInUse() { SetUseSaveBuffer(false); }
    SaveBufferInUse(const SaveBufferInUse&) = delete;
    SaveBufferInUse& operator=(const SaveBufferInUse&) = delete;
};

} // namespace

bool Database::WriteSave() {
    SaveBufferInUse inUse;
    SaveBuffer& buffer = TheSaveBuffer();
    buffer.WriteU8(kSectionMarker);
    buffer.WriteI32(GetTypeCount());
    for (DatabaseType& type : types)
        type.Write();
    // Writing may have grown records.
    storageGeneration.Advance();
    return true;
}

bool Database::ReadSave() {
    SaveBuffer& buffer = TheSaveBuffer();
    storageGeneration.Advance();
    {
        SaveBufferInUse inUse;
        buffer.ReadU8();
        // The smallest value block is its marker, name mode and two counts.
        int32_t typeCount = 0;
        if (!ReadSaveCount(buffer, typeCount, 16)) return false;
        // Types kept from an earlier read are filled in place: every block read overwrites its item codes and
        // records, and these two only where the block holds them.
        if (types.empty()) {
            keptTypes.GiveTo(types);
            const DatabaseType fresh;
            for (DatabaseType& type : types) {
                type.layoutMarker = fresh.layoutMarker;
                type.nameMode = fresh.nameMode;
            }
        }
        types.resize(static_cast<size_t>(typeCount));
        if (!ReadTypeBlocks(types)) return false;
    }
    if (SaveFileVersion() < 125)
        for (DatabaseType& type : types)
            for (DatabaseRecord& record : type.records)
                for (size_t text = 0; text < record.strings.size(); ++text)
                    record.strings.Set(text, WidenMessageCodes(std::string(std::as_const(record.strings)[text])));

    // The definitions as the game now has them.
    const int32_t savedTypes = GetTypeCount();
    DataFileBuffer& cursor = TheDataFileBuffer();
    LoadDatabaseFileOrExit(DataFolder + "BasicData/CDataBase.project", cursor);
    const bool definitionsRead = ReadDefinitions(cursor);
    cursor.Release();
    if (!definitionsRead) return true;
    const int32_t defined = static_cast<int32_t>(definitions.size());
    if (savedTypes == 0) return true;
    if (defined > savedTypes) AddTypes(defined);
    // Only types that the loaded database described have a layout to widen to.
    const int32_t widened = std::min({defined, GetTypeCount(), static_cast<int32_t>(CDataBaseLoadedItemKinds.size()),
                                      static_cast<int32_t>(CDataBaseLoadedItemDefaults.size())});
    // A type the save does not know starts without items, so widening gives every item its default.
    for (int32_t type = savedTypes; type < widened; ++type) {
        DatabaseType& added = types[static_cast<size_t>(type)];
        added.itemCodes.clear();
        for (DatabaseRecord& record : added.records) {
            record.ints.clear();
            record.strings.clear();
        }
    }
    for (int32_t type = 0; type < widened; ++type) {
        const std::vector<int32_t>& kinds = CDataBaseLoadedItemKinds[static_cast<size_t>(type)];
        if (GetItemCount(type) < static_cast<int32_t>(kinds.size()))
            WidenType(type, kinds, static_cast<int32_t>(kinds.size()),
                      CDataBaseLoadedItemDefaults[static_cast<size_t>(type)]);
    }
    return true;
}

void Database::ResetKeepingStorage() {
    keptTypes.Keep(std::move(types));
    Assign(Database());
}

void Database::WidenType(int32_t type, const std::vector<int32_t>& kinds, int32_t itemCount,
                         const std::vector<int32_t>& defaults) {
    if (static_cast<uint32_t>(type) >= types.size() || itemCount < 0) return;
    DatabaseType& block = types[static_cast<size_t>(type)];
    const size_t oldCount = block.itemCodes.size();
    const size_t n = static_cast<size_t>(itemCount);
    block.itemCodes.resize(n);
    if (static_cast<uint32_t>(type) < definitions.size()) {
        DatabaseTypeDefinition& definition = definitions[static_cast<size_t>(type)];
        definition.itemNames.resize(n);
        definition.itemSettingTexts.resize(n);
        definition.itemTextLists.resize(n);
        definition.itemNumberLists.resize(n);
        definition.itemDefaults.resize(n);
    }
    auto kindOf = [&](size_t item) { return item < kinds.size() ? kinds[item] : kItemKindInt; };
    int32_t ints = 0, strings = 0;
    for (size_t item = 0; item < n; ++item)
        block.itemCodes[item] = kindOf(item) == kItemKindString ? 2000 + strings++ : 1000 + ints++;
    for (DatabaseRecord& record : block.records)
        for (size_t item = oldCount; item < n; ++item) {
            if (kindOf(item) == kItemKindString)
                record.strings.emplace_back();
            else
                record.ints.push_back(item < defaults.size() ? defaults[item] : 0);
        }
    storageGeneration.Advance();
}

void Database::AddTypes(int32_t count) {
    while (GetTypeCount() < count) {
        types.emplace_back();
        if (!definitions.empty() && definitions.size() < types.size()) definitions.emplace_back();
        SetDataCount(GetTypeCount() - 1, 1);
    }
}

} // namespace tarn
