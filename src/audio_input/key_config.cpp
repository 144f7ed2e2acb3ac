// Key bindings with their swap rule, pad code masks and the names of keys.
#include "audio_input/key_config.h"

#include "data/error_report.h"
#include "data/translation.h"

namespace tarn {

namespace {

// Masks of the pad codes 301..320; 318 and 319 repeat the masks of 307 and 310.
constexpr int kPadMasks[20] = {0x10,   0x20,   0x40,    0x80,    0x100,   0x200,   0x400,    0x800, 0x1000, 0x2000,
                               0x4000, 0x8000, 0x10000, 0x20000, 0x40000, 0x80000, 0x100000, 0x400, 0x2000, 0x400000};

// A named key: its scan code, the name, and whether the name is a message key rather than the text
// shown.
struct KeyName {
    int scanCode;
    const char* name;
    bool translated;
};

// Names marked translated pass through the message table; their keys there are the code-page texts.
constexpr KeyName kKeyNames[] = {
    {1, "ESC", false},
    {11, "0", false},
    {12, "-", false},
    {14, "BS", false},
    {15, "TAB", false},
    {16, "Q", false},
    {17, "W", false},
    {18, "E", false},
    {19, "R", false},
    {20, "T", false},
    {21, "Y", false},
    {22, "U", false},
    {23, "I", false},
    {24, "O", false},
    {25, "P", false},
    {26, "[", false},
    {27, "]", false},
    {28, "Enter", false},
    {29, kMsgKeyLeftCtrl, true},
    {30, "A", false},
    {31, "S", false},
    {32, "D", false},
    {33, "F", false},
    {34, "G", false},
    {35, "H", false},
    {36, "J", false},
    {37, "K", false},
    {38, "L", false},
    {39, kMsgKeySemicolon, true},
    {42, kMsgKeyLeftShift, true},
    {43, "\\", false},
    {44, "Z", false},
    {45, "X", false},
    {46, "C", false},
    {47, "V", false},
    {48, "B", false},
    {49, "N", false},
    {50, "M", false},
    {51, kMsgKeyComma, true},
    {52, ".", false},
    {53, "/", false},
    {54, kMsgKeyRightShift, true},
    {56, kMsgKeyLeftAlt, true},
    {57, "SPACE", false},
    {58, "Caps", false},
    {59, "F1", false},
    {60, "F2", false},
    {61, "F3", false},
    {62, "F4", false},
    {63, "F5", false},
    {64, "F6", false},
    {65, "F7", false},
    {66, "F8", false},
    {67, "F9", false},
    {68, "F10", false},
    {70, "Scroll", false},
    {87, "F11", false},
    {88, "F12", false},
    {125, "\\", false},
    {144, "^", false},
    {145, "@", false},
    {146, kMsgKeyColon, true},
    {157, kMsgKeyRightCtrl, true},
    {184, kMsgKeyRightAlt, true},
    {197, "Pause", false},
    {199, "HOME", false},
    {200, kMsgKeyUp, true},
    {201, "PageUp", false},
    {203, kMsgKeyLeft, true},
    {205, kMsgKeyRight, true},
    {207, "END", false},
    {208, kMsgKeyDown, true},
    {209, "PageDown", false},
    {211, "DEL", false},
};

} // namespace

// Code 301 takes the first table entry and 320 the last; codes outside 301..320 give 0.
int PadCodeMask(int code) {
    if (code < kPadCodeFirst || code > kPadCodeLast) return 0;
    return kPadMasks[code - kPadCodeFirst];
}

void SetKeyBinding(int code, int button, bool keyboard, KeyConfig& target, bool testPlay) {
    bool inRange =
        keyboard ? (code >= kKeyCodeFirst && code <= kKeyCodeLast) : (code >= kPadCodeFirst && code <= kPadCodeLast);
    // An out-of-range code changes nothing; it is reported only in test play and ignored silently
    // otherwise.
    if (!inRange) {
        if (testPlay) {
            ReportError(Translate(keyboard ? kMsgKeyConfigKeyboardOutOfRange : kMsgKeyConfigPadOutOfRange), "", "");
        }
        return;
    }
    // Not a button of the configuration: nothing to bind.
    if (button < 0 || button > 2) return;
    // Keyboard bindings store the code itself, but pad bindings store the mask, so codes 307 and
    // 318 bind the same value.
    int value = keyboard ? code : PadCodeMask(code);
    int32_t* bound = keyboard ? target.keyboard : target.pad;
    // Binding a value another button holds hands that button the changed button's old value.
    for (int other = 0; other < 3; ++other) {
        if (other != button && bound[other] == value) bound[other] = bound[button];
    }
    bound[button] = value;
}

int GetKeyBinding(int button, bool keyboard, const KeyConfig& config) {
    if (button < 0 || button > 2) return 0;
    if (keyboard) return config.keyboard[button];
    int mask = config.pad[button];
    // The reverse lookup stops at 315 and the first matching code wins, so the mask of 318 reads
    // back as 307 and the mask of 320 reads back as 0.
    for (int code = kPadCodeFirst; code <= kPadCodeReadLast; ++code) {
        if (kPadMasks[code - kPadCodeFirst] == mask) return code;
    }
    return 0;
}

std::string KeyCodeName(int scanCode) {
    // The digit row is built rather than looked up: scan code 2 gives "1" and code 10 gives "9".
    if (scanCode >= 2 && scanCode <= 10) return std::string(1, static_cast<char>('0' + scanCode - 1));
    for (const auto& key : kKeyNames) {
        if (key.scanCode != scanCode) continue;
        // Translated names go through the message table; every name is cut to 31 bytes whatever
        // its encoding.
        std::string name = key.translated ? Translate(key.name) : key.name;
        if (name.size() > 31) name.resize(31);
        return name;
    }
    // Codes the table lacks, such as 13 or 55, give an empty name.
    return {};
}

} // namespace tarn
