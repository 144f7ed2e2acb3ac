// Recording and playing back the replay record, its seed markers and its save section.
#include "save/replay_record.h"

#include <cstdio>
#include <string>

#include "data/error_report.h"
#include "data/random.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "save/save_format.h"
#include "shell/runtime.h"

namespace tarn {

// Key i sets bit i when nonzero: keys {1, 0, 1, 0, 0, 0, 0, 0} pack to 5.
uint8_t PackReplayKeys(const uint8_t keys[8]) {
    uint8_t value = 0;
    for (int i = 0; i < 8; ++i)
        if (keys[i]) value = static_cast<uint8_t>(value | 1u << i);
    return value;
}

// Every record opens with a seed marker holding NextRandom(RandomRead, 0).
ReplayRecord::ReplayRecord() {
    AddSeedMarker(NextRandom(RandomRead, 0));
}

// The pending run becomes an entry (kind = run length, value = packed keys); an empty run writes
// nothing.
void ReplayRecord::FlushRun() {
    if (runLength != 0) {
        kinds.push_back(static_cast<uint8_t>(runLength));
        values.push_back(pendingKeys);
    }
    pendingKeys = 0;
    runLength = 0;
}

// Flushing first keeps the marker after the frames recorded before it.
void ReplayRecord::AddSeedMarker(int32_t seed) {
    FlushRun();
    kinds.push_back(kReplaySeedMarker);
    values.push_back(seed);
}

// Equal frames lengthen the pending run, which is written when different keys arrive: frames A, A,
// B give (2, A), with B pending at 1.
void ReplayRecord::RecordFrame(const uint8_t keys[8]) {
    const uint8_t value = PackReplayKeys(keys);
    if (value == pendingKeys) {
        if (++runLength == kReplayLongestRun) {
            kinds.push_back(static_cast<uint8_t>(runLength));
            values.push_back(pendingKeys);
            runLength = 0; // the keys stay pending: the next equal frame starts a new run of 1
        }
        return;
    }
    if (runLength != 0) {
        kinds.push_back(static_cast<uint8_t>(runLength));
        values.push_back(pendingKeys);
    }
    pendingKeys = value;
    runLength = 1;
}

// Each call takes one frame from the first unspent run by lowering its kind in place, so playing
// spends the record: a run (3, 5) sets keys 0 and 2 for three calls and is then skipped as kind 0.
void ReplayRecord::PlayFrame(uint8_t keys[8]) {
    for (int i = 0; i < 8; ++i)
        keys[i] = 0;
    for (;;) {
        // Past the end the keys stay 0, and every further call reports again.
        if (playIndex >= kinds.size()) {
            ReportError(Translate(kMsgReplayEnded), "", "");
            CurrentRuntime().ReplayEndedFlag = 1;
            break;
        }
        const uint8_t kind = kinds[playIndex];
        // A compare-seed entry at index 10 or later checks the current random value against the
        // saved one, and is then passed over.
        if (kind == kReplayCompareSeed && playIndex >= 10) {
            const int32_t now = NextRandom(RandomRead, 0);
            const int32_t saved = values[playIndex];
            if (now != saved) {
                const std::string format = Translate(kMsgReplaySeedMismatch);
                char text[256];
                std::snprintf(text, sizeof(text), format.c_str(), saved, now);
                ReportError(text, "", "");
            }
            ++playIndex;
            continue;
        }
        if (kind >= kReplaySeedMarker || kind == 0) {
            ++playIndex; // seed markers (applied when the replay started), other markers, spent runs
            continue;
        }
        const int32_t value = values[playIndex];
        if (value != 0)
            for (int i = 0; i < 8; ++i)
                keys[i] = static_cast<uint8_t>((value >> i) & 1);
        kinds[playIndex] = static_cast<uint8_t>(kind - 1);
        break;
    }
    ++framesPlayed;
}

// Saves carry only flag 0 and no record; ReadSave stops at any flag but 1.
void ReplayRecord::WriteSave(SaveBuffer& buffer) {
    buffer.WriteU8(0);
}

// Flag 1, the entry count, then each kind byte and its value: 4 bytes after markers, 1 byte after
// runs.
void ReplayRecord::WriteRecordSection(SaveBuffer& buffer) const {
    buffer.WriteU8(1);
    buffer.WriteI32(static_cast<int32_t>(kinds.size()));
    for (size_t i = 0; i < kinds.size(); ++i) {
        buffer.WriteU8(kinds[i]);
        if (kinds[i] >= kReplaySeedMarker)
            buffer.WriteI32(values[i]);
        else
            buffer.WriteU8(static_cast<uint8_t>(values[i]));
    }
}

bool ReplayRecord::ReadSave(SaveBuffer& buffer) {
    const uint8_t flag = buffer.ReadU8();
    if (buffer.ShortRead()) return false;
    if (flag != 1) return true;
    int32_t count = 0;
    // 2 is the smallest entry: a kind byte and a one-byte value.
    if (!ReadSaveCount(buffer, count, 2)) return false;
    // A short read midway leaves the record partly filled.
    kinds.clear();
    values.clear();
    kinds.reserve(static_cast<size_t>(count));
    values.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t kind = buffer.ReadU8();
        const int32_t value = kind >= kReplaySeedMarker ? buffer.ReadI32() : buffer.ReadU8();
        if (buffer.ShortRead()) return false;
        kinds.push_back(kind);
        values.push_back(value);
    }
    return true;
}

} // namespace tarn
