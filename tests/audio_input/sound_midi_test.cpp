// MIDI BGMs through the binding on a synth of our own: the master volume per frame, pause and resume.
#include <gtest/gtest.h>

#include "audio_input/sound_fixture.h"
#include "platform/audio/midi_sequencer.h"
#include "support/midi_writer.h"

namespace tarn {
namespace {

using test::SoundFixture;

// Renders a constant 0.5 on both channels, so the output is the master gain times 0.5.
class ConstantSynth final : public MidiSynth {
public:
    // ConstantSynth takes every MIDI message and does nothing with it, so only Render affects what
    // the tests hear.
    void ChannelMessage(const uint8_t*, int) override {}
    void SystemExclusive(const uint8_t*, size_t) override {}
    void AllSoundOff() override {}
    void ResetControllers() override {}
    // Adds to the interleaved left/right buffer (frames * 2 floats) rather than overwriting it, so
    // a sample's level shows the gain applied to 0.5.
    void Render(float* out, int frames) override {
        for (int i = 0; i < frames * 2; ++i)
            out[i] += 0.5f;
    }
};

std::vector<uint8_t> Song() {
    test::MidiTrack track;
    // A single note on channel 0, key 60, switched off 96000 ticks later and followed by the end
    // of the track.
    track.NoteOn(0, 0, 60).NoteOff(96000, 0, 60).End(0);
    return test::WriteMidiFile(0, 480, {track});
}

// The library's gain for a master volume: ((v + 127) / 127)^2.
float MidiGain(int volume) {
    // Worked values: -12 gives 115/127 ≈ 0.906 and a gain of about 0.820; -125 gives 2/127 and a
    // gain of about 0.00025; any volume of 0 or more clamps to 1.
    const float level = std::clamp((volume + 127.0f) / 127.0f, 0.0f, 1.0f);
    return level * level;
}

int32_t PlayerState() {
    Ggs4PlayerStatus status{};
    // The size is passed so the player fills in only that much of the status.
    MidiPlayer::Instance().GetPlayerStatus(&status, sizeof status);
    return status.state;
}

class SoundMidi : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts with the player bound to ConstantSynth, so the output level shows the
        // gain the binding applied.
        ASSERT_EQ(MidiPlayer::LoadWith(std::make_unique<ConstantSynth>()), 0);
        song_ = f_.List(0, "song.mid", Song());
    }
    // A volume change as the BGM volume value makes it: a 3-frame fade from the volume in force.
    void ChangeVolume(int32_t volume) {
        link::SoundChannel channel = f_.sound().Channel(0);
        // fadeOrigin must be read before volume is overwritten, so the fade starts from the volume
        // in force.
        channel.fadeLeft = channel.fadeTotal = 3;
        channel.fadeOrigin = {channel.volume, channel.volume};
        channel.volume = volume;
        f_.sound().SetChannel(0, channel);
    }
    SoundFixture f_;
    int32_t song_ = 0;
};

TEST_F(SoundMidi, StartsSilentFadesInPausesAtZeroAndResumes) {
    f_.sound().Play(0, song_, 0, 0);
    EXPECT_TRUE(f_.sound().BgmPlaysThroughMidi());
    EXPECT_EQ(f_.sound().MidiListId(), song_ + 1);
    // The first 17 frames stay at -127, which makes the gain 0.
    EXPECT_NEAR(f_.Run(17).left, 0.0f, 1e-4f) << "-127 before the song starts";
    EXPECT_NEAR(f_.Frame().left, 0.5f * MidiGain(-125), 1e-3f) << "0 %: -139 shaped to -125";
    EXPECT_NEAR(f_.Frame().left, 0.5f * MidiGain(-12), 1e-3f) << "100 %: -12";
    // The player reports state 1 while playing and 2 once paused, as the later checks show.
    EXPECT_EQ(PlayerState(), 1);

    ChangeVolume(0);
    // Three fade frames plus one more, so the fade to 0 has ended.
    for (int frame = 0; frame < 4; ++frame)
        f_.Frame();
    EXPECT_EQ(f_.runtime.MidiPaused, 1) << "paused at the end of a fade to 0";
    EXPECT_EQ(PlayerState(), 2);

    ChangeVolume(100);
    f_.Frame();
    EXPECT_EQ(f_.runtime.MidiPaused, 0) << "resumed by the first update that raises it";
    EXPECT_EQ(PlayerState(), 1);
}

TEST_F(SoundMidi, StartsPausedAtVolumeZeroAndNotWithoutTheLibrary) {
    // With the BGM volume scale at 0 before Play, the song starts paused.
    f_.runtime.systemState.bgmVolumeScale = 0;
    f_.sound().Play(0, song_, 0, 0);
    EXPECT_EQ(f_.runtime.MidiPaused, 1);
    EXPECT_EQ(PlayerState(), 2);

    // A second fixture has MIDI marked as unavailable, so its BGM takes the other path and reports
    // nothing.
    SoundFixture other;
    const int32_t song = other.List(0, "song.mid", Song());
    other.runtime.MidiAvailable = 0;
    other.sound().Play(0, song, 0, 0);
    EXPECT_FALSE(other.sound().BgmPlaysThroughMidi());
    EXPECT_TRUE(other.recorder.reports.empty());
}

TEST_F(SoundMidi, AMissingMidiFileIsReportedOnceWhenTheListIsPrepared) {
    // The empty byte list stands for a missing file: Play reports it once and sets the flag to -1,
    // and the second Play adds no report.
    const int32_t gone = f_.List(0, "gone.mid", {});
    f_.sound().Play(0, gone, 0, 0);
    ASSERT_EQ(f_.recorder.reports.size(), 1u);
    EXPECT_EQ(f_.sound().MidiFlag(gone), -1);
    f_.sound().Play(0, gone, 0, 0);
    EXPECT_EQ(f_.recorder.reports.size(), 1u);
    EXPECT_FALSE(f_.sound().LoadListedSound(0, song_)) << "a MIDI BGM is not preloaded";
}

TEST(MidiPlayerBinding, UnboundForwardersAnswerFifteen) {
    // Unload is called first, so every forwarder runs with no library bound.
    MidiPlayer::Unload();
    EXPECT_FALSE(MidiPlayer::IsLoaded());
    MidiPlayer& midi = MidiPlayer::Instance();
    EXPECT_EQ(midi.OpenDevice(-1, nullptr), kMidiUnbound);
    EXPECT_EQ(midi.Play(1, 1, 0, 0, 0), kMidiUnbound);
    EXPECT_EQ(midi.AddListFromMemory("x", 1, 1, 1), kMidiUnbound);
    Ggs4SmfInformation info{};
    EXPECT_EQ(midi.GetSmfInformation(&info, sizeof info, 1), kMidiUnbound);
    midi.Stop(0);
    midi.Pause();
    MidiPlayer::Unload();
    // A second Unload with no instance loaded does nothing.
    MidiPlayer::Unload(); // without an instance: nothing
}

} // namespace
} // namespace tarn
