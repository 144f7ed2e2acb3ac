// The replay record: runs, markers, playback and its save section.
#include <gtest/gtest.h>

#include "data/random.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "save/replay_file.h"
#include "save/replay_record.h"
#include "shell/runtime.h"
#include "support/report_recorder.h"
#include "support/save_file_writer.h"

namespace tarn {
namespace {

// Key byte i becomes bit i of the packed value, so keys 0 and 4 give 0x11.
const uint8_t kKeysA[8] = {1, 0, 0, 0, 1, 0, 0, 0}; // 0x11
const uint8_t kKeysB[8] = {0, 1, 0, 0, 0, 0, 0, 0}; // 0x02

class ReplayRecordTest : public ::testing::Test {
protected:
    ReplayRecordTest() { InstallRuntime(&runtime); }
    ~ReplayRecordTest() override { InstallRuntime(nullptr); }
    test::ReportRecorder recorder;
    Runtime runtime;
};

TEST_F(ReplayRecordTest, RecordingMakesRunsAfterTheSeedMarker) {
    // A fresh record opens with a seed marker (kind 250) that holds the generator's current value,
    // here 4321.
    NextRandom(RandomSet, 4321);
    ReplayRecord fresh;
    EXPECT_EQ(fresh.kinds, std::vector<uint8_t>{250});
    EXPECT_EQ(fresh.values, std::vector<int32_t>{4321});

    // 500 equal frames, of keys held or of none (equal to the start's pending keys): 240, 240, 20 pending.
    const uint8_t none[8] = {};
    for (const uint8_t* keys : {kKeysA, none}) {
        ReplayRecord same;
        for (int i = 0; i < 500; ++i)
            same.RecordFrame(keys);
        const int32_t value = PackReplayKeys(keys);
        // Each run is capped at 240 frames. Two full runs are written, and the last 20 frames stay
        // pending in runLength and pendingKeys until a flush.
        EXPECT_EQ(same.kinds, (std::vector<uint8_t>{250, 240, 240}));
        EXPECT_EQ(same.values, (std::vector<int32_t>{4321, value, value}));
        EXPECT_EQ(same.runLength, 20);
        EXPECT_EQ(same.pendingKeys, value);
    }

    ReplayRecord alternating;
    // A run is written only when the keys change: A is flushed as 1 when B arrives, B is flushed
    // when A returns, and the third frame stays pending with runLength 1.
    alternating.RecordFrame(kKeysA);
    alternating.RecordFrame(kKeysB);
    alternating.RecordFrame(kKeysA);
    EXPECT_EQ(alternating.kinds, (std::vector<uint8_t>{250, 1, 1}));
    EXPECT_EQ(alternating.values, (std::vector<int32_t>{4321, 0x11, 0x02}));
    EXPECT_EQ(alternating.runLength, 1);
    // The seed marker first flushes the pending run of A, which is the third kind 1. It then
    // appends 250 with the seed and resets runLength to 0.
    alternating.AddSeedMarker(77);
    EXPECT_EQ(alternating.kinds, (std::vector<uint8_t>{250, 1, 1, 1, 250}));
    EXPECT_EQ(alternating.values.back(), 77);
    EXPECT_EQ(alternating.runLength, 0);
}

TEST_F(ReplayRecordTest, PlaybackConsumesRunsAndReportsTheEnd) {
    ReplayRecord record;
    // A seed marker followed by one run of three frames with keys 0x11.
    record.kinds = {250, 3};
    record.values = {99, 0x11};
    uint8_t keys[8];
    for (int frame = 0; frame < 3; ++frame) {
        record.PlayFrame(keys);
        EXPECT_EQ(keys[0], 1);
        EXPECT_EQ(keys[4], 1);
        EXPECT_EQ(keys[1] + keys[2] + keys[3] + keys[5] + keys[6] + keys[7], 0);
        EXPECT_EQ(runtime.ReplayEndedFlag, 0);
    }
    EXPECT_TRUE(recorder.reports.empty());
    // The fourth frame runs past the last entry. It sets ReplayEndedFlag, gives a single report,
    // and still counts toward framesPlayed.
    record.PlayFrame(keys);
    EXPECT_EQ(runtime.ReplayEndedFlag, 1);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].message, Translate(kMsgReplayEnded));
    EXPECT_EQ(record.framesPlayed, 4);
}

TEST_F(ReplayRecordTest, ComparisonMarkersCountFromIndexTen) {
    NextRandom(RandomSet, 5);
    // A comparison marker (kind 251) at index 9 goes unchecked. At index 10 it is checked, so its
    // 6 against the generator's 5 gives one report.
    for (uint32_t at : {9u, 10u}) {
        recorder.reports.clear();
        ReplayRecord record;
        record.kinds.assign(at, 0);
        record.values.assign(at, 0);
        record.kinds.push_back(251);
        record.values.push_back(6); // not the generator's state
        record.kinds.push_back(1);
        record.values.push_back(0);
        uint8_t keys[8];
        record.PlayFrame(keys);
        EXPECT_EQ(recorder.reports.size(), at >= 10 ? 1u : 0u) << at;
        EXPECT_EQ(NextRandom(RandomRead, 0), 5); // never stepped
    }
}

TEST_F(ReplayRecordTest, SaveSectionReads) {
    const struct {
        std::vector<uint8_t> bytes;
        bool ok;
        std::vector<uint8_t> kinds;
        std::vector<int32_t> values;
    } cases[] = {
        {{0}, true, {250}, {1}}, // flag 0: unchanged
        {{7}, true, {250}, {1}}, // any other flag too
        {test::ReplaySectionBytes({{250, 1234}, {5, 3}}), true, {250, 5}, {1234, 3}},
        {{1, 0xFF, 0xFF, 0xFF, 0x7F, 5, 3}, false, {250}, {1}}, // hostile count
        {{1, 0xFF, 0xFF, 0xFF, 0xFF}, false, {250}, {1}},       // negative count
        {{1, 2, 0, 0, 0, 5, 3, 250, 1}, false, {5}, {3}},       // short inside the entries
        {{}, false, {250}, {1}},
    };
    for (const auto& c : cases) {
        ReplayRecord record;
        // Presetting values and pendingKeys shows what a read replaces and what it keeps.
        // pendingKeys stays 9 in every case.
        record.values = {1};
        record.pendingKeys = 9;
        SaveBuffer buffer;
        buffer.Assign(c.bytes);
        // A flag other than 1 reads nothing and succeeds. A count that is negative or larger than
        // the bytes left fails with the record untouched. Running short partway keeps the entries
        // already read, here {5},{3}.
        EXPECT_EQ(record.ReadSave(buffer), c.ok);
        EXPECT_EQ(record.kinds, c.kinds);
        EXPECT_EQ(record.values, c.values);
        EXPECT_EQ(record.pendingKeys, 9);
    }
    // What saves of this system store, and the whole record for TARN_REPLAY_OUT.
    SaveBuffer buffer;
    buffer.StartWrite(1);
    // WriteSave is static and stores only a zero flag, so saves hold no record.
    ReplayRecord::WriteSave(buffer);
    EXPECT_EQ(buffer.Bytes(), std::vector<uint8_t>{0});
    ReplayRecord record;
    record.kinds = {250};
    record.values = {1234};
    record.RecordFrame(kKeysA);
    record.RecordFrame(kKeysA);
    // ReplayRecordBytes includes the still-pending run of two frames without an explicit flush.
    EXPECT_EQ(ReplayRecordBytes(record), test::ReplaySectionBytes({{250, 1234}, {2, 0x11}}));
}

} // namespace
} // namespace tarn
