// Reading and writing of command records and command lists.
#include "data/event_command.h"

#include <algorithm>

#include "data/data_file_buffer.h"
#include "data/record_io.h"

namespace tarn {
namespace {
constexpr size_t kMinCommandBytes = 4; // the three counts and the indent
constexpr size_t kMinStringBytes = 5;  // length and the terminating zero
} // namespace

const std::vector<int32_t> EventCommand::kNoJumpData;
const std::vector<ResolvedOperand> EventCommand::kNoOperands;

bool EventCommand::Read(DataFileBuffer& cursor) {
    int32_t intCount = 0;
    if (!ReadSignedByteCount(cursor, intCount, 4)) return false;
    intArgs.resize(static_cast<size_t>(intCount));
    ReadI32Array(cursor, intArgs.data(), intArgs.size());
    indent = cursor.ReadU8();
    int32_t stringCount = 0;
    if (!ReadSignedByteCount(cursor, stringCount, kMinStringBytes)) return false;
    stringArgs.resize(static_cast<size_t>(stringCount));
    for (auto& text : stringArgs)
        if (!cursor.ReadString(text)) return false;
    int32_t routeCount = 0;
    if (!ReadSignedByteCount(cursor, routeCount)) return false;
    if (routeCount >= 1) {
        moveRoutes.resize(1);
        ReadMoveRoute(moveRoutes[0], cursor); // an over-long route is skipped as the stored form says
    }
    return !cursor.ShortRead();
}

bool EventCommand::Write(DataFileBuffer& cursor) const {
    if (intArgs.size() > kMaxIntArgs || stringArgs.size() > kMaxStringArgs) return false;
    cursor.WriteU8(static_cast<uint8_t>(intArgs.size()));
    for (int32_t arg : intArgs)
        cursor.WriteI32(arg);
    cursor.WriteU8(indent);
    cursor.WriteU8(static_cast<uint8_t>(stringArgs.size()));
    for (const auto& text : stringArgs)
        cursor.WriteString(text);
    // The count says how many routes the command holds; only route 0 is stored.
    if (moveRoutes.size() > kMaxStringArgs) return false; // one signed byte, like the other counts
    cursor.WriteU8(static_cast<uint8_t>(moveRoutes.size()));
    if (!moveRoutes.empty()) return WriteMoveRoute(moveRoutes[0], cursor);
    return true;
}

namespace {

// The records themselves, read from the cursor into the list.
bool ReadCommandRecords(std::vector<EventCommand>& list, int32_t& storedCount, DataFileBuffer& cursor) {
    list.clear();
    if (!ReadCount(cursor, storedCount, kMinCommandBytes)) {
        list.emplace_back();
        list.back().intArgs.assign(1, kEndOfCommands);
        return false;
    }
    // Commands start with no arguments here: the reader sizes them, so each list is allocated once.
    list.reserve(static_cast<size_t>(storedCount));
    bool ok = true;
    for (int32_t i = 0; i < storedCount && ok; ++i)
        ok = list.emplace_back(SmallIntList()).Read(cursor);
    // An empty list still needs its end command; the last command always runs as the end.
    if (list.empty()) list.emplace_back();
    if (list.back().intArgs.empty()) list.back().intArgs.resize(1);
    list.back().intArgs[0] = kEndOfCommands;
    return ok;
}

// Passes over one command record with the very checks of EventCommand::Read, keeping nothing.
bool SkipCommandRecord(DataFileBuffer& cursor) {
    int32_t intCount = 0;
    if (!ReadSignedByteCount(cursor, intCount, 4)) return false;
    cursor.Skip(static_cast<size_t>(intCount) * 4); // the count was checked against the bytes left
    cursor.ReadU8();                                   // indent
    int32_t stringCount = 0;
    if (!ReadSignedByteCount(cursor, stringCount, kMinStringBytes)) return false;
    for (int32_t i = 0; i < stringCount; ++i)
        if (!cursor.SkipString()) return false;
    int32_t routeCount = 0;
    if (!ReadSignedByteCount(cursor, routeCount)) return false;
    if (routeCount >= 1) {
        MoveRoute route; // rare: only route-setting commands hold one
        ReadMoveRoute(route, cursor);
    }
    return !cursor.ShortRead();
}

// The records of a list over the raw bytes, for the common case: true when each record passes every check of
// EventCommand::Read, `at` then standing after the last. False when a check fails or a record holds a route
// (left to the cursor's own readers); nothing is decided then.
bool SkipPlainRecords(const uint8_t*& at, const uint8_t* end, int32_t count) {
    const uint8_t* p = at;
    for (int32_t i = 0; i < count; ++i) {
        // Each count is one signed byte whose records must fit in the bytes after it.
        if (p == end) return false;
        const auto ints = static_cast<int8_t>(*p++);
        if (ints < 0 || static_cast<size_t>(ints) * 4 > static_cast<size_t>(end - p)) return false;
        p += static_cast<size_t>(ints) * 4;
        if (end - p < 2) return false; // the indent and the string count
        p += 1;
        const auto strings = static_cast<int8_t>(*p++);
        if (strings < 0 || static_cast<size_t>(strings) * kMinStringBytes > static_cast<size_t>(end - p)) return false;
        for (int8_t s = 0; s < strings; ++s) {
            if (end - p < 4) return false;
            const uint32_t length = LoadLittleU32(p);
            p += 4;
            if (length == 0 || length > static_cast<size_t>(end - p)) return false;
            p += length;
        }
        if (p == end || *p != 0) return false; // a route (or damage): the cursor's walk decides
        ++p;
    }
    at = p;
    return true;
}

// True when the list at the cursor has no damage, the cursor then standing after it.
bool SkipCommandRecords(int32_t& storedCount, DataFileBuffer& cursor) {
    if (!ReadCount(cursor, storedCount, kMinCommandBytes)) return false;
    const uint8_t* at = cursor.Data() + cursor.Position();
    if (SkipPlainRecords(at, cursor.Data() + cursor.Size(), storedCount)) {
        cursor.SetPosition(static_cast<size_t>(at - cursor.Data()));
        return true;
    }
    for (int32_t i = 0; i < storedCount; ++i)
        if (!SkipCommandRecord(cursor)) return false;
    return true;
}

} // namespace

void CommandList::KeepStored(std::shared_ptr<const uint8_t> image, const uint8_t* begin, size_t bytes,
                             size_t size) {
    items_ = {};
    stored_ = {std::move(image), begin, bytes, size};
}

void CommandList::Build() const {
    Stored stored = std::move(stored_);
    stored_ = {};
    DataFileBuffer cursor;
    cursor.AssignShared(std::move(stored.image), stored.begin, stored.bytes);
    int32_t storedCount = 0;
    ReadCommandRecords(items_, storedCount, cursor); // read without damage once, so it reads so again
}

bool CommandList::operator==(const CommandList& other) const {
    if (stored_.image && stored_.image == other.stored_.image && stored_.begin == other.stored_.begin) return true;
    return Built() == other.Built();
}

bool ReadCommandList(CommandList& list, int32_t& storedCount, DataFileBuffer& cursor) {
    if (const std::shared_ptr<const uint8_t>& image = cursor.SharedImage(); image && !cursor.ShortRead()) {
        const DataFileBuffer::Mark start = cursor.Save();
        if (SkipCommandRecords(storedCount, cursor)) {
            const uint8_t* begin = cursor.Data() + start.position;
            list.KeepStored(image, begin, cursor.Size() - start.position,
                            static_cast<size_t>(std::max(storedCount, 1)));
            return true;
        }
        cursor.Restore(start); // damage: read again into the list, which then holds what the full read leaves
    }
    list.clear();
    return ReadCommandRecords(list.Items(), storedCount, cursor);
}

bool WriteCommandList(const CommandList& list, DataFileBuffer& cursor) {
    if (list.size() > static_cast<size_t>(INT32_MAX)) return false;
    cursor.WriteI32(static_cast<int32_t>(list.size()));
    for (const auto& command : list)
        if (!command.Write(cursor)) return false;
    return true;
}

} // namespace tarn
