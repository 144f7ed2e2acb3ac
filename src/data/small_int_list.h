// SmallIntList: a list of int32 values that holds its first few inside itself (a command's integer arguments).
#pragma once

#include <cstdint>

#include "data/small_list.h"

namespace tarn {

using SmallIntList = SmallList<int32_t, 6>;

} // namespace tarn
