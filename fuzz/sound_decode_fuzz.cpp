// Fuzz target: the sound decode entry point, whole and streamed with a seek, on any bytes.
#include "platform/audio/sound_decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A few kilobytes of Opus or Vorbis can stand for minutes of sound: the whole decode stops after
    // two of its chunks (the limit's own refusal included; a sixth of a second, whose samples stay in
    // the allocator's small blocks rather than a mapping made and dropped per input), and the stream
    // reads a few blocks.
    tarn::DecodedSound whole;
    tarn::DecodeSoundWhole(data, size, whole, int64_t{1} << 13);
    auto decoder = tarn::OpenSoundDecoder(data, size);
    if (!decoder) return 0;
    std::vector<float> buffer(2 * 4096);
    for (int i = 0; i < 4; ++i) {
        int64_t got = decoder->Read(buffer.data(), 4096);
        if (got <= 0) break;
    }
    decoder->Seek(decoder->frames() / 2);
    decoder->Read(buffer.data(), 1000);
    decoder->Seek(0);
    decoder->Read(buffer.data(), 17);
    return 0;
}
