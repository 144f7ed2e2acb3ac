// The keyboard table: one-to-one between SDL scancodes and scan codes, the keys the game reads, key names.
#include "platform/input/key_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tarn {
namespace {

// The sets hold the table's scan codes, SDL scancodes and names. A duplicate in any of them would
// break the one-to-one mapping that the lookups below check in both directions.
TEST(KeyTable, EveryScanCodeMapsBackToItsSdlScancode) {
    std::set<int> scanCodes, scancodes;
    std::set<std::string> names;
    for (const auto& key : KeyTableEntries()) {
        // No key may use scan code 0, because ScanCodeFromSdl returns 0 for any SDL scancode the
        // table lacks.
        EXPECT_NE(key.scanCode, 0) << key.name;
        EXPECT_TRUE(scanCodes.insert(key.scanCode).second) << "scan code twice: " << key.name;
        EXPECT_TRUE(scancodes.insert(key.sdl).second) << "SDL scancode twice: " << key.name;
        EXPECT_TRUE(names.insert(key.name).second) << "name twice: " << key.name;
        // An entry may carry a second name. It must be unique among all names and resolve to the
        // same scan code.
        if (key.otherName) {
            EXPECT_TRUE(names.insert(key.otherName).second) << "name twice: " << key.otherName;
            EXPECT_EQ(ScanCodeFromName(key.otherName), key.scanCode) << key.otherName;
        }
        EXPECT_EQ(ScanCodeFromSdl(key.sdl), key.scanCode) << key.name;
        EXPECT_EQ(SdlFromScanCode(key.scanCode), key.sdl) << key.name;
        EXPECT_EQ(ScanCodeFromName(key.name), key.scanCode) << key.name;
    }
    // No scan code outside the table comes from or leads to a key.
    for (int code = 0; code < 256; ++code) {
        if (!scanCodes.count(code)) {
            EXPECT_EQ(SdlFromScanCode(code), SDL_SCANCODE_UNKNOWN) << code;
        }
    }
    // The reverse check: every SDL scancode outside the table gives 0.
    for (int sdl = 0; sdl < SDL_NUM_SCANCODES; ++sdl) {
        if (!scancodes.count(sdl)) {
            EXPECT_EQ(ScanCodeFromSdl(static_cast<SDL_Scancode>(sdl)), 0) << sdl;
        }
    }
}

// Each row pins a scan code the game reads, so a table change that moves one of these keys fails
// with the SDL key's name.
TEST(KeyTable, KeysTheGameReadsSitAtTheirScanCodes) {
    struct Row {
        SDL_Scancode sdl;
        int scanCode;
    };
    // Several right-hand and grey keys sit 128 above a counterpart here: RCTRL 157 is LCTRL 29 +
    // 128, RALT 184 is 56 + 128, KP_ENTER 156 is 28 + 128, and UP 200 is KP_8 72 + 128.
    const Row rows[] = {
        {SDL_SCANCODE_ESCAPE, 1},
        {SDL_SCANCODE_1, 2},
        {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_BACKSPACE, 14},
        {SDL_SCANCODE_RETURN, 28},
        {SDL_SCANCODE_LCTRL, 29},
        {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_Z, 44},
        {SDL_SCANCODE_X, 45},
        {SDL_SCANCODE_C, 46},
        {SDL_SCANCODE_RSHIFT, 54},
        {SDL_SCANCODE_LALT, 56},
        {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_CAPSLOCK, 58},
        {SDL_SCANCODE_F1, 59},
        {SDL_SCANCODE_F10, 68},
        {SDL_SCANCODE_SCROLLLOCK, 70},
        {SDL_SCANCODE_KP_8, 72},
        {SDL_SCANCODE_KP_4, 75},
        {SDL_SCANCODE_KP_6, 77},
        {SDL_SCANCODE_KP_2, 80},
        {SDL_SCANCODE_KP_0, 82},
        {SDL_SCANCODE_F11, 87},
        {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_INTERNATIONAL2, 112},
        {SDL_SCANCODE_INTERNATIONAL3, 125},
        {SDL_SCANCODE_KP_ENTER, 156},
        {SDL_SCANCODE_RCTRL, 157},
        {SDL_SCANCODE_PRINTSCREEN, 183},
        {SDL_SCANCODE_RALT, 184},
        {SDL_SCANCODE_PAUSE, 197},
        {SDL_SCANCODE_HOME, 199},
        {SDL_SCANCODE_UP, 200},
        {SDL_SCANCODE_LEFT, 203},
        {SDL_SCANCODE_RIGHT, 205},
        {SDL_SCANCODE_DOWN, 208},
        {SDL_SCANCODE_INSERT, 210},
        {SDL_SCANCODE_DELETE, 211},
        {SDL_SCANCODE_LGUI, 219},
        {SDL_SCANCODE_RGUI, 220},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ScanCodeFromSdl(row.sdl), row.scanCode) << SDL_GetScancodeName(row.sdl);
}

TEST(KeyTable, NamesAndNumbersInScripts) {
    // Names ignore case. "1" is the key 1 at scan code 2, while '#' followed by digits gives the
    // scan code itself.
    EXPECT_EQ(ScanCodeFromName("z"), 44);
    EXPECT_EQ(ScanCodeFromName("1"), 2); // the key 1, not scan code 1
    EXPECT_EQ(ScanCodeFromName("#1"), 1);
    EXPECT_EQ(ScanCodeFromName("PrintScreen"), 183); // the name people write, and the table's older one
    EXPECT_EQ(ScanCodeFromName("SYSRQ"), 183);
    EXPECT_EQ(ScanCodeFromName("#148"), 148); // no key produces it, a script may still press it
    // #256, #-1, a bare '#', an unknown name and the empty string all give -1, which is distinct
    // from the 0 and SDL_SCANCODE_UNKNOWN that the SDL-side lookups use for no key.
    EXPECT_EQ(ScanCodeFromName("#256"), -1);
    EXPECT_EQ(ScanCodeFromName("#-1"), -1);
    EXPECT_EQ(ScanCodeFromName("#"), -1);
    EXPECT_EQ(ScanCodeFromName("NOSUCHKEY"), -1);
    EXPECT_EQ(ScanCodeFromName(""), -1);
    // A negative SDL scancode and scan code 300, both outside the lookups' ranges, also map to no
    // key.
    EXPECT_EQ(ScanCodeFromSdl(static_cast<SDL_Scancode>(-3)), 0);
    EXPECT_EQ(SdlFromScanCode(300), SDL_SCANCODE_UNKNOWN);
}

// The README's list of key names for scripted input is the table's: every name there is a key, every key is there.
TEST(KeyTable, TheReadmeListsEveryKeyName) {
    // TARN_SOURCE_DIR is a string macro pasted before the file name. The list runs from the
    // key-names text up to the text about a bad line.
    std::ifstream file(TARN_SOURCE_DIR "/README.md");
    std::stringstream text;
    text << file.rdbuf();
    const std::string readme = text.str();
    const size_t begin = readme.find("Key names (in any case)");
    const size_t end = readme.find("A bad line stops the start", begin);
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    const std::string list = readme.substr(begin, end - begin);
    // Each `NAME`, and each range `A`..`Z` or `F1`..`F15` (letters, or numbers after a common prefix).
    std::vector<std::string> quoted;
    std::vector<bool> rangeAfter;
    // The increment searches again from close + 1, which is set at the end of the body, so each
    // pair of backticks is read once. A span followed directly by ..` starts a range.
    for (size_t open = list.find('`'); open != std::string::npos; open = list.find('`', open)) {
        const size_t close = list.find('`', open + 1);
        ASSERT_NE(close, std::string::npos);
        quoted.push_back(list.substr(open + 1, close - open - 1));
        rangeAfter.push_back(list.compare(close + 1, 3, "..`") == 0);
        open = close + 1;
    }
    std::set<std::string> listed;
    for (size_t i = 0; i < quoted.size(); ++i) {
        if (!rangeAfter[i]) {
            listed.insert(quoted[i]);
            continue;
        }
        // A range start must be followed by its end, which the ++i below consumes.
        ASSERT_LT(i + 1, quoted.size());
        const std::string& first = quoted[i];
        const std::string& last = quoted[++i];
        // Single-character ends expand by character code, so `A`..`Z` gives the 26 capital
        // letters.
        if (first.size() == 1 && last.size() == 1) {
            for (char c = first[0]; c <= last[0]; ++c)
                listed.insert(std::string(1, c));
            continue;
        }
        // Otherwise both ends share the prefix before the first digit: `F1`..`F15` has prefix F
        // and gives F1 through F15. The end's number is read from the same position.
        const size_t digits = first.find_first_of("0123456789");
        ASSERT_NE(digits, std::string::npos) << first;
        for (int n = std::stoi(first.substr(digits)); n <= std::stoi(last.substr(digits)); ++n)
            listed.insert(first.substr(0, digits) + std::to_string(n));
    }
    std::set<std::string> names;
    for (const auto& key : KeyTableEntries()) {
        names.insert(key.name);
        if (key.otherName) names.insert(key.otherName);
    }
    // Set equality catches both a listed name the table lacks and a table name the README omits.
    // Names compare exactly, case included.
    EXPECT_EQ(listed, names);
}

} // namespace
} // namespace tarn
