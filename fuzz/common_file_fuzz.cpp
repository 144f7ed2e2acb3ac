// Fuzz target: the ".common" import on any bytes.
#include "data/common_event.h"
#include "game_data_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarn::fuzz::LoadInput(data, size, [](tarn::DataFileBuffer& cursor) {
        tarn::CommonEventList list;
        list.Resize(3);
        const int32_t count = list.ImportFromCursor(cursor, 2, true);
        // A failed import changes nothing; a good one fills from number 2.
        if (count < 0 && list.size() != 3) __builtin_trap();
        if (count >= 0 && list.size() != (count + 2 > 3 ? count + 2 : 3)) __builtin_trap();
    });
    return 0;
}
