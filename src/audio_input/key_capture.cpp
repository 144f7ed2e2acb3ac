// The first key or pad button down, with the held-key filter of the key-input command.
#include "audio_input/key_capture.h"

#include "audio_input/input_state.h"

#include <cstring>

namespace tarn {

namespace {

// Escape, Backspace, Enter, both Shifts, Space, Caps Lock and Kana are never captured.
bool SkippedByCapture(int scanCode) {
    // Each listed scan code gives true and every other code, including those above 146, gives
    // false, so the capture loop only skips exactly these eight.
    switch (scanCode) {
    case 1:
    case 14:
    case 28:
    case 42:
    case 54:
    case 57:
    case 58:
    case 112:
        return true;
    default:
        return false;
    }
}

// A code equal to *lastCode was noted at reset and is still the first one down, so 0 hides it;
// otherwise the code is noted only on reset and the note is cleared. Example: reset with pad
// button 3 down notes and returns 303; later filtered calls return 0 while 303 stays first down.
int Report(int found, bool reset, int* lastCode) {
    if (*lastCode == found) return 0;
    *lastCode = reset ? found : 0;
    return found;
}

} // namespace

int CaptureKeyCode(const InputState& input, bool reset, bool filterHeld, int* lastCode, int testCode) {
    if (reset) *lastCode = 0;
    uint8_t keys[256];
    std::memcpy(keys, input.keys, sizeof keys);
    // A test code checks only its own key, after any reset note was cleared above; for example
    // testCode 130 reads keys[30].
    if (testCode >= kKeyCodeFirst && testCode <= kKeyCodeLast) return keys[testCode - kKeyCodeFirst] ? testCode : 0;
    // Scan codes are tried in ascending order, so the lowest code down wins; unfiltered calls
    // return it at once and leave *lastCode as it was.
    for (int k = 2; k <= 146; ++k) {
        if (SkippedByCapture(k) || !keys[k]) continue;
        if (!reset && !filterHeld) return k + kKeyCodeFirst;
        if (*lastCode == k) return 0;
        *lastCode = reset ? k : 0;
        return k + kKeyCodeFirst;
    }
    *lastCode = 0;
    return 0;
}

int CapturePadButton(const InputState& input, bool reset, bool filterHeld, int* lastCode, int testCode) {
    // Unfiltered calls drop any earlier note before testing.
    if (!reset && !filterHeld) *lastCode = 0;
    if (testCode >= 300 && testCode <= kPadCodeLast) {
        // Codes 300 and 316..320 pass the outer range but can never be reported as down.
        if (testCode >= kPadCodeFirst && testCode <= kPadCodeReadLast &&
            (input.padBits & PadButtonBit(testCode - 300))) {
            return Report(testCode, reset, lastCode);
        }
        *lastCode = 0;
        return 0;
    }
    // Buttons are tried from 1 to 15, so the lowest set bit of padBits wins.
    for (int n = 1; n <= 15; ++n) {
        if (input.padBits & PadButtonBit(n)) return Report(300 + n, reset, lastCode);
    }
    *lastCode = 0;
    return 0;
}

} // namespace tarn
