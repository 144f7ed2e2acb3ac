// The MIDI library's operations on the null device and the virtual clock, with a recording synth and with FluidSynth.
#include "platform/audio/audio_output.h"
#include "platform/audio/midi_library.h"
#include "platform/system/clock.h"

#include "support/midi_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <gtest/gtest.h>

namespace tarn {
namespace {

using test::MidiTrack;

// Runs the GGS4 MIDI functions with the clock replaced by a virtual one, so playback time moves
// only when a test advances it, while the audio output's tap collects every rendered stereo frame.
// CountingSynth stands in for a real synth and counts note-on messages, which lets the first test
// check position, length, looping, tempo and pause without sound. The other tests open the
// FluidSynth device and are skipped when no General MIDI SoundFont is found. TearDown closes the
// device, clears the song list and removes the tap and the clock, so each test starts from
// nothing.
class CountingSynth final : public MidiSynth {
public:
    explicit CountingSynth(int* notes) : notes_(notes) {}
    void ChannelMessage(const uint8_t* bytes, int) override {
        // Counts note-on status bytes on any channel through the pointer, so the test can read the
        // count while the library owns the synth.
        if ((bytes[0] & 0xF0) == 0x90) ++*notes_;
    }
    void SystemExclusive(const uint8_t*, size_t) override {}
    void AllSoundOff() override {}
    void ResetControllers() override {}
    void Render(float*, int) override {}

private:
    int* notes_;
};

class MidiLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The virtual clock is installed before anything starts, so no real time slips into
        // positions.
        SetClock(&clock_);
        // Shutdown comes before the tap is set, so output from an earlier test is not collected.
        AudioOutput::Shutdown();
        AudioOutput::SetTap(
            [this](const float* stereo, int frames) { out_.insert(out_.end(), stereo, stereo + frames * 2); });
    }
    void TearDown() override {
        GGS4CloseDevice();
        GGS4ClearList();
        AudioOutput::SetTap(nullptr);
        AudioOutput::Shutdown();
        SetClock(nullptr);
    }
    // 120 bpm, a chord every beat for four beats; 2000 ms long.
    static std::vector<uint8_t> Song() {
        MidiTrack track;
        track.Event(0, {0xC0, 0});
        for (int beat = 0; beat < 4; ++beat)
            track.NoteOn(beat == 0 ? 0 : 10, 0, 60).NoteOn(0, 0, 64).NoteOff(470, 0, 60).NoteOff(0, 0, 64);
        track.End(10);
        return test::WriteMidiFile(0, 480, {track});
    }
    // The tests also call this only to let the library catch up with the advanced clock before
    // they look at out_.
    Ggs4PlayerStatus Status() {
        Ggs4PlayerStatus status{};
        GGS4GetPlayerStatus(&status, sizeof status);
        return status;
    }
    VirtualClock clock_;
    std::vector<float> out_;
};

TEST_F(MidiLibraryTest, PlaysListedSongsWithPositionLengthAndTempo) {
    int notes = 0;
    auto song = Song();
    // Playing before a device is open is refused.
    EXPECT_EQ(GGS4Play(1, 1, 0, 0, 0), kGgs4NoDevice);
    ASSERT_EQ(Ggs4OpenDeviceWith(std::make_unique<CountingSynth>(&notes)), kGgs4Ok);
    EXPECT_EQ(GGS4AddListFromMemory(song.data(), static_cast<int>(song.size()), 1, 5), kGgs4Ok);
    // Only 10 bytes of the song cannot be parsed, so id 6 is never added and later lookups report
    // no such item.
    EXPECT_EQ(GGS4AddListFromMemory(song.data(), 10, 1, 6), kGgs4BadSong);
    Ggs4SmfInformation info{};
    ASSERT_EQ(GGS4GetSmfInformation(&info, sizeof info, 5), kGgs4Ok);
    EXPECT_EQ(info.lengthMs, 2000);
    EXPECT_EQ(GGS4GetSmfInformation(&info, sizeof info, 6), kGgs4NoListItem);

    GGS4SetMasterTempo(1.0f);
    // Loops song 5 from 250 ms, which is past the chord at 0, so that chord is never sent.
    ASSERT_EQ(GGS4Play(kGgs4PlayLoop, 5, 250, 0, 0), kGgs4Ok);
    EXPECT_EQ(Status().state, 1);
    EXPECT_EQ(Status().positionMs, 250);
    clock_.AdvanceMs(1000);
    EXPECT_NEAR(Status().positionMs, 1250, 2);
    // From 250 to 1250 ms the chords at 500 and 1000 ms play, each two notes.
    EXPECT_EQ(notes, 2 * 2); // the chords of 500 and 1000 ms
    GGS4SetMasterTempo(2.0f);
    clock_.AdvanceMs(500);
    // At tempo 2, 500 ms of clock moves 1000 ms of song: 1250 + 1000 = 2250, which loops to 250.
    EXPECT_NEAR(Status().positionMs, 250, 3); // 1250 + 1000 wraps round the 2000 ms song
    GGS4Pause();
    clock_.AdvanceMs(500);
    EXPECT_EQ(Status().state, 2);
    // While paused the position stays at 250 although the clock moved 500 ms.
    EXPECT_NEAR(Status().positionMs, 250, 3);
    GGS4Restart();
    GGS4Stop(0);
    EXPECT_EQ(Status().state, 0);

    GGS4DeleteListItem(5);
    // Once deleted, the item can no longer be played.
    EXPECT_EQ(GGS4Play(1, 5, 0, 0, 0), kGgs4NoListItem);
    GGS4CloseDevice();
    EXPECT_EQ(Status().state, 0);
}

TEST_F(MidiLibraryTest, FluidSynthRendersASongThatIsNotSilent) {
    if (!Ggs4LibraryAvailable()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    auto song = Song();
    ASSERT_EQ(GGS4OpenDevice(-1, nullptr), kGgs4Ok);
    ASSERT_EQ(GGS4AddListFromMemory(song.data(), static_cast<int>(song.size()), 1, 1), kGgs4Ok);
    GGS4SetMasterVolume(-12);
    ASSERT_EQ(GGS4Play(1, 1, 0, 0, 0), kGgs4Ok);
    clock_.AdvanceMs(600);
    Status();
    double energy = 0;
    for (float s : out_)
        energy += static_cast<double>(s) * s;
    // The RMS of all collected samples over 600 ms must be above 0.005, so the synth really
    // rendered notes.
    EXPECT_GT(std::sqrt(energy / static_cast<double>(out_.size())), 0.005);
    GGS4SetMasterVolume(-127);
    // The 100 ms after the volume drop let the gain finish gliding before the output is cleared
    // and checked for exact zeros.
    clock_.AdvanceMs(100);
    Status();
    out_.clear();
    clock_.AdvanceMs(100);
    Status();
    for (float s : out_)
        ASSERT_EQ(s, 0.0f);
}

// The SoundFont loads on a worker: what the game sends meanwhile waits for it and applies in order, and the first
// play waits for it.
TEST_F(MidiLibraryTest, ChangesSentWhileTheSoundFontLoadsApplyBeforeTheFirstNote) {
    if (!Ggs4LibraryAvailable()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    auto song = Song();
    ASSERT_EQ(GGS4OpenDevice(-1, nullptr), kGgs4Ok);
    ASSERT_EQ(GGS4AddListFromMemory(song.data(), static_cast<int>(song.size()), 1, 1), kGgs4Ok);
    // These calls reach the synth while the SoundFont may still be loading; they are applied in
    // order, so -127 is the volume that holds when play starts.
    GGS4SetMasterVolume(0);
    GGS4Stop(0);
    GGS4SetMasterVolume(-127); // the last volume sent holds: silence
    ASSERT_EQ(GGS4Play(1, 1, 500, 0, 0), kGgs4Ok);
    clock_.AdvanceMs(50); // the player's gain glides to the volume over its first 5 ms
    Status();
    out_.clear();
    clock_.AdvanceMs(250);
    const Ggs4PlayerStatus status = Status();
    EXPECT_EQ(status.state, 1);
    EXPECT_EQ(status.listId, 1);
    // The song started at 500 ms, and the clock then moved 50 + 250 ms, giving 800.
    EXPECT_NEAR(status.positionMs, 800, 3);
    ASSERT_FALSE(out_.empty());
    for (float s : out_)
        ASSERT_EQ(s, 0.0f);
}

// A SoundFont file that does not load shows only when the synth is needed: the device then stays closed.
TEST_F(MidiLibraryTest, ASoundFontThatFailsToLoadLeavesTheDeviceClosed) {
    const std::string path = ::testing::TempDir() + "not_a_soundfont.sf2";
    // The file has a RIFF tag but is not a SoundFont, so it can be found but fails to load.
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fputs("RIFF but not a SoundFont", file);
        std::fclose(file);
    }
    setenv("TARN_SOUNDFONT", path.c_str(), 1);
    auto song = Song();
    // Opening succeeds because the SoundFont is not loaded until the synth is needed.
    EXPECT_EQ(GGS4OpenDevice(-1, nullptr), kGgs4Ok);
    ASSERT_EQ(GGS4AddListFromMemory(song.data(), static_cast<int>(song.size()), 1, 1), kGgs4Ok);
    GGS4SetMasterVolume(-20);
    // The failed load shows at the first play, which then reports no device, and the player stays
    // stopped.
    EXPECT_EQ(GGS4Play(1, 1, 0, 0, 0), kGgs4NoDevice);
    EXPECT_EQ(Status().state, 0);
    GGS4CloseDevice();
    unsetenv("TARN_SOUNDFONT");
    std::remove(path.c_str());
}

TEST_F(MidiLibraryTest, WithoutASoundFontTheLibraryIsMissing) {
    setenv("TARN_SOUNDFONT", "/nonexistent/none.sf2", 1);
    EXPECT_FALSE(Ggs4LibraryAvailable());
    // With the SoundFont path pointing at a missing file, opening fails with kGgs4NoSoundFont
    // instead of kGgs4NoDevice.
    EXPECT_EQ(GGS4OpenDevice(-1100, nullptr), kGgs4NoSoundFont);
    unsetenv("TARN_SOUNDFONT");
}

} // namespace
} // namespace tarn
