// Fuzzes the database ".dat" reader, then reads every cell and data name of what it kept.
#include "data/data_file_head.h"
#include "data/database.h"
#include "platform/system/dialog.h"
#include "platform/system/process.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        tarn::SetDialogSink([](const tarn::MessageBoxRequest&) { return 1; });
        tarn::SetExitInterceptor(tarn::ThrowingExitInterceptor);
        return true;
    }();
    (void)quiet;
    tarn::DataFileBuffer cursor;
    cursor.Assign(std::vector<uint8_t>(data, data + size));
    tarn::Database database;
    try {
        database.ReadValues(cursor, "DB", ""); // a failed checksum ends through the exit path
    } catch (const tarn::ExitRequested&) {
        return 0;
    }
    // Whatever was kept must keep the invariants the cell access relies on.
    size_t visited = 0;
    for (int32_t type = 0; type < database.GetTypeCount() && visited < 100000; ++type) {
        const tarn::DatabaseType& block = database.types[static_cast<size_t>(type)];
        for (int32_t record = 0; record < static_cast<int32_t>(block.records.size()) && visited < 100000; ++record) {
            for (int32_t item = 0; item < database.GetItemCount(type); ++item, ++visited) {
                const int32_t* cell = database.FindIntCell(type, record, item);
                if (cell && *cell != database.ReadInt(type, record, item)) std::abort();
                database.ReadString(type, record, item);
            }
            database.GetDataName(type, record);
        }
    }
    if (tarn::DatabaseReadError != 0) std::abort(); // every read above was in range
    return 0;
}
