// The scripted input source: keys, pad buttons, mouse and focus events by input-update frame (TARN_INPUT).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// Events of frame F are applied at the start of the input update that follows F earlier updates (frame 0 is
// seen by the first update). Within a frame, events apply in the order written.
struct InputScriptEvent {
    enum class Kind { Key, PadButton, PadTrigger, MouseMove, MouseButton, Wheel, Focus, Close };
    int frame = 0;
    Kind kind = Kind::Key;
    int a = 0;         // Key: scan code; PadButton: pad bit; PadTrigger: 0 left, 1 right; MouseButton: button bit;
                       // MouseMove: x; Wheel: notches; Focus: 1 active, 0 not
    int b = 0;         // MouseMove: y; PadTrigger: value 0..255
    bool down = false; // Key, PadButton, MouseButton: pressed (true) or released
};

struct InputScript {
    std::vector<InputScriptEvent> events; // sorted by frame
};

// Reads a script. One event line each, "FRAME ACTION ...":
//   F press KEY...            F release KEY...           (KEY: a key-table name such as Z, RETURN, UP, LSHIFT,
//                                                        NUMPAD8, F5, or #N for the scan code N)
//   F pad press BUTTON...     F pad release BUTTON...    (BUTTON: 1..28, UP, DOWN, LEFT, RIGHT)
//   F pad trigger left|right VALUE                       (0..255)
//   F mouse move X Y          F mouse press|release left|right|middle   (window pixels)
//   F wheel N                 F focus on|off
// Blank lines and lines starting with # are ignored; after the frame, a word that starts with # not followed by a
// digit begins a comment to the end of the line. A UTF-8 byte-order mark before the first line is skipped. On a
// fault returns false with "line N: what" in error.
bool ParseInputScript(std::string_view text, InputScript* out, std::string* error);

// Reads and parses the script file at `path` (TARN_INPUT). On a fault returns false with "cannot read" or
// "line N: what" in error.
bool LoadInputScriptFile(const std::string& path, InputScript* out, std::string* error);

// Makes `script` the scripted source, from frame 0.
void InputUseScript(InputScript script);

} // namespace tarn
