// Fuzz target: the "Game.dat" loader on any bytes.
#include "data/game_basic_info.h"
#include "game_data_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarn::fuzz::LoadInput(data, size, [](tarn::DataFileBuffer& cursor) {
        tarn::GameBasicInfo info;
        info.LoadFromCursor(cursor, true);
        if (info.FrameStepFactor() < 1) __builtin_trap();
    });
    return 0;
}
