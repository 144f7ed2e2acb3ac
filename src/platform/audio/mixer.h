// The float mixer: every loaded sound with its voices, plus the music renderer, summed into the output.
#pragma once

#include "platform/audio/sound_data.h"
#include "platform/audio/sound_voice.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tarn {

enum class MixerOp { AddSound, RemoveSound, RemoveAll, Play, Stop, Seek, SetGain, SetRate, SetLoop, Call, SetMusic };

// One change asked of the mixer by the game thread; carried out on the audio side in order.
struct MixerCommand {
    MixerOp op = MixerOp::Call;
    uint32_t id = 0;
    uint64_t seq = 0;
    std::shared_ptr<const SoundData> data;
    std::shared_ptr<SoundStatus> status;
    int maxVoices = 1;
    bool loop = false;
    bool fromTop = true;
    int64_t a = 0;  // Seek: frame; SetRate: Hz; SetLoop: loop-back frame
    int64_t b = -1; // SetLoop: jump frame (-1 none)
    float gain = 1.0f;
    std::function<void()> call;                 // Call: runs on the audio side (the MIDI player's changes)
    std::shared_ptr<class MusicRenderer> music; // SetMusic: the renderer to add in (null: none)
};

// Adds its output into a stereo float buffer (the MIDI player).
class MusicRenderer {
public:
    virtual ~MusicRenderer() = default;
    virtual void MixInto(float* out, int frames) = 0;
};

class Mixer {
public:
    explicit Mixer(int outputRate) : outputRate_(outputRate) {}
    int outputRate() const { return outputRate_; }
    void Apply(MixerCommand& command);
    // Writes `frames` interleaved stereo frames, clipped to -1..1.
    void Render(float* out, int frames);

private:
    struct Sound {
        std::shared_ptr<const SoundData> data;
        std::shared_ptr<SoundStatus> status;
        VoiceSettings settings;
        int maxVoices = 1;
        int64_t resumeFrame = 0;
        std::vector<std::unique_ptr<SoundVoice>> voices; // oldest first
    };
    void Publish(Sound& sound, uint64_t seq);

    int outputRate_;
    std::unordered_map<uint32_t, Sound> sounds_;
    std::shared_ptr<MusicRenderer> music_;
};

} // namespace tarn
