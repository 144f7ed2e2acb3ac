// Common events: CommonEvent, the CommonEventList of "CommonEvent.dat", ".common" imports and the name index.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/event_command.h"

namespace tarn {

class DataFileBuffer;

// The names of a common event's own variables, one per slot. Most events name none of them, so the list keeps no
// storage until a name is set: a large "CommonEvent.dat" then loads without a hundred strings per event.
class SelfVariableNames {
public:
    static constexpr size_t kCount = 100;

    size_t size() const { return kCount; }
    // The name of `slot` (below kCount); empty when it has none.
    const std::string& operator[](size_t slot) const { return names_.empty() ? NoName() : names_[slot]; }
    void Set(size_t slot, std::string_view name) {
        if (names_.empty()) {
            if (name.empty()) return;
            names_.resize(kCount);
        }
        names_[slot].assign(name);
    }
    bool operator==(const SelfVariableNames& other) const;

private:
    static const std::string& NoName();
    std::vector<std::string> names_; // empty, or one name per slot
};

struct CommonEvent {
    static constexpr size_t kSelfVariableNames = SelfVariableNames::kCount;
    // Record markers: a record ends with kEndWithoutBlocks plus the number of blocks it holds, and
    // kBlockMarker[k] announces block k + 1.
    static constexpr uint8_t kRecordStart = 0x8F;
    static constexpr uint8_t kEndWithoutBlocks = 0x8E;
    static constexpr uint8_t kBlockMarker[4] = {0x8F, 0x90, 0x91, 0x92};

    CommonEvent();

    int32_t number = 0;
    std::string name;
    uint8_t trigger = 0x20; // low four bits: trigger kind; high four bits: the comparison
    int32_t conditionVariable = 2000000;
    int32_t conditionValue = 0;
    uint8_t optionByte1 = 0;
    uint8_t optionByte2 = 0;
    CommandList commands;
    std::vector<uint8_t> byteList{0};
    std::string text;
    // Block 1.
    std::vector<std::string> block1Texts;
    std::vector<uint8_t> block1Bytes;
    std::vector<std::vector<std::string>> block1TextLists;
    std::vector<std::vector<int32_t>> block1NumberLists;
    std::vector<int32_t> block1Numbers;
    // Block 2.
    SelfVariableNames selfVariableNames;
    int32_t block2Number = 0;
    // Block 4.
    std::string block4Text;
    int32_t resultSlot = -1; // -1 none; else the own variable handed back to the caller

    // Inserts one default command at `index`, clamped to the list's length.
    void InsertEmptyCommand(int32_t index);

    // One common-event record at the cursor. Fields of blocks the record lacks keep their values;
    // the command list is rebuilt and ends with code -1. False on damage (short read, negative
    // count, a count larger than the bytes left); the cursor's short-read flag is then set.
    bool Read(DataFileBuffer& cursor);
    bool operator==(const CommonEvent&) const = default;

private:
    void ResetBlock1();
};

// The common events by number. Events live at stable addresses (each is held by its own
// allocation and never moved once created): interpreters and the pre-compiler keep pointers to them.
class CommonEventList {
public:
    static constexpr int32_t kImportMagic = 0x030C386C;
    static constexpr uint8_t kListMarker = 0x8F;
    // Beyond this number a common event's own variables (15000000 + 100 x number + slot) would
    // leave their id range; imports may not grow the list past it.
    static constexpr int64_t kMaxCommonEvents = 9850000;

    CommonEventList();
    CommonEventList(const CommonEventList& other);
    CommonEventList& operator=(const CommonEventList& other);
    CommonEventList(CommonEventList&&) noexcept = default;
    CommonEventList& operator=(CommonEventList&&) noexcept = default;

    int32_t size() const { return static_cast<int32_t>(events_.size()); }
    CommonEvent& operator[](int32_t number) { return *events_[static_cast<size_t>(number)]; }
    const CommonEvent& operator[](int32_t number) const { return *events_[static_cast<size_t>(number)]; }
    // nullptr when `number` is out of range.
    CommonEvent* Find(int32_t number);
    const CommonEvent* Find(int32_t number) const;

    // Appends default events or drops events from the end, then numbers every event by its index.
    // Events that stay are not moved.
    void Resize(int32_t count);

    // Reads "CommonEvent.dat" (`name` relative to `dataFolder`). True when the whole file was read.
    // A missing file and a damaged one are reported in message boxes; wrong list markers fail quietly.
    bool Load(const std::string& dataFolder, const std::string& name = "BasicData/CommonEvent.dat");

    // Reads the ".common" file at `path` (used unchanged). Returns the stored count, or -1 when the
    // file cannot be opened, its magic is wrong, or (when reading) its count or records are damaged.
    // With `read` set the records go to numbers firstNumber, firstNumber + 1, ..., growing the list.
    int32_t ImportFile(const std::string& path, int32_t firstNumber, bool read);

    // The two loaders on a whole image that `cursor` already holds (released afterwards).
    // `reportName` names the file in the damaged-file box and in a checksum failure.
    bool LoadFromCursor(DataFileBuffer& cursor, const std::string& reportName);
    int32_t ImportFromCursor(DataFileBuffer& cursor, int32_t firstNumber, bool read);

private:
    std::vector<std::unique_ptr<CommonEvent>> events_;
};

// Common events by name; rebuilt by the callers of CommonEventList::Load.
using CommonEventNameIndex = std::map<std::string, int32_t>;

// Clears the index and enters every non-empty name in ascending order of number, so that of
// several events with one name the highest number wins.
void RebuildCommonEventNameIndex(CommonEventNameIndex& index, const CommonEventList& list);

} // namespace tarn
