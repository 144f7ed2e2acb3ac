// Key bindings with their swap rule, pad code masks and the names of keys.
#include "audio_input/key_config.h"

#include "audio_input/input_texts.h"

namespace tarn {

namespace {

// Texts in the game's code page (CP932).
// "ERROR:キー設定(パッド)で範囲外(301～308外)の値を与えました"
constexpr const char kPadRangeError[] =
    "ERROR:\x83\x4c\x81\x5b\x90\xdd\x92\xe8(\x83\x70\x83\x62\x83\x68)\x82\xc5\x94\xcd\x88\xcd\x8a\x4f(301\x81\x60"
    "308\x8a\x4f)\x82\xcc\x92\x6c\x82\xf0\x97\x5e\x82\xa6\x82\xdc\x82\xb5\x82\xbd";
// "ERROR:キー設定(キーボード)で範囲外(100～355外)の値を与えました"
constexpr const char kKeyRangeError[] =
    "ERROR:\x83\x4c\x81\x5b\x90\xdd\x92\xe8(\x83\x4c\x81\x5b\x83\x7b\x81\x5b\x83\x68)\x82\xc5\x94\xcd\x88\xcd"
    "\x8a\x4f(100\x81\x60"
    "355\x8a\x4f)\x82\xcc\x92\x6c\x82\xf0\x97\x5e\x82\xa6\x82\xdc\x82\xb5\x82\xbd";

// Masks of the pad codes 301..320; 318 and 319 repeat the masks of 307 and 310.
constexpr int kPadMasks[20] = {0x10,   0x20,   0x40,    0x80,    0x100,   0x200,    0x400,
                               0x800,  0x1000, 0x2000,  0x4000,  0x8000,  0x10000,  0x20000,
                               0x40000, 0x80000, 0x100000, 0x400, 0x2000, 0x400000};

struct KeyName {
    int scanCode;
    const char* name;
    bool translated;
};

// "左" 8D B6, "右" 89 45, "↑" 81 AA, "↓" 81 AB, "←" 81 A9, "→" 81 A8 in CP932.
constexpr KeyName kKeyNames[] = {
    {1, "ESC", false},          {11, "0", false},
    {12, "-", false},           {14, "BS", false},
    {15, "TAB", false},         {16, "Q", false},
    {17, "W", false},           {18, "E", false},
    {19, "R", false},           {20, "T", false},
    {21, "Y", false},           {22, "U", false},
    {23, "I", false},           {24, "O", false},
    {25, "P", false},           {26, "[", false},
    {27, "]", false},           {28, "Enter", false},
    {29, "\x8d\xb6" "Ctrl", true}, {30, "A", false},
    {31, "S", false},           {32, "D", false},
    {33, "F", false},           {34, "G", false},
    {35, "H", false},           {36, "J", false},
    {37, "K", false},           {38, "L", false},
    {39, ";", true},            {42, "\x8d\xb6" "Shift", true},
    {43, "\\", false},          {44, "Z", false},
    {45, "X", false},           {46, "C", false},
    {47, "V", false},           {48, "B", false},
    {49, "N", false},           {50, "M", false},
    {51, ",", true},            {52, ".", false},
    {53, "/", false},           {54, "\x89\x45" "Shift", true},
    {56, "\x8d\xb6" "Alt", true}, {57, "SPACE", false},
    {58, "Caps", false},        {59, "F1", false},
    {60, "F2", false},          {61, "F3", false},
    {62, "F4", false},          {63, "F5", false},
    {64, "F6", false},          {65, "F7", false},
    {66, "F8", false},          {67, "F9", false},
    {68, "F10", false},         {70, "Scroll", false},
    {87, "F11", false},         {88, "F12", false},
    {125, "\\", false},         {144, "^", false},
    {145, "@", false},          {146, ":", true},
    {157, "\x89\x45" "Ctrl", true}, {184, "\x89\x45" "Alt", true},
    {197, "Pause", false},      {199, "HOME", false},
    {200, "\x81\xaa", true},    {201, "PageUp", false},
    {203, "\x81\xa9", true},    {205, "\x81\xa8", true},
    {207, "END", false},        {208, "\x81\xab", true},
    {209, "PageDown", false},   {211, "DEL", false},
};

} // namespace

int PadCodeMask(int code) {
    if (code < kPadCodeFirst || code > kPadCodeLast) return 0;
    return kPadMasks[code - kPadCodeFirst];
}

void SetKeyBinding(int code, int button, bool keyboard, KeyConfig& target, bool testPlay) {
    bool inRange = keyboard ? (code >= kKeyCodeFirst && code <= kKeyCodeLast)
                            : (code >= kPadCodeFirst && code <= kPadCodeLast);
    if (!inRange) {
        if (testPlay) InputReportError(keyboard ? kKeyRangeError : kPadRangeError);
        return;
    }
    // Not a button of the configuration: nothing to bind.
    if (button < 0 || button > 2) return;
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
    for (int code = kPadCodeFirst; code <= kPadCodeReadLast; ++code) {
        if (kPadMasks[code - kPadCodeFirst] == mask) return code;
    }
    return 0;
}

std::string KeyCodeName(int scanCode) {
    if (scanCode >= 2 && scanCode <= 10) return std::string(1, static_cast<char>('0' + scanCode - 1));
    for (const auto& key : kKeyNames) {
        if (key.scanCode != scanCode) continue;
        std::string name = key.translated ? InputTranslate(key.name) : std::string(key.name);
        if (name.size() > 31) name.resize(31);
        return name;
    }
    return {};
}

} // namespace tarn
