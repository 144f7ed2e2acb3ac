// Reading and writing of command records and command lists.
#include "data/event_command.h"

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

bool ReadCommandList(CommandList& list, int32_t& storedCount, DataFileBuffer& cursor) {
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

bool WriteCommandList(const CommandList& list, DataFileBuffer& cursor) {
    if (list.size() > static_cast<size_t>(INT32_MAX)) return false;
    cursor.WriteI32(static_cast<int32_t>(list.size()));
    for (const auto& command : list)
        if (!command.Write(cursor)) return false;
    return true;
}

} // namespace tarn
