// ReplayRecord: the player's keys as runs of equal frames with seed markers, recorded and played back per frame.
#pragma once

#include <cstdint>
#include <vector>

#include "audio_input/input_state.h"
#include "data/data_file_buffer.h"

namespace tarn {

// Entry kinds besides runs (1 to 240).
inline constexpr uint8_t kReplaySeedMarker = 250;
inline constexpr uint8_t kReplayCompareSeed = 251;
inline constexpr int32_t kReplayLongestRun = 240;

// Copyable; a copy shares nothing with its source. The live record is a member of the Runtime,
// replaced at the reset point unless it is being played back; every save snapshot holds one more.
// Playback consumes the record (each run's kind counts down in place).
class ReplayRecord final : public InputReplayLink {
public:
    // One seed marker with the generator's current state (read without stepping it).
    ReplayRecord();
    ReplayRecord(const ReplayRecord&) = default;
    ReplayRecord& operator=(const ReplayRecord&) = default;
    ReplayRecord& Assign(const ReplayRecord& other) { return *this = other; }

    // Flushes a pending run, then appends kind 250 with `seed`.
    void AddSeedMarker(int32_t seed);
    // Appends the pending run (when there is one) and starts none.
    void FlushRun();

    // Counts the frame's eight key bits into runs; a run is written when the bits change or it reaches 240.
    void RecordFrame(const uint8_t keys[8]) override;
    // The eight key states of the next recorded frame; at the end of the record it reports and sets
    // the Runtime's `ReplayEndedFlag`; a comparison marker from index 10 on is checked against the
    // generator.
    void PlayFrame(uint8_t keys[8]) override;

    // The save section: a flag byte (1: a record follows), the i32 entry count, then per entry the
    // kind byte and its value (i32 for kinds from 250, else one byte). Saves of this system store
    // flag 0 only. ReadSave leaves the pending run and the playback counters alone, and keeps the
    // entries read so far on a short read.
    static void WriteSave(SaveBuffer& buffer);
    bool ReadSave(SaveBuffer& buffer);
    // The whole record with flag 1 (the run-control output of a recorded run).
    void WriteRecordSection(SaveBuffer& buffer) const;

    uint8_t pendingKeys = 0;
    int32_t runLength = 0;
    std::vector<uint8_t> kinds;
    std::vector<int32_t> values;
    uint32_t playIndex = 0;
    int32_t framesPlayed = 0;
};

// The eight key states packed bit 0 first (up, down, left, right, confirm, cancel, sub, fourth).
uint8_t PackReplayKeys(const uint8_t keys[8]);

} // namespace tarn
