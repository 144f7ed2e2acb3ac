// The 44-byte header of a plain PCM WAV file.
#include "platform/audio/wav_header.h"

#include <cstring>

namespace tarn {

namespace {
// Little-endian, low byte first: 0x12345678 is written as 78 56 34 12.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
} // namespace

void WriteWavHeader(uint8_t* out, int channels, int rate, int bitsPerSample, uint32_t dataBytes, int format) {
    // Bytes per frame. Stereo 16-bit gives 4, so at 44100 Hz the byte rate is 176400.
    uint32_t blockAlign = static_cast<uint32_t>(channels * bitsPerSample / 8);
    std::memcpy(out, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data.
    Put32(out + 4, 36 + dataBytes);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    Put32(out + 16, 16);
    Put16(out + 20, static_cast<uint32_t>(format));
    Put16(out + 22, static_cast<uint32_t>(channels));
    Put32(out + 24, static_cast<uint32_t>(rate));
    Put32(out + 28, static_cast<uint32_t>(rate) * blockAlign);
    Put16(out + 32, blockAlign);
    Put16(out + 34, static_cast<uint32_t>(bitsPerSample));
    std::memcpy(out + 36, "data", 4);
    Put32(out + 40, dataBytes);
}

} // namespace tarn
