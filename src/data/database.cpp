// The database model: construction, counts, growing and shrinking a type, raw cell writes.
#include "data/database.h"

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"

#include <algorithm>

namespace tarn {

namespace {

// The record holding `item` when it exists and is of `kind` (its slot in `slot`), else null.
DatabaseRecord* RecordOf(std::vector<DatabaseType>& types, int32_t type, int32_t data, int32_t item, int32_t kind,
                         uint32_t& slot) {
    // Casting to unsigned sends negative indices far past any size, so one comparison rejects both
    // ends.
    if (static_cast<uint32_t>(type) >= types.size()) return nullptr;
    DatabaseType& block = types[static_cast<uint32_t>(type)];
    if (static_cast<uint32_t>(data) >= block.records.size() || static_cast<uint32_t>(item) >= block.itemCodes.size())
        return nullptr;
    const int32_t code = block.itemCodes[static_cast<uint32_t>(item)];
    // An item code holds the item's kind in its thousands and its slot in the kind's own array
    // below them: code 2005 gives kind 2, slot 5.
    if (code / 1000 != kind) return nullptr;
    slot = static_cast<uint32_t>(code % 1000);
    return &block.records[static_cast<uint32_t>(data)];
}

Database OfKind(int32_t kind) {
    Database database;
    database.kind = kind;
    return database;
}

} // namespace

Database::Database() {
    // Every construction, including each first call of the database getters below, clears the
    // process-wide save-buffer flag.
    SetUseSaveBuffer(false);
    DatabaseFileVersion = 0xC1;
}

int32_t Database::GetDataCount(int32_t type) const {
    // No records and an unknown type both give -1, so callers cannot tell them apart by this
    // count.
    if (static_cast<uint32_t>(type) >= types.size()) return -1;
    const size_t count = types[static_cast<uint32_t>(type)].records.size();
    return count == 0 ? -1 : static_cast<int32_t>(count);
}

int32_t Database::GetItemCount(int32_t type) const {
    if (static_cast<uint32_t>(type) >= types.size()) return 0;
    return static_cast<int32_t>(types[static_cast<uint32_t>(type)].itemCodes.size());
}

void Database::SetDataCount(int32_t type, int32_t count) {
    if (static_cast<uint32_t>(type) >= types.size()) {
        ReportError(FormatWithInt(Translate(kMsgDbTypeNotInThisDb), type), FormatErrorLocation(), "");
        return;
    }
    // A negative count is ignored without a report, unlike an unknown type.
    if (count < 0) return;
    DatabaseType& block = types[static_cast<uint32_t>(type)];
    const size_t oldCount = block.records.size();
    const size_t newCount = static_cast<size_t>(count);
    // Shrinking drops the trailing records; growing appends empty ones, which the loops below size
    // and fill.
    block.records.resize(newCount);
    if (keepsDefinitions && static_cast<uint32_t>(type) < definitions.size())
        definitions[static_cast<uint32_t>(type)].dataNames.resize(newCount);

    // The counts come from the item codes, so every record, old or new, ends up with one int per
    // int item and one string per string item.
    size_t intCount = 0, stringCount = 0;
    for (int32_t code : block.itemCodes) {
        intCount += code / 1000 == kItemKindInt;
        stringCount += code / 1000 == kItemKindString;
    }
    for (DatabaseRecord& record : block.records) {
        record.ints.resize(intCount);
        record.strings.resize(stringCount);
    }
    // Advanced after every resize, since the record vectors may have moved.
    storageGeneration.Advance();

    const size_t itemLimit = std::min(intCount + stringCount, block.itemCodes.size());
    // Only the appended records get defaults; kept records keep their values, and shrinking runs
    // no iterations.
    for (size_t data = oldCount; data < newCount; ++data) {
        for (size_t item = 0; item < itemLimit; ++item) {
            if (block.itemCodes[item] / 1000 != kItemKindInt) continue;
            // A failed write (a slot past the record's ints) is passed over.
            WriteInt(type, static_cast<int32_t>(data), static_cast<int32_t>(item),
                     GetItemDefault(type, static_cast<int32_t>(item)));
        }
    }
}

int32_t Database::GetItemDefault(int32_t type, int32_t item) const {
    // Types without definitions, and items past the stored defaults, default to 0.
    if (static_cast<uint32_t>(type) >= definitions.size()) return 0;
    const std::vector<int32_t>& defaults = definitions[static_cast<uint32_t>(type)].itemDefaults;
    return static_cast<uint32_t>(item) < defaults.size() ? defaults[static_cast<uint32_t>(item)] : 0;
}

int32_t* Database::FindIntCell(int32_t type, int32_t data, int32_t item) {
    uint32_t slot = 0;
    DatabaseRecord* record = RecordOf(types, type, data, item, kItemKindInt, slot);
    // An int item whose slot lies past the record's ints yields null rather than a pointer outside
    // it.
    return record && slot < record->ints.size() ? &record->ints[slot] : nullptr;
}

bool Database::WriteInt(int32_t type, int32_t data, int32_t item, int32_t value) {
    int32_t* cell = FindIntCell(type, data, item);
    if (!cell) return false;
    *cell = value;
    return true;
}

bool Database::WriteString(int32_t type, int32_t data, int32_t item, std::string_view text) {
    uint32_t slot = 0;
    DatabaseRecord* record = RecordOf(types, type, data, item, kItemKindString, slot);
    if (!record || slot >= record->strings.size()) return false;
    record->strings.Set(slot, text);
    return true;
}

const char* Database::DisplayName() const {
    switch (kind) {
    case kDatabaseKindUser:
        return Translate(kMsgUserDb);
    case kDatabaseKindVariable:
        return Translate(kMsgChangeableDb);
    case kDatabaseKindSystem:
        return Translate(kMsgSystemDb);
    default:
        // Any kind other than the three known ones gets this untranslated text.
        return "Error DB";
    }
}

Database& TheUserDatabase() {
    // Built on first call and kept for the whole process; the same holds for the two getters
    // below.
    static Database database = OfKind(kDatabaseKindUser);
    return database;
}

Database& TheVariableDatabase() {
    static Database database = OfKind(kDatabaseKindVariable);
    return database;
}

Database& TheSystemDatabase() {
    static Database database = OfKind(kDatabaseKindSystem);
    return database;
}

} // namespace tarn
