// Capture of the first key or pad button down, for the key-input command.
#pragma once

namespace tarn {

struct InputState;

// The keyboard `InputCode` of the first key down in `input` (scan codes 2..146, without the keys the game
// itself uses), or testCode while that key is down when testCode is 100..355; 0 when none. With `reset` (the
// command starts) the key down now is noted in *lastCode; with reset or filterHeld a noted key is not reported
// again while it stays the first one down.
int CaptureKeyCode(const InputState& input, bool reset, bool filterHeld, int* lastCode, int testCode);

// The same for pad buttons 1..15 (codes 301..315); testCode 300..320 tests that one code alone.
int CapturePadButton(const InputState& input, bool reset, bool filterHeld, int* lastCode, int testCode);

} // namespace tarn
