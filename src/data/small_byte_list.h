// SmallByteList: a short list of bytes kept inside itself (the extra bytes of stored events, their pages and
// characters).
#pragma once

#include <cstdint>

#include "data/small_list.h"

namespace tarn {

// Every page holds three extra bytes and every character one.
using SmallByteList = SmallList<uint8_t, 8>;

} // namespace tarn
