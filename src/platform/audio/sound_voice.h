// One playing instance of a sound: source reading with sample-exact loops, rate change, volume ramp.
#pragma once

#include "platform/audio/sound_data.h"

#include <memory>
#include <vector>

struct SpeexResamplerState_;

namespace tarn {

// The sound-wide settings a voice follows; owned by the mixer's sound.
struct VoiceSettings {
    float gain = 1.0f;
    int rateHz = 0;        // playback rate; the output rate means no resampling
    int64_t loopBack = 0;  // where a loop goes back to
    int64_t loopJump = -1; // where a loop jumps back from; -1: the end of the sound
};

class SoundVoice {
public:
    SoundVoice(std::shared_ptr<const SoundData> data, int outputRate, int64_t startFrame, bool loop, float gain);
    ~SoundVoice();
    SoundVoice(const SoundVoice&) = delete;
    SoundVoice& operator=(const SoundVoice&) = delete;

    // Adds `frames` output frames into `out`; false once the voice has ended (it may have added fewer).
    bool Mix(float* out, int frames, const VoiceSettings& settings);
    void Seek(int64_t frame);
    int64_t position() const { return bufferStart_ + bufferOffset_; }
    void set_loop(bool loop) { loop_ = loop; }
    bool ended() const { return ended_; }

private:
    int64_t ReadSource(float* out, int64_t count, const VoiceSettings& settings);
    int64_t ReadRaw(float* out, int64_t count);
    int Produce(float* out, int frames, const VoiceSettings& settings);

    std::shared_ptr<const SoundData> data_;
    std::unique_ptr<SoundDecoder> decoder_;
    int outputRate_;
    bool loop_;
    bool ended_ = false;
    int64_t readPos_ = 0; // next source frame to read
    // Source frames read but not yet consumed; never spans a loop seam, so the position stays exact.
    std::vector<float> buffer_;
    int64_t bufferStart_ = 0;
    int64_t bufferOffset_ = 0;
    int64_t bufferCount_ = 0;
    SpeexResamplerState_* resampler_ = nullptr;
    int resamplerRate_ = 0;
    float gain_;
    std::vector<float> scratch_;
};

// Frames over which a full-scale volume change is spread (5 ms at 44.1 kHz): no clicks.
constexpr int kVolumeRampFrames = 220;

} // namespace tarn
