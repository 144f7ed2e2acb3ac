// Fuzz target: the "CommonEvent.dat" loader on any bytes.
#include "data/common_event.h"
#include "game_data_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarn::fuzz::LoadInput(data, size, [](tarn::DataFileBuffer& cursor) {
        tarn::CommonEventList list;
        list.LoadFromCursor(cursor, "fuzz-input/CommonEvent.dat");
        // Every list ends with its end command.
        for (int32_t i = 0; i < list.size(); ++i)
            if (list[i].commands.empty()) __builtin_trap();
    });
    return 0;
}
