// Fuzz target: a save file through the loader's parse core (descramble, markers, title, body sections, check byte).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/data_file_buffer.h"
#include "game_data_fuzz_setup.h"
#include "save/save_image.h"
#include "save/save_snapshot.h"
#include "platform/system/process.h"
#include "shell/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tarn::fuzz::QuietOnce();
    tarn::SaveSnapshot snapshot(4, nullptr);
    tarn::SaveRecords records = snapshot.Records();
    // The sections work on the save buffer, as every load does.
    tarn::SaveBuffer& buffer = tarn::TheSaveBuffer();
    buffer.Assign({data, data + size});
    try {
        tarn::ParseSaveImage(buffer, "Title", records, false, tarn::TheSaveLayout());
    } catch (const tarn::ExitRequested&) {
        // The variable database's section ends the program when the game has no ".project"; the
        // scratch folder has none, so inputs that reach it stop there.
    }
    tarn::SetUseSaveBuffer(false);
    buffer.Release();
    return 0;
}
