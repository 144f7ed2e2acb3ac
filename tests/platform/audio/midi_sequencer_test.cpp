// The MIDI file reader and the sequencer's timing, against a synth that records when each event arrives.
#include "platform/audio/midi_sequencer.h"
#include "platform/audio/smf_song.h"

#include "support/midi_writer.h"

#include <gtest/gtest.h>
#include <memory>

namespace tarn {
namespace {

using test::MidiTrack;
using test::WriteMidiFile;

// Output rate in frames per second, shared by every sequencer here and by RecordingSynth's
// conversion of rendered frames to milliseconds.
constexpr int kRate = 44100;
// Length in milliseconds of one sequencer step of kStepFrames frames; ExpectTimes allows an event
// to arrive up to one such step early.
constexpr double kStepMs = MidiSequencer::kStepFrames * 1000.0 / kRate;

// One channel message as the synth saw it, stamped with the output time at which it came in.
struct Received {
    double ms; // output time at which the event reached the synth
    // Status byte, then up to two data bytes; those the message lacks are stored as zero.
    uint8_t bytes[3];
};

// Synth double that records instead of sounding: each message is stamped with the frames rendered
// so far, so its time is where in the output the sequencer delivered it.
class RecordingSynth final : public MidiSynth {
public:
    void ChannelMessage(const uint8_t* bytes, int size) override {
        // Time comes from frames_ at arrival, e.g. 22050 frames at 44100 Hz give 500 ms.
        Received r{frames_ * 1000.0 / kRate,
                   {bytes[0], size > 1 ? bytes[1] : uint8_t{0}, size > 2 ? bytes[2] : uint8_t{0}}};
        received.push_back(r);
    }
    void SystemExclusive(const uint8_t*, size_t size) override { sysexSizes.push_back(size); }
    void AllSoundOff() override { ++soundOffs; }
    void ResetControllers() override {}
    // Adds 0.5 to each of the frames * 2 interleaved samples instead of overwriting them, so a
    // zeroed buffer shows exactly what gain the sequencer applied; frames_ advances the clock that
    // ChannelMessage reads.
    void Render(float* out, int frames) override {
        for (int i = 0; i < frames * 2; ++i)
            out[i] += 0.5f;
        frames_ += frames;
    }
    // Keeps messages whose status has high nibble 0x9, on any channel.
    std::vector<Received> NotesOn() const {
        std::vector<Received> notes;
        for (const auto& r : received)
            if ((r.bytes[0] & 0xF0) == 0x90) notes.push_back(r);
        return notes;
    }
    std::vector<Received> received;
    std::vector<size_t> sysexSizes;
    int soundOffs = 0;
    int64_t frames_ = 0;
};

// A parse failure is reported with the parser's message, but the song is still returned so the
// test carries on.
std::shared_ptr<SmfSong> Parse(const std::vector<uint8_t>& image) {
    auto song = std::make_shared<SmfSong>();
    std::string error;
    EXPECT_TRUE(ParseSmf(image.data(), image.size(), *song, &error)) << error;
    return song;
}

// Format 1, 480 ticks a beat: 120 bpm for two beats, then 240 bpm; notes on beats 1, 2 and 3; ends on beat 4.
// In song time: notes at 500, 1000 and 1250 ms; the end at 1500 ms.
std::vector<uint8_t> TempoChangeSong() {
    // 500000 µs a quarter at tick 0, then 250000 from tick 960; End's delta of 960 puts the track
    // end at tick 1920.
    MidiTrack tempo;
    tempo.Tempo(0, 500000).Tempo(960, 250000).End(960);
    MidiTrack notes;
    // Deltas put the notes at ticks 480, 960 and 1440 and the note off and end at 1920, i.e. 500,
    // 1000, 1250 and 1500 ms.
    notes.NoteOn(480, 0, 60).NoteOn(480, 0, 62).NoteOn(480, 0, 64).NoteOff(480, 0, 64).End(0);
    return WriteMidiFile(1, 480, {tempo, notes});
}

void RenderMs(MidiSequencer& sequencer, double ms) {
    std::vector<float> out(static_cast<size_t>(ms * kRate / 1000) * 2);
    for (size_t at = 0; at < out.size() / 2;) { // uneven blocks, as a device asks for them
        // Blocks of 517 frames when the position is a multiple of 3, else 1024, cut to what
        // remains: 0 → 517, 517 → 1024, 1541 → 1024, 2565 → 517.
        int n = static_cast<int>(std::min<size_t>(out.size() / 2 - at, at % 3 == 0 ? 517 : 1024));
        sequencer.Render(out.data() + at * 2, n);
        at += static_cast<size_t>(n);
    }
}

// Each note must arrive at or before its song time and less than one step before it.
void ExpectTimes(const std::vector<Received>& notes, std::initializer_list<double> times) {
    ASSERT_EQ(notes.size(), times.size());
    size_t i = 0;
    for (double t : times) {
        EXPECT_LE(notes[i].ms, t) << "note " << i;
        // The 1e-9 keeps an arrival exactly one step early from failing on rounding.
        EXPECT_GT(notes[i].ms, t - kStepMs - 1e-9) << "note " << i;
        ++i;
    }
}

TEST(MidiSequencer, FollowsTheTempoMapAndReportsPositionAndLength) {
    auto song = Parse(TempoChangeSong());
    EXPECT_DOUBLE_EQ(song->lengthUs(), 1500000.0);
    EXPECT_EQ(song->trackCount, 2);
    RecordingSynth synth;
    MidiSequencer sequencer(synth, kRate);
    // Starts at 0 ms, without loop or key shift.
    sequencer.Play(song, 0, false, 0, 0);
    RenderMs(sequencer, 1100);
    EXPECT_NEAR(sequencer.positionUs() / 1000, 1100, kStepMs);
    EXPECT_EQ(sequencer.currentUsPerQuarter(), 250000u);
    // Tick 960 is reached at 1000 ms; the next 100 ms at 250 ms a quarter add 100 * 480 / 250 =
    // 192 ticks.
    EXPECT_NEAR(static_cast<double>(sequencer.positionTick()), 960 + 100 * 480 / 250.0, 4);
    // Brings output to 2000 ms, past the 1500 ms end, so the song has stopped and its position
    // rests at the length.
    RenderMs(sequencer, 900);
    ExpectTimes(synth.NotesOn(), {500, 1000, 1250});
    EXPECT_EQ(sequencer.state(), MidiState::Stopped);
    EXPECT_DOUBLE_EQ(sequencer.positionUs(), 1500000.0);
}

TEST(MidiSequencer, MasterTempoScalesPlaybackButNotSongTime) {
    RecordingSynth synth;
    MidiSequencer sequencer(synth, kRate);
    // Twice as fast: song time runs at double the output time.
    sequencer.SetMasterTempo(2.0f);
    sequencer.Play(Parse(TempoChangeSong()), 0, false, 0, 0);
    RenderMs(sequencer, 400);
    // 400 output ms are 800 song ms; the note at 500 song ms came out at 250 output ms.
    EXPECT_NEAR(sequencer.positionUs() / 1000, 800, 2 * kStepMs);
    sequencer.SetMasterTempo(0.5f);
    // At half speed the note at 1000 song ms comes 200 song ms after 800, i.e. 400 output ms after
    // 400; the note at 1250 is not reached.
    RenderMs(sequencer, 500); // song time 800 + 250
    ExpectTimes(synth.NotesOn(), {250, 400 + (1000 - 800) * 2});
}

TEST(MidiSequencer, LoopsBackToTheLoopMarkAndStopsAtTheEndWithoutLoop) {
    // 120 bpm: the loop mark (controller 111) at 500 ms, a note at 750 ms, the end at 1500 ms.
    MidiTrack track;
    // Ticks: mark at 480 (500 ms), note on at 720 (750 ms), off at 960, end at 1440 (1500 ms).
    track.Controller(480, 0, 111, 0).NoteOn(240, 0, 60).NoteOff(240, 0, 60).End(480);
    auto song = Parse(WriteMidiFile(0, 480, {track}));
    EXPECT_EQ(song->loopTick, 480);
    RecordingSynth synth;
    MidiSequencer sequencer(synth, kRate);
    sequencer.Play(song, 0, true, 0, 0);
    RenderMs(sequencer, 2900);
    // Each lap after the first runs from 500 to 1500 ms, 1000 ms long, so the note returns every
    // 1000 ms.
    ExpectTimes(synth.NotesOn(), {750, 1750, 2750});
    // 1500 ms reach the end once, the other 1400 ms wrap: 500 + 400 = 900 ms.
    EXPECT_NEAR(sequencer.positionUs() / 1000, 500 + (2900 - 1500) % 1000, kStepMs);
    EXPECT_EQ(sequencer.state(), MidiState::Playing);

    RecordingSynth once;
    MidiSequencer plain(once, kRate);
    plain.Play(song, 0, false, 0, 0);
    RenderMs(plain, 2900);
    EXPECT_EQ(once.NotesOn().size(), 1u);
    EXPECT_EQ(plain.state(), MidiState::Stopped);
}

TEST(MidiSequencer, StartPositionSetsInstrumentsUpButSkipsEarlierNotes) {
    MidiTrack track;
    // Program change and first note at tick 0, volume controller at tick 240 (250 ms), second note
    // at tick 960 (1000 ms), end at 1440.
    track.Event(0, {0xC0, 40}).NoteOn(0, 0, 60).Controller(240, 0, 7, 90).NoteOn(720, 0, 62).End(480);
    RecordingSynth synth;
    MidiSequencer sequencer(synth, kRate);
    // Start 600 ms into the song: the controller lies before it, the note at 1000 ms after it.
    sequencer.Play(Parse(WriteMidiFile(0, 480, {track})), 600, false, 0, 0);
    ASSERT_EQ(synth.received.size(), 2u); // program and controller at once
    EXPECT_EQ(synth.received[0].bytes[0], 0xC0);
    EXPECT_EQ(synth.received[1].bytes[1], 7);
    RenderMs(sequencer, 500);
    // The note at 1000 song ms sounds 1000 - 600 = 400 output ms after the start.
    ExpectTimes(synth.NotesOn(), {400});
}

TEST(MidiSequencer, KeyShiftSparesDrumsAndPauseHoldsThePosition) {
    MidiTrack track;
    // Three notes at tick 0 on channels 0, 9 and 1, and another on channel 0 at tick 960 (1000
    // ms).
    track.NoteOn(0, 0, 60).NoteOn(0, 9, 36).NoteOn(0, 1, 126).NoteOn(960, 0, 60).End(960);
    RecordingSynth synth;
    MidiSequencer sequencer(synth, kRate);
    // Key shift of 3 semitones.
    sequencer.Play(Parse(WriteMidiFile(0, 480, {track})), 0, false, 3, 0);
    RenderMs(sequencer, 300);
    auto notes = synth.NotesOn();
    ASSERT_EQ(notes.size(), 2u); // 126 + 3 leaves the keyboard and is dropped
    // 60 + 3 on channel 0.
    EXPECT_EQ(notes[0].bytes[1], 63);
    // Channel 9 carries drums, so note 36 stays unshifted.
    EXPECT_EQ(notes[1].bytes[1], 36);
    int offsBefore = synth.soundOffs;
    sequencer.Pause();
    EXPECT_EQ(synth.soundOffs, offsBefore + 1);
    double held = sequencer.positionUs();
    // While paused, rendering neither moves the position nor sends events.
    RenderMs(sequencer, 2000);
    EXPECT_EQ(sequencer.positionUs(), held);
    EXPECT_EQ(synth.NotesOn().size(), 2u);
    // Resumes from about 300 ms, so 800 ms more reach the note at 1000 ms.
    sequencer.Restart();
    RenderMs(sequencer, 800);
    EXPECT_EQ(synth.NotesOn().size(), 3u);
}

TEST(MidiSequencer, MasterGainAndFadesRampTheOutput) {
    MidiTrack track;
    // A long end keeps the looping song playing throughout the test.
    track.NoteOn(0, 0, 60).End(48000);
    RecordingSynth synth;
    MidiSequencer sequencer(synth, kRate);
    sequencer.SetMasterGain(0.0f);
    sequencer.Play(Parse(WriteMidiFile(0, 480, {track})), 0, true, 0, 0);
    // 4410 frames of 100 ms, zeroed because the synth adds to the buffer.
    std::vector<float> out(4410 * 2, 0.0f);
    sequencer.Render(out.data(), 4410);
    EXPECT_EQ(out.back(), 0.0f);
    sequencer.SetMasterGain(1.0f);
    std::fill(out.begin(), out.end(), 0.0f);
    sequencer.Render(out.data(), 4410);
    EXPECT_NEAR(out[0], 0.5f / 220, 1e-6); // ramps up
    // By the block's end the gain has reached full, leaving the synth's 0.5 unscaled.
    EXPECT_FLOAT_EQ(out.back(), 0.5f);
    sequencer.Stop(50);
    // 100 ms of output is long enough for the stop begun by Stop(50) to finish.
    RenderMs(sequencer, 100);
    EXPECT_EQ(sequencer.state(), MidiState::Stopped);
}

TEST(SmfSong, ReadsRunningStatusSysexTimeCodeAndRmid) {
    MidiTrack track;
    // The second event uses running status and omits 0x90; the sysex gives length 3, then 7E 09
    // F7. Ticks are 0, 10 and 20; the end comes at 25.
    track.Event(0, {0x90, 60, 100}).Event(10, {62, 100}).Event(10, {0xF0, 0x03, 0x7E, 0x09, 0xF7}).End(5);
    auto image = WriteMidiFile(0, 96, {track});
    auto song = Parse(image);
    // Two notes and the sysex; the end of track is not kept as an event.
    ASSERT_EQ(song->events.size(), 3u);
    EXPECT_EQ(song->events[1].bytes[0], 0x90);
    EXPECT_EQ(song->events[1].bytes[1], 62);
    EXPECT_EQ(song->events[2].bytes[0], 0xF0);
    EXPECT_EQ(song->events[2].sysexLength, 3u);
    EXPECT_EQ(song->endTick, 25u);

    // RIFF header with a zero size, form RMID, then a "data" chunk whose little-endian length is
    // appended next.
    std::vector<uint8_t> rmid = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'};
    uint32_t n = static_cast<uint32_t>(image.size());
    rmid.insert(rmid.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)});
    rmid.insert(rmid.end(), image.begin(), image.end());
    EXPECT_EQ(Parse(rmid)->events.size(), 3u);

    auto timeCode = WriteMidiFile(0, 0xE728, {track}); // 25 frames of 40 ticks: 1000 ticks a second
    // End tick 25 at 1000 ticks a second is 25 ms.
    EXPECT_DOUBLE_EQ(Parse(timeCode)->lengthUs(), 25000.0);
}

TEST(SmfSong, RefusesDamagedFiles) {
    MidiTrack good;
    good.NoteOn(0, 0, 60).End(10);
    auto base = WriteMidiFile(0, 480, {good});
    auto withTrack = [](std::vector<uint8_t> body) {
        // Header for format 0, one track, 480 ticks a beat; the track length's top three bytes are
        // zero, so the body must stay under 256 bytes.
        std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0};
        file.push_back(static_cast<uint8_t>(body.size()));
        file.insert(file.end(), body.begin(), body.end());
        return file;
    };
    struct Case {
        const char* why;
        std::vector<uint8_t> image;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"cut header", std::vector<uint8_t>(base.begin(), base.begin() + 10)},
        {"format 2",
         [&] {
             auto f = base;
             // Byte 9 is the low byte of the format.
             f[9] = 2;
             return f;
         }()},
        {"zero division",
         [&] {
             auto f = base;
             // Bytes 12 and 13 hold the division.
             f[12] = f[13] = 0;
             return f;
         }()},
        {"no track", std::vector<uint8_t>(base.begin(), base.begin() + 14)},
        {"data without status", withTrack({0x00, 0x3C, 0x40})},
        {"delta of five bytes", withTrack({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40})},
        {"meta longer than track", withTrack({0x00, 0xFF, 0x01, 0x20, 'a'})},
        {"event cut", withTrack({0x00, 0x90, 0x3C})},
        {"data byte with top bit", withTrack({0x00, 0x90, 0x3C, 0x80})},
        {"sysex longer than track", withTrack({0x00, 0xF0, 0x7F, 0x01})},
    };
    // Each case must be refused and must leave an error message.
    for (const auto& c : cases) {
        SmfSong song;
        std::string error;
        EXPECT_FALSE(ParseSmf(c.image.data(), c.image.size(), song, &error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
}

} // namespace
} // namespace tarn
