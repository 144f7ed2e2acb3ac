// Fuzzes the CSV reader of a database type in both passes, on a type that holds fewer data than lines.
#include "data/database.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// Input: the row limit, the first data, then the CSV text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    tarn::Database database;
    tarn::DatabaseType type;
    type.itemCodes = {1000, 2000, 3000, 1001, 2001};
    type.records.assign(4, tarn::DatabaseRecord{{0, 0}, {"", ""}});
    database.types.push_back(type);
    const int32_t limit = static_cast<int8_t>(data[0]);
    const int32_t first = data[1] % 8;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    const int32_t counted = database.ParseCsv(text, 0, first, limit, false);
    const int32_t stored = database.ParseCsv(text, 0, first, limit, true);
    if (counted < 0 || stored < 0 || database.types[0].records.size() != 4) std::abort();
    for (const tarn::DatabaseRecord& record : database.types[0].records)
        if (record.ints.size() != 2 || record.strings.size() != 2) std::abort();
    return 0;
}
