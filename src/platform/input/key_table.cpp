// SDL scancodes mapped onto the keyboard scan codes that the game's key codes (scan code + 100) are built from.
#include "platform/input/key_table.h"

#include <array>
#include <cctype>
#include <charconv>

namespace tarn {

namespace {

// Keys by physical position (US labels). Layout-dependent renamings of the same positions (the Japanese "^",
// "@" and ":" keys) are not applied: SDL reports positions, and a fixed position gives the player a stable
// binding whatever layout the desktop uses.
constexpr KeyTableEntry kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, "ESCAPE"},
    {SDL_SCANCODE_1, 0x02, "1"},
    {SDL_SCANCODE_2, 0x03, "2"},
    {SDL_SCANCODE_3, 0x04, "3"},
    {SDL_SCANCODE_4, 0x05, "4"},
    {SDL_SCANCODE_5, 0x06, "5"},
    {SDL_SCANCODE_6, 0x07, "6"},
    {SDL_SCANCODE_7, 0x08, "7"},
    {SDL_SCANCODE_8, 0x09, "8"},
    {SDL_SCANCODE_9, 0x0A, "9"},
    {SDL_SCANCODE_0, 0x0B, "0"},
    {SDL_SCANCODE_MINUS, 0x0C, "MINUS"},
    {SDL_SCANCODE_EQUALS, 0x0D, "EQUALS"},
    {SDL_SCANCODE_BACKSPACE, 0x0E, "BACK"},
    {SDL_SCANCODE_TAB, 0x0F, "TAB"},
    {SDL_SCANCODE_Q, 0x10, "Q"},
    {SDL_SCANCODE_W, 0x11, "W"},
    {SDL_SCANCODE_E, 0x12, "E"},
    {SDL_SCANCODE_R, 0x13, "R"},
    {SDL_SCANCODE_T, 0x14, "T"},
    {SDL_SCANCODE_Y, 0x15, "Y"},
    {SDL_SCANCODE_U, 0x16, "U"},
    {SDL_SCANCODE_I, 0x17, "I"},
    {SDL_SCANCODE_O, 0x18, "O"},
    {SDL_SCANCODE_P, 0x19, "P"},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, "LBRACKET"},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, "RBRACKET"},
    {SDL_SCANCODE_RETURN, 0x1C, "RETURN"},
    {SDL_SCANCODE_LCTRL, 0x1D, "LCONTROL"},
    {SDL_SCANCODE_A, 0x1E, "A"},
    {SDL_SCANCODE_S, 0x1F, "S"},
    {SDL_SCANCODE_D, 0x20, "D"},
    {SDL_SCANCODE_F, 0x21, "F"},
    {SDL_SCANCODE_G, 0x22, "G"},
    {SDL_SCANCODE_H, 0x23, "H"},
    {SDL_SCANCODE_J, 0x24, "J"},
    {SDL_SCANCODE_K, 0x25, "K"},
    {SDL_SCANCODE_L, 0x26, "L"},
    {SDL_SCANCODE_SEMICOLON, 0x27, "SEMICOLON"},
    {SDL_SCANCODE_APOSTROPHE, 0x28, "APOSTROPHE"},
    {SDL_SCANCODE_GRAVE, 0x29, "GRAVE"},
    {SDL_SCANCODE_LSHIFT, 0x2A, "LSHIFT"},
    {SDL_SCANCODE_BACKSLASH, 0x2B, "BACKSLASH"},
    {SDL_SCANCODE_Z, 0x2C, "Z"},
    {SDL_SCANCODE_X, 0x2D, "X"},
    {SDL_SCANCODE_C, 0x2E, "C"},
    {SDL_SCANCODE_V, 0x2F, "V"},
    {SDL_SCANCODE_B, 0x30, "B"},
    {SDL_SCANCODE_N, 0x31, "N"},
    {SDL_SCANCODE_M, 0x32, "M"},
    {SDL_SCANCODE_COMMA, 0x33, "COMMA"},
    {SDL_SCANCODE_PERIOD, 0x34, "PERIOD"},
    {SDL_SCANCODE_SLASH, 0x35, "SLASH"},
    {SDL_SCANCODE_RSHIFT, 0x36, "RSHIFT"},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, "MULTIPLY"},
    {SDL_SCANCODE_LALT, 0x38, "LALT"},
    {SDL_SCANCODE_SPACE, 0x39, "SPACE"},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, "CAPITAL"},
    {SDL_SCANCODE_F1, 0x3B, "F1"},
    {SDL_SCANCODE_F2, 0x3C, "F2"},
    {SDL_SCANCODE_F3, 0x3D, "F3"},
    {SDL_SCANCODE_F4, 0x3E, "F4"},
    {SDL_SCANCODE_F5, 0x3F, "F5"},
    {SDL_SCANCODE_F6, 0x40, "F6"},
    {SDL_SCANCODE_F7, 0x41, "F7"},
    {SDL_SCANCODE_F8, 0x42, "F8"},
    {SDL_SCANCODE_F9, 0x43, "F9"},
    {SDL_SCANCODE_F10, 0x44, "F10"},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, "NUMLOCK"},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, "SCROLL"},
    {SDL_SCANCODE_KP_7, 0x47, "NUMPAD7"},
    {SDL_SCANCODE_KP_8, 0x48, "NUMPAD8"},
    {SDL_SCANCODE_KP_9, 0x49, "NUMPAD9"},
    {SDL_SCANCODE_KP_MINUS, 0x4A, "SUBTRACT"},
    {SDL_SCANCODE_KP_4, 0x4B, "NUMPAD4"},
    {SDL_SCANCODE_KP_5, 0x4C, "NUMPAD5"},
    {SDL_SCANCODE_KP_6, 0x4D, "NUMPAD6"},
    {SDL_SCANCODE_KP_PLUS, 0x4E, "ADD"},
    {SDL_SCANCODE_KP_1, 0x4F, "NUMPAD1"},
    {SDL_SCANCODE_KP_2, 0x50, "NUMPAD2"},
    {SDL_SCANCODE_KP_3, 0x51, "NUMPAD3"},
    {SDL_SCANCODE_KP_0, 0x52, "NUMPAD0"},
    {SDL_SCANCODE_KP_PERIOD, 0x53, "DECIMAL"},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, "OEM_102"},
    {SDL_SCANCODE_F11, 0x57, "F11"},
    {SDL_SCANCODE_F12, 0x58, "F12"},
    {SDL_SCANCODE_F13, 0x64, "F13"},
    {SDL_SCANCODE_F14, 0x65, "F14"},
    {SDL_SCANCODE_F15, 0x66, "F15"},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70, "KANA"},
    {SDL_SCANCODE_INTERNATIONAL1, 0x73, "ABNT_C1"},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79, "CONVERT"},
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B, "NOCONVERT"},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D, "YEN"},
    {SDL_SCANCODE_KP_EQUALS, 0x8D, "NUMPADEQUALS"},
    {SDL_SCANCODE_AUDIONEXT, 0x99, "NEXTTRACK"},
    {SDL_SCANCODE_KP_ENTER, 0x9C, "NUMPADENTER"},
    {SDL_SCANCODE_RCTRL, 0x9D, "RCONTROL"},
    {SDL_SCANCODE_MUTE, 0xA0, "MUTE"},
    {SDL_SCANCODE_CALCULATOR, 0xA1, "CALCULATOR"},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2, "PLAYPAUSE"},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4, "MEDIASTOP"},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE, "VOLUMEDOWN"},
    {SDL_SCANCODE_VOLUMEUP, 0xB0, "VOLUMEUP"},
    {SDL_SCANCODE_AC_HOME, 0xB2, "WEBHOME"},
    {SDL_SCANCODE_KP_COMMA, 0xB3, "NUMPADCOMMA"},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5, "DIVIDE"},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7, "PRINTSCREEN", "SYSRQ"},
    {SDL_SCANCODE_RALT, 0xB8, "RALT"},
    {SDL_SCANCODE_PAUSE, 0xC5, "PAUSE"},
    {SDL_SCANCODE_HOME, 0xC7, "HOME"},
    {SDL_SCANCODE_UP, 0xC8, "UP"},
    {SDL_SCANCODE_PAGEUP, 0xC9, "PRIOR"},
    {SDL_SCANCODE_LEFT, 0xCB, "LEFT"},
    {SDL_SCANCODE_RIGHT, 0xCD, "RIGHT"},
    {SDL_SCANCODE_END, 0xCF, "END"},
    {SDL_SCANCODE_DOWN, 0xD0, "DOWN"},
    {SDL_SCANCODE_PAGEDOWN, 0xD1, "NEXT"},
    {SDL_SCANCODE_INSERT, 0xD2, "INSERT"},
    {SDL_SCANCODE_DELETE, 0xD3, "DELETE"},
    {SDL_SCANCODE_LGUI, 0xDB, "LWIN"},
    {SDL_SCANCODE_RGUI, 0xDC, "RWIN"},
    {SDL_SCANCODE_APPLICATION, 0xDD, "APPS"},
    {SDL_SCANCODE_POWER, 0xDE, "POWER"},
    {SDL_SCANCODE_SLEEP, 0xDF, "SLEEP"},
    {SDL_SCANCODE_AC_SEARCH, 0xE5, "WEBSEARCH"},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xE6, "WEBFAVORITES"},
    {SDL_SCANCODE_AC_REFRESH, 0xE7, "WEBREFRESH"},
    {SDL_SCANCODE_AC_STOP, 0xE8, "WEBSTOP"},
    {SDL_SCANCODE_AC_FORWARD, 0xE9, "WEBFORWARD"},
    {SDL_SCANCODE_AC_BACK, 0xEA, "WEBBACK"},
    {SDL_SCANCODE_COMPUTER, 0xEB, "MYCOMPUTER"},
    {SDL_SCANCODE_MAIL, 0xEC, "MAIL"},
    {SDL_SCANCODE_MEDIASELECT, 0xED, "MEDIASELECT"},
};

// Built once from kKeys. fromSdl is indexed by SDL scancode and holds the game scan code, leaving
// 0 for every SDL key the table lacks. toSdl is indexed by scan code and is filled with
// SDL_SCANCODE_UNKNOWN first, so codes no key produces, such as 0x54, map back to unknown.
struct Lookup {
    std::array<uint8_t, SDL_NUM_SCANCODES> fromSdl{};
    std::array<SDL_Scancode, 256> toSdl{};
    Lookup() {
        toSdl.fill(SDL_SCANCODE_UNKNOWN);
        // A code listed twice would keep its later entry. The table lists each SDL scancode and
        // scan code once, so for every listed key the two arrays are exact inverses of each other.
        for (const auto& key : kKeys) {
            fromSdl[key.sdl] = key.scanCode;
            toSdl[key.scanCode] = key.sdl;
        }
    }
};

// The function-local static builds both arrays on the first lookup rather than at start-up. C++
// runs that first construction only once, even with concurrent callers.
const Lookup& Tables() {
    static const Lookup lookup;
    return lookup;
}

// Compares byte by byte after upper-casing each byte, so "escape" matches "ESCAPE" while "Esc"
// already fails on the size check. The cast to unsigned char keeps bytes above 0x7F out of
// toupper's negative range.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

// The span views the static table itself, so it stays valid for the whole run. Keys come in the
// table's order, not sorted by either code.
std::span<const KeyTableEntry> KeyTableEntries() {
    return kKeys;
}

int ScanCodeFromSdl(SDL_Scancode scancode) {
    // Out-of-range values are rejected before indexing, so a negative or too-large scancode gives
    // 0 like an unlisted key. SDL_SCANCODE_A gives 0x1E (30).
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return Tables().fromSdl[scancode];
}

SDL_Scancode SdlFromScanCode(int scanCode) {
    // Scan codes 0..255 index toSdl directly: 0x1E gives SDL_SCANCODE_A. A value of 256 or -1
    // gives SDL_SCANCODE_UNKNOWN without touching the array.
    if (scanCode < 0 || scanCode > 255) return SDL_SCANCODE_UNKNOWN;
    return Tables().toSdl[scanCode];
}

int ScanCodeFromName(std::string_view name) {
    // An empty name returns -1 before name[0] would be read.
    if (name.empty()) return -1;
    // A name without '#' is matched linearly against each entry's main name and then its second
    // name. So "sysrq" and "PrintScreen" both give 0xB7 (183), and a name starting with '#' is
    // never looked up in the table.
    if (name[0] != '#') {
        for (const auto& key : kKeys) {
            if (SameNameIgnoringCase(name, key.name) || (key.otherName && SameNameIgnoringCase(name, key.otherName)))
                return key.scanCode;
        }
        return -1;
    }
    // "#N": a scan code by number, also one that no key produces.
    name.remove_prefix(1);
    int value = -1;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
    // The number must use up the rest of the string and lie in 0..255. "#84" gives 84, while "#"
    // (nothing to parse), "#12x" (trailing text), "#300" and "#-1" all give -1.
    if (error != std::errc() || end != name.data() + name.size() || value < 0 || value > 255) return -1;
    return value;
}

} // namespace tarn
