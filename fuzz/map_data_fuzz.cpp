// Fuzz target: the map-file reader on any bytes, and the writer on what it read.
#include "data/map_data.h"
#include "game_data_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarn::fuzz::LoadInput(data, size, [](tarn::DataFileBuffer& cursor) {
        tarn::MapData map;
        if (!map.LoadFromCursor(cursor, "Map.mps", "fuzz-input/Map.mps")) return;
        for (size_t i = 1; i < map.events.size(); ++i)
            if (map.events[i].id < map.events[i - 1].id) __builtin_trap();
        // What was read writes back (or is refused) without touching memory outside its buffers.
        map.SaveImage();
    });
    return 0;
}
