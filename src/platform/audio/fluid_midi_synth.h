// The MIDI synthesizer of the player: FluidSynth with a General MIDI SoundFont, rendering into the mixer.
#pragma once

#include "platform/audio/midi_sequencer.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace tarn {

// The SoundFont to use: `TARN_SOUNDFONT` when set, else Debian's General MIDI SoundFont; empty when there is none.
std::string FindSoundFont();

class FluidMidiSynth final : public MidiSynth {
public:
    // Null when FluidSynth cannot start or the SoundFont cannot be loaded. The SoundFont is loaded on the calling
    // thread alone: no thread of the synth library's is left running after it.
    static std::unique_ptr<FluidMidiSynth> Create(const std::string& soundFont, int outputRate);
    ~FluidMidiSynth() override;

    void ChannelMessage(const uint8_t* bytes, int size) override;
    void SystemExclusive(const uint8_t* data, size_t size) override;
    void AllSoundOff() override;
    void ResetControllers() override;
    void Render(float* out, int frames) override;

private:
    FluidMidiSynth() = default;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    std::vector<float> buffer_;
};

} // namespace tarn
