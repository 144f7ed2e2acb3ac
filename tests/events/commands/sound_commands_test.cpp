// Sound commands through the script harness, on the real sound manager and kit (null device, virtual clock).
#include <gtest/gtest.h>

#include "audio_input/sound_fixture.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/interpreter_links.h"
#include "events/script_lines.h"
#include "events/store_fakes.h"

namespace tarn::test {
namespace {

// The packed word: action, kind, number and its source.
int32_t Packed(int32_t action, int32_t kind, int32_t number = 0, int32_t source = 0) {
    // Each field gets its own bits: action in bits 0 to 3, kind from bit 4, number from bit 8 and
    // source from bit 24. For example, Packed(0, 2, 0, 2) is 32 + 33554432 = 33554464. The casts
    // to uint32_t keep the left shifts defined even when an argument is negative.
    return static_cast<int32_t>(static_cast<uint32_t>(action) | static_cast<uint32_t>(kind) << 4 |
                                static_cast<uint32_t>(number) << 8 | static_cast<uint32_t>(source) << 24);
}

// "<init>" expands to the reset name; everything else stays as typed.
struct InitCodes final : link::MessageCodes {
    // Stores the map id and values-only flag it was handed, so tests can check what the command
    // passed. Only the exact text "<init>" is rewritten.
    std::string Expand(const std::string& text, int32_t, int32_t, int32_t mapId, bool valuesOnly) override {
        expandedValuesOnly = valuesOnly;
        expandedMap = mapId;
        return text == "<init>" ? "INITIALIZE" : text;
    }
    bool expandedValuesOnly = false;
    int32_t expandedMap = -1;
};

// A harness whose "SysDataBase" carries sound lists (BGM 0 "a.wav", SE 0 "se.wav"), with the kit on a virtual clock.
class SoundScript {
public:
    // Order matters here: the virtual clock is hooked in and the audio output is shut down before
    // any list or sound is set up. For each sound type 1 to 3, the lists are copied in with 11
    // rows and a list size of 1. Kind k of the packed word lands in type k + 1, so kind 0 is BGM
    // (type 1) and kind 2 is SE (type 3).
    explicit SoundScript(const Script& script) : run({script}) {
        SetClock(&clock);
        AudioOutput::Shutdown();
        const Database lists = MakeSoundLists();
        for (int32_t type = 1; type <= 3; ++type) {
            run.sysDataBase.types[static_cast<size_t>(type)] = lists.types[static_cast<size_t>(type)];
            run.sysDataBase.SetDataCount(type, 11);
            run.runtime.gameSystem.soundListSizes[static_cast<size_t>(type - 1)] = 1;
        }
        run.sysDataBase.WriteString(1, 0, 0, "a.wav");
        run.sysDataBase.WriteString(3, 0, 0, "se.wav");
        for (const char* name : {"a.wav", "se.wav", "x.wav"})
            WriteBinaryFile(run.recorder.folder() / "Data" / name, SoundFixture::OneSided(true));
        run.runtime.links.messageCodes = &codes;
        // Called only after soundListSizes has been filled in above.
        run.runtime.soundManager.SizeLists();
    }
    // Sounds are deleted while the output still exists, and the clock is unhooked last.
    ~SoundScript() {
        SndDeleteAll(0);
        AudioOutput::Shutdown();
        SetClock(nullptr);
    }
    SoundManager& sound() { return run.runtime.soundManager; }

    // Members are built in the order declared and torn down in reverse. So run is destroyed before
    // the codes and clock it points at.
    VirtualClock clock;
    InitCodes codes;
    ScriptHarness run;
};

// Everything runs in one frame. BGM 0 plays; number 65535 stops it; source 1 reads the number 0
// from a variable and plays it again. Finally, action 2 (release) reads -1 from a variable and
// leaves the handle alone.
TEST(SoundCommands, PlayAndStopByNumberAndByVariable) {
    SoundScript s({Line({140, Packed(0, 0, 0), 0, 0}), SetVar(kVar0, 1), Line({140, Packed(0, 0, 65535), 0, 0}),
                   SetVar(kVar0 + 1, 0), Line({140, Packed(0, 0, 0, 1), 0, kVar0 + 1}), SetVar(kVar0 + 2, -1),
                   Line({140, Packed(2, 0, 0, 1), 0, kVar0 + 2})});
    s.run.RunFrame();
    EXPECT_EQ(s.run.Int(kVar0), 1) << "the command goes on with the next line in the same step";
    EXPECT_EQ(s.run.runtime.systemState.keptBgm, 0) << "65535 stopped it, the variable played it again";
    EXPECT_NE(s.sound().bgmHandle, 0) << "a release by a variable holding -1 does nothing";
}

// The fifth integer is a start offset in milliseconds. The 20 ms tolerance allows for the virtual
// clock's step.
TEST(SoundCommands, StartPositionNeedsAFifthInteger) {
    for (const bool fifth : {false, true}) {
        std::vector<int32_t> ints{140, Packed(0, 0, 0), 0, 0};
        if (fifth) ints.push_back(1500);
        SoundScript s({Line(ints)});
        s.run.RunFrame();
        const int32_t position = SndGetPositionMs(s.sound().bgmHandle);
        if (fifth)
            EXPECT_NEAR(position, 1500, 20);
        else
            EXPECT_LT(position, 20);
    }
}

// With source 2 the file name comes from the line's string, and the play is written into row 1 of
// the kind's list. Integers 5, 6 and 7 give volume, tempo and the third field; for a BGS (kind 1),
// 250 is kept.
TEST(SoundCommands, FilePlaysTakeVolumeTempoAndLoop) {
    SoundScript s({Line({140, Packed(0, 1, 0, 2), 0, 0, 0, 0, 0, 250}, 0, {"x.wav"}),
                   Line({140, Packed(0, 2, 0, 2), 0, 0, 0, 70, 90, 500}, 0, {"x.wav"})});
    s.run.RunFrame();
    const Database& lists = s.run.sysDataBase;
    EXPECT_EQ(lists.ReadString(2, 1, 0), "x.wav");
    EXPECT_EQ(lists.ReadInt(2, 1, 1), 100) << "volume 0 means 100";
    EXPECT_EQ(lists.ReadInt(2, 1, 2), 100) << "tempo 0 means 100";
    EXPECT_EQ(lists.ReadInt(2, 1, 3), 250);
    EXPECT_EQ(s.run.runtime.systemState.keptBgs, 1);
    EXPECT_EQ(lists.ReadInt(3, 1, 1), 70);
    EXPECT_EQ(lists.ReadInt(3, 1, 2), 90);
    EXPECT_EQ(lists.ReadInt(3, 1, 3), 0) << "an SE ignores integer 7";
    EXPECT_TRUE(s.codes.expandedValuesOnly);
}

// The wait makes the command run one frame after the script starts. The map number is therefore
// read when the command runs, not when the script began.
TEST(SoundCommands, AFileNameIsExpandedOnTheMapRunningNow) {
    SoundScript s({Wait(1), Line({140, Packed(0, 2, 0, 2), 0, 0}, 0, {"x.wav"})});
    FakeMapState map;
    map.mapNumber = 3;
    s.run.runtime.links.mapState = &map;
    s.run.RunFrame();  // the script starts on map 3 and waits a frame
    map.mapNumber = 5; // a transfer meanwhile
    s.run.RunFrames(2);
    EXPECT_EQ(s.codes.expandedMap, 5);
    EXPECT_EQ(s.run.sysDataBase.ReadString(3, 1, 0), "x.wav");
}

// The first line plays BGM 0. The "<init>" name then expands to the reset name, which stops the
// BGM without playing or registering anything.
TEST(SoundCommands, InitializeFromCodesResetsAndPlaysNothing) {
    SoundScript s(
        {Line({140, Packed(0, 0, 0), 0, 0}), Line({140, Packed(0, 0, 0, 2), 0, 0}, 0, {"<init>"}), SetVar(kVar0, 1)});
    s.run.RunFrame();
    EXPECT_EQ(s.sound().bgmHandle, 0);
    EXPECT_EQ(s.run.runtime.systemState.keptBgm, 0) << "the kept number stays";
    EXPECT_EQ(s.run.runtime.gameSystem.registeredSoundCounts[0], 0) << "nothing registered";
    EXPECT_EQ(s.run.Int(kVar0), 1);
}

// Action 1 preloads SE 0, action 2 releases it, action 1 preloads it again, and action 3 with kind
// 0 releases it as unused. The slot ends at 0 either way.
TEST(SoundCommands, PreloadReleaseAndReleaseUnused) {
    SoundScript s({Line({140, Packed(1, 2, 0), 0, 0}), SetVar(kVar0, 1), Line({140, Packed(2, 2, 0), 0, 0}),
                   SetVar(kVar0 + 1, 1), Line({140, Packed(1, 2, 0), 0, 0}), Line({140, Packed(3, 0, 0), 0, 0})});
    s.run.RunFrame();
    EXPECT_EQ(s.sound().handlesByNumber[2][0], 0) << "preloaded, released, preloaded and released as unused";
    EXPECT_EQ(s.run.Int(kVar0 + 1), 1);
}

// Command 141 reports even though TestPlayFlag is never set. The script then goes on to the next
// line in the same frame.
TEST(SoundCommands, SpeechReportsInEveryRunAndGoesOn) {
    SoundScript s({Line({141}), SetVar(kVar0, 7)});
    s.run.RunFrame();
    ASSERT_EQ(s.run.reports().size(), 1u);
    EXPECT_EQ(s.run.reports()[0].message, Translate(kMsgSpeechUnavailable));
    EXPECT_EQ(s.run.reports()[0].detail, Translate(kMsgProcessNotRun));
    EXPECT_EQ(s.run.Int(kVar0), 7);
}

} // namespace
} // namespace tarn::test
