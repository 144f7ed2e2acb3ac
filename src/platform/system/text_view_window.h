// A second, plain SDL window that shows a text with one push button: drawn by the font kit into a
// GlyphCanvas and copied into the window's own surface, so it needs no second GL context.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarn {

// Lifetime: made by Open and closed by its destructor; its event listener lives as long as it does, so
// it repaints and takes its button and close box during any wait that pumps the kit's messages. The
// callbacks run on the main thread from the pump; the close callback may destroy the window.
class TextViewWindow {
public:
    using Callback = std::function<void()>;

    // A window of `width` x `height` at (x, y) with the UTF-8 `title` and a button labelled `button`,
    // shown without taking the keyboard focus. Null when no window can be made (headless, no video).
    static std::unique_ptr<TextViewWindow> Open(const std::string& title, const std::string& button, int x, int y,
                                                int width, int height, Callback onButton, Callback onClose);
    ~TextViewWindow();
    TextViewWindow(const TextViewWindow&) = delete;
    TextViewWindow& operator=(const TextViewWindow&) = delete;

    // Shows `utf8` (lines split at LF, CR dropped) from its last line upwards, shifted left by `scrollX`
    // pixels.
    void SetText(const std::string& utf8, int scrollX);
    int ScrollX() const { return scrollX_; }
    // Lines the view stands above the text's end (0: the last line is the bottom one).
    int ScrollUp() const { return scrollUp_; }
    uint32_t WindowId() const;
    // The button's rectangle in window pixels (x, y, width, height).
    void ButtonRect(int* x, int* y, int* width, int* height) const;

private:
    TextViewWindow() = default;
    void Paint();
    void OnEvent(const void* event);
    // Moves the view by whole lines (positive: towards the start) and by pixels to the right.
    void Scroll(int lines, int pixels);
    // `steps` towards the start (negative: towards the end): whole lines down the text, or `across`, steps of
    // the wheel's width sideways.
    void ScrollToward(int steps, bool across);
    int Rows() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string text_;
    int scrollX_ = 0;
    int scrollUp_ = 0;
    int lineCount_ = 1;
    Callback onButton_;
    Callback onClose_;
};

} // namespace tarn
