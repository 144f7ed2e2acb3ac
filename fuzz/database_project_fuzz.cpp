// Fuzzes the database ".project" reader in both versions, then looks up every name it kept.
#include "data/database.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Input: one byte choosing the version of the matching ".dat" (odd: 0xC1), then the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    tarn::Database database;
    tarn::DatabaseFileVersion = (data[0] & 1) ? 0xC1 : 0xC0;
    tarn::DataFileBuffer cursor;
    cursor.Assign(std::vector<uint8_t>(data + 1, data + size));
    database.ReadDefinitions(cursor);
    size_t visited = 0;
    for (int32_t type = -1; type <= static_cast<int32_t>(database.definitions.size()) && visited < 100000; ++type) {
        database.GetTypeName(type);
        for (int32_t item = -1; item < 4; ++item)
            database.GetItemName(type, item);
        // Every kept name and one past the end; further numbers take the same "no data" path.
        const size_t names = type >= 0 && type < static_cast<int32_t>(database.definitions.size())
                                 ? database.definitions[static_cast<size_t>(type)].dataNames.size()
                                 : 0;
        const int32_t end = static_cast<int32_t>(std::min<size_t>(names, 63)) + 1;
        for (int32_t record = -1; record <= end && visited < 100000; ++record, ++visited)
            database.GetDataName(type, record);
    }
    return 0;
}
