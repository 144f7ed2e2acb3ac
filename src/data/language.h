// The language of every text the player shows: 0 Japanese, 1 English (any other value: no texts).
#pragma once

#include <atomic>
#include <cstdint>

namespace tarn {

// English until "Game.dat" is read; the start-up and the reset point set it from the game's language
// byte, its character set and the system locale. Atomic because the download worker reads it.
inline std::atomic<int32_t> LanguageIndex{1};

} // namespace tarn
