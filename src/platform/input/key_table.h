// The keyboard table of the kit: SDL scancodes to the game's keyboard scan codes (0..255) and back, with key names.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace tarn {

// One key: the SDL scancode, the game's scan code (the index into the 256-byte key table) and the name the
// scripted input source uses for it, with a second name where people write it two ways.
struct KeyTableEntry {
    SDL_Scancode sdl;
    uint8_t scanCode;
    const char* name;
    const char* otherName = nullptr;
};

// Every key the kit knows; each SDL scancode and each scan code appears at most once.
std::span<const KeyTableEntry> KeyTableEntries();

// The scan code of an SDL scancode; 0 for a key the game cannot see.
int ScanCodeFromSdl(SDL_Scancode scancode);

// The SDL scancode of a scan code; SDL_SCANCODE_UNKNOWN for a code no key produces.
SDL_Scancode SdlFromScanCode(int scanCode);

// The scan code named `name` (a table name or other name, case-insensitive, or "#N" for the scan code N, 0..255);
// -1 when unknown.
int ScanCodeFromName(std::string_view name);

} // namespace tarn
