// Fuzz target: a sound file's loop-tag scan and a file play's line split, on the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "audio_input/sound_file_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tarn::LoopTags tags = tarn::ScanLoopTags(data, size);
    if (tags.start < 0 || tags.length < 0) __builtin_trap();
    tarn::SplitFilePlayText(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
