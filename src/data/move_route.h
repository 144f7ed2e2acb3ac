// Move routes and move commands: the stored movement of pages, commands and characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/small_int_list.h"

namespace tarn {

class DataFileBuffer;

// One step of a route. Stored with a one-byte argument count and a one-byte text length, so a
// command holds at most 255 arguments and a text of at most 254 bytes. Steps take a few arguments
// or none, which the list holds inside itself: a route loads and copies in one block.
struct MoveCommand {
    uint8_t code = 0;
    SmallIntList args;
    std::string text;

    bool operator==(const MoveCommand&) const = default;
};

// Movement settings with their route. Stored with the move type fourth (see ReadMoveRoute).
struct MoveRoute {
    static constexpr int32_t kMaxCommands = 65536;

    uint8_t moveType = 0; // 0 none, 1 own route, 2 random, 3 approach the hero
    uint8_t animationSpeed = 3;
    uint8_t moveSpeed = 3;
    uint8_t frequency = 3;
    uint8_t options = 3; // bit 0 animate standing, 1 animate moving, 2 fixed direction, 3 pass through, ...
    uint8_t flags = 2;   // bit 0 repeat, bit 1 skip impossible moves, bit 2 wait until done
    std::vector<MoveCommand> commands;

    void Assign(const MoveRoute& other) { *this = other; }
    bool operator==(const MoveRoute&) const = default;
};

// Readers and writers of the stored forms. The cursor argument is the choice between the data
// file's cursor and the save file's: both are bounded cursors of the same kind.
// ReadMoveRoute returns false on a short read (the cursor's short-read flag is then set) and when
// the stored command count is above 65536 or negative; in that case the route keeps its commands
// and the cursor stands after the count.
bool ReadMoveRoute(MoveRoute& route, DataFileBuffer& cursor);
bool ReadMoveCommand(MoveCommand& command, DataFileBuffer& cursor);
// Writers refuse (return false, write nothing more) a record whose counts do not fit its stored
// form: more than 255 arguments, a text of more than 254 bytes, more than 65536 commands.
bool WriteMoveRoute(const MoveRoute& route, DataFileBuffer& cursor);
bool WriteMoveCommand(const MoveCommand& command, DataFileBuffer& cursor);

// The same on the process-wide cursors: save flag 1 selects the save buffer, 0 the data-file buffer.
bool ReadMoveRoute(MoveRoute& route, int saveFlag);
bool ReadMoveCommand(MoveCommand& command, int saveFlag);
bool WriteMoveRoute(const MoveRoute& route, int saveFlag);
bool WriteMoveCommand(const MoveCommand& command, int saveFlag);

} // namespace tarn
