// Key bindings and their swap, pad masks, key and binding names, and the capture of keys and pad buttons.
#include "audio_input/key_config.h"

#include "audio_input/input_state.h"
#include "audio_input/key_capture.h"
#include "data/error_log.h"
#include "data/language.h"
#include "data/translation.h"
#include "platform/files/game_folder.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarn {
namespace {

// English texts, and the error log in a folder of the test's own.
struct EnglishTestPlay {
    // Each fixture gets its own temporary folder, so the error log that Log reads holds only the
    // reports made while this fixture lives.
    test::TempDir dir;
    // The previous language index is captured by this member initializer, before the constructor
    // body overwrites it, so the destructor can put it back.
    int32_t savedLanguage = LanguageIndex;
    EnglishTestPlay() {
        LanguageIndex = 1;
        GameFolderResolver().SetBase(dir.path());
    }
    ~EnglishTestPlay() {
        LanguageIndex = savedLanguage;
        // The base folder is not saved. It is reset to whatever FindGameFolder returns now.
        GameFolderResolver().SetBase(FindGameFolder());
    }
    std::string Log() {
        // Binary mode keeps the \r\n line ends that the counts below match literally. If no log
        // was written, the stream stays empty and Log returns an empty string.
        std::ifstream in(dir.path() / "Game_ErrorLog.txt", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Each search restarts one past the previous match, not past its end, so overlapping matches
    // count: "aa" appears twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Each row binds one code to one button on a default config and compares the whole config, so a
// partner that received the moved key is checked too. The defaults are keys {144, 145, 146} and
// pad masks {0x10, 0x20, 0x40}.
TEST(KeyConfig, BindingAKeyAnotherButtonHoldsSwapsThem) {
    struct Row {
        int code, button;
        bool keyboard;
        KeyConfig expected;
    };
    // Worked row one: 144 goes to button 1, whose old key 145 passes to button 0, the previous
    // holder of 144. The pad rows write masks, not codes.
    const Row rows[] = {
        {144, 1, true, {{145, 144, 146}, {0x10, 0x20, 0x40}}}, // cancel takes confirm's Z: confirm gets X
        {146, 0, true, {{146, 145, 144}, {0x10, 0x20, 0x40}}},
        {130, 2, true, {{144, 145, 130}, {0x10, 0x20, 0x40}}}, // a free key: no swap
        {144, 0, true, {{144, 145, 146}, {0x10, 0x20, 0x40}}},
        {302, 0, false, {{144, 145, 146}, {0x20, 0x10, 0x40}}},
        {318, 2, false, {{144, 145, 146}, {0x10, 0x20, 0x400}}}, // 318 stores the mask of 307
        {320, 1, false, {{144, 145, 146}, {0x10, 0x400000, 0x40}}},
    };
    for (const Row& row : rows) {
        KeyConfig config;
        // The last argument is false, so no out-of-range report is written; the next test shows
        // that only true logs.
        SetKeyBinding(row.code, row.button, row.keyboard, config, false);
        EXPECT_EQ(config, row.expected) << row.code << " on " << row.button;
    }
    // Two keys bound alike (a damaged save): both hand over the changed button's old key.
    KeyConfig doubled{{150, 145, 150}, {0x10, 0x20, 0x40}};
    // Button 1's old key, 145, goes to every button that held 150, which gives {145, 150, 145}.
    SetKeyBinding(150, 1, true, doubled, false);
    EXPECT_EQ(doubled, (KeyConfig{{145, 150, 145}, {0x10, 0x20, 0x40}}));
}

TEST(KeyConfig, OutOfRangeCodesChangeNothingAndReportOnlyInTestPlay) {
    EnglishTestPlay testPlay;
    // These four values fall outside the accepted keyboard codes, as do 99 and 356 on either side
    // of the range the report text gives.
    const int keyboardCodes[] = {0, 99, 356, -1};
    for (int code : keyboardCodes) {
        KeyConfig config;
        SetKeyBinding(code, 0, true, config, false);
        // Only this call, with the flag set, writes to the log, so each code adds exactly one
        // line.
        SetKeyBinding(code, 0, true, config, true);
        EXPECT_EQ(config, KeyConfig{}) << code;
    }
    // 300 and 321 lie just past 301 and 320, the pad codes the other tests accept. 144 is a
    // keyboard code given as a pad code.
    const int padCodes[] = {300, 321, 144};
    for (int code : padCodes) {
        KeyConfig config;
        SetKeyBinding(code, 0, false, config, false);
        SetKeyBinding(code, 0, false, config, true);
        EXPECT_EQ(config, KeyConfig{}) << code;
    }
    // The test-play calls only: four keyboard reports, three pad reports naming 301 to 308.
    const std::string log = testPlay.Log();
    EXPECT_EQ(Count(log, "ERROR: the key setting (keyboard) was given a value out of range (not 100-355)\r\n"), 4u);
    EXPECT_EQ(Count(log, "ERROR: the key setting (pad) was given a value out of range (not 301-308)\r\n"), 3u);
    // A button outside 0..2 binds nothing.
    KeyConfig config;
    // These calls come after the log was read, so only their effect on the config is checked, not
    // whether they report.
    SetKeyBinding(150, 3, true, config, true);
    SetKeyBinding(150, -1, true, config, true);
    EXPECT_EQ(config, KeyConfig{});
}

TEST(KeyConfig, ReadingBackAndNamingBindings) {
    EnglishTestPlay testPlay;
    struct Row {
        int padCode;
        int readBack;
        const char* name;
    };
    const Row rows[] = {
        {301, 301, "Button 1"}, {315, 315, "Button 15"},
        {318, 307, "Button 7"}, {319, 310, "Button 10"},
        {316, 0, ""},           {317, 0, ""},
        {320, 0, ""},
    };
    // 318 and 319 read back as the buttons whose masks they store. 316, 317 and 320 read back as 0
    // and get an empty name.
    for (const Row& row : rows) {
        KeyConfig config;
        SetKeyBinding(row.padCode, 1, false, config, false);
        EXPECT_EQ(GetKeyBinding(1, false, config), row.readBack) << row.padCode;
        EXPECT_EQ(InputState::BindingName(1, false, config), row.name) << row.padCode;
    }
    KeyConfig config;
    // Button 0 defaults to 144. A button outside 0..2 reads as 0 on either device.
    EXPECT_EQ(GetKeyBinding(0, true, config), 144);
    EXPECT_EQ(GetKeyBinding(3, true, config), 0);
    EXPECT_EQ(GetKeyBinding(-1, false, config), 0);
    EXPECT_EQ(InputState::BindingName(0, true, config), "Z");
    EXPECT_EQ(InputState::BindingName(3, true, config), "");
    // Keyboard bindings store the scan code plus 100, so this is scan code 42. The capture test
    // shows the same offset: scan 44 comes back as 144.
    config.keyboard[2] = 42 + 100;
    EXPECT_EQ(InputState::BindingName(2, true, config), "Left Shift");
    // Switching the index mid-test changes the names returned. The fixture's destructor restores
    // the saved index.
    LanguageIndex = 0;
    EXPECT_EQ(InputState::BindingName(2, true, config), "\x8d\xb6"
                                                        "Shift"); // "左Shift"
    EXPECT_EQ(InputState::BindingName(0, false, config), "\x83\x7b\x83\x5e\x83\x93"
                                                         "1"); // "ボタン1"
    // A stored value past every named scan code gives an empty name.
    config.keyboard[2] = 5000;
    EXPECT_EQ(InputState::BindingName(2, true, config), "");
}

TEST(KeyConfig, KeyNames) {
    EnglishTestPlay testPlay;
    struct Row {
        int scanCode;
        const char* name;
    };
    const Row rows[] = {
        {2, "1"},   {10, "9"},  {11, "0"}, {1, "ESC"}, {28, "Enter"},       {43, "\\"},   {125, "\\"},
        {144, "^"}, {146, ":"}, {51, ","}, {39, ";"},  {157, "Right Ctrl"}, {211, "DEL"}, {13, ""},
        {55, ""},   {0, ""},    {255, ""}, {-5, ""},   {9999, ""},
    };
    // KeyCodeName takes raw scan codes without the +100 offset. 43 and 125 share a name, 13 and 55
    // have none, and 0, 255, -5 and 9999 all give an empty string.
    for (const Row& row : rows)
        EXPECT_EQ(KeyCodeName(row.scanCode), row.name) << row.scanCode;
    // The expected text is compared against the translation table rather than a literal, so it
    // follows the active language.
    EXPECT_EQ(KeyCodeName(200), Translate(kMsgKeyUp)); // "↑"
    LanguageIndex = 0;
    EXPECT_EQ(KeyCodeName(146), "\x81\x46"); // "："
}

TEST(KeyCapture, FirstKeyDownWithItsSkipsAndTheHeldFilter) {
    InputState input;
    auto press = [&](std::initializer_list<int> scanCodes) {
        // Every key is cleared first, so each call sees only the listed keys as down.
        std::memset(input.keys, 0, sizeof input.keys);
        for (int k : scanCodes)
            input.keys[k] = 1;
    };
    int last = 0;
    // Keys the game uses itself, and every key above 146 (arrows among them), are never captured.
    press({1, 14, 28, 42, 54, 57, 58, 112, 147, 200, 208});
    // Eleven keys are down but none can be captured, so the result is 0.
    EXPECT_EQ(CaptureKeyCode(input, false, false, &last, -1), 0);
    press({200, 45, 44});
    // Scan 200 is skipped. Of 44 and 45, the lower one wins and is returned with the +100 offset.
    EXPECT_EQ(CaptureKeyCode(input, false, false, &last, -1), 144);  // the lowest scan code down
    // A last argument other than -1 asks about one stored code only. 145 (scan 45) is down; 146 is
    // not.
    EXPECT_EQ(CaptureKeyCode(input, false, false, &last, 145), 145); // a single code
    EXPECT_EQ(CaptureKeyCode(input, false, false, &last, 146), 0);
    // Held filter: Z held when the command starts is not reported until pressed again.
    press({44});
    // The third argument true records the scan code now down in last, which arms the held filter
    // for later calls.
    EXPECT_EQ(CaptureKeyCode(input, true, false, &last, -1), 144);
    EXPECT_EQ(last, 44);
    EXPECT_EQ(CaptureKeyCode(input, false, true, &last, -1), 0);
    press({44, 30}); // a lower scan code goes down: reported
    // A different key down is reported even while the held one stays down, and that clears last.
    EXPECT_EQ(CaptureKeyCode(input, false, true, &last, -1), 130);
    EXPECT_EQ(last, 0);
    press({44});
    EXPECT_EQ(CaptureKeyCode(input, true, false, &last, -1), 144);
    press({});
    // This call sees no key down. After it, 44 can be reported again.
    EXPECT_EQ(CaptureKeyCode(input, false, true, &last, -1), 0);
    press({44});
    EXPECT_EQ(CaptureKeyCode(input, false, true, &last, -1), 144); // released and pressed again
}

TEST(KeyCapture, FirstPadButtonDown) {
    InputState input;
    int last = 0;
    // Pad button n is bit 0x10 shifted left by n - 1: 0x10 is button 1 (301) and 0x40000 is button
    // 15.
    input.padBits = 0x8 | 0x20 | 0x40; // up, buttons 2 and 3
    // The lowest button down wins, 302 over 303. The direction bit 0x8 is not a button.
    EXPECT_EQ(CapturePadButton(input, false, false, &last, -1), 302);
    EXPECT_EQ(CapturePadButton(input, false, false, &last, 303), 303);
    EXPECT_EQ(CapturePadButton(input, false, false, &last, 301), 0);
    EXPECT_EQ(CapturePadButton(input, false, false, &last, 316), 0); // the readers stop at 315
    // Unlike the keyboard, arming stores the pad code itself (302) in last, not a bit.
    EXPECT_EQ(CapturePadButton(input, true, false, &last, -1), 302);
    EXPECT_EQ(last, 302);
    EXPECT_EQ(CapturePadButton(input, false, true, &last, -1), 0); // still the held one
    input.padBits = 0x10 | 0x20;
    // Button 1 is not the held 302, so it is reported even with 302 still down.
    EXPECT_EQ(CapturePadButton(input, false, true, &last, -1), 301);
    input.padBits = 0;
    EXPECT_EQ(CapturePadButton(input, false, true, &last, -1), 0);
    input.padBits = 0x40000;
    EXPECT_EQ(CapturePadButton(input, false, false, &last, -1), 315);
    input.padBits = 0x80000;
    // 0x80000 would be button 16, past the highest one captured, so the result is 0.
    EXPECT_EQ(CapturePadButton(input, false, false, &last, -1), 0);
}

} // namespace
} // namespace tarn
