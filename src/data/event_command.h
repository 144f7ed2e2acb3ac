// One line of an event script (EventCommand) and the script itself (CommandList), with their stored form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/move_route.h"

namespace tarn {

class DataFileBuffer;

// A resolved operand of the pre-compiler (P0, P1, ... of a compiled command).
//
// It never holds an address. Copying a command (the message and choice handlers take copies, and
// map events copy whole pages) must not leave the copy pointing into the original, and the
// variable storage it designates may be resized or replaced. So an operand names what it
// designates:
//  - OwnArgument: the command's own integer argument `index` (a literal operand). A copy of the
//    command designates its own argument, since the index is relative to the holder.
//  - Cell: element `index` of the variable store's storage `storage` (an id the variable store
//    defines), valid while that storage's generation counter still equals `generation`; the
//    variable store turns it into an address on use and re-resolves it when the generation moved.
struct ResolvedOperand {
    enum class Kind : uint8_t { None, OwnArgument, Cell, Value }; // Value: the plain number `index`, held inline

    Kind kind = Kind::None;
    int32_t storage = 0;
    int32_t index = 0;
    uint32_t generation = 0;

    static ResolvedOperand Argument(int32_t argumentIndex) { return {Kind::OwnArgument, 0, argumentIndex, 0}; }
    static ResolvedOperand StorageCell(int32_t storageId, int32_t cellIndex, uint32_t storageGeneration) {
        return {Kind::Cell, storageId, cellIndex, storageGeneration};
    }
    bool operator==(const ResolvedOperand&) const = default;
};

// One script line. intArgs[0] (A0) is the command code. The jump data (J0, J1, ...) holds line
// indexes into the same command list, counts and operator codes: plain numbers, so copies stay
// valid. Jump data and resolved operands exist only in memory and are never stored.
struct EventCommand {
    // Limits of the stored form: one signed byte per count, one route stored.
    static constexpr size_t kMaxIntArgs = 127;
    static constexpr size_t kMaxStringArgs = 127;

    EventCommand() = default;
    explicit EventCommand(std::vector<int32_t> integerArguments) : intArgs(std::move(integerArguments)) {}

    std::vector<int32_t> intArgs{0};
    uint8_t indent = 0;
    std::vector<std::string> stringArgs;
    std::vector<MoveRoute> moveRoutes; // at most one is stored; SetMoveRoute uses route 0
    std::vector<int32_t> jumpData;
    std::vector<ResolvedOperand> resolvedOperands;

    int32_t code() const { return intArgs.empty() ? 0 : intArgs[0]; }

    // One command record at the cursor. False on damage: a negative count (128 or more stored),
    // a count larger than the bytes left, or a short read; the cursor's short-read flag is set.
    bool Read(DataFileBuffer& cursor);
    // False (nothing more written) when the command does not fit its stored form.
    bool Write(DataFileBuffer& cursor) const;

    bool operator==(const EventCommand&) const = default;
};

using CommandList = std::vector<EventCommand>;

constexpr int32_t kEndOfCommands = -1;

// The command-list form shared by pages and common events: an int32 count, then the records.
// The read list is rebuilt from scratch; its last command gets the code -1 (the end of the list),
// and a stored count of 0 yields one such end command. `storedCount` receives the stored count.
// False on damage (negative count, a count larger than the bytes left, a damaged record).
bool ReadCommandList(CommandList& list, int32_t& storedCount, DataFileBuffer& cursor);
bool WriteCommandList(const CommandList& list, DataFileBuffer& cursor);

} // namespace tarn
