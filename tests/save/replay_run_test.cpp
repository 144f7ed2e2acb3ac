// A scripted run recorded through the input update and played back: the game sees the same keys every frame.
#include <gtest/gtest.h>

#include "../audio_input/scripted_input_run.h"
#include "save/replay_file.h"
#include "save/replay_record.h"
#include "shell/frame_body.h"
#include "shell/runtime.h"
#include "support/report_recorder.h"

namespace tarn {
namespace {

// What the game reads of the eight replayed keys in one update, latches included.
std::vector<int> Seen(const InputState& s) {
    return {s.up,         s.down,       s.left,       s.right,     s.buttons[0],        s.buttons[1],
            s.buttons[2], s.buttons[3], s.direction8, s.upPressed, s.buttonsPressed[0], s.buttonsPressed[1]};
}

TEST(ReplayRun, PlaybackGivesTheRecordedKeysEveryFrame) {
    test::ReportRecorder recorder;
    Runtime runtime;
    ScopedRuntime scoped(runtime);
    constexpr int kFrames = 90;
    const char* script = "0 press UP Z\n3 release Z\n5 press X\n9 release UP X\n12 press LEFT DOWN\n"
                         "40 release LEFT\n41 press C\n70 release DOWN C\n75 press V RIGHT\n";
    std::vector<std::vector<int>> recorded;
    ReplayRecord record;
    {
        test::ScriptedInputRun live(script);
        live.settings.replayRecord = &record;
        for (int i = 0; i < kFrames; ++i)
            recorded.push_back(Seen(live.Step()));
    }
    record.FlushRun();
    int frames = 0;
    for (size_t i = 1; i < record.kinds.size(); ++i)
        frames += record.kinds[i];
    EXPECT_EQ(frames, kFrames);
    // The file of TARN_REPLAY_OUT holds the same entries.
    SaveBuffer buffer;
    buffer.Assign(ReplayRecordBytes(record));
    ReplayRecord read;
    ASSERT_TRUE(read.ReadSave(buffer));
    EXPECT_EQ(read.kinds, record.kinds);
    EXPECT_EQ(read.values, record.values);

    // Played back over devices that do something else entirely.
    test::ScriptedInputRun playback("0 press RIGHT X\n");
    playback.settings.ReplayPlaybackFlag = true;
    playback.settings.replayRecord = &record;
    for (int i = 0; i < kFrames; ++i)
        EXPECT_EQ(Seen(playback.Step()), recorded[static_cast<size_t>(i)]) << "frame " << i;
    EXPECT_EQ(runtime.ReplayEndedFlag, 0);
    EXPECT_TRUE(recorder.reports.empty());
    playback.Step();
    EXPECT_EQ(runtime.ReplayEndedFlag, 1);
    // With both flags set the update does nothing.
    playback.settings.ReplayEndedFlag = true;
    const InputState before = playback.input;
    playback.Step();
    EXPECT_TRUE(playback.input == before);
}

TEST(ReplayRun, TheDevicesSteerPlayback) {
    const struct {
        uint8_t playback, confirm, cancel, sub;
        int32_t period;
        uint8_t ended;
    } cases[] = {{0, 1, 1, 1, 17, 0}, {1, 0, 0, 1, 17, 0}, {1, 1, 0, 0, 5, 0}, {1, 1, 0, 1, 1, 0}, {1, 0, 1, 0, 17, 1}};
    for (const auto& c : cases) {
        Runtime runtime;
        FramePacer pacer(runtime.systemState.drawSpeedFactor);
        pacer.Begin(1);
        pacer.SetNextPeriod(3);
        runtime.ReplayPlaybackFlag = c.playback;
        runtime.inputState.deviceButtons[0] = c.confirm;
        runtime.inputState.deviceButtons[1] = c.cancel;
        runtime.inputState.deviceButtons[2] = c.sub;
        SteerReplay(runtime, pacer);
        EXPECT_EQ(pacer.framePeriod, c.period);
        EXPECT_EQ(runtime.ReplayEndedFlag, c.ended);
    }
}

} // namespace
} // namespace tarn
