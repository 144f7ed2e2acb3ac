// Fuzz target: the standard MIDI file reader, and a few seconds of the sequencer on what it reads.
#include "platform/audio/midi_sequencer.h"
#include "platform/audio/smf_song.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {
class NullSynth final : public tarn::MidiSynth {
public:
    void ChannelMessage(const uint8_t*, int) override {}
    void SystemExclusive(const uint8_t*, size_t) override {}
    void AllSoundOff() override {}
    void ResetControllers() override {}
    void Render(float*, int) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto song = std::make_shared<tarn::SmfSong>();
    if (!tarn::ParseSmf(data, size, *song)) return 0;
    NullSynth synth;
    tarn::MidiSequencer sequencer(synth, 44100);
    // About 30 s of song: a fast master tempo walks it in few frames, so the time goes to the events
    // (dispatch, loops, tempo changes) rather than to mixing silence sample by sample.
    sequencer.SetMasterTempo(64.0f);
    sequencer.Play(song, 100, true, 5, 0);
    std::vector<float> out(2 * 4096);
    for (int i = 0; i < 5; ++i)
        sequencer.Render(out.data(), 4096);
    return 0;
}
