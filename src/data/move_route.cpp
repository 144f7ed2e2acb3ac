// Reading and writing of move routes and move commands.
#include "data/move_route.h"

#include <cstring>

#include "data/record_io.h"

namespace tarn {
namespace {
constexpr size_t kMinMoveCommandBytes = 3; // code, argument count, text length
constexpr size_t kMaxMoveCommandArgs = 255;
constexpr size_t kMaxMoveCommandText = 254;
} // namespace

bool ReadMoveCommand(MoveCommand& command, DataFileBuffer& cursor) {
    command.code = cursor.ReadU8();
    const size_t argCount = cursor.ReadU8();
    if (cursor.ShortRead()) return false;
    // The argument count is checked against the bytes left before the list is sized, so a damaged
    // count allocates nothing; even the most, 255 arguments, needs only 1020 bytes.
    if (argCount * 4 > cursor.Remaining()) {
        MarkDamaged(cursor);
        return false;
    }
    command.args.resize(argCount);
    for (auto& arg : command.args)
        arg = cursor.ReadI32();
    // The text length counts the terminating zero; the text is taken up to its first zero.
    const size_t textLength = cursor.ReadU8();
    // Any one-byte length, at most 255, fits this zeroed buffer; for a stored length of 6 holding
    // "Hello" and its zero, strnlen keeps 5 bytes, and a text with no zero keeps all textLength
    // bytes.
    char text[256] = {};
    if (!cursor.ReadBytes(text, textLength)) return false;
    command.text.assign(text, strnlen(text, textLength));
    return !cursor.ShortRead();
}

bool ReadMoveRoute(MoveRoute& route, DataFileBuffer& cursor) {
    // The stored order puts the move type fourth.
    route.animationSpeed = cursor.ReadU8();
    route.moveSpeed = cursor.ReadU8();
    route.frequency = cursor.ReadU8();
    route.moveType = cursor.ReadU8();
    route.options = cursor.ReadU8();
    route.flags = cursor.ReadU8();
    const int32_t count = cursor.ReadI32();
    if (cursor.ShortRead()) return false;
    // Over-long routes are not read and keep their commands; the caller reads on regardless.
    if (count > MoveRoute::kMaxCommands) return false;
    // Each command stores at least three bytes, so a negative count, or one needing more than
    // remain, marks the cursor damaged: 1000 commands need at least 3000 bytes, so with 2000 left
    // the read stops before allocating.
    if (count < 0 || static_cast<uint64_t>(count) * kMinMoveCommandBytes > cursor.Remaining()) {
        MarkDamaged(cursor);
        return false;
    }
    // The list is refilled with default commands first, so a read failing partway leaves default
    // commands after the failing one.
    route.commands.assign(static_cast<size_t>(count), MoveCommand());
    for (auto& command : route.commands)
        if (!ReadMoveCommand(command, cursor)) return false;
    return true;
}

bool WriteMoveCommand(const MoveCommand& command, DataFileBuffer& cursor) {
    // A text of 254 bytes plus its zero gives a stored length of 255, the most one byte holds.
    if (command.args.size() > kMaxMoveCommandArgs || command.text.size() > kMaxMoveCommandText) return false;
    cursor.WriteU8(command.code);
    cursor.WriteU8(static_cast<uint8_t>(command.args.size()));
    for (int32_t arg : command.args)
        cursor.WriteI32(arg);
    cursor.WriteU8(static_cast<uint8_t>(command.text.size() + 1));
    cursor.WriteBytes(command.text.data(), command.text.size());
    cursor.WriteU8(0);
    return true;
}

bool WriteMoveRoute(const MoveRoute& route, DataFileBuffer& cursor) {
    // This check comes before any byte is written; a command refused later leaves the route's
    // earlier bytes in the cursor.
    if (route.commands.size() > static_cast<size_t>(MoveRoute::kMaxCommands)) return false;
    cursor.WriteU8(route.animationSpeed);
    cursor.WriteU8(route.moveSpeed);
    cursor.WriteU8(route.frequency);
    cursor.WriteU8(route.moveType);
    cursor.WriteU8(route.options);
    cursor.WriteU8(route.flags);
    cursor.WriteI32(static_cast<int32_t>(route.commands.size()));
    for (const auto& command : route.commands)
        if (!WriteMoveCommand(command, cursor)) return false;
    return true;
}

// These forward to the cursor forms on the cursor that CursorForSaveFlag picks for the flag.
bool ReadMoveRoute(MoveRoute& route, int saveFlag) {
    return ReadMoveRoute(route, CursorForSaveFlag(saveFlag));
}
bool ReadMoveCommand(MoveCommand& command, int saveFlag) {
    return ReadMoveCommand(command, CursorForSaveFlag(saveFlag));
}
bool WriteMoveRoute(const MoveRoute& route, int saveFlag) {
    return WriteMoveRoute(route, CursorForSaveFlag(saveFlag));
}
bool WriteMoveCommand(const MoveCommand& command, int saveFlag) {
    return WriteMoveCommand(command, CursorForSaveFlag(saveFlag));
}

} // namespace tarn
