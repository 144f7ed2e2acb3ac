// The 44-byte header of a plain PCM WAV file (the audio dump and the test fixtures write it).
#pragma once

#include <cstdint>

namespace tarn {

constexpr int kWavHeaderSize = 44;

// format 1 = integer PCM, 3 = IEEE float.
void WriteWavHeader(uint8_t* out, int channels, int rate, int bitsPerSample, uint32_t dataBytes, int format = 1);

} // namespace tarn
