// Fuzzes the database-code expansion and the item-number marker rewrite, with names that hold codes themselves.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/database.h"
#include "events/database_codes.h"
#include "game_data_fuzz_setup.h"

namespace {

// One type of two data whose names and string cells hold codes, one of them its own.
tarn::Database CodeDatabase(int32_t kind) {
    tarn::Database database;
    database.kind = kind;
    tarn::DatabaseType type;
    type.itemCodes = {1000, 2000};
    type.records.assign(2, tarn::DatabaseRecord{{7}, {"\\cdb[0:1:1]x"}});
    database.types.push_back(type);
    tarn::DatabaseTypeDefinition definition;
    definition.typeName = "T";
    definition.dataNames = {"\\udb[0:0]", "\\d[1]\\sdb[0:1]"};
    definition.itemNames = {"a", "b"};
    database.definitions.push_back(definition);
    return database;
}

} // namespace

// Input: the offset byte, then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Reads outside the tables report: to a scratch log, emptied after each input, not to a file
    // in the working folder that grows for the whole run.
    tarn::fuzz::QuietOnce();
    static const tarn::Database user = CodeDatabase(tarn::kDatabaseKindUser);
    static const tarn::Database system = CodeDatabase(tarn::kDatabaseKindSystem);
    static const tarn::Database variable = CodeDatabase(tarn::kDatabaseKindVariable);
    const int32_t offset = static_cast<int8_t>(data[0]);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string expanded = tarn::ExpandDatabaseCodes(text, user, system, variable, offset);
    if (expanded.size() > 2 * 1024 * 1024) std::abort();
    const std::string rewritten = tarn::RewriteItemNumberCodes(text, offset);
    if (rewritten.find("\\d[") != std::string::npos) std::abort();
    tarn::fuzz::ForgetReports();
    return 0;
}
