// A message box drawn in the game window, for desktops that cannot show one of their own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/dialog.h"

namespace tarn {

// Width in pixels of a UTF-8 text in the box's font.
using BoxTextMeasure = std::function<int(std::string_view utf8)>;

// The lines of a UTF-8 text at most `width` pixels wide: a line break ("\r\n", "\n" or "\r") starts a new line,
// and a line that would grow wider breaks at its last space, before a CJK character, or, for a word wider than
// the whole line, inside the word. An empty text is one empty line.
std::vector<std::string> WrapBoxText(std::string_view utf8, int width, const BoxTextMeasure& measure);

struct BoxRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

struct BoxTextLine {
    int x = 0, y = 0; // the top-left corner of the text's cell
    std::string utf8;
};

struct BoxButton {
    BoxRect rect;
    std::string label;
    int answer = MessageBoxOk;
};

// Where everything of one box lies on the drawing surface: a panel centred on it, a title bar with the caption,
// the text's lines and the buttons in a centred row at the bottom, the default (first) button first. Text too
// long for the surface ends in "..." on the last line that fits.
struct BoxLayout {
    int fontSize = 16;
    BoxRect panel;
    BoxRect titleBar;
    BoxTextLine caption;
    std::vector<BoxTextLine> lines;
    std::vector<BoxButton> buttons;
};

// The font size of a box on a surface `screenHeight` pixels high.
int BoxFontSize(int screenHeight);

BoxLayout LayoutMessageBox(std::string_view captionUtf8, std::string_view textUtf8, MessageBoxButtons buttons,
                           int screenWidth, int screenHeight, int fontSize, const BoxTextMeasure& measure);

// The answers of the box's buttons: confirm answers the first (OK, Yes); cancel and a close request the last
// (Cancel, No; OK for a box with OK alone), as the Escape key and the close box of a desktop's box do.
int ConfirmAnswer(MessageBoxButtons buttons);
int CancelAnswer(MessageBoxButtons buttons);

// What one poll of the devices read while a box is up.
struct BoxPoll {
    bool confirm = false; // a confirm key or pad button is down
    bool cancel = false;  // a cancel key or pad button is down
    bool click = false;   // the left mouse button is down
    int x = 0, y = 0;     // the pointer on the drawing surface
};

// Turns polls into the box's answer. Only a new press counts: whatever is down when the box comes up must be
// let go first. Confirm or cancel picks its answer when pressed; a click picks the button it was pressed and let
// go on (with one button, anywhere). The answer stands once the key or button that picked it is let go, so that
// the game does not see that press as its own.
class BoxAnswerer {
public:
    explicit BoxAnswerer(const BoxLayout& layout, MessageBoxButtons buttons) : layout_(layout), buttons_(buttons) {}
    // The first poll, taken as the box comes up: what it holds counts as already down.
    void Start(const BoxPoll& poll) { last_ = poll; }
    // The answer once it stands; nothing while the box waits.
    std::optional<int> Take(const BoxPoll& poll);
    // The answer picked so far, whose key or button is still down; nothing when none is.
    std::optional<int> Picked() const { return picked_; }
    // The button under a press of the mouse, shown pressed; -1 for none.
    int PressedButton() const { return pressedButton_; }

private:
    int ButtonAt(int x, int y) const;

    const BoxLayout& layout_;
    MessageBoxButtons buttons_;
    BoxPoll last_;
    std::optional<int> picked_;
    int pressedButton_ = -1;
};

// Shows the box in the game window over its last frame and waits, pumping the window's events, until it is
// answered; the window and the screen are then as they were. A close request of the window (also one made before
// the box) answers as `CancelAnswer` and stays for the game to see. With scripted input each poll is an input update
// (the script moves on by one frame); when no input can come any more the box takes the first button. Nothing when
// there is no window to draw in (before the kit's start, headless, the recording back end) or no font for its text.
std::optional<int> ShowMessageBoxInWindow(const MessageBoxRequest& request);

// Called once each box drawn in the window is up, before its wait (the run controls save the screen there).
void SetWindowMessageBoxShownHook(std::function<void()> hook);

} // namespace tarn
