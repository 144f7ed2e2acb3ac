// Sound decoders: turn a file image in memory into stereo float frames (Ogg Vorbis, Ogg Opus, libsndfile, MP3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarn {

// Loop points that a file carries in its own tags; -1 when absent.
struct SoundLoopTags {
    int64_t start = -1;
    int64_t length = -1;
};

// One open stream over a file image. The image must outlive the decoder.
// Every decoder delivers interleaved stereo floats at its own rate (mono is duplicated, extra channels dropped).
class SoundDecoder {
public:
    virtual ~SoundDecoder() = default;
    int rate() const { return rate_; }
    int64_t frames() const { return frames_; } // exact length in frames at rate()
    const SoundLoopTags& loopTags() const { return loopTags_; }
    // Reads up to `count` frames; fewer (0 at the end or on damage) when the stream has no more.
    virtual int64_t Read(float* stereo, int64_t count) = 0;
    // Moves to a frame (clamped to the length); false when the stream cannot seek there.
    virtual bool Seek(int64_t frame) = 0;

protected:
    int rate_ = 0;
    int64_t frames_ = 0;
    SoundLoopTags loopTags_;
};

// The decode entry point: picks the decoder by the image's signature. Null when nothing can read it.
std::unique_ptr<SoundDecoder> OpenSoundDecoder(const uint8_t* image, size_t size);

// A sound decoded whole may be at most about 30 minutes long at 48 kHz (its frames are held in memory); one decoded
// while playing at most 2^36 frames (over two weeks at 48 kHz), so that positions in milliseconds stay in range.
// A longer stated length is damage.
constexpr int64_t kMaxSoundFrames = int64_t{48000} * 60 * 30;
constexpr int64_t kMaxStreamedFrames = int64_t{1} << 36;

// A whole sound decoded to interleaved stereo floats.
struct DecodedSound {
    int rate = 0;
    std::vector<float> samples; // frames * 2
    SoundLoopTags loopTags;
    int64_t frames() const { return static_cast<int64_t>(samples.size() / 2); }
};

// Decodes a whole image; false when it cannot be read or is longer than `maxFrames` (the
// decoded-sound limit unless a caller bounds its work lower).
bool DecodeSoundWhole(const uint8_t* image, size_t size, DecodedSound& out, int64_t maxFrames = kMaxSoundFrames);

// Reads "LOOPSTART=n" / "LOOPLENGTH=n" from one comment of a tagged format (name without regard to case).
void ApplyLoopComment(const char* comment, size_t length, SoundLoopTags& tags);

// Writes `frames` interleaved stereo frames to `stereo`, taking frame i's left sample at left[i * step]
// and its right one at right[i * step] (for mono, pass the same channel twice).
void CopyToStereo(const float* left, const float* right, size_t step, float* stereo, size_t frames);

// Decoders of each library; null when the image is not theirs or is damaged.
std::unique_ptr<SoundDecoder> OpenVorbisDecoder(const uint8_t* image, size_t size);
std::unique_ptr<SoundDecoder> OpenOpusDecoder(const uint8_t* image, size_t size);
std::unique_ptr<SoundDecoder> OpenSndfileDecoder(const uint8_t* image, size_t size);
std::unique_ptr<SoundDecoder> OpenMpg123Decoder(const uint8_t* image, size_t size);

} // namespace tarn
