// Key and pad codes of the game (`InputCode`), the key configuration `KeyConfig`, its bindings and key names.
#pragma once

#include <cstdint>
#include <string>

namespace tarn {

// `InputCode`: keyboard 100..355 = scan code + 100; pad button n = 300 + n. The two ranges overlap, so every
// operation is told which one is meant.
constexpr int kKeyCodeFirst = 100;
constexpr int kKeyCodeLast = 355;
constexpr int kPadCodeFirst = 301;
constexpr int kPadCodeLast = 320;     // binding accepts up to here
constexpr int kPadCodeReadLast = 315; // the pad readers know buttons 1..15

// The game buttons a binding names.
constexpr int kButtonConfirm = 0;
constexpr int kButtonCancel = 1;
constexpr int kButtonSub = 2;

// Six 32-bit values held in `SystemState` and saved with it, in this order: the keyboard codes of confirm,
// cancel and sub, then their pad masks (pad bits, buttons 1, 2 and 3 by default).
struct KeyConfig {
    int32_t keyboard[3] = {144, 145, 146}; // Z, X, C
    int32_t pad[3] = {0x10, 0x20, 0x40};
    bool operator==(const KeyConfig&) const = default;
};

// The pad mask a pad code 301..320 binds to; 0 for any other code.
int PadCodeMask(int code);

// Binds button 0..2 of `target` to a keyboard code (100..355) or a pad code (301..320, stored as its mask).
// A value that another button holds makes the two buttons swap. Out of range: nothing changes, and in test play
// the range error is reported.
void SetKeyBinding(int code, int button, bool keyboard, KeyConfig& target, bool testPlay);

// The keyboard code of a button, or its pad code 301..315 read back from the mask (0 for another mask); 0 for a
// button other than 0..2.
int GetKeyBinding(int button, bool keyboard, const KeyConfig& config);

// The display name of a scan code (code-page text, at most 31 bytes); empty for an unnamed key.
std::string KeyCodeName(int scanCode);

} // namespace tarn
