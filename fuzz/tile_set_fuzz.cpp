// Fuzz target: the "TileSetData.dat" loader on any bytes.
#include "data/tile_set.h"
#include "game_data_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarn::fuzz::LoadInput(data, size, [](tarn::DataFileBuffer& cursor) {
        tarn::TileSetList list;
        list.LoadFromCursor(cursor, "fuzz-input/TileSetData.dat");
    });
    return 0;
}
