// The message box drawn in the game window: wrapping its text, laying it out on the surface, and the answer its
// keys, pad buttons and clicks give.
#include "platform/system/window_message_box.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/text/utf8.h"

namespace tarn {
namespace {

// A fixed-pitch face: 10 pixels for an ASCII character, 20 for any other.
int Measure(std::string_view utf8) {
    int width = 0;
    for (char32_t c : DecodeUtf8(utf8))
        width += c < 0x80 ? 10 : 20;
    return width;
}

// At 100 pixels a line holds ten ASCII characters or five others. "あいうえおっ、かき" would break after お,
// but the small kana and the comma may not start a line, so お moves down with them, giving lines
// of 80 and 100 pixels. In "ab あいうえお", "ab あいう" is 90 pixels and え would make 110, so the break
// falls before a CJK character with no space.
TEST(WindowMessageBox, TextWrapsAtSpacesBeforeCjkCharactersAndInsideLongWords) {
    struct Case {
        const char* what;
        const char* text;
        std::vector<std::string> lines; // at 100 pixels
    };
    const Case cases[] = {
        {"empty", "", {""}},
        {"exactly the width", "short text", {"short text"}},
        {"at the last space that fits", "hello big world", {"hello big", "world"}},
        {"every line break", "one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
        {"an empty line kept", "a\r\n\r\nb", {"a", "", "b"}},
        {"a word wider than a line", "abcdefghijklmnop", {"abcdefghij", "klmnop"}},
        {"Japanese without spaces", "あいうえおかきくけこ", {"あいうえお", "かきくけこ"}},
        {"small kana and a comma stay with the character before", "あいうえおっ、かき", {"あいうえ", "おっ、かき"}},
        {"before a CJK character after Latin", "ab あいうえお", {"ab あいう", "えお"}},
        {"a long path after a word", "file Data/MapData/Map001.mps", {"file", "Data/MapDa", "ta/Map001.", "mps"}},
    };
    // A word wider than the line starts a line of its own and is then cut every ten characters, as
    // the path is.
    for (const Case& c : cases)
        EXPECT_EQ(WrapBoxText(c.text, 100, Measure), c.lines) << c.what;
}

// On a box with OK alone, both confirm and cancel answer OK, since OK is both the first and the
// last button.
TEST(WindowMessageBox, ConfirmAnswersTheFirstButtonAndCancelTheLast) {
    struct Case {
        MessageBoxButtons buttons;
        int confirm, cancel;
    };
    const Case cases[] = {
        {MessageBoxButtons::Ok, MessageBoxOk, MessageBoxOk},
        {MessageBoxButtons::OkCancel, MessageBoxOk, MessageBoxCancel},
        {MessageBoxButtons::YesNo, MessageBoxYes, MessageBoxNo},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConfirmAnswer(c.buttons), c.confirm);
        EXPECT_EQ(CancelAnswer(c.buttons), c.cancel);
    }
}

// Edges may touch: a rectangle ending exactly on the outer edge still counts as inside.
bool Inside(const BoxRect& inner, const BoxRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

TEST(WindowMessageBox, TheBoxLiesOnTheSurfaceWithItsTextAndButtonsInside) {
    struct Case {
        const char* what;
        int width, height;
        MessageBoxButtons buttons;
        std::string text;
    };
    std::string long_text; // 100,000 bytes
    for (int i = 0; i < 20000; ++i)
        long_text += "word ";
    const Case cases[] = {
        {"one line, OK", 640, 480, MessageBoxButtons::Ok, "Map move error"},
        {"two lines, OK and Cancel", 640, 480, MessageBoxButtons::OkCancel, "Error: Map Data x is corrupted\r\nor not"},
        {"Yes and No on a small surface", 320, 240, MessageBoxButtons::YesNo, "マップファイルがありません"},
        {"more text than the surface holds", 800, 600, MessageBoxButtons::Ok, long_text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The font size is derived from the surface height and serves as the line height in the
        // checks below.
        const int font = BoxFontSize(c.height);
        const BoxLayout layout = LayoutMessageBox("Caption", c.text, c.buttons, c.width, c.height, font, Measure);
        EXPECT_TRUE(Inside(layout.panel, {0, 0, c.width, c.height}));
        EXPECT_TRUE(Inside(layout.titleBar, layout.panel));
        EXPECT_EQ(layout.caption.utf8, "Caption");
        ASSERT_FALSE(layout.lines.empty());
        for (const BoxTextLine& line : layout.lines) {
            // Each line's box is its measured width by the font size, and it must sit inside the
            // panel and below the title bar.
            EXPECT_TRUE(Inside({line.x, line.y, Measure(line.utf8), font}, layout.panel)) << line.utf8;
            EXPECT_GE(line.y, layout.titleBar.y + layout.titleBar.height) << line.utf8;
        }
        // OK alone gives one button and every other kind gives two, with the confirm answer first
        // and the cancel answer last.
        ASSERT_EQ(layout.buttons.size(), c.buttons == MessageBoxButtons::Ok ? 1u : 2u);
        EXPECT_EQ(layout.buttons.front().answer, ConfirmAnswer(c.buttons));
        EXPECT_EQ(layout.buttons.back().answer, CancelAnswer(c.buttons));
        for (const BoxButton& button : layout.buttons) {
            EXPECT_TRUE(Inside(button.rect, layout.panel)) << button.label;
            EXPECT_GE(button.rect.y, layout.lines.back().y + font) << "below the text";
        }
        if (layout.buttons.size() == 2) {
            // The first button ends at or before the point where the second begins, so the two
            // never overlap.
            EXPECT_LE(layout.buttons[0].rect.x + layout.buttons[0].rect.width, layout.buttons[1].rect.x);
        }
    }
    // At font size 20, the 100,000-byte text is cut to fewer than 300 lines, and the last line
    // shows that it was cut.
    const BoxLayout cut = LayoutMessageBox("", long_text, MessageBoxButtons::Ok, 800, 600, 20, Measure);
    EXPECT_LT(cut.lines.size(), 300u);
    EXPECT_EQ(cut.lines.back().utf8.substr(cut.lines.back().utf8.size() - 3), "\xE2\x80\xA6") << "an ellipsis";
}

// Each BoxPoll is one snapshot of input, and a default one means nothing is held.
BoxPoll Idle() {
    return {};
}
BoxPoll Confirm() {
    BoxPoll poll;
    poll.confirm = true;
    return poll;
}
BoxPoll Cancel() {
    BoxPoll poll;
    poll.cancel = true;
    return poll;
}
// down says whether the pointer button is held at (x, y) in this poll.
BoxPoll Pointer(int x, int y, bool down) {
    BoxPoll poll;
    poll.click = down;
    poll.x = x;
    poll.y = y;
    return poll;
}

// An answer comes only when a press that began after the box came up is let go, and it is the
// first button or key newly pressed. In "held cancel after confirm", confirm goes down at 0 and
// cancel at 1, but OK stands only at 2, once neither is held.
TEST(WindowMessageBox, ANewPressPicksTheAnswerWhichStandsOnceLetGo) {
    const BoxLayout twoButtons =
        LayoutMessageBox("c", "text", MessageBoxButtons::OkCancel, 640, 480, BoxFontSize(480), Measure);
    const BoxLayout oneButton = LayoutMessageBox("c", "text", MessageBoxButtons::Ok, 640, 480, 16, Measure);
    const BoxRect ok = twoButtons.buttons[0].rect, cancel = twoButtons.buttons[1].rect;
    // These are the centres of the two buttons, where the click cases press and release.
    const int okX = ok.x + ok.width / 2, okY = ok.y + ok.height / 2;
    const int cancelX = cancel.x + cancel.width / 2, cancelY = cancel.y + cancel.height / 2;
    struct Case {
        const char* what;
        bool single;
        BoxPoll first; // as the box comes up
        std::vector<BoxPoll> polls;
        int answeredAt; // index into polls; -1: still waiting
        int answer;
    };
    const Case cases[] = {
        {"confirm", false, Idle(), {Idle(), Confirm(), Confirm(), Idle()}, 3, MessageBoxOk},
        {"cancel", false, Idle(), {Cancel(), Idle()}, 1, MessageBoxCancel},
        {"cancel on a box with OK alone", true, Idle(), {Cancel(), Idle()}, 1, MessageBoxOk},
        {"confirm held as the box came up", false, Confirm(), {Confirm(), Idle(), Confirm(), Idle()}, 3, MessageBoxOk},
        {"a key held from before never answers", false, Confirm(), {Confirm(), Confirm()}, -1, 0},
        {"held cancel after confirm waits for both", false, Idle(), {Confirm(), Cancel(), Idle()}, 2, MessageBoxOk},
        {"a click on Cancel",
         false,
         Idle(),
         {Pointer(cancelX, cancelY, true), Pointer(cancelX, cancelY, false)},
         1,
         MessageBoxCancel},
        {"a click on OK", false, Idle(), {Pointer(okX, okY, true), Pointer(okX, okY, false)}, 1, MessageBoxOk},
        {"pressed on OK, let go on Cancel",
         false,
         Idle(),
         {Pointer(okX, okY, true), Pointer(cancelX, cancelY, false)},
         -1,
         0},
        {"a click beside the buttons", false, Idle(), {Pointer(2, 2, true), Pointer(2, 2, false)}, -1, 0},
        {"a click anywhere on a box with one button",
         true,
         Idle(),
         {Pointer(2, 2, true), Pointer(2, 2, false)},
         1,
         MessageBoxOk},
        {"a button held as the box came up", true, Pointer(2, 2, true), {Pointer(2, 2, false)}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MessageBoxButtons buttons = c.single ? MessageBoxButtons::Ok : MessageBoxButtons::OkCancel;
        // Each case gets the layout that matches its button kind, so pointer positions are tested
        // against the right rectangles.
        BoxAnswerer answerer(c.single ? oneButton : twoButtons, buttons);
        // Start records what is already held as the box comes up. A press seen there is not new,
        // so it never answers until it is released and pressed again.
        answerer.Start(c.first);
        int answeredAt = -1;
        std::optional<int> answer;
        // Polling stops at the first answer, so answeredAt is the index of the poll that produced
        // it.
        for (size_t i = 0; i < c.polls.size() && !answer; ++i) {
            answer = answerer.Take(c.polls[i]);
            if (answer) answeredAt = static_cast<int>(i);
        }
        EXPECT_EQ(answeredAt, c.answeredAt);
        if (answer) {
            EXPECT_EQ(*answer, c.answer);
        }
    }
}

} // namespace
} // namespace tarn
