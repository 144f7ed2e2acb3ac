// Fuzz target: a key-holder file image through its reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/archive_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarn::ParseArchiveKeyFile({data, data + size});
    return 0;
}
