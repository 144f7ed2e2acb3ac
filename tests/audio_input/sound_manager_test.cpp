// The sound manager on the real kit (null device, virtual clock): fades, file plays, the SE queue, loop tags,
// release and the "SEandBGM" gate, read back from the output tap.
#include <gtest/gtest.h>

#include "audio_input/sound_file_text.h"
#include "audio_input/sound_fixture.h"
#include "data/error_location.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "shell/frame_body.h"

namespace tarn {
namespace {

using test::Level;
using test::SoundFixture;

constexpr float kHalf = 16383.0f / 32768.0f; // the fixtures' 0.5 in 16 bits

// Each fixture sound sounds on one channel only, so left and right each carry one sound's volume.
// The level is a mean of absolute samples, so the expected value is the fixture's constant times
// the gain.
void ExpectLevel(const Level& level, int left, int right, const char* what, int frame) {
    EXPECT_NEAR(level.left, kHalf * SoundFixture::Gain(left), 2e-3) << what << " frame " << frame;
    EXPECT_NEAR(level.right, kHalf * SoundFixture::Gain(right), 2e-3) << what << " frame " << frame;
}

TEST(SoundManager, CrossFadeFollowsTheFadeTableAtBothFrameStepFactors) {
    struct Case {
        int32_t step;
        std::vector<int> outgoing, incoming; // kit volumes per update
    };
    // At step 1 the kit volume moves 62.5 per update over four updates (250, 187, 125, 62, 0,
    // truncated). Step 2 covers the same fade in two updates of 125.
    const Case cases[] = {{1, {250, 187, 125, 62, 0}, {0, 62, 125, 187, 250}}, {2, {250, 125, 0}, {0, 125, 250}}};
    for (const Case& c : cases) {
        SoundFixture f;
        f.runtime.FrameStepFactor = c.step;
        const int32_t a = f.List(0, "a.wav", SoundFixture::OneSided(true));
        const int32_t b = f.List(0, "b.wav", SoundFixture::OneSided(false));
        f.sound().Play(0, a, 0, 0);
        // The first frame after Play is left unchecked; the level is read from the second.
        f.Frame();
        ExpectLevel(f.Frame(), 250, 0, "A alone", 0);
        // The handle is kept so the test can check that the kit itself deleted A after the fade,
        // not just that the number table dropped it.
        const SoundHandle first = f.sound().handlesByNumber[0][a];
        f.sound().Play(0, b, 3, 0);
        EXPECT_EQ(f.sound().bgmFadeLeft, 4);
        for (size_t i = 0; i < c.outgoing.size(); ++i)
            ExpectLevel(f.Frame(), c.outgoing[i], c.incoming[i], "A to B", static_cast<int>(i));
        EXPECT_EQ(f.sound().handlesByNumber[0][a], 0) << "A is released at R = 0";
        EXPECT_EQ(SndIsPlaying(first), -1);
        EXPECT_EQ(f.sound().prevBgmHandle, 0);
        // One more update ends the fade. The counter drops to -1 and B becomes the kept BGM
        // number.
        f.Frame();
        EXPECT_EQ(f.sound().bgmFadeLeft, -1);
        EXPECT_EQ(f.runtime.systemState.keptBgm, b);
    }
}

TEST(SoundManager, OldDataPlaysOneHundredPercentAsKitVolumeOneHundred) {
    SoundFixture f;
    f.runtime.gameBasicInfo.numbers[BehaviourVersion] = 210;
    SndSetOldVolumeCurve(1);
    const int32_t a = f.List(0, "a.wav", SoundFixture::OneSided(true));
    f.sound().Play(0, a, 0, 0);
    f.Frame();
    const Level level = f.Frame();
    // The old curve is switched off before the checks because it is set through a global call that
    // the fixture does not undo.
    SndSetOldVolumeCurve(0);
    EXPECT_DOUBLE_EQ(f.sound().volumeFactor, 1.0);
    EXPECT_NEAR(level.left, kHalf * VolumeToGain(100, true), 2e-3);
}

TEST(SoundManager, StopsWithFadeZeroListedAndByFile) {
    SoundFixture f;
    const int32_t a = f.List(0, "a.wav", SoundFixture::OneSided(true));
    f.sound().Play(0, a, 0, 0);
    f.Frame();
    f.Frame();
    const SoundHandle listed = f.sound().handlesByNumber[0][a];
    // Number -1 stops a listed BGM within the Play call, with no fade frames.
    f.sound().Play(0, -1, 0, 0);
    EXPECT_EQ(SndIsPlaying(listed), -1) << "a listed BGM is deleted at once";
    EXPECT_EQ(f.sound().handlesByNumber[0][a], 0);
    ExpectLevel(f.Frame(), 0, 0, "listed stop", 0);

    f.WriteFile("b.wav", SoundFixture::OneSided(false));
    // PlayFile registers b.wav under a new number, which Play then starts like a listed sound.
    const int32_t n = f.sound().PlayFile("b.wav", 0, 0, 0, 100, 100, 0);
    f.sound().Play(0, n, 0, 0);
    f.Frame();
    f.Frame();
    const SoundHandle byFile = f.sound().bgmHandle;
    // 65535 stops a file-registered BGM differently from -1 above: one more update still sounds
    // before it goes silent.
    f.sound().Play(0, 65535, 0, 0);
    ExpectLevel(f.Frame(), 0, 250, "a file-registered BGM plays on at R = 1", 1);
    ExpectLevel(f.Frame(), 0, 0, "and is silenced and stopped at R = 0", 0);
    // The check only asks that the handle is not playing, not that it was deleted.
    EXPECT_NE(SndIsPlaying(byFile), 1);
}

TEST(SoundManager, SameFilePlayFadesFromTheOldVolumeToTheNew) {
    SoundFixture f;
    f.WriteFile("b.wav", SoundFixture::OneSided(false));
    f.sound().Play(0, f.sound().PlayFile("b.wav", 0, 0, 0, 100, 100, 0), 0, 0);
    f.Frame();
    f.Frame();
    // Replaying the file already playing returns -10 and starts a two-update fade from the old
    // volume 100 to the new 50, instead of restarting the sound.
    EXPECT_EQ(f.sound().PlayFile("b.wav", 0, 1, 0, 50, 100, 0), -10);
    EXPECT_EQ(f.sound().bgmFadeLeft, 2);
    ExpectLevel(f.Frame(), 0, 250, "start", 0);
    ExpectLevel(f.Frame(), 0, 187, "half way", 1); // cut(50 x 1/2) + 100 x 1 div 2 = 75
    ExpectLevel(f.Frame(), 0, 125, "end", 2);
    // After the fade, the stored BGM volume is the new 50.
    EXPECT_EQ(f.runtime.systemState.bgmVolume, 50);
}

TEST(SoundManager, ShapesTheMidiMasterVolume) {
    SoundFixture f;
    // Before version 210, values from -125 up pass unchanged and -139 clamps to -125. At 210,
    // negatives are halved toward zero (-12 to -6, -139 to -69) and 5 is unchanged.
    EXPECT_EQ(f.sound().ShapeVolume(-12, 0, 127), -12);
    EXPECT_EQ(f.sound().ShapeVolume(-139, 0, 127), -125);
    EXPECT_EQ(f.sound().ShapeVolume(-110, 0, 127), -110);
    f.runtime.gameBasicInfo.numbers[BehaviourVersion] = 210;
    EXPECT_EQ(f.sound().ShapeVolume(-12, 0, 127), -6);
    EXPECT_EQ(f.sound().ShapeVolume(-139, 0, 127), -69);
    EXPECT_EQ(f.sound().ShapeVolume(5, 0, 127), 5);
}

TEST(SoundManager, TheSeQueueStartsReleasesAndStops) {
    for (int32_t step : {1, 2}) {
        SoundFixture f;
        f.runtime.FrameStepFactor = step;
        // se lasts one second and has item 3 set to 1; other lasts one second with item 3 left at
        // 0.
        const int32_t se = f.List(2, "se.wav", SoundFixture::OneSided(true, 1), 0, 0, 1);
        const int32_t other = f.List(2, "other.wav", SoundFixture::OneSided(false, 1));
        f.sound().Play(2, se, 0, 0);
        EXPECT_GT(f.Frame().left, 0.1f) << "delay 0 plays in the same frame";
        const SoundHandle handle = f.sound().handlesByNumber[2][se];
        // Run plays past se's end without an update. The Frame that follows runs the update that
        // releases it.
        f.Run(1000);
        f.Frame();
        EXPECT_EQ(f.sound().handlesByNumber[2][se], 0) << "item 3 above 0 releases it after its end";
        EXPECT_EQ(SndIsPlaying(handle), -1);
        EXPECT_TRUE(f.sound().seQueueHandles.empty());

        f.sound().Play(2, other, 3, 0);
        // This counts silent updates before other is heard on the right: 3 at step 1 but 2 at step
        // 2, so the same delay of 3 runs out sooner at the larger step.
        int frames = 0;
        while (f.Frame().right < 0.1f && frames < 10)
            ++frames;
        EXPECT_EQ(frames, step == 1 ? 3 : 2) << "delay 3 at step " << step;

        // Number -1 with delay 2 stops the queued SE only after the delay. The next frame still
        // sounds, and the third is silent.
        f.sound().Play(2, -1, 2, 0);
        EXPECT_GT(f.Frame().right, 0.1f) << "a delayed stop waits";
        f.Frame();
        EXPECT_LT(f.Frame().right, 1e-4f);
        f.sound().Play(2, other, 0, 0);
        f.Frame();
        f.sound().Play(2, -1, 0, 0);
        // Run skips the update, so the silence here comes from the Play call alone.
        EXPECT_LT(f.Run(17).right, 1e-4f) << "a stop without delay stops at once";
    }
}

TEST(SoundManager, AnSeThatDoesNotDecodeNeverStopsTheOthers) {
    SoundFixture f;
    const int32_t good = f.List(2, "good.wav", SoundFixture::OneSided(true, 2));
    const int32_t bad = f.List(2, "bad.wav", {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'});
    f.sound().Play(2, good, 0, 0);
    f.Frame();
    f.sound().Play(2, bad, 0, 0);
    EXPECT_EQ(f.sound().handlesByNumber[2][bad], -1) << "kept, so the file is not read again";
    EXPECT_TRUE(f.sound().seQueueHandles.empty());
    // good keeps playing on the left after bad failed to load.
    EXPECT_GT(f.Frame().left, 0.1f);
    EXPECT_TRUE(f.recorder.reports.empty()) << "silent in an ordinary run";
    // With test play on, the first Play of worse reports it. The second finds the kept -1 and adds
    // nothing.
    f.runtime.TestPlayFlag = 1;
    const int32_t worse = f.List(2, "worse.wav", {'x', 'x', 'x', 'x'});
    f.sound().Play(2, worse, 0, 0);
    f.sound().Play(2, worse, 0, 0);
    ASSERT_EQ(f.recorder.reports.size(), 1u) << "one report in test play";
    EXPECT_NE(f.recorder.reports[0].detail.find("worse.wav"), std::string::npos);
}

TEST(SoundManager, PlayFileSplitsLinesAndRotatesTenSlots) {
    SoundFixture f;
    f.WriteFile("f.wav", SoundFixture::OneSided(true));
    const int32_t base = f.runtime.gameSystem.soundListSizes[1];
    // The text splits on CR LF or LF into file, volume and tempo. The fourth argument lands in
    // item 3, and kind 1 writes to list type 2 at the first row after the listed sounds.
    const int32_t n = f.sound().PlayFile("f.wav\r\n80\n120", 1, 0, 5, 100, 100, 0);
    EXPECT_EQ(n, base);
    EXPECT_EQ(f.lists.ReadString(2, n, 0), "f.wav");
    EXPECT_EQ(f.lists.ReadInt(2, n, 1), 80);
    EXPECT_EQ(f.lists.ReadInt(2, n, 2), 120);
    EXPECT_EQ(f.lists.ReadInt(2, n, 3), 5);
    EXPECT_EQ(f.runtime.FilePlayVolume, 80);
    // A leading line break or an empty text gives -1, because the first line must name the file.
    EXPECT_EQ(f.sound().PlayFile("\nf.wav", 1, 0, 0, 100, 100, 0), -1);
    EXPECT_EQ(f.sound().PlayFile("", 1, 0, 0, 100, 100, 0), -1);
    // Registrations take the ten spare rows after the list in turn: the first nine take size to
    // size + 8 and the tenth takes size + 9.
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(f.sound().PlayFile("f.wav", 2, 0, 0, 100, 100, 0), f.runtime.gameSystem.soundListSizes[2] + i - 1);
    EXPECT_EQ(f.sound().PlayFile("f.wav", 2, 0, 0, 100, 100, 0), f.runtime.gameSystem.soundListSizes[2] + 9);
    EXPECT_EQ(f.sound().PlayFile("f.wav", 2, 0, 0, 100, 100, 0), f.runtime.gameSystem.soundListSizes[2])
        << "the eleventh registration reuses the first number";
    EXPECT_EQ(f.sound().PlayFile("f.wav", 7, 0, 0, 100, 100, 0), -1) << "no list beyond the three";
}

TEST(SoundManager, InitializeResetsButKeepsTheKeptNumbers) {
    SoundFixture f;
    const int32_t a = f.List(0, "a.wav", SoundFixture::OneSided(true));
    f.sound().Play(0, a, 0, 0);
    f.Frame();
    // PlayFile with the text INITIALIZE returns -10 and resets the manager. The BGM handle is
    // cleared, but the kept number still holds a.
    EXPECT_EQ(f.sound().PlayFile("INITIALIZE", 0, 0, 0, 100, 100, 0), -10);
    EXPECT_EQ(f.sound().bgmHandle, 0);
    EXPECT_EQ(f.runtime.systemState.keptBgm, a);
    EXPECT_LT(f.Frame().left, 1e-4f) << "the kit sounds stopped";
    f.sound().Play(0, a, 0, 0);
    EXPECT_EQ(f.sound().bgmHandle, 0) << "the same number does not start again";
}

// A counting WAV of 4000 frames whose tags sit in a chunk of their own, well within the first 1000 bytes.
std::vector<uint8_t> TaggedCountingWav(const std::string& tags) {
    // Each counting sample reads back through CountOf as its frame index, so a jump in the output
    // shows where the loop went.
    return test::WithWavTextChunk(test::WriteWavImage(test::CountingSignal(4000, 2), 2, 44100), tags, 200);
}

// The sample that follows `from` the first time it plays, in the left channel of the output.
int64_t SampleAfter(const std::vector<float>& out, int64_t from) {
    // This walks the left channel one stereo frame at a time. i + 2 < size keeps the next left
    // sample inside the buffer, and -1 means from never appeared.
    for (size_t i = 0; i + 2 < out.size(); i += 2)
        if (test::CountOf(out[i]) == from) return test::CountOf(out[i + 2]);
    return -1;
}

TEST(SoundManager, LoopTagsLoopABgmAtItsEndAndABgsAfterItsEnd) {
    struct Case {
        int32_t kind;
        std::string tags;
        int64_t from, to;
    };
    // Row one: a BGM with start 2000 and length 1000 jumps from 2999 back to 2000. A BGS with the
    // same tags first plays to its last frame, 3999. A start of 9000 lies past the 4000 frames, so
    // the loop falls back to 0.
    const Case cases[] = {
        {0, "LOOPSTART=2000LOOPLENGTH=1000", 2999, 2000}, // the BGM jumps back at start + length
        {1, "LOOPSTART=2000LOOPLENGTH=1000", 3999, 2000}, // the BGS plays to its end first
        {0, "LOOPLENGTH=1000", 999, 0},                   // a length alone loops from 0
        {1, "LOOPSTART=9000", 3999, 0},                   // a start past the end loops from 0
    };
    for (const Case& c : cases) {
        SoundFixture f;
        // Volume 102 % is kit volume 255: gain 1, so the output carries the counts unchanged.
        const int32_t n = f.List(c.kind, "count.wav", TaggedCountingWav(c.tags), 102);
        f.sound().Play(c.kind, n, 0, 0);
        std::vector<float> all;
        // Twelve frames of 16 ms give about 8,470 output frames, more than twice the 4000-frame
        // file, so every case reaches its jump.
        for (int frame = 0; frame < 12; ++frame) {
            f.Frame();
            // Each Run clears f.out, so the output is gathered here frame by frame.
            all.insert(all.end(), f.out.begin(), f.out.end());
        }
        EXPECT_EQ(SampleAfter(all, c.from), c.to) << c.tags << " as kind " << c.kind;
    }
}

TEST(SoundManager, LoopTagsAreReadFromTheFirstThousandBytes) {
    auto image = [](size_t at, const std::string& tag) {
        // A filler of 'x' bytes holds no tag text, so only the tag copied in at its offset can
        // match.
        std::vector<uint8_t> bytes(1100, 'x');
        std::copy(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    const auto at999 = image(999, "LOOPSTART=77");
    EXPECT_EQ(ScanLoopTags(at999.data(), at999.size()).start, 77) << "digits may run past byte 1000";
    const auto at1000 = image(1000, "LOOPSTART=77");
    // A tag that starts at byte 1000 is not found, while one at 999 is. Matching covers tag starts
    // in the first thousand bytes.
    EXPECT_EQ(ScanLoopTags(at1000.data(), at1000.size()).start, 0);
    const auto later = image(10, "LOOPSTART=5 LOOPSTART=6 LOOPLENGTH=99999999999999");
    EXPECT_EQ(ScanLoopTags(later.data(), later.size()).start, 6) << "a later match wins";
    EXPECT_EQ(ScanLoopTags(later.data(), later.size()).length, INT32_MAX) << "digits saturate";
    const std::string edge = "LOOPSTART=";
    // A tag with no digits after it reads as start 0.
    EXPECT_EQ(ScanLoopTags(reinterpret_cast<const uint8_t*>(edge.data()), edge.size()).start, 0);
}

TEST(SoundManager, ReleaseUnusedKeepsWhatPlaysAndWhatWaits) {
    SoundFixture f;
    const int32_t a = f.List(0, "a.wav", SoundFixture::OneSided(true));
    const int32_t idle = f.List(0, "idle.wav", SoundFixture::OneSided(true));
    const int32_t se = f.List(2, "se.wav", SoundFixture::OneSided(true));
    f.sound().Play(0, a, 0, 0);
    EXPECT_TRUE(f.sound().LoadListedSound(0, idle));
    // A delay of 30 keeps se waiting in the queue past the single frame below.
    f.sound().Play(2, se, 30, 0);
    f.Frame();
    EXPECT_FALSE(f.sound().Release(0, a)) << "the playing BGM is never released";
    // With false, only sounds that are neither playing nor queued are freed: idle goes, while a
    // and se stay. With true, the playing BGM goes as well.
    EXPECT_TRUE(f.sound().ReleaseUnused(false));
    EXPECT_NE(f.sound().handlesByNumber[0][a], 0);
    EXPECT_NE(f.sound().handlesByNumber[2][se], 0) << "queued";
    EXPECT_EQ(f.sound().handlesByNumber[0][idle], 0);
    EXPECT_TRUE(f.sound().ReleaseUnused(true));
    EXPECT_EQ(f.sound().handlesByNumber[0][a], 0);
}

TEST(SoundManager, TheSeAndBgmSettingGatesEachKind) {
    for (int32_t setting = 0; setting <= 3; ++setting) {
        SoundFixture f;
        f.runtime.gameIni.SEandBGM = setting;
        const int32_t a = f.List(0, "a.wav", SoundFixture::OneSided(true));
        const int32_t se = f.List(2, "se.wav", SoundFixture::OneSided(false));
        f.sound().Play(0, a, 0, 0);
        f.sound().Play(2, se, 0, 0);
        f.Frame();
        const Level level = f.Frame();
        // The setting works as two bits: 2 turns music on and 1 turns effects on, so 3 plays both
        // and 0 plays neither.
        const bool music = setting >= 2, effects = setting == 1 || setting == 3;
        EXPECT_EQ(level.left > 0.1f, music) << setting;
        EXPECT_EQ(level.right > 0.1f, effects) << setting;
        EXPECT_EQ(f.runtime.systemState.keptBgm, a) << "recorded even when silent";
    }
}

TEST(SoundManager, BadFilesGetTheirReports) {
    SoundFixture f;
    // An empty byte vector lists the name without writing a file, so the load finds nothing.
    const int32_t missing = f.List(0, "gone.wav", {});
    const int32_t empty = f.List(0, "", {});
    // The same short .mid content listed as BGS and as SE gives a different report for each kind.
    const int32_t midiBgs = f.List(1, "song.mid", {0x4D, 0x54});
    const int32_t midiSe = f.List(2, "song.MID", {0x4D, 0x54});
    const int32_t outside = f.List(2, "../../escape.wav", {});
    f.sound().Play(0, missing, 0, 0);
    f.sound().Play(0, empty, 0, 0);
    f.sound().Play(1, midiBgs, 0, 0);
    f.sound().Play(2, midiSe, 0, 0);
    f.sound().Play(2, outside, 0, 0);
    f.WriteFile("pic.png", SoundFixture::OneSided(true));
    f.sound().PlayFile("pic.png", 2, 0, 0, 100, 100, 0);
    f.sound().PlayFile("nothing.ogg", 0, 0, 0, 100, 100, 0);
    f.WriteFile("tune.mid", {0x4D, 0x54});
    f.sound().PlayFile("tune.mid", 1, 0, 0, 100, 100, 0);
    const auto& r = f.recorder.reports;
    // Eight calls produce eight reports, in call order.
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[0].message, Translate(kMsgSoundReadError));
    EXPECT_NE(r[0].detail.find("gone.wav"), std::string::npos);
    EXPECT_EQ(r[1].detail, FormatText(Translate(kMsgSystemDbFileNameEmpty), 1, empty));
    EXPECT_EQ(r[2].message, Translate(kMsgSoundReadErrorMidiAsBgs));
    EXPECT_EQ(r[3].message, Translate(kMsgSoundReadErrorMidiAsSe));
    EXPECT_NE(r[4].detail.find("escape.wav"), std::string::npos) << "a name leading out is a missing file";
    EXPECT_EQ(r[5].message, Translate(kMsgSoundReadErrorForcedEnd));
    // A missing PlayFile target is named by its path under Data/.
    EXPECT_EQ(r[6].detail, FormatText(Translate(kMsgSoundFileMissing), "Data/nothing.ogg"));
    EXPECT_EQ(r[7].message, Translate(kMsgSoundReadErrorMidiAsBgs)) << "a MIDI file registered as BGS, as listed";
    // None of the failed loads leaves a BGM handle behind.
    EXPECT_EQ(f.sound().bgmHandle, 0);
}

TEST(SoundManager, AnOutgoingBgsIsReleasedWhenTheNextIsNotLoadedYet) {
    SoundFixture f;
    const int32_t a = f.List(1, "a.wav", SoundFixture::OneSided(true));
    const int32_t b = f.List(1, "b.wav", SoundFixture::OneSided(false));
    const int32_t c = f.List(1, "c.wav", SoundFixture::OneSided(false));
    f.sound().Play(1, a, 0, 0);
    f.Frame();
    const SoundHandle first = f.sound().bgsHandle;
    // Fade 10 moves a to prevBgsHandle while b starts to fade in.
    f.sound().Play(1, b, 10, 0);
    f.Frame();
    EXPECT_EQ(f.sound().prevBgsHandle, first);
    f.sound().Play(1, c, 10, 0); // c has no sound yet
    EXPECT_EQ(SndIsPlaying(first), -1) << "not left playing untracked";
    EXPECT_EQ(f.sound().handlesByNumber[1][a], 0);
}

TEST(SoundManager, AFreshStartPlaysTheKeptMusicAgain) {
    SoundFixture f;
    const int32_t wind = f.List(1, "wind.wav", SoundFixture::OneSided(false));
    f.WriteFile("b.wav", SoundFixture::OneSided(true));
    f.sound().Play(0, f.sound().PlayFile("b.wav\n60\n100\n0", 0, 0, 0, 100, 100, 0), 0, 0);
    f.sound().Play(1, wind, 0, 0);
    f.Frame();
    // As after a live load: the kept numbers come from the save, the sounds are the ones loaded.
    f.runtime.systemState.keptBgm = -3;
    f.runtime.gameSystem.registeredSoundCounts[0] = 4;
    f.sound().bgmHandle = 0;
    // RestartKeptMusic registers the file-played BGM again from its kept text at the list size,
    // and restarts both sounds with a fade total of 21.
    MapScene scene(f.runtime);
    scene.RestartKeptMusic();
    const int32_t listSize = f.runtime.gameSystem.soundListSizes[0];
    EXPECT_EQ(f.runtime.systemState.keptBgm, listSize) << "registered again at the list size";
    EXPECT_EQ(f.lists.ReadString(1, listSize, 0), "b.wav");
    EXPECT_EQ(f.lists.ReadInt(1, listSize, 1), 60);
    EXPECT_EQ(f.runtime.gameSystem.registeredSoundCounts[0], 5);
    EXPECT_NE(f.sound().bgmHandle, 0);
    EXPECT_EQ(f.sound().bgmFadeTotal, 21);
    EXPECT_EQ(f.runtime.systemState.keptBgs, wind) << "a listed BGS plays again by its number";
    EXPECT_EQ(f.sound().bgsFadeTotal, 21);
}

TEST(SoundManager, MidiFlagsReadPastTheirEndAsZeroAndGrowOnWrite) {
    SoundFixture f;
    f.sound().bgmMidiFlags.assign(1, 0); // sized before a reload added BGMs
    f.List(0, "a.wav", {});
    const int32_t song = f.List(0, "late.mid", {0x4D, 0x54});
    // The flag vector is shorter than late.mid's number here, and MidiFlag reads past its end as
    // 0.
    EXPECT_EQ(f.sound().MidiFlag(song), 0);
    // LoadBgm marks late.mid as MIDI and grows the vector to cover its number.
    f.sound().LoadBgm();
    EXPECT_EQ(f.sound().MidiFlag(song), 1);
    EXPECT_GT(f.sound().bgmMidiFlags.size(), static_cast<size_t>(song));
    // Numbers far past the end, or negative ones, also read as 0.
    EXPECT_EQ(f.sound().MidiFlag(100000), 0);
    EXPECT_EQ(f.sound().MidiFlag(-5), 0);
}

} // namespace
} // namespace tarn
