// Fuzz target: a save file through the loader's parse core (descramble, markers, title, body sections, check byte).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/data_file_buffer.h"
#include "game_data_fuzz_setup.h"
#include "save/save_image.h"
#include "save/save_snapshot.h"
#include "shell/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarn::fuzz::QuietOnce();
    tarn::SaveSnapshot snapshot(4, nullptr);
    tarn::SaveRecords records = snapshot.Records();
    tarn::SaveBuffer buffer;
    buffer.Assign({data, data + size});
    tarn::ParseSaveImage(buffer, "Title", records, false, tarn::TheSaveLayout());
    return 0;
}
