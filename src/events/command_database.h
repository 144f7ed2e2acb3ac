// The database that the database field of the database commands names, in the current Runtime.
#pragma once

#include <cstdint>

#include "data/database.h"

namespace tarn {

// The numbering of the database field: 0 "CDataBase", 1 "SysDataBase", 2 "DataBase" (also the order of
// the name tables). Null for any other number or when the Runtime has no such database linked.
Database* DatabaseByCommandNumber(int32_t number);

} // namespace tarn
