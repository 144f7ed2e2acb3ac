// Decoders: each format decodes to its exact length and first samples; damaged images fail cleanly.
#include "platform/audio/sound_decoder.h"
#include "platform/audio/volume_curve.h"

#include "support/sound_writer.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

using test::CountingSignal;
using test::SineSignal;

// One encoded image with the rate, frame count and leading samples it must decode to.
struct FormatCase {
    const char* name;
    std::vector<uint8_t> image;
    int rate;
    int64_t frames;
    std::vector<float> expectFirst; // the first interleaved stereo samples
    // Zero for exact 16-bit PCM; lossy cases list no samples, so only rate and length are checked.
    float tolerance;
};

std::vector<FormatCase> FormatCases() {
    std::vector<float> mono = CountingSignal(1000, 1);
    std::vector<float> sine = SineSignal(22050, 2, 100.0, 0.5f);
    return {
        {"wav mono 22050",
         test::WriteWavImage(mono, 1, 22050),
         22050,
         1000,
         {0.0f, 0.0f, 1 / 32768.0f, 1 / 32768.0f, 2 / 32768.0f, 2 / 32768.0f},
         0.0f},
        {"wav stereo 44100",
         test::WriteWavImage(sine, 2, 44100),
         44100,
         22050,
         {sine[0], sine[1], sine[2], sine[3], sine[4], sine[5]},
         1e-4f},
        {"ogg vorbis stereo", test::WriteOggVorbisImage(sine, 2, 44100), 44100, 22050, {}, 0.0f},
        {"ogg vorbis mono",
         test::WriteOggVorbisImage(SineSignal(12345, 1, 50.0, 0.5f), 1, 32000),
         32000,
         12345,
         {},
         0.0f},
    };
}

TEST(SoundDecoder, EachFormatDecodesToItsExactLengthAndFirstSamples) {
    for (const auto& c : FormatCases()) {
        SCOPED_TRACE(c.name);
        DecodedSound sound;
        // ASSERT inside the loop ends the whole test at the first format that fails to decode.
        ASSERT_TRUE(DecodeSoundWhole(c.image.data(), c.image.size(), sound));
        EXPECT_EQ(sound.rate, c.rate);
        EXPECT_EQ(sound.frames(), c.frames);
        for (size_t i = 0; i < c.expectFirst.size(); ++i) {
            EXPECT_NEAR(sound.samples[i], c.expectFirst[i], c.tolerance) << "sample " << i;
        }
        // The streaming decoder must report the same frame count as the whole decode.
        auto decoder = OpenSoundDecoder(c.image.data(), c.image.size());
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->frames(), c.frames);
    }
}

TEST(SoundDecoder, LossyDecodeKeepsTheSignal) {
    std::vector<float> sine = SineSignal(44100, 2, 100.0, 0.5f);
    auto image = test::WriteOggVorbisImage(sine, 2, 44100);
    DecodedSound sound;
    ASSERT_TRUE(DecodeSoundWhole(image.data(), image.size(), sound));
    double error = 0;
    // The window leaves out the start and end of the signal; 40000 samples are averaged below.
    for (size_t i = 2000; i < 42000; ++i)
        error += std::abs(sound.samples[i] - sine[i]);
    EXPECT_LT(error / 40000, 0.02);
}

TEST(SoundDecoder, ReadsLoopCommentsOfOggAndNotOfOtherText) {
    // "TITLE=LOOPSTART=7" has key TITLE and must not set the start; lowercase "loopstart" is read,
    // so keys match without case.
    std::vector<std::string> comments = {"TITLE=LOOPSTART=7", "loopstart=1000", "LOOPLENGTH=2000"};
    std::vector<float> sine = SineSignal(4000, 1, 100.0, 0.3f);
    // The same comments are tested in a Vorbis and an Opus stream.
    for (const auto& image :
         {test::WriteOggVorbisImage(sine, 1, 44100, comments), test::WriteOggOpusImage(sine, 1, comments)}) {
        auto decoder = OpenSoundDecoder(image.data(), image.size());
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->loopTags().start, 1000);
        EXPECT_EQ(decoder->loopTags().length, 2000);
    }

    SoundLoopTags tags;
    ApplyLoopComment("LOOPSTART=", 10, tags); // no digits: no tag
    // Twenty digits overflow, so the length is left unset; the second argument is the string's
    // length.
    ApplyLoopComment("LOOPLENGTH=99999999999999999999", 31, tags);
    // -1 marks a tag that was not found.
    EXPECT_EQ(tags.start, -1);
    EXPECT_EQ(tags.length, -1);
}

TEST(SoundDecoder, SeekLandsOnTheFrame) {
    auto image = test::WriteWavImage(CountingSignal(5000, 2), 2, 44100);
    auto decoder = OpenSoundDecoder(image.data(), image.size());
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(decoder->Seek(4321));
    float frame[2];
    ASSERT_EQ(decoder->Read(frame, 1), 1);
    // CountOf turns the sample back into its frame index, so frame 4321 proves the seek exact.
    EXPECT_EQ(test::CountOf(frame[0]), 4321);
}

TEST(SoundDecoder, DamagedImagesFailOrDecodeOnlyWhatIsThere) {
    auto wav = test::WriteWavImage(CountingSignal(1000, 1), 1, 44100);
    auto ogg = test::WriteOggVorbisImage(SineSignal(20000, 2, 100.0, 0.5f), 2, 44100);
    std::vector<uint8_t> noise(3000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>(i * 2654435761u >> 13);

    std::vector<uint8_t> wavHugeData = wav; // data chunk claims 4 GB
    for (int i = 40; i < 44; ++i)
        wavHugeData.at(i) = 0xFF;
    std::vector<uint8_t> wavBadFormat = wav; // zero channels
    // Bytes 22 and 23 hold the channel count.
    wavBadFormat[22] = wavBadFormat[23] = 0;
    // Half of the Vorbis stream, then only its first 60 bytes.
    std::vector<uint8_t> oggCut(ogg.begin(), ogg.begin() + static_cast<long>(ogg.size() / 2));
    std::vector<uint8_t> oggHeadOnly(ogg.begin(), ogg.begin() + 60);
    std::vector<uint8_t> mpegSync = {0xFF, 0xFB, 0x90, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    std::vector<uint8_t> empty;

    // Each of these must fail to decode.
    for (const auto* image : {&noise, &wavBadFormat, &oggHeadOnly, &mpegSync, &empty}) {
        DecodedSound sound;
        EXPECT_FALSE(DecodeSoundWhole(image->data(), image->size(), sound)) << "image of " << image->size();
    }
    DecodedSound sound;
    // The overstated data size may fail or decode, but never yields more than the 1000 frames
    // present.
    if (DecodeSoundWhole(wavHugeData.data(), wavHugeData.size(), sound)) {
        EXPECT_LE(sound.frames(), 1000);
    }
    if (DecodeSoundWhole(oggCut.data(), oggCut.size(), sound)) {
        EXPECT_LT(sound.frames(), 20000);
    }
    // A null image is refused even with a nonzero size.
    EXPECT_FALSE(OpenSoundDecoder(nullptr, 100));
}

// A chunk other than the sound data that claims to run past the end is damage, refused at once (a list
// claiming a gigabyte kept libsndfile busy for minutes); one that fits is read past as before.
TEST(SoundDecoder, AWavChunkRunningPastTheEndIsRefusedUnlessItIsTheData) {
    const auto wav = test::WriteWavImage(CountingSignal(1000, 1), 1, 44100);
    // Builds the WAV with one extra chunk that claims `length` bytes but holds `payload` bytes,
    // placed after "fmt " or at the end.
    const auto withChunk = [&](const char* id, uint32_t length, size_t payload, bool atEnd) {
        return test::WithWavChunk(wav, test::RiffChunk(id, length, std::vector<uint8_t>(payload, 0xFF)),
                                  atEnd ? wav.size() : 36); // 36: after "fmt "
    };
    // Claims far more than the 96 bytes present.
    const auto longList = withChunk("LIST", 0x4C66FFFF, 96, false);
    EXPECT_FALSE(OpenSoundDecoder(longList.data(), longList.size()));
    const auto longTail = withChunk("LIST", 0x4C66FFFF, 96, true);
    EXPECT_FALSE(OpenSoundDecoder(longTail.data(), longTail.size()));
    // Claims 4 and holds 4, so decoding reads past it to all 1000 frames.
    const auto fittingList = withChunk("LIST", 4, 4, false);
    DecodedSound sound;
    ASSERT_TRUE(DecodeSoundWhole(fittingList.data(), fittingList.size(), sound));
    EXPECT_EQ(sound.frames(), 1000);
    // A cut file whose data runs past the end still plays what is there.
    std::vector<uint8_t> cut(wav.begin(), wav.end() - 500);
    ASSERT_TRUE(DecodeSoundWhole(cut.data(), cut.size(), sound));
    EXPECT_LT(sound.frames(), 1000);
}

// A list whose entry claims nearly 4 GB (LIST or a bare INFO, in RIFF, RIFX or RF64 form, before or after
// the data) sent libsndfile into a loop for minutes. The player reads nothing from lists: the list is
// stepped over and the sound plays whole; a list whose entries fit is left as it is.
TEST(SoundDecoder, AListWhoseEntriesDoNotFitIsSteppedOver) {
    const auto wav = test::WriteWavImage(CountingSignal(1000, 1), 1, 44100);
    const auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    using test::RiffChunk;
    // An INFO list whose "note" entry claims 0xFFFFFFF7 bytes, so entry size plus 8-byte header
    // plus any offset overflows 32 bits.
    const auto wrapping = cat({'I', 'N', 'F', 'O'}, RiffChunk("note", 0xFFFFFFF7, std::vector<uint8_t>(8, 'a')));
    // An entry of odd size 3 followed by its pad byte, 4 bytes in all.
    const auto fitting = cat({'I', 'N', 'F', 'O'}, RiffChunk("ISFT", 3, std::vector<uint8_t>(4, 'a')));
    // head is the 36 bytes up to the data chunk; data is the data chunk with its header.
    const std::vector<uint8_t> head(wav.begin(), wav.begin() + 36), data(wav.begin() + 36, wav.end());
    const auto riff = [&](const std::vector<uint8_t>& list, bool beforeData) {
        return test::WithWavChunk(wav, list, beforeData ? head.size() : wav.size());
    };
    // RF64: the RIFF and data sizes say 0xFFFFFFFF and the true ones stand in "ds64".
    const auto rf64 = [&](const std::vector<uint8_t>& list) {
        std::vector<uint8_t> ds64(28, 0);
        // Bytes 8 to 15 of ds64 hold the data size; only the low two bytes are set, as the data
        // here is small.
        ds64[8] = static_cast<uint8_t>(data.size() - 8);
        ds64[9] = static_cast<uint8_t>((data.size() - 8) >> 8);
        std::vector<uint8_t> image{'R', 'F', '6', '4', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A', 'V', 'E'};
        // RF64 header, ds64, fmt (head without its RIFF header), the list, then the data.
        image = cat(cat(cat(cat(image, RiffChunk("ds64", ds64)), {head.begin() + 12, head.end()}), list), data);
        // Sets the data chunk's 32-bit size field to 0xFFFFFFFF so the size must come from ds64.
        std::fill_n(image.end() - static_cast<std::ptrdiff_t>(data.size()) + 4, 4, 0xFF);
        return cat(image, list);
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
    };
    const Case cases[] = {
        {"LIST before the data", riff(RiffChunk("LIST", wrapping), true)},
        {"LIST after the data", riff(RiffChunk("LIST", wrapping), false)},
        {"bare INFO", riff(RiffChunk("INFO", {wrapping.begin() + 4, wrapping.end()}), true)},
        {"list type alone as an entry",
         riff(RiffChunk("LIST", {1, 0x80, 1, 'W', 0xF7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), true)},
        {"RF64, before and after the data", rf64(RiffChunk("LIST", wrapping))},
        {"fitting LIST", riff(RiffChunk("LIST", fitting), true)},
        {"fitting RF64", rf64(RiffChunk("LIST", fitting))},
    };
    // Each must decode all 1000 frames; interleaved sample 2 is frame 1's left channel.
    for (const Case& c : cases) {
        DecodedSound sound;
        ASSERT_TRUE(DecodeSoundWhole(c.image.data(), c.image.size(), sound)) << c.name;
        EXPECT_EQ(sound.frames(), 1000) << c.name;
        EXPECT_NEAR(sound.samples[2], CountingSignal(1000, 1)[1], 1e-3) << c.name;
    }
    // Big-endian RIFX reads its entry sizes big-endian: this one holds no sound, and is refused at once.
    std::vector<uint8_t> rifx{'R', 'I', 'F', 'X', 0,   0,   0,   32,  'W', 'A', 'V', 'E', 'L',  'I',  'S',  'T',
                              0,   0,   0,   12,  'I', 'N', 'F', 'O', 'n', 'o', 't', 'e', 0xFF, 0xFF, 0xFF, 0xF7};
    EXPECT_FALSE(OpenSoundDecoder(rifx.data(), rifx.size()));
}

TEST(VolumeCurve, BothCurvesRunFromSilenceToFullAndTheOldOneIsFlatter) {
    for (bool old : {false, true}) {
        // Both curves clamp: below 0 gives silence, above 255 full gain, and every step up in
        // volume raises the gain.
        EXPECT_EQ(VolumeToGain(0, old), 0.0f);
        EXPECT_EQ(VolumeToGain(255, old), 1.0f);
        EXPECT_EQ(VolumeToGain(-5, old), 0.0f);
        EXPECT_EQ(VolumeToGain(300, old), 1.0f);
        for (int v = 1; v <= 255; ++v)
            EXPECT_GT(VolumeToGain(v, old), VolumeToGain(v - 1, old));
    }
    // The old curve is the square root seen in sound_handles_test, the new one the square: 0.63
    // against 0.15 at 100.
    EXPECT_GT(VolumeToGain(100, true), VolumeToGain(100, false));
    // (250 / 255) squared is 0.9612.
    EXPECT_NEAR(VolumeToGain(250, false), 0.961f, 0.001f);
}

} // namespace
} // namespace tarn
