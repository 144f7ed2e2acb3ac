// Sound fixtures of the game builder: WAV and Ogg Vorbis file images from samples, and signals to fill them with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::test {

// Interleaved samples in -1..1 as a 16-bit PCM WAV image.
std::vector<uint8_t> WriteWavImage(const std::vector<float>& samples, int channels, int rate);
// A RIFF chunk: its id, its size as declared (a damaged file may declare more than it holds), then `payload`.
std::vector<uint8_t> RiffChunk(const char* id, uint32_t declaredSize, const std::vector<uint8_t>& payload);
inline std::vector<uint8_t> RiffChunk(const char* id, const std::vector<uint8_t>& payload) {
    return RiffChunk(id, static_cast<uint32_t>(payload.size()), payload);
}
// `wav` with `chunk` inserted at byte `at` (at most its size) and the RIFF size set to the new length.
std::vector<uint8_t> WithWavChunk(std::vector<uint8_t> wav, const std::vector<uint8_t>& chunk, size_t at);
// A WAV image (as WriteWavImage makes it) with `text` in a chunk of its own before the samples, so that the text
// begins at byte `textOffset` of the file (at least 44, the first byte after the chunk's head; 0 for that).
std::vector<uint8_t> WithWavTextChunk(std::vector<uint8_t> wav, const std::string& text, size_t textOffset = 0);
// Interleaved samples as an Ogg Vorbis image with the given comments ("LOOPSTART=100", ...).
std::vector<uint8_t> WriteOggVorbisImage(const std::vector<float>& samples, int channels, int rate,
                                         const std::vector<std::string>& comments = {});
// Interleaved 48 kHz samples as an Ogg Opus image (Opus always plays at 48 kHz).
std::vector<uint8_t> WriteOggOpusImage(const std::vector<float>& samples, int channels,
                                       const std::vector<std::string>& comments = {});
// An MP3 image of `frames` silent MPEG-1 layer III frames (1152 samples each, 44.1 kHz, stereo, 128 kbit/s).
std::vector<uint8_t> WriteSilentMp3Image(int frames);

// A counting signal whose frame i holds i / 32768 in every channel (exact in 16 bits), so that the frame a mixer
// plays can be read back from its output.
std::vector<float> CountingSignal(int frames, int channels);
inline int64_t CountOf(float sample) {
    return static_cast<int64_t>(sample * 32768.0f + (sample < 0 ? -0.5f : 0.5f));
}
// A sine of `period` frames at amplitude `level`.
std::vector<float> SineSignal(int frames, int channels, double period, float level);
// A constant level.
std::vector<float> ConstantSignal(int frames, int channels, float level);
// A melody at `rate`: each note (a MIDI note number, 0 a rest; and its length in frames) a soft tone that
// fades as it rings, the list played over and over until `frames` are filled.
struct TuneNote {
    int note = 0;
    int frames = 0;
};
std::vector<float> TuneSignal(int frames, int channels, int rate, const std::vector<TuneNote>& notes, float level);

} // namespace tarn::test
