// The scripted input source: its format, its faults, and the devices it drives through the kit's reads.
#include "platform/input/input_script.h"

#include "platform/input/input_devices.h"
#include "platform/input/window_cursor.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <cstring>
#include <string>

namespace tarn {
namespace {

// Resets the devices and the window mapping on both construction and destruction. They are
// process-wide state and would otherwise carry from one test into the next.
struct Devices {
    Devices() {
        InputResetDevices();
        InputSetWindowMapping({});
    }
    ~Devices() {
        InputResetDevices();
        InputSetWindowMapping({});
    }
    // Parses the text and installs it as the input source. On a parse fault the ASSERT leaves only
    // this method, and the streamed error names the line.
    void Use(std::string_view text) {
        InputScript script;
        std::string error;
        ASSERT_TRUE(ParseInputScript(text, &script, &error)) << error;
        InputUseScript(std::move(script));
    }
    // Reads the whole 256-entry key table and returns one entry, which these tests expect to be 1
    // while the key is down and 0 when it is up.
    int Key(int scanCode) {
        uint8_t table[256];
        InputGetKeyTable(table);
        return table[scanCode];
    }
};

TEST(InputScript, FaultsNameTheirLine) {
    struct Row {
        const char* text;
        const char* error;
    };
    const Row rows[] = {
        {"x press Z", "line 1: expected a frame number"},
        {"-1 press Z", "line 1: expected a frame number"},
        {"# note\n\n3", "line 3: no action"},
        {"0 press", "line 1: no key given"},
        {"0 press Z NOSUCH", "line 1: unknown key 'NOSUCH'"},
        {"0 jump", "line 1: unknown action 'jump'"},
        {"0 pad press 29", "line 1: unknown pad button '29'"},
        {"0 pad hold 1", "line 1: expected 'pad press|release BUTTON...'"},
        {"0 pad trigger left 256", "line 1: expected 'pad trigger"},
        {"0 mouse move 1", "line 1: expected 'mouse move X Y'"},
        {"0 mouse press thumb", "line 1: expected 'mouse move X Y'"},
        {"0 wheel 1 2", "line 1: expected 'wheel N'"},
        {"0 wheel 5000", "line 1: expected 'wheel N'"},
        {"0 focus maybe", "line 1: expected 'focus on|off'"},
        {"99999999999 press Z", "line 1: expected a frame number"},
    };
    for (const Row& row : rows) {
        InputScript script;
        std::string error;
        EXPECT_FALSE(ParseInputScript(row.text, &script, &error)) << row.text;
        // rfind at position 0 is a prefix test, so a row may give just the start of a longer
        // message, as the pad trigger row does.
        EXPECT_EQ(error.rfind(row.error, 0), 0u) << row.text << " gave: " << error;
        // A failed parse leaves no events, not even those from lines before the fault.
        EXPECT_TRUE(script.events.empty());
    }
}

TEST(InputScript, CommentsAfterAnActionAndAByteOrderMark) {
    // A '#' that starts a word ends the line, unless a digit follows it there (the scan code #N).
    const std::string bom = "\xEF\xBB\xBF";
    struct Row {
        std::string text;
        std::vector<int> scanCodes; // the keys pressed, in order; -1 for an event that is not a key
        const char* error;          // "" when the script is good
    };
    // The byte order mark is skipped only at the very start; after a first line it makes the next
    // line's frame unreadable. A '#' inside a word, as in Z#x, is part of the word. In the wheel
    // row, #3 counts as a second argument because a digit follows the '#'.
    const Row rows[] = {
        {bom + "0 press Z\n", {44}, ""},
        {bom + "# a script\r\n0 press Z\r\n", {44}, ""},
        {"0 press Z # confirm\n", {44}, ""},
        {"0 press Z X #note Y\n", {44, 45}, ""},
        {"0 press Z #\n", {44}, ""},
        {"0 press #44 # Z by its number\n", {44}, ""},
        {"0 press #44 #4\n", {44, 4}, ""},
        {"0 wheel 2 # two notches\n0 close #the close box\n", {-1, -1}, ""},
        {"#0 press Z\n# 1 press X\n", {}, ""},
        {"3 # nothing\n", {}, "line 1: no action"},
        {"0 press # nothing\n", {}, "line 1: no key given"},
        {"0 press Z#x\n", {}, "line 1: unknown key 'Z#x'"},
        {"0 wheel 2 #3\n", {}, "line 1: expected 'wheel N'"},
        {"0 press Z\n" + bom + "1 press X\n", {}, "line 2: expected a frame number"},
    };
    for (const Row& row : rows) {
        InputScript script;
        std::string error;
        const bool good = ParseInputScript(row.text, &script, &error);
        // For good rows error is empty, and rfind of an empty prefix at 0 returns 0. The prefix
        // check then always passes, and the good flag alone decides.
        EXPECT_EQ(good, *row.error == '\0') << row.text << " gave: " << error;
        EXPECT_EQ(error.rfind(row.error, 0), 0u) << row.text << " gave: " << error;
        std::vector<int> pressed;
        for (const InputScriptEvent& event : script.events)
            pressed.push_back(event.kind == InputScriptEvent::Kind::Key && event.down ? event.a : -1);
        EXPECT_EQ(pressed, row.scanCodes) << row.text;
    }
}

TEST(InputScript, EventsApplyAtTheirFrameInWrittenOrder) {
    Devices devices;
    // Out of order on purpose; case does not matter; comments and CRLF line ends are fine.
    devices.Use("# a script\r\n2 RELEASE z\r\n0 press Z LEFT\n2 press z\n3 release z left\n");
    int z[5], left[5];
    for (int update = 0; update < 5; ++update) {
        InputBeginUpdate();
        z[update] = devices.Key(44);
        left[update] = devices.Key(203);
    }
    EXPECT_EQ(std::vector<int>(z, z + 5), (std::vector<int>{1, 1, 1, 0, 0}));
    EXPECT_EQ(std::vector<int>(left, left + 5), (std::vector<int>{1, 1, 1, 0, 0}));
}

TEST(InputScript, PadMouseWheelAndFocus) {
    Devices devices;
    devices.Use("0 pad press 1 UP 15\n0 pad trigger right 200\n0 mouse move 50 60\n0 mouse press middle\n"
                "0 wheel 2\n0 wheel 3\n0 focus off\n0 press SYSRQ\n1 release SYSRQ\n1 pad release UP\n");
    InputBeginUpdate();
    // One update applies every frame 0 event. The pad press line mixes a button number, a
    // direction and another number.
    EXPECT_EQ(InputGetPadBits(1), kPadUp | 0x10 | PadButtonBit(15));
    EXPECT_EQ(InputGetPadBits(2), 0);
    PadDirectState direct;
    ASSERT_EQ(InputGetPadDirectState(1, &direct), 0);
    EXPECT_EQ(direct.POV[0], 0u);
    // D-pad up reads as POV 0 and a Y axis of -1000. Pad buttons 1 and 15 land at Buttons[0] and
    // Buttons[14], so button numbers are one-based.
    EXPECT_EQ(direct.Y, -1000);
    EXPECT_EQ(direct.Buttons[0], 0x80);
    EXPECT_EQ(direct.Buttons[14], 0x80);
    // Pad 2 got no input and reports -1, yet its POV is still filled with all bits set.
    EXPECT_EQ(InputGetPadDirectState(2, &direct), -1);
    EXPECT_EQ(direct.POV[0], 0xFFFFFFFFu);
    PadXState x;
    ASSERT_EQ(InputGetPadXState(1, &x), 0);
    EXPECT_EQ(x.Buttons[0], 1);  // d-pad up
    EXPECT_EQ(x.Buttons[12], 1); // A: pad button 1
    EXPECT_EQ(x.RightTrigger, 200);
    int mx = 0, my = 0;
    InputGetMousePos(&mx, &my);
    EXPECT_EQ(mx * 1000 + my, 50060);
    EXPECT_EQ(InputGetMouseButtons(), kMouseMiddle);
    // The two wheel lines add up to 5. An argument of 0 reads the count and keeps it, while 1
    // reads it and clears it.
    EXPECT_EQ(InputTakeWheelNotches(0), 5);
    EXPECT_EQ(InputTakeWheelNotches(1), 5);
    EXPECT_EQ(InputTakeWheelNotches(1), 0);
    EXPECT_EQ(InputIsWindowActive(), 0);
    // Frame 1 releases up and SYSRQ, while buttons 1 and 15 stay down.
    InputBeginUpdate();
    EXPECT_EQ(InputGetPadBits(1), 0x10 | PadButtonBit(15));
    // The print screen state is latched: a press followed by a release reports 1 once, then 0.
    EXPECT_EQ(InputGetPrintScreenState(), 1); // released, but pressed since the last look
    EXPECT_EQ(InputGetPrintScreenState(), 0);
    devices.Use("0 release SYSRQ\n"); // a release alone, as some desktops report it
    InputBeginUpdate();
    EXPECT_EQ(InputGetPrintScreenState(), 1);
    devices.Use("0 press SYSRQ\n1 release SYSRQ\n"); // a press seen, then its release: one screenshot
    InputBeginUpdate();
    // A press and its release spread over two frames give one report, not two.
    EXPECT_EQ(InputGetPrintScreenState(), 1);
    InputBeginUpdate();
    EXPECT_EQ(InputGetPrintScreenState(), 0);
}

TEST(InputScript, MouseGoesThroughTheWindowMapping) {
    Devices devices;
    devices.Use("0 mouse move 100 41\n1 mouse move 5 1\n");
    // By these results x maps as (x - 20) / 2 and y as y / 2. So 100, 41 gives 40, 20, and 5, 1
    // gives -7.5 for x, which reads -8: rounded down, not toward zero.
    InputSetWindowMapping({nullptr, 2.0, 2.0, 20, 0});
    EXPECT_EQ(WinGetScale(), 2.0);
    int x = 0, y = 0;
    InputBeginUpdate();
    InputGetMousePos(&x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 20);
    InputBeginUpdate();
    InputGetMousePos(&x, &y);
    EXPECT_EQ(x, -8); // left of the surface stays negative
    // Setting the position takes effect at once in surface coordinates, with no update in between.
    InputSetMousePos(10, 10);
    InputGetMousePos(&x, &y);
    EXPECT_EQ(x * 1000 + y, 10010);
}

TEST(InputScript, WaitAnyKeyWaitsForReleaseThenPressAndNeverHangs) {
    Devices devices;
    // Z is held from frame 0, so the wait first needs its release at frame 3; only then does a new
    // press, the mouse at frame 5, end it.
    devices.Use("0 press Z\n3 release Z\n5 mouse press left\n");
    InputBeginUpdate();
    InputWaitAnyKey();
    // It consumed frames until the mouse press: frame 5 is applied, nothing remains.
    EXPECT_EQ(InputGetMouseButtons(), kMouseLeft);
    devices.Use("0 press Z\n");
    InputWaitAnyKey(); // the script cannot end the wait: it returns instead of hanging
    InputResetDevices();
    InputWaitAnyKey(); // no script, no window
}

// TARN_INPUT names a script read at start-up. A good file starts input; a file whose second line
// is bad, or a missing file, fails and writes one line to stderr.
TEST(InputScript, StartUpReadsTheFileOfTarnInput) {
    Devices devices;
    test::TempDir dir;
    const auto good = dir.path() / "input.txt";
    const auto bad = dir.path() / "bad.txt";
    std::ofstream(good) << "1 press X\n";
    std::ofstream(bad) << "0 press Z\n1 hop\n";
    struct Row {
        std::string path;
        bool started;
    };
    const Row rows[] = {{good.string(), true}, {bad.string(), false}, {(dir.path() / "none.txt").string(), false}};
    for (const Row& row : rows) {
        setenv("TARN_INPUT", row.path.c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(InputInitialize(), row.started) << row.path;
        const std::string message = testing::internal::GetCapturedStderr();
        // One line naming the control, its value and the fault.
        EXPECT_EQ(message.find("tarn-player: TARN_INPUT=" + row.path + ": ") == 0, !row.started) << message;
        // Shutting down each round makes the next InputInitialize start fresh.
        InputShutdown();
    }
    unsetenv("TARN_INPUT");
    // The good file was read: X goes down at the second update.
    setenv("TARN_INPUT", good.c_str(), 1);
    ASSERT_TRUE(InputInitialize());
    // The variable is cleared right after start-up, once the file has been read, so later tests do
    // not pick up the script.
    unsetenv("TARN_INPUT");
    InputBeginUpdate();
    // X is pressed at frame 1, so it is up after the first update and down after the second.
    EXPECT_EQ(devices.Key(45), 0);
    InputBeginUpdate();
    EXPECT_EQ(devices.Key(45), 1);
    InputShutdown();
}

} // namespace
} // namespace tarn
