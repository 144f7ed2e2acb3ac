// The kit's sounds on the null device and the virtual clock: loops, seeks, positions, overlaps, fades, handles.
#include "platform/audio/audio_output.h"
#include "platform/audio/sound_handles.h"
#include "platform/audio/sound_voice.h"
#include "platform/system/clock.h"
#include "platform/system/handle.h"

#include "support/sound_writer.h"
#include "support/test_paths.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

namespace tarn {
namespace {

using test::CountOf;

// Fixture running the sound kit on the virtual clock; the tap collects each mixed stereo block and
// its frame count, and the load settings are reset for each test.
class SoundHandlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock(&clock_);
        // Drops any output left by an earlier test before the tap is set.
        AudioOutput::Shutdown();
        AudioOutput::SetTap([this](const float* stereo, int frames) {
            left_.insert(left_.end(), stereo, stereo + frames * 2);
            blockSizes_.push_back(frames);
        });
        SndSetLoadMode(0);
        SndSetLoadIgnoreLoopTags(0);
        SndSetOldVolumeCurve(0);
    }
    // Sounds go first, then the tap, the output and finally the clock.
    void TearDown() override {
        SndDeleteAll(0);
        AudioOutput::SetTap(nullptr);
        AudioOutput::Shutdown();
        SetClock(nullptr);
    }
    // Default overlap of 3 voices per sound.
    SoundHandle Load(const std::vector<uint8_t>& image, int overlap = 3) {
        return LoadSoundMemByMemImageBase(image.data(), static_cast<int64_t>(image.size()), overlap, -1);
    }
    // Runs the clock on by `frames` output frames in uneven steps, so that blocks of odd sizes are mixed.
    void RunFrames(int64_t frames) {
        static const int steps[] = {7, 331, 1024, 1, 97, 2048, 513};
        int64_t target = rendered_ + frames;
        for (size_t i = 0; rendered_ < target; ++i) {
            rendered_ = std::min(target, rendered_ + steps[i % 7]);
            // Rounds the time up, so the clock always covers at least the frames counted in
            // rendered_.
            int64_t us = (rendered_ * 1000000 + kOutputRate - 1) / kOutputRate;
            clock_.WaitUs(us - clock_.NowUs());
            // The output mixes up to the advanced clock, and the tap receives those frames.
            AudioOutput::Instance().CatchUp();
        }
    }
    // Maps the left sample of each frame back to its source frame index.
    std::vector<int64_t> Counts(size_t from, size_t count) const {
        std::vector<int64_t> counts;
        for (size_t i = from; i < from + count; ++i)
            counts.push_back(CountOf(left_[i * 2]));
        return counts;
    }
    size_t framesOut() const { return left_.size() / 2; }

    VirtualClock clock_;
    std::vector<float> left_;
    std::vector<int> blockSizes_;
    int64_t rendered_ = 0;
};

TEST_F(SoundHandlesTest, LoopSeamIsSampleExactAcrossOddBlocks) {
    for (int mode : {0, 2}) { // decoded whole and decoded while playing
        SCOPED_TRACE(mode);
        SndSetLoadMode(mode);
        SoundHandle h = Load(test::WriteWavImage(test::CountingSignal(400, 2), 2, kOutputRate));
        ASSERT_GT(h, 0);
        // Loop back at 100 and jump at 150: frames 0 to 149 once, then 100 to 149 again and again,
        // a lap of 50.
        SndSetLoopBackSample(100, h);
        SndSetLoopStartSample(150, h);
        size_t start = framesOut();
        ASSERT_EQ(SndPlay(h, kSndPlayLoop, 1), 0);
        // The first pass plus 40 laps.
        RunFrames(150 + 50 * 40);
        std::vector<int64_t> counts = Counts(start, 150 + 50 * 40);
        for (size_t i = 0; i < counts.size(); ++i) {
            int64_t expected = i < 150 ? static_cast<int64_t>(i) : 100 + static_cast<int64_t>((i - 150) % 50);
            ASSERT_EQ(counts[i], expected) << "output frame " << i;
        }
        SndDeleteHandle(h);
    }
    // Proves the mix saw more than three block sizes.
    EXPECT_GT(std::set<int>(blockSizes_.begin(), blockSizes_.end()).size(), 3u);
}

TEST_F(SoundHandlesTest, LoopTagsOfTheFileLoopAndPositionStaysInTheLoop) {
    // 1000 frames, looping from 800 back to 300 by its own tags.
    auto image = test::WriteOggVorbisImage(test::SineSignal(1000, 2, 50.0, 0.4f), 2, kOutputRate,
                                           {"LOOPSTART=300", "LOOPLENGTH=500"});
    SndSetLoadMode(2);
    SoundHandle h = Load(image);
    ASSERT_GT(h, 0);
    // 1000 frames in whole milliseconds, truncated.
    EXPECT_EQ(SndGetLengthMs(h), 1000 * 1000 / kOutputRate);
    SndPlay(h, kSndPlayLoop, 1);
    // 800 frames to the jump point, three laps of 500, and 441 frames into a fourth.
    RunFrames(800 + 500 * 3 + 441);
    EXPECT_EQ(SndIsPlaying(h), 1);
    EXPECT_EQ(SndGetPositionMs(h), (300 + 441) * 1000 / kOutputRate);

    // A loop-back point set by the caller drops the tag's jump point: the sound plays to its end first.
    SoundHandle back = Load(image);
    SndSetLoopBackSample(300, back);
    SndPlay(back, kSndPlayLoop, 1);
    // Plays all 1000 frames, then 441 from 300.
    RunFrames(1000 + 441);
    EXPECT_EQ(SndGetPositionMs(back), (300 + 441) * 1000 / kOutputRate);

    // With tags ignored the sound plays once: still playing after 999 frames, done after 1001.
    SndSetLoadIgnoreLoopTags(1);
    SoundHandle plain = Load(image);
    SndPlay(plain, kSndPlayBack, 1);
    RunFrames(999);
    EXPECT_EQ(SndIsPlaying(plain), 1);
    RunFrames(2);
    EXPECT_EQ(SndIsPlaying(plain), 0);
}

TEST_F(SoundHandlesTest, LoopBackWithoutJumpPlaysToTheEndFirst) {
    SoundHandle h = Load(test::WriteWavImage(test::CountingSignal(200, 1), 1, kOutputRate));
    // With no jump point the sound plays to frame 199, then loops 120 to 199.
    SndSetLoopBackSample(120, h);
    size_t start = framesOut();
    SndPlay(h, kSndPlayLoop, 1);
    RunFrames(200 + 80 + 5);
    std::vector<int64_t> counts = Counts(start, 285);
    EXPECT_EQ(counts[199], 199);
    EXPECT_EQ(counts[200], 120);
    // Frame 280 is 80 frames after 200, one full lap of 80, so back at 120.
    EXPECT_EQ(counts[280], 120);
}

TEST_F(SoundHandlesTest, LoopSeamStaysSmoothWithARateChange) {
    // A loop of exactly 4 periods of a sine: seamless in the source, so a smooth output proves the resampler's
    // state runs on across the seam.
    const double period = 100.0;
    SoundHandle h = Load(test::WriteWavImage(test::SineSignal(1000, 2, period, 0.5f), 2, kOutputRate));
    // Loop from 600 back to 200: 400 frames, four periods of 100.
    SndSetLoopBackSample(200, h);
    SndSetLoopStartSample(600, h);
    // Plays at 1.5 times the source rate.
    SndSetFrequency(kOutputRate * 3 / 2, h);
    EXPECT_EQ(SndGetFrequency(h), kOutputRate * 3 / 2);
    size_t start = framesOut();
    SndPlay(h, kSndPlayLoop, 1);
    RunFrames(6000);
    // The largest step of a sine of this period at 1.5 times the rate, with room for the filter's ripple.
    const double maxStep = 0.5 * 2 * 3.14159265 / period * 1.5 * 1.15;
    double largest = 0;
    for (size_t i = start + 100; i + 1 < start + 6000; ++i)
        largest = std::max<double>(largest, std::abs(left_[(i + 1) * 2] - left_[i * 2]));
    EXPECT_LT(largest, maxStep);
    // A step this large shows the sine did sound.
    EXPECT_GT(largest, maxStep * 0.7); // it did play
    EXPECT_EQ(SndIsPlaying(h), 1);
    // -1 restores the sound's own rate, which is kOutputRate here.
    SndSetFrequency(-1, h);
    EXPECT_EQ(SndGetFrequency(h), kOutputRate);
}

TEST_F(SoundHandlesTest, SeekLandsOnTheSampleAndPositionFollowsTheClock) {
    SoundHandle h = Load(test::WriteWavImage(test::CountingSignal(30000, 2), 2, kOutputRate));
    EXPECT_EQ(SndGetLengthMs(h), 30000 * 1000 / kOutputRate);
    // Seeks the stopped sound to 250 ms.
    ASSERT_EQ(SndSeekMs(250, h), 0);
    EXPECT_EQ(SndGetPositionMs(h), 250);
    size_t start = framesOut();
    // With 0 the play starts where the seek left it; with 1, as below, it starts over at 0.
    SndPlay(h, kSndPlayBack, 0);
    RunFrames(10);
    EXPECT_EQ(Counts(start, 1)[0], 250 * kOutputRate / 1000);
    // The clock moves without mixing, yet the position follows the clock.
    clock_.AdvanceMs(100);
    EXPECT_EQ(SndGetPositionMs(h), 350);
    SndStop(h);
    EXPECT_EQ(SndIsPlaying(h), 0);
    clock_.AdvanceMs(100);
    EXPECT_EQ(SndGetPositionMs(h), 350); // a stopped sound keeps its place
    SndPlay(h, kSndPlayBack, 1);
    EXPECT_EQ(SndGetPositionMs(h), 0);
}

TEST_F(SoundHandlesTest, AnEffectPlayedThreeTimesOverlapsAndAFourthTakesTheOldestPlace) {
    // Mono counting sound with room for 3 voices at once.
    SoundHandle h = Load(test::WriteWavImage(test::CountingSignal(5000, 1), 1, kOutputRate), 3);
    size_t start = framesOut();
    SndPlay(h, kSndPlayBack, 1);
    RunFrames(100);
    SndPlay(h, kSndPlayBack, 1);
    RunFrames(100);
    SndPlay(h, kSndPlayBack, 1);
    RunFrames(100);
    // At frame 250 the voices started at 0, 100 and 200 play frames 250, 150 and 50, and their
    // samples add.
    EXPECT_EQ(Counts(start + 250, 1)[0], 250 + 150 + 50);
    SndPlay(h, kSndPlayBack, 1); // the one started first gives way
    RunFrames(10);
    // At frame 305 the fourth voice started at 300 gives 5; the others are at 205 and 105.
    EXPECT_EQ(Counts(start + 305, 1)[0], 105 + 5 + 205);
    SndStop(h);
    RunFrames(10);
    // Stop silences all voices of the sound.
    EXPECT_EQ(Counts(start + 315, 1)[0], 0);
}

TEST_F(SoundHandlesTest, CrossFadeKeepsBothStreamsUntilTheOutgoingOneStops) {
    SndSetLoadMode(2);
    SoundHandle outgoing = Load(test::WriteWavImage(test::ConstantSignal(4410, 2, 0.25f), 2, kOutputRate));
    SoundHandle incoming = Load(test::WriteWavImage(test::ConstantSignal(4410, 2, 0.125f), 2, kOutputRate));
    SndPlay(outgoing, kSndPlayLoop, 1);
    RunFrames(1000);
    SndSetVolume(0, incoming);
    SndPlay(incoming, kSndPlayLoop, 1);
    for (int step = 0; step <= 10; ++step) { // a fade of ten frames of the game
        // Outgoing falls from 255 to 5 while incoming climbs from 5 to 255.
        SndSetVolume(255 - step * 25, outgoing);
        SndSetVolume(step * 25 + 5, incoming);
        RunFrames(735);
        EXPECT_EQ(SndIsPlaying(outgoing), 1);
        EXPECT_EQ(SndIsPlaying(incoming), 1);
    }
    // Gain is the square of volume / 255: outgoing at 5 adds 0.25 * (5/255)^2 to incoming at full.
    EXPECT_NEAR(left_.back(), 0.25f * std::pow(5 / 255.0f, 2) + 0.125f, 1e-4);
    SndStop(outgoing);
    RunFrames(735);
    EXPECT_NEAR(left_.back(), 0.125f, 1e-4);
    EXPECT_EQ(SndIsPlaying(incoming), 1);
}

TEST_F(SoundHandlesTest, VolumeStepIsRampedWithoutAJump) {
    SoundHandle h = Load(test::WriteWavImage(test::ConstantSignal(44100, 2, 0.5f), 2, kOutputRate));
    size_t start = framesOut();
    SndPlay(h, kSndPlayLoop, 1);
    RunFrames(1000);
    SndSetVolume(0, h);
    RunFrames(500);
    SndSetVolume(255, h);
    RunFrames(500);
    EXPECT_EQ(left_[start * 2], 0.5f); // a new play starts at its volume
    double largest = 0;
    for (size_t i = start; i + 1 < framesOut(); ++i)
        largest = std::max<double>(largest, std::abs(left_[(i + 1) * 2] - left_[i * 2]));
    // No step between frames exceeds 0.5 spread over kVolumeRampFrames, so gain changes are ramped
    // linearly rather than jumped.
    EXPECT_LE(largest, 0.5 / kVolumeRampFrames + 1e-6);
    // 400 frames after volume 0 was set, the ramp has ended in silence.
    EXPECT_FLOAT_EQ(left_[(start + 1400) * 2], 0.0f);
    EXPECT_FLOAT_EQ(left_.back(), 0.5f);
}

TEST_F(SoundHandlesTest, OldVolumeCurveIsChosenForLaterVolumeChanges) {
    SoundHandle h = Load(test::WriteWavImage(test::ConstantSignal(44100, 2, 0.5f), 2, kOutputRate));
    SndSetVolume(100, h);
    SndPlay(h, kSndPlayLoop, 1);
    RunFrames(500);
    // The new curve: (100 / 255) squared.
    EXPECT_NEAR(left_.back(), 0.5f * (100 / 255.0f) * (100 / 255.0f), 1e-5);
    SndSetOldVolumeCurve(1);
    // The curve is applied at the next volume change, so the same volume is set again.
    SndSetVolume(100, h);
    RunFrames(500);
    EXPECT_NEAR(left_.back(), 0.5f * std::sqrt(100 / 255.0f), 1e-5);
}

TEST_F(SoundHandlesTest, HandlesAreNeverReusedAndNoneNamesEverySound) {
    auto image = test::WriteWavImage(test::CountingSignal(100, 1), 1, kOutputRate);
    std::vector<uint8_t> junk(64, 0x55);
    EXPECT_EQ(Load(junk), -1);
    EXPECT_EQ(LoadSoundMemByMemImageBase(nullptr, 10, 1), -1);
    SoundHandle first = Load(image);
    ASSERT_GT(first, 0);
    EXPECT_TRUE(IsSoundHandle(first));
    EXPECT_EQ(HandleDelete(first), 0);
    SoundHandle second = Load(image);
    EXPECT_NE(second, first);
    // Deleted id, -1, 0, a neighbour and the live id with bit 20 flipped must all be refused by
    // each call.
    for (SoundHandle stale : {first, -1, 0, first + 1, second ^ (1 << 20)}) {
        SCOPED_TRACE(stale);
        EXPECT_EQ(SndPlay(stale, kSndPlayBack, 1), -1);
        EXPECT_EQ(SndIsPlaying(stale), -1);
        EXPECT_EQ(SndGetPositionMs(stale), -1);
        EXPECT_EQ(SndSetVolume(100, stale), -1);
        EXPECT_EQ(HandleDelete(stale), -1);
    }
    EXPECT_EQ(SndPlay(second, kSndPlayBack, 1), 0);
    EXPECT_EQ(SndIsPlaying(second), 1);
    SndDeleteAll(0);
    // SndDeleteAll invalidates the handle, so queries on it answer -1.
    EXPECT_EQ(SndIsPlaying(second), -1);
    std::set<SoundHandle> seen;
    for (int i = 0; i < 2000; ++i) { // one slot over and over, past its generations: every id is new
        SoundHandle h = Load(image);
        ASSERT_TRUE(seen.insert(h).second);
        SndDeleteHandle(h);
    }
}

TEST_F(SoundHandlesTest, DumpWritesTheRenderedSoundAsWav) {
    test::TempDir dir;
    std::string path = dir.str() + "/out.wav";
    // With this variable set, the output opened next writes what it mixes to the given WAV file.
    setenv("TARN_AUDIO_DUMP", path.c_str(), 1);
    AudioOutput::Shutdown();
    SoundHandle h = Load(test::WriteWavImage(test::ConstantSignal(441, 2, 0.5f), 2, kOutputRate));
    SndPlay(h, kSndPlayBack, 1);
    // 20 ms at 44100 Hz is the 882 frames checked below; the query that follows lets the output
    // mix up to the clock.
    clock_.AdvanceMs(20);
    SndIsPlaying(h);
    unsetenv("TARN_AUDIO_DUMP");
    // Shutting down closes the dump file.
    AudioOutput::Shutdown();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 44-byte header plus 882 frames of two 16-bit channels.
    ASSERT_EQ(bytes.size(), 44u + 882 * 4);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(bytes[40] | bytes[41] << 8, 882 * 4);
    int16_t first = static_cast<int16_t>(bytes[44] | bytes[45] << 8);
    int16_t after = static_cast<int16_t>(bytes[44 + 500 * 4] | bytes[45 + 500 * 4] << 8);
    // 0.5 scaled to 16 bits is 16383; after 500 frames the 441-frame sound is over.
    EXPECT_EQ(first, 16383);
    EXPECT_EQ(after, 0);
}

// The threaded path: SDL's dummy driver mixes on its own thread; the game side never waits and answers from
// the changes it has sent until the mixer has carried them out.
TEST(SoundHandlesOnDevice, QueriesAnswerAtOnceWhileTheDeviceThreadMixes) {
    // Saved and unset so a real device is tried, and restored afterwards.
    std::string headless = getenv("TARN_HEADLESS") ? getenv("TARN_HEADLESS") : "";
    unsetenv("TARN_HEADLESS");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioOutput::Shutdown();
    auto image = test::WriteWavImage(test::ConstantSignal(kOutputRate * 20, 2, 0.1f), 2, kOutputRate);
    SoundHandle h = LoadSoundMemByMemImageBase(image.data(), static_cast<int64_t>(image.size()), 3);
    ASSERT_GT(h, 0);
    // If the dummy driver fails, a null output is used and the skip comes only after cleanup.
    bool onDevice = !AudioOutput::Instance().isNull();
    // Each query must answer from the changes just sent, without waiting for the mixer thread.
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(SndPlay(h, kSndPlayLoop, 1), 0);
        EXPECT_EQ(SndIsPlaying(h), 1);
        SndSetVolume(round * 5, h);
        SndSetFrequency(kOutputRate + round * 100, h);
        EXPECT_EQ(SndIsPlaying(h), 1);
        ASSERT_EQ(SndStop(h), 0);
        EXPECT_EQ(SndIsPlaying(h), 0);
        SndSeekMs(1000, h);
        EXPECT_EQ(SndGetPositionMs(h), 1000);
    }
    SndDeleteAll(0);
    AudioOutput::Shutdown();
    if (!headless.empty()) setenv("TARN_HEADLESS", headless.c_str(), 1);
    if (!onDevice) GTEST_SKIP() << "SDL's dummy audio driver did not open";
}

} // namespace
} // namespace tarn
