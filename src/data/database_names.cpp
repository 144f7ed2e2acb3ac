// Range-tested database reads with their reports and fallbacks, name look-ups, and the name tables.
#include "data/database.h"

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"

namespace tarn {

namespace {

// Limits how deep GetDataName may recurse through mode 2 and the link modes; a deeper chain
// returns the loop-error text instead of recursing further.
constexpr int32_t kMaxNameDepth = 50;
constexpr char kErrorText[] = "<<ERROR>>";

// Name modes that borrow the names of another database's type: 10000 system, 20000 user, 30000 variable.
constexpr int32_t kLinkModeFirst = 10000;
constexpr int32_t kLinkModeEnd = 40000;

// The unsigned cast turns a negative index into a huge value, so this one comparison rejects both
// negative and too-large indices; for example, -1 becomes 4294967295.
bool InRange(int32_t index, size_t count) {
    return static_cast<uint32_t>(index) < count;
}

// A type without a value block (its ".project" holds more types than its ".dat") names its data itself.
int32_t NameModeOf(const Database& database, int32_t type) {
    // A type outside `types` counts as mode 0, which means it uses the names listed in its own
    // definitions.
    return InRange(type, database.types.size()) ? database.types[static_cast<size_t>(type)].nameMode : 0;
}

// This is 0 for a type outside `definitions`, so any data index tested against it fails.
size_t DataNameCount(const Database& database, int32_t type) {
    return InRange(type, database.definitions.size()) ? database.definitions[static_cast<size_t>(type)].dataNames.size()
                                                      : 0;
}

} // namespace

// Reports the first of the three range tests that fails; false when all pass.
bool Database::ReportOutside(int32_t type, int32_t data, int32_t item) const {
    // The type is tested first because the two later tests index `types[type]`; each failure sends
    // its own message to ReportError.
    if (!InRange(type, types.size())) {
        ReportError(FormatText(Translate(kMsgDbReadMissingType), DisplayName(), type), FormatErrorLocation(), "");
    } else if (!InRange(data, types[static_cast<size_t>(type)].records.size())) {
        ReportError(FormatText(Translate(kMsgDbReadMissingData), DisplayName(), type, data), FormatErrorLocation(), "");
    } else if (!InRange(item, types[static_cast<size_t>(type)].itemCodes.size())) {
        ReportError(Translate(kMsgDbReadMissingItem),
                    FormatText(Translate(kMsgDbReadPlace), DisplayName(), type, data, item, GetItemCount(type)),
                    FormatErrorLocation());
    } else {
        return false;
    }
    // This is set on any failed test and is never cleared here.
    DatabaseReadError = 1;
    return true;
}

// This reports the failure, then picks a value: an existing type with a missing data gives the
// item's default, and a bad type or a bad item with an existing data gives 0.
int32_t Database::ReadIntOutside(int32_t type, int32_t data, int32_t item) const {
    ReportOutside(type, data, item);
    // Only a missing data (of an existing type) falls back to the item's default.
    if (InRange(type, types.size()) && !InRange(data, types[static_cast<size_t>(type)].records.size()))
        return GetItemDefault(type, item);
    return 0;
}

std::string Database::ReadString(int32_t type, int32_t data, int32_t item, std::string* out) const {
    // Any range failure, a wrong item kind or a missing string slot returns the error text, and
    // `out` stays untouched.
    if (ReportOutside(type, data, item)) return kErrorText;
    const DatabaseType& block = types[static_cast<size_t>(type)];
    const int32_t code = block.itemCodes[static_cast<size_t>(item)];
    const RecordTexts& strings = block.records[static_cast<size_t>(data)].strings;
    // The item code packs the kind into its thousands and the string slot below them; for example,
    // 2005 gives kind 2 and slot 5.
    if (code / 1000 != kItemKindString || !InRange(code % 1000, strings.size())) return kErrorText;
    const std::string_view text = strings[static_cast<size_t>(code % 1000)];
    // On success `out` also receives the text.
    if (out) *out = text;
    return std::string(text);
}

std::string Database::GetDataName(int32_t type, int32_t data, int32_t depth) const {
    if (depth > kMaxNameDepth) return Translate(kMsgLoopError);
    // Both the type and the data are bounded by the definitions before the mode is read, whatever
    // the mode is.
    if (!InRange(type, definitions.size()) || !InRange(data, DataNameCount(*this, type))) return Translate(kMsgNoData);
    const int32_t mode = NameModeOf(*this, type);
    if (mode == 0) return definitions[static_cast<size_t>(type)].dataNames[static_cast<size_t>(data)];
    if (mode == 1) {
        // Bounded by the records as well: the definitions may list more data than the values hold.
        const std::vector<DatabaseRecord>& records = types[static_cast<size_t>(type)].records;
        if (!InRange(data, records.size())) return {};
        const RecordTexts& strings = records[static_cast<size_t>(data)].strings;
        return strings.empty() ? std::string() : std::string(strings[0]);
    }
    if (mode == 2) {
        // Mode 2 borrows names from the nearest earlier type whose mode is not 2. For example, if
        // types 3, 4 and 5 are all mode 2, asking for type 5 walks back through 4 and 3 to type 2.
        int32_t other = type - 1;
        while (other >= 0 && NameModeOf(*this, other) == 2)
            --other;
        if (other < 0 || !InRange(data, DataNameCount(*this, other))) return Translate(kMsgNoData);
        // The recursion adds 1 to the depth because the type found may itself be a link mode.
        return GetDataName(other, data, depth + 1);
    }
    if (mode >= kLinkModeFirst && mode < kLinkModeEnd) {
        // Modes 10000–19999 use the system database, 20000–29999 the user database and 30000–39999
        // the variable database.
        const Database* linked = mode < 20000 ? linkSystem : mode < 30000 ? linkUser : linkVariable;
        if (!linked) return {};
        // For example, mode 20003 names the data after type 3 of the user database.
        const int32_t other = mode % 10000;
        // A linked type with this very same mode is refused, which stops a type linking straight
        // back to itself.
        if (InRange(other, linked->definitions.size()) && InRange(data, DataNameCount(*linked, other)) &&
            NameModeOf(*linked, other) != mode)
            return linked->GetDataName(other, data, depth + 1);
        return Translate(kMsgNoData);
    }
    // Any other mode gives an empty name.
    return {};
}

std::string Database::GetTypeName(int32_t type) const {
    if (!InRange(type, definitions.size())) return Translate(kMsgNoData);
    return definitions[static_cast<size_t>(type)].typeName;
}

std::string Database::GetItemName(int32_t type, int32_t item) const {
    if (!InRange(type, definitions.size())) return Translate(kMsgNoData);
    const std::vector<std::string>& names = definitions[static_cast<size_t>(type)].itemNames;
    if (!InRange(item, names.size())) return Translate(kMsgNoData);
    return names[static_cast<size_t>(item)];
}

int32_t Database::GetItemKind(int32_t type, int32_t item) const {
    // This returns -1 for a type or item out of range; otherwise it returns the code's thousands.
    if (!InRange(type, types.size())) return -1;
    const std::vector<int32_t>& codes = types[static_cast<size_t>(type)].itemCodes;
    if (!InRange(item, codes.size())) return -1;
    return codes[static_cast<size_t>(item)] / 1000;
}

void LinkDatabases() {
    // This order fixes the index k of the name tables: 0 variable, 1 system, 2 user.
    Database* const databases[3] = {&TheVariableDatabase(), &TheSystemDatabase(), &TheUserDatabase()};
    for (Database* database : databases) {
        // Each database gets links to all three databases, including itself, so the link modes can
        // reach any of them.
        database->linkSystem = &TheSystemDatabase();
        database->linkUser = &TheUserDatabase();
        database->linkVariable = &TheVariableDatabase();
    }
    for (size_t k = 0; k < 3; ++k) {
        const Database& database = *databases[k];
        const int32_t typeCount = database.GetTypeCount();
        NameIndexMap& typeNames = DatabaseTypeNameIndex[k];
        std::vector<NameIndexMap>& dataNames = DatabaseDataNameIndex[k];
        std::vector<NameIndexMap>& itemNames = DatabaseItemNameIndex[k];
        typeNames.clear();
        // The per-type maps are reset to one empty map per type, so old names from a previous link
        // do not survive.
        dataNames.assign(static_cast<size_t>(typeCount), {});
        itemNames.assign(static_cast<size_t>(typeCount), {});
        // Downward, so that a duplicated name ends with its lowest number.
        for (int32_t type = typeCount - 1; type >= 0; --type) {
            typeNames[database.GetTypeName(type)] = type;
            for (int32_t data = database.GetDataCount(type) - 1; data >= 0; --data)
                dataNames[static_cast<size_t>(type)][database.GetDataName(type, data, 0)] = data;
            for (int32_t item = database.GetItemCount(type) - 1; item >= 0; --item)
                itemNames[static_cast<size_t>(type)][database.GetItemName(type, item)] = item;
        }
    }
}

} // namespace tarn
