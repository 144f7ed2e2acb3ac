// Our standard MIDI file sequencer: plays a song's events into a synthesizer in step with the audio it renders.
#pragma once

#include "platform/audio/smf_song.h"

#include <cstdint>
#include <memory>

namespace tarn {

// What the sequencer drives: FluidSynth in the player, a recorder in tests.
class MidiSynth {
public:
    virtual ~MidiSynth() = default;
    virtual void ChannelMessage(const uint8_t* bytes, int size) = 0;
    virtual void SystemExclusive(const uint8_t* data, size_t size) = 0; // without the leading 0xF0
    virtual void AllSoundOff() = 0;
    virtual void ResetControllers() = 0;
    // Adds `frames` stereo frames of its output into `out`.
    virtual void Render(float* out, int frames) = 0;
};

enum class MidiState { Stopped = 0, Playing = 1, Paused = 2 };

class MidiSequencer {
public:
    MidiSequencer(MidiSynth& synth, int outputRate) : synth_(synth), outputRate_(outputRate) {}

    // Starts a song at startMs of song time. With loop set, the end goes back to the loop mark (or the start).
    // keyShift (semitones) moves every note but the drum channel's; fadeInMs > 0 fades the song in.
    void Play(std::shared_ptr<const SmfSong> song, int startMs, bool loop, int keyShift, int fadeInMs);
    void Stop(int fadeOutMs);
    void Pause();
    void Restart();
    void SetMasterTempo(float factor); // 1.0 = as written; limited to 0.01..100
    void SetMasterGain(float gain);
    // Renders `frames` frames into `out` (added), dispatching events on time to within kStepFrames.
    void Render(float* out, int frames);

    MidiState state() const { return state_; }
    double positionUs() const { return songUs_; } // song time, before the master tempo
    uint64_t positionTick() const;
    uint32_t currentUsPerQuarter() const;
    const SmfSong* song() const { return song_.get(); }

    static constexpr int kStepFrames = 64;

private:
    void Dispatch(const SmfEvent& event);
    void SeekTo(double us, bool chase);

    MidiSynth& synth_;
    int outputRate_;
    std::shared_ptr<const SmfSong> song_;
    MidiState state_ = MidiState::Stopped;
    bool loop_ = false;
    int keyShift_ = 0;
    double songUs_ = 0;
    size_t next_ = 0;
    double tempo_ = 1.0;
    float masterGain_ = 1.0f;
    float gain_ = 1.0f;     // current, ramped towards masterGain_ x fade
    double fadeFrames_ = 0; // frames of the running fade; 0 none
    double fadeLeft_ = 0;
    bool fadingOut_ = false;
    bool silent_ = true; // nothing has sounded since the last sound-off
    int tailFrames_ = 0; // after the song's end: frames its last notes may still ring
    float scratch_[kStepFrames * 2];
};

} // namespace tarn
