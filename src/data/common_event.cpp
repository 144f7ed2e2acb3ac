// Common-event records, the CommonEventList with its "CommonEvent.dat" loader, ".common" imports and the name index.
#include "data/common_event.h"

#include <algorithm>
#include <cstdio>

#include "data/data_file_head.h"
#include "data/game_data_messages.h"
#include "data/record_io.h"
#include "platform/system/problem_line.h"

namespace tarn {
namespace {
// A stored string is a four-byte length followed by at least its terminating zero, because
// TakeString rejects a length of 0. So the smallest string takes 5 bytes.
constexpr size_t kMinStringBytes = 5;
// The list begins at this offset of the image, after the head that DescrambleDataFile and
// VerifyDataFile handle as DataFileHead::Short.
constexpr size_t kHeadSize = 10;

// The reason of a wrong list marker, as a start that ends on it says it.
std::string MarkerFault(const char* which, uint8_t found) {
    // snprintf cuts the text at 63 characters. For example, ("start", 0x00) gives "damaged: its
    // start marker is 0x00, not 0x8F".
    char text[64];
    std::snprintf(text, sizeof text, "damaged: its %s marker is 0x%02X, not 0x%02X", which, found,
                  CommonEventList::kListMarker);
    return text;
}
// The smallest record: start, number, trigger, condition, options, name, command count, byte count, marker.
constexpr size_t kMinRecordBytes = 1 + 4 + 1 + 4 + 4 + 1 + 1 + kMinStringBytes + 4 + 4 + 1;

// A list read by count: grown to the count when shorter, never shortened.
template <typename T> bool GrowTo(std::vector<T>& list, DataFileBuffer& cursor, size_t minBytesEach, int32_t& count) {
    // Elements past the stored count keep their earlier values. Block-1 lists that ResetBlock1
    // sized to 10 and that store 3 keep elements 3 to 9 at their reset values.
    if (!ReadCount(cursor, count, minBytesEach)) return false;
    if (list.size() < static_cast<size_t>(count)) list.resize(static_cast<size_t>(count));
    return true;
}

// The strings land in the first `count` slots, and the first string that fails stops the read.
bool ReadStrings(std::vector<std::string>& list, DataFileBuffer& cursor) {
    int32_t count = 0;
    if (!GrowTo(list, cursor, kMinStringBytes, count)) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!cursor.ReadString(list[static_cast<size_t>(i)])) return false;
    return true;
}

// The numbers are read without a check after each one. A failed read yields zeros and sets the
// short-read flag, which stays set, so the one check after the loop covers every number.
bool ReadNumbers(std::vector<int32_t>& list, DataFileBuffer& cursor) {
    int32_t count = 0;
    if (!GrowTo(list, cursor, 4, count)) return false;
    for (int32_t i = 0; i < count; ++i)
        list[static_cast<size_t>(i)] = cursor.ReadI32();
    return !cursor.ShortRead();
}

// The stored order is texts, the raw bytes, the text lists, the number lists, then the plain
// numbers.
bool ReadBlock1(CommonEvent& event, DataFileBuffer& cursor) {
    if (!ReadStrings(event.block1Texts, cursor)) return false;
    int32_t count = 0;
    if (!ReadCount(cursor, count)) return false;
    // The block-1 bytes alone hold exactly the stored count.
    event.block1Bytes.assign(static_cast<size_t>(count), 0);
    if (!cursor.ReadBytes(event.block1Bytes.data(), event.block1Bytes.size())) return false;
    // `count` is reused: it now holds the number of text lists, and after that the number of
    // number lists.
    if (!GrowTo(event.block1TextLists, cursor, 4, count)) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!ReadStrings(event.block1TextLists[static_cast<size_t>(i)], cursor)) return false;
    if (!GrowTo(event.block1NumberLists, cursor, 4, count)) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!ReadNumbers(event.block1NumberLists[static_cast<size_t>(i)], cursor)) return false;
    return ReadNumbers(event.block1Numbers, cursor);
}

} // namespace

// There is one shared empty string, so operator[] can hand out a reference while no names are
// stored.
const std::string& SelfVariableNames::NoName() {
    static const std::string none;
    return none;
}

// The comparison goes through operator[] slot by slot, so a list that stores nothing equals a list
// of 100 empty names.
bool SelfVariableNames::operator==(const SelfVariableNames& other) const {
    for (size_t slot = 0; slot < kCount; ++slot)
        if ((*this)[slot] != other[slot]) return false;
    return true;
}

// A new event starts with block 1 at its default sizes and with exactly one default command.
CommonEvent::CommonEvent() {
    ResetBlock1();
    InsertEmptyCommand(0);
}

// Read calls this first, so block 1 always restarts from these sizes (10, 10, 10, 10, 5), even
// when the event is a copy of an earlier one.
void CommonEvent::ResetBlock1() {
    block1Texts.assign(10, std::string());
    block1Bytes.assign(10, 0);
    block1TextLists.assign(10, {});
    block1NumberLists.assign(10, {});
    block1Numbers.assign(5, 0);
}

// With 4 commands, index -3 inserts at 0 and index 99 appends at 4.
void CommonEvent::InsertEmptyCommand(int32_t index) {
    index = std::clamp(index, 0, static_cast<int32_t>(commands.size()));
    commands.insert(commands.begin() + index, EventCommand());
}

// The fixed fields are not checked one by one. A short read leaves them at zero and sets the flag,
// and the ReadString after them then fails.
bool CommonEvent::Read(DataFileBuffer& cursor) {
    ResetBlock1();
    cursor.ReadU8(); // record start, not examined
    number = cursor.ReadI32();
    trigger = cursor.ReadU8();
    conditionVariable = cursor.ReadI32();
    conditionValue = cursor.ReadI32();
    optionByte1 = cursor.ReadU8();
    optionByte2 = cursor.ReadU8();
    if (!cursor.ReadString(name)) return false;
    int32_t storedCount = 0;
    if (!ReadCommandList(commands, storedCount, cursor)) return false;
    int32_t byteCount = 0;
    // The list grows to at least byteCount, and the bytes fill its front. The text after them is
    // present only when at least one byte was stored.
    if (!GrowTo(byteList, cursor, 1, byteCount)) return false;
    if (!cursor.ReadBytes(byteList.data(), static_cast<size_t>(byteCount))) return false;
    if (byteCount >= 1 && !cursor.ReadString(text)) return false;

    // Optional blocks: each marker either announces the next block or ends the record. A marker
    // that is neither gets the version warning; the first then still reads block 1, the later
    // ones end the record.
    uint8_t marker = cursor.ReadU8();
    // A marker of 0x8E ends a record without blocks, and 0x8F starts block 1. Any other value is
    // warned about, and block 1 is read anyway.
    if (cursor.ShortRead()) return false;
    if (marker == CommonEvent::kEndWithoutBlocks) return true;
    if (marker != CommonEvent::kBlockMarker[0]) ShowCommonEventVersionMismatch();
    if (!ReadBlock1(*this, cursor)) return false;

    // After block 1, 0x90 starts block 2. A value of 0x8F (0x8E + 1, the end after one block) ends
    // the record quietly, and any other value warns and ends it.
    marker = cursor.ReadU8();
    if (cursor.ShortRead()) return false;
    if (marker != CommonEvent::kBlockMarker[1]) {
        if (marker != CommonEvent::kBlockMarker[0]) ShowCommonEventVersionMismatch();
        return true;
    }
    block2Number = cursor.ReadI32();
    std::string selfName;
    // The loop runs for all 100 slots, and the first failed read stops it.
    for (size_t slot = 0; slot < SelfVariableNames::kCount; ++slot) {
        const bool read = cursor.ReadString(selfName);
        selfVariableNames.Set(slot, selfName); // a failed read leaves the slot empty
        if (!read) return false;
    }

    marker = cursor.ReadU8();
    if (cursor.ShortRead()) return false;
    if (marker != CommonEvent::kBlockMarker[2]) {
        if (marker != CommonEvent::kBlockMarker[1]) ShowCommonEventVersionMismatch();
        return true;
    }
    // Block 3 holds one string, which is read and not kept.
    std::string dropped;
    if (!cursor.ReadString(dropped)) return false;

    marker = cursor.ReadU8();
    if (cursor.ShortRead()) return false;
    // After block 3, 0x92 starts block 4, and 0x91 (0x8E + 3) ends the record quietly.
    if (marker != CommonEvent::kBlockMarker[3]) {
        if (marker != CommonEvent::kBlockMarker[2]) ShowCommonEventVersionMismatch();
        return true;
    }
    if (!cursor.ReadString(block4Text)) return false;
    resultSlot = cursor.ReadI32();
    // After block 4 the end marker is 0x8E + 4, which is 0x92. Any other value warns, but the
    // record still counts as whole.
    marker = cursor.ReadU8();
    if (cursor.ShortRead()) return false;
    if (marker != CommonEvent::kBlockMarker[3]) ShowCommonEventVersionMismatch();
    return true;
}

// A new list holds one default event, numbered 0.
CommonEventList::CommonEventList() {
    events_.push_back(std::make_unique<CommonEvent>());
}

CommonEventList::CommonEventList(const CommonEventList& other) {
    *this = other;
}

// Each event is copied into an allocation of its own, so the copy shares no event with `other`.
CommonEventList& CommonEventList::operator=(const CommonEventList& other) {
    if (this == &other) return *this;
    events_.clear();
    events_.reserve(other.events_.size());
    for (const auto& event : other.events_)
        events_.push_back(std::make_unique<CommonEvent>(*event));
    return *this;
}

CommonEvent* CommonEventList::Find(int32_t number) {
    return number >= 0 && number < size() ? events_[static_cast<size_t>(number)].get() : nullptr;
}

const CommonEvent* CommonEventList::Find(int32_t number) const {
    return number >= 0 && number < size() ? events_[static_cast<size_t>(number)].get() : nullptr;
}

// A negative count gives an empty list. Events cut from the end are destroyed, so pointers to them
// must not outlive this call. Going from 3 events to Resize(5) adds two defaults, numbered 3 and
// 4.
void CommonEventList::Resize(int32_t count) {
    count = std::max(count, 0);
    if (static_cast<size_t>(count) < events_.size()) events_.resize(static_cast<size_t>(count));
    events_.reserve(static_cast<size_t>(count));
    while (events_.size() < static_cast<size_t>(count))
        events_.push_back(std::make_unique<CommonEvent>());
    for (size_t i = 0; i < events_.size(); ++i)
        events_[i]->number = static_cast<int32_t>(i);
}

// The steps run in order: descramble, skip the head, check the start marker, read the count and
// the records, check the end marker, verify, release. Each failure releases the cursor before it
// returns.
bool CommonEventList::LoadFromCursor(DataFileBuffer& cursor, const std::string& reportName) {
    DescrambledBody body;
    DescrambleDataFile(cursor, DataFileHead::Short, 'C', body);
    cursor.ShareImage(); // the scripts keep their stored bytes until they are first compiled or run
    cursor.SetPosition(kHeadSize);
    // A damaged record (a read past the end, an impossible count) stops the load with the
    // damaged-file box; what was read stays in the list.
    auto damaged = [&] {
        PrintFileProblem(reportName, "damaged (a count or record runs past the end of the file)");
        ShowCommonEventFileBroken(reportName);
        cursor.Release();
        return false;
    };
    // A short read shows the damaged-file box. A wrong marker is only printed.
    const uint8_t startMarker = cursor.ReadU8();
    if (cursor.ShortRead()) return damaged();
    if (startMarker != kListMarker) {
        PrintFileProblem(reportName, MarkerFault("start", startMarker));
        cursor.Release();
        return false;
    }
    int32_t count = 0;
    if (!ReadCount(cursor, count, kMinRecordBytes)) return damaged();
    // The list is sized before reading, so each record lands in place. After a damaged record, the
    // later events keep what they held before, or their defaults when Resize created them.
    Resize(count);
    for (int32_t i = 0; i < count; ++i) {
        if (!events_[static_cast<size_t>(i)]->Read(cursor)) return damaged();
        events_[static_cast<size_t>(i)]->number = i;
    }
    const uint8_t endMarker = cursor.ReadU8();
    if (cursor.ShortRead()) return damaged();
    if (endMarker != kListMarker) {
        PrintFileProblem(reportName, MarkerFault("end", endMarker));
        cursor.Release();
        return false;
    }
    VerifyDataFile(cursor, DataFileHead::Short, reportName, body);
    cursor.Release();
    return true;
}

// The path is plain concatenation, so `dataFolder` has to end with its separator, as in "Data/" +
// "BasicData/CommonEvent.dat".
bool CommonEventList::Load(const std::string& dataFolder, const std::string& name) {
    const std::string path = dataFolder + name;
    DataFileBuffer& cursor = TheDataFileBuffer();
    if (!LoadDataFile(path, cursor)) {
        PrintFileProblem(path, "cannot be read");
        ShowCommonEventDataMissing();
        return false;
    }
    return LoadFromCursor(cursor, path);
}

// The stored head is a magic number and a count. Without `read`, only the count is returned.
int32_t CommonEventList::ImportFromCursor(DataFileBuffer& cursor, int32_t firstNumber, bool read) {
    const int32_t magic = cursor.ReadI32();
    int32_t count = cursor.ReadI32();
    auto done = [&](int32_t result) {
        cursor.Release();
        return result;
    };
    // A single check covers both head reads, since a short read leaves the flag set.
    if (cursor.ShortRead() || magic != kImportMagic || count < 0) return done(-1);
    if (!read) return done(count);
    // The records must fit the file, and their numbers the range that common events can have.
    if (firstNumber < 0 || count < 0 || static_cast<uint64_t>(count) * kMinRecordBytes > cursor.Remaining() ||
        static_cast<int64_t>(firstNumber) + count > kMaxCommonEvents)
        return done(-1);
    // Records are read over copies of the events they replace (absent blocks keep those values)
    // and go into the list only when all of them were whole: a damaged file changes nothing.
    std::vector<CommonEvent> imported;
    imported.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const CommonEvent* existing = Find(firstNumber + i);
        // Starting from a copy of the event being replaced lets blocks the record lacks keep that
        // event's values. Numbers beyond the list start from a default event.
        imported.push_back(existing ? *existing : CommonEvent());
        if (!imported.back().Read(cursor)) return done(-1);
        imported.back().number = firstNumber + i;
    }
    // The list only grows here. An import into the middle of the list leaves the events after it
    // untouched.
    if (firstNumber + count > size()) Resize(firstNumber + count);
    // Assigning into the existing allocations keeps every event at its address.
    for (int32_t i = 0; i < count; ++i)
        *events_[static_cast<size_t>(firstNumber + i)] = std::move(imported[static_cast<size_t>(i)]);
    return done(count);
}

int32_t CommonEventList::ImportFile(const std::string& path, int32_t firstNumber, bool read) {
    DataFileBuffer& cursor = TheDataFileBuffer();
    if (!LoadDataFile(path, cursor)) return -1;
    return ImportFromCursor(cursor, firstNumber, read);
}

// A later number overwrites an earlier entry of the same name.
void RebuildCommonEventNameIndex(CommonEventNameIndex& index, const CommonEventList& list) {
    index.clear();
    for (int32_t number = 0; number < list.size(); ++number)
        if (!list[number].name.empty()) index[list[number].name] = number;
}

} // namespace tarn
