// The language of every text the player shows: 0 Japanese, 1 English (any other value: no texts).
#pragma once

#include <atomic>
#include <cstdint>

namespace tarn {

// English until "Game.dat" is read; reading "Game.dat" sets it from the game's language byte, its character
// set and the system's language. Atomic because the download worker reads it.
inline std::atomic<int32_t> LanguageIndex{1};

// Set by the start-up before "Game.dat" is read: a system whose language is not Japanese gets every text in
// English, whatever the game's language byte says, the reports made while "Game.dat" is read included.
inline std::atomic<bool> SystemLanguageNotJapanese{false};

} // namespace tarn
