// What the database commands share: names to numbers, the negative-number reports, the variable database's reset.
#pragma once

#include <cstdint>

#include "data/event_command.h"

namespace tarn {

// The name bits of the database commands' flags: type, data and item given by strings 1, 2 and 3.
inline constexpr uint32_t kDatabaseTypeByName = 1u << 16;
inline constexpr uint32_t kDatabaseDataByName = 1u << 17;
inline constexpr uint32_t kDatabaseItemByName = 1u << 18;

struct DatabaseNumbers {
    int32_t type = 0, data = 0, item = 0;
};

// Replaces the numbers whose name bit is set (when the command has at least four strings) by the numbers
// of the names in database `database` (0 "CDataBase", 1 "SysDataBase", 2 "DataBase"); `withItem` takes
// the item name too. A name that is not found is reported, and the result is false.
bool ResolveCommandNames(const EventCommand& command, int32_t database, bool withItem, DatabaseNumbers& numbers);

// Reports each negative number, in the order type, data, item: with the number as the detail for a write,
// else with the location second. False when any was reported.
bool NumbersNotNegative(const DatabaseNumbers& numbers, bool write);

// False, after a report, unless the numbers fit a cell id: type below 100, data below 10000, item below 100.
bool CellNumbersInRange(int32_t type, int32_t data, int32_t item);

// The database operation's initialisation of "CDataBase": the whole type back to its loaded data count
// and defaults, or one data to its defaults.
void InitialiseVariableDatabase(int32_t type, bool wholeType, int32_t data);

} // namespace tarn
