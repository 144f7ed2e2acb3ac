// What the database commands share: names to numbers, the negative-number reports, the variable database's reset.
#include "events/commands/database_command_names.h"

#include <string>

#include "data/database.h"
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/text_utilities.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// The number of `name` in `tables[k]`'s entry for `type` (or in the map itself), or -1.
int32_t FindName(const NameIndexMap* table, const std::string& name) {
    // A null table, which PerType gives for a type outside the loaded tables, counts the same as a
    // name that is not there: both give -1.
    if (!table) return -1;
    const auto found = table->find(name);
    return found == table->end() ? -1 : found->second;
}

const NameIndexMap* PerType(const std::vector<NameIndexMap>& tables, int32_t type) {
    // The unsigned cast turns a negative type into a huge index, so this one comparison refuses
    // both ends: type -1 becomes 4294967295, which is never below the size, and the result is
    // null.
    return static_cast<uint32_t>(type) < tables.size() ? &tables[static_cast<uint32_t>(type)] : nullptr;
}

} // namespace

bool ResolveCommandNames(const EventCommand& command, int32_t database, bool withItem, DatabaseNumbers& numbers) {
    // With no fifth integer argument the flags are 0, so no name bit is set and the numbers come
    // back as they were read.
    const uint32_t flags = static_cast<uint32_t>(command.intArgs.size() > 4 ? command.intArgs[4] : 0);
    // The mask covers bits 16 to 19, which holds the three name bits. With fewer than four
    // strings, names are not used at all, and the result is true with the numbers unchanged.
    if ((flags & (0xFu << 16)) == 0 || command.stringArgs.size() < 4) return true;
    // A database field that names no database has no names: every name is then missing.
    const bool known = database >= 0 && database <= 2;
    // Index 0 here is only a placeholder when the database is unknown. Each lookup below tests
    // `known` first and gives -1, so that table is never searched for an unknown database.
    const size_t k = known ? static_cast<size_t>(database) : 0;
    if (flags & kDatabaseTypeByName) {
        const int32_t type = known ? FindName(&DatabaseTypeNameIndex[k], command.stringArgs[1]) : -1;
        if (type < 0) {
            ReportError(Translate(kMsgDbTypeNameMissing), command.stringArgs[1], FormatErrorLocation());
            return false;
        }
        // The type is replaced before the data and item lookups. Their names are then searched in
        // the tables of the resolved type, so this order has to be kept.
        numbers.type = type;
    }
    if (flags & kDatabaseDataByName) {
        const int32_t data =
            known ? FindName(PerType(DatabaseDataNameIndex[k], numbers.type), command.stringArgs[2]) : -1;
        if (data < 0) {
            ReportError(FormatWithInt(Translate(kMsgDbDataNameMissing), numbers.type), command.stringArgs[2],
                        FormatErrorLocation());
            return false;
        }
        numbers.data = data;
    }
    // Callers that pass false, such as the CSV command, leave the item number as it was even when
    // its name bit is set.
    if (withItem && (flags & kDatabaseItemByName)) {
        const int32_t item =
            known ? FindName(PerType(DatabaseItemNameIndex[k], numbers.type), command.stringArgs[3]) : -1;
        if (item < 0) {
            ReportError(FormatText(Translate(kMsgDbItemNameMissing), numbers.type, numbers.data), command.stringArgs[3],
                        FormatErrorLocation());
            return false;
        }
        numbers.item = item;
    }
    return true;
}

bool NumbersNotNegative(const DatabaseNumbers& numbers, bool write) {
    bool fine = true;
    const struct {
        int32_t value;
        const char* message;
    } checks[] = {{numbers.type, kMsgDbTypeNumberNegative},
                  {numbers.data, kMsgDbDataNumberNegative},
                  {numbers.item, kMsgDbItemNumberNegative}};
    // All three numbers are checked without stopping at the first failure. A command with a
    // negative type and a negative data therefore gets two reports.
    for (const auto& check : checks) {
        if (check.value >= 0) continue;
        fine = false;
        if (write)
            ReportError(Translate(check.message), IntToText(check.value), FormatErrorLocation());
        else
            ReportError(Translate(check.message), FormatErrorLocation(), "");
    }
    return fine;
}

bool CellNumbersInRange(int32_t type, int32_t data, int32_t item) {
    // For example, type 100 or data 10000 fails here, while 99/9999/99 passes.
    if (type >= 0 && type < 100 && data >= 0 && data < 10000 && item >= 0 && item < 100) return true;
    ReportError(FormatText(Translate(kMsgDbCellOutOfRange), type, data, item), FormatErrorLocation(), "");
    return false;
}

void InitialiseVariableDatabase(int32_t type, bool wholeType, int32_t data) {
    Database* variable = CurrentRuntime().links.CDataBase;
    if (!variable) return;
    // A single data is reset directly, with no check here on the type's data count.
    if (!wholeType) {
        variable->InitializeData(type, data);
        return;
    }
    // Safe form: a type with no loaded count is reported and left alone.
    if (static_cast<uint32_t>(type) >= CDataBaseLoadedDataCounts.size()) {
        ReportError(FormatWithInt(Translate(kMsgDbInitTypeMissing), type), FormatErrorLocation(), "");
        return;
    }
    const int32_t count = CDataBaseLoadedDataCounts[static_cast<uint32_t>(type)];
    // The type is first shrunk or grown to its loaded count, and each data is reset after that.
    // For example, a count of 3 resets data 0, 1 and 2, and data from 3 upward are dropped.
    variable->SetDataCount(type, count);
    for (int32_t d = 0; d < count; ++d)
        variable->InitializeData(type, d);
}

} // namespace tarn
