// The message box drawn in the game window: its text wrapping and layout, the answer of its devices, and its wait.
#include "platform/system/window_message_box.h"

#include <algorithm>

#include "platform/graphics/gfx.h"
#include "platform/graphics/screen.h"
#include "platform/input/input_devices.h"
#include "platform/input/key_table.h"
#include "platform/input/window_cursor.h"
#include "platform/system/clock.h"
#include "platform/system/event_pump.h"
#include "platform/system/handle.h"
#include "platform/system/process.h"
#include "platform/system/stderr_lines.h"
#include "platform/system/window.h"
#include "platform/text/code_page.h"
#include "platform/text/font.h"
#include "platform/text/text_input.h"
#include "platform/text/utf8.h"

namespace tarn {

namespace {

constexpr char kEllipsis[] = "\xE2\x80\xA6";
// Text past this is not laid out: a game's text may be of any length, and a box on a game's surface shows far less.
constexpr size_t kMostTextBytes = 16384;

// Where a line may break before a character without a space: the CJK scripts and their punctuation.
bool BreaksAnywhere(char32_t c) {
    return c >= 0x2E80;
}

// Characters that never begin a line in Japanese text: closing punctuation, the long-vowel mark and small kana.
bool NeverBeginsALine(char32_t c) {
    static constexpr std::u32string_view kCharacters =
        U"、。，．・：；？！ー」』）】〕〉》｝ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ";
    return kCharacters.find(c) != std::u32string_view::npos;
}

// The code points of `utf8` as byte ranges: (start, length).
std::vector<std::pair<size_t, size_t>> Characters(std::string_view utf8) {
    std::vector<std::pair<size_t, size_t>> characters;
    for (size_t at = 0; at < utf8.size();) {
        char32_t c = 0;
        size_t length = DecodeUtf8At(utf8, at, c);
        if (length == 0) length = 1;
        characters.emplace_back(at, length);
        at += length;
    }
    return characters;
}

// The text between line breaks ("\r\n", "\n" or "\r").
std::vector<std::string_view> Paragraphs(std::string_view utf8) {
    std::vector<std::string_view> paragraphs;
    size_t start = 0;
    for (;;) {
        const size_t end = utf8.find_first_of("\r\n", start);
        paragraphs.push_back(utf8.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return paragraphs;
        start = end + (utf8.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

// One paragraph (no line breaks in it) into lines.
void WrapParagraph(std::string_view text, int width, const BoxTextMeasure& measure, std::vector<std::string>& lines) {
    // Words: runs of characters between spaces; a CJK character is a word of its own.
    std::vector<std::string_view> words;
    std::vector<bool> spaceBefore;
    bool space = false;
    size_t wordStart = std::string_view::npos;
    auto endWord = [&](size_t at) {
        if (wordStart == std::string_view::npos) return;
        words.push_back(text.substr(wordStart, at - wordStart));
        spaceBefore.push_back(space);
        space = false;
        wordStart = std::string_view::npos;
    };
    for (const auto& [at, length] : Characters(text)) {
        char32_t c = 0;
        DecodeUtf8At(text, at, c);
        if (c == U' ' || c == U'\t' || c == 0x3000) {
            endWord(at);
            space = true;
        } else if (BreaksAnywhere(c)) {
            endWord(at);
            // Kept with the character before it, unless a space parts them.
            if (NeverBeginsALine(c) && !space && !words.empty() &&
                words.back().data() + words.back().size() == text.data() + at) {
                words.back() =
                    text.substr(static_cast<size_t>(words.back().data() - text.data()), words.back().size() + length);
            } else {
                words.push_back(text.substr(at, length));
                spaceBefore.push_back(space);
            }
            space = false;
        } else if (wordStart == std::string_view::npos) {
            wordStart = at;
        }
    }
    endWord(text.size());

    std::string line;
    for (size_t i = 0; i < words.size(); ++i) {
        std::string candidate = line;
        if (!line.empty() && spaceBefore[i]) candidate += ' ';
        candidate += words[i];
        if (measure(candidate) <= width) {
            line = std::move(candidate);
            continue;
        }
        if (!line.empty()) {
            lines.push_back(std::move(line));
            line.clear();
            if (measure(words[i]) <= width) {
                line = std::string(words[i]);
                continue;
            }
        }
        // A word wider than a whole line breaks between its characters.
        for (const auto& [at, length] : Characters(words[i])) {
            std::string_view character = words[i].substr(at, length);
            if (!line.empty() && measure(line + std::string(character)) > width) {
                lines.push_back(std::move(line));
                line.clear();
            }
            line += character;
        }
    }
    lines.push_back(std::move(line));
}

// `text` cut so that it and an ellipsis fit `width`.
std::string WithEllipsis(std::string text, int width, const BoxTextMeasure& measure) {
    const auto characters = Characters(text);
    size_t keep = characters.size();
    while (keep > 0 &&
           measure(text.substr(0, characters[keep - 1].first + characters[keep - 1].second) + kEllipsis) > width)
        --keep;
    const size_t bytes = keep == 0 ? 0 : characters[keep - 1].first + characters[keep - 1].second;
    return text.substr(0, bytes) + kEllipsis;
}

std::vector<std::pair<std::string, int>> ButtonsOf(MessageBoxButtons buttons) {
    switch (buttons) {
    case MessageBoxButtons::OkCancel:
        return {{"OK", MessageBoxOk}, {"Cancel", MessageBoxCancel}};
    case MessageBoxButtons::YesNo:
        return {{"Yes", MessageBoxYes}, {"No", MessageBoxNo}};
    case MessageBoxButtons::Ok:
        break;
    }
    return {{"OK", MessageBoxOk}};
}

} // namespace

std::vector<std::string> WrapBoxText(std::string_view utf8, int width, const BoxTextMeasure& measure) {
    std::vector<std::string> lines;
    for (std::string_view paragraph : Paragraphs(utf8))
        WrapParagraph(paragraph, width, measure, lines);
    return lines;
}

int BoxFontSize(int screenHeight) {
    return std::clamp(screenHeight / 30, 12, 32);
}

BoxLayout LayoutMessageBox(std::string_view captionUtf8, std::string_view textUtf8, MessageBoxButtons buttons,
                           int screenWidth, int screenHeight, int fontSize, const BoxTextMeasure& measure) {
    BoxLayout layout;
    const int f = layout.fontSize = fontSize;
    const int pad = f;
    const int lineHeight = f + f / 4;
    const int titleHeight = f + f / 2;
    const int buttonHeight = f * 2 - f / 4;
    const int gap = f / 2;
    const int margin = std::max(f / 2, screenWidth / 32);

    const auto labels = ButtonsOf(buttons);
    int buttonWidth = f * 5;
    for (const auto& [label, answer] : labels)
        buttonWidth = std::max(buttonWidth, measure(label) + 2 * pad);
    const int buttonsWidth = static_cast<int>(labels.size()) * buttonWidth + static_cast<int>(labels.size() - 1) * gap;

    // As wide as the text wants, between a floor and what the surface holds (never narrower than the buttons).
    const int maxWidth = std::max(std::min(screenWidth - 2 * margin, f * 36), buttonsWidth + 2 * pad);
    if (textUtf8.size() > kMostTextBytes) {
        size_t cut = kMostTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(textUtf8[cut]) & 0xC0) == 0x80)
            --cut;
        textUtf8 = textUtf8.substr(0, cut);
    }
    int natural = std::max(measure(captionUtf8), buttonsWidth);
    for (std::string_view paragraph : Paragraphs(textUtf8))
        natural = std::max(natural, measure(paragraph));
    const int panelWidth = std::clamp(natural + 2 * pad, std::min(f * 16, maxWidth), maxWidth);
    const int textWidth = panelWidth - 2 * pad;

    std::vector<std::string> lines = WrapBoxText(textUtf8, textWidth, measure);
    const int room = screenHeight - 2 * margin - titleHeight - 3 * pad - buttonHeight;
    const size_t fit = static_cast<size_t>(std::max(1, room / lineHeight));
    if (lines.size() > fit) {
        lines.resize(fit);
        lines.back() = WithEllipsis(lines.back(), textWidth, measure);
    }
    const int textHeight = static_cast<int>(lines.size()) * lineHeight;
    const int panelHeight = titleHeight + pad + textHeight + pad + buttonHeight + pad;

    layout.panel = {(screenWidth - panelWidth) / 2, (screenHeight - panelHeight) / 2, panelWidth, panelHeight};
    layout.titleBar = {layout.panel.x, layout.panel.y, panelWidth, titleHeight};
    std::string caption(captionUtf8);
    if (measure(caption) > textWidth) caption = WithEllipsis(caption, textWidth, measure);
    layout.caption = {layout.panel.x + pad, layout.panel.y + (titleHeight - f) / 2, std::move(caption)};
    int y = layout.panel.y + titleHeight + pad;
    for (std::string& line : lines) {
        layout.lines.push_back({layout.panel.x + pad, y, std::move(line)});
        y += lineHeight;
    }
    int x = layout.panel.x + (panelWidth - buttonsWidth) / 2;
    const int buttonY = layout.panel.y + panelHeight - pad - buttonHeight;
    for (const auto& [label, answer] : labels) {
        layout.buttons.push_back({{x, buttonY, buttonWidth, buttonHeight}, label, answer});
        x += buttonWidth + gap;
    }
    return layout;
}

int ConfirmAnswer(MessageBoxButtons buttons) {
    return ButtonsOf(buttons).front().second;
}

int CancelAnswer(MessageBoxButtons buttons) {
    return ButtonsOf(buttons).back().second;
}

int BoxAnswerer::ButtonAt(int x, int y) const {
    if (layout_.buttons.size() == 1) return 0;
    for (size_t i = 0; i < layout_.buttons.size(); ++i)
        if (layout_.buttons[i].rect.Contains(x, y)) return static_cast<int>(i);
    return -1;
}

std::optional<int> BoxAnswerer::Take(const BoxPoll& poll) {
    if (!picked_) {
        if (poll.confirm && !last_.confirm) {
            picked_ = ConfirmAnswer(buttons_);
        } else if (poll.cancel && !last_.cancel) {
            picked_ = CancelAnswer(buttons_);
        } else if (poll.click && !last_.click) {
            pressedButton_ = ButtonAt(poll.x, poll.y);
        } else if (!poll.click && last_.click && pressedButton_ >= 0) {
            if (ButtonAt(poll.x, poll.y) == pressedButton_)
                picked_ = layout_.buttons[static_cast<size_t>(pressedButton_)].answer;
            pressedButton_ = -1;
        }
    }
    last_ = poll;
    if (picked_ && !poll.confirm && !poll.cancel && !poll.click) return picked_;
    return std::nullopt;
}

namespace {

std::function<void()>& ShownHook() {
    static std::function<void()> hook;
    return hook;
}

bool AnyKeyDown(const uint8_t keys[256], std::initializer_list<SDL_Scancode> scancodes) {
    for (SDL_Scancode scancode : scancodes) {
        const int code = ScanCodeFromSdl(scancode);
        if (code > 0 && keys[code]) return true;
    }
    return false;
}

// The devices as the box reads them: the keys and pad buttons a player confirms and cancels with in the game
// and in a desktop's box (the game's own key bindings are the game's, not the box's), and the mouse.
BoxPoll ReadBoxPoll() {
    uint8_t keys[256];
    InputGetKeyTable(keys);
    const int pad = InputGetPadBits(1);
    BoxPoll poll;
    poll.confirm = AnyKeyDown(keys, {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_SPACE, SDL_SCANCODE_Z}) ||
                   (pad & PadButtonBit(1)) != 0;
    poll.cancel = AnyKeyDown(keys, {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_X, SDL_SCANCODE_INSERT,
                                    SDL_SCANCODE_KP_0}) ||
                  (pad & PadButtonBit(2)) != 0;
    poll.click = (InputGetMouseButtons() & kMouseLeft) != 0;
    InputGetMousePos(&poll.x, &poll.y);
    return poll;
}

void FillRect(const BoxRect& r, ColorValue colour) {
    GfxDrawRect(r.x, r.y, r.x + r.width, r.y + r.height, colour, 1);
}

// The last frame, dimmed, and the box over it.
void DrawBox(const BoxLayout& layout, int frame, int width, int height, int font, int pressedButton) {
    GfxSetBlendMode(kBlendNone, 255);
    GfxSetBrightness(255, 255, 255);
    GfxDrawImage(0, 0, frame, 0);
    GfxSetBlendMode(kBlendAlpha, 112);
    GfxDrawRect(0, 0, width, height, GfxMakeColor(0, 0, 0), 1);
    GfxSetBlendMode(kBlendNone, 255);
    const BoxRect& p = layout.panel;
    FillRect({p.x - 1, p.y - 1, p.width + 2, p.height + 2}, GfxMakeColor(200, 200, 210));
    FillRect(p, GfxMakeColor(36, 38, 46));
    FillRect(layout.titleBar, GfxMakeColor(40, 72, 128));
    FontDrawTextUtf8(layout.caption.x, layout.caption.y, layout.caption.utf8, GfxMakeColor(255, 255, 255), font);
    for (const BoxTextLine& line : layout.lines)
        FontDrawTextUtf8(line.x, line.y, line.utf8, GfxMakeColor(240, 240, 240), font);
    for (size_t i = 0; i < layout.buttons.size(); ++i) {
        const BoxButton& button = layout.buttons[i];
        const BoxRect& r = button.rect;
        // The default button has a light edge; a button held under the mouse is drawn lighter.
        FillRect({r.x - 1, r.y - 1, r.width + 2, r.height + 2},
                 i == 0 ? GfxMakeColor(230, 230, 240) : GfxMakeColor(110, 110, 124));
        FillRect(r, static_cast<int>(i) == pressedButton ? GfxMakeColor(96, 112, 150) : GfxMakeColor(62, 66, 80));
        FontDrawTextUtf8(r.x + (r.width - FontMeasureTextUtf8(button.label, font)) / 2,
                         r.y + (r.height - layout.fontSize) / 2, button.label, GfxMakeColor(255, 255, 255), font);
    }
}

} // namespace

std::optional<int> ShowMessageBoxInWindow(const MessageBoxRequest& request) {
    // One box at a time: the hook or a device could only ask for another from inside the wait.
    static bool showing = false;
    if (showing || IsHeadless() || !SysIsInitialized() || !WinGetHandle()) return std::nullopt;
    // A window already asked to close takes the box's answer as if its close box had been used, unseen.
    if (WinIsClosing()) return CancelAnswer(request.buttons);
    int width = 0, height = 0;
    ScreenGetMode(&width, &height);
    if (width <= 0 || height <= 0) return std::nullopt;
    const int fontSize = BoxFontSize(height);
    const int font = CreateFontToHandle("", fontSize, -1, kFontTypeAntialias);
    if (font < 0) return std::nullopt;
    const GfxDrawState saved = GfxGetDrawState();
    ScreenSetDrawTarget(-2);
    // The frame under the box, to draw it again when the box goes: a capture or a frame drawn later must not
    // hold the box, as they would not hold a desktop's.
    const int frame = GfxCreateRenderTarget(width, height, 0);
    if (frame < 0 || GfxCopyScreenRect(0, 0, width, height, frame) != 0) {
        if (frame > 0) HandleDelete(frame);
        FontDelete(font);
        ScreenSetDrawTarget(saved.target);
        return std::nullopt;
    }
    showing = true;
    TextInputHold(true);
    const BoxTextMeasure measure = [font](std::string_view text) { return FontMeasureTextUtf8(text, font); };
    const BoxLayout layout = LayoutMessageBox(GameTextToUtf8(request.caption), GameTextToUtf8(request.text),
                                              request.buttons, width, height, fontSize, measure);
    const int cursorShown = WinIsCursorShown();
    WinShowCursor(1);
    GfxSetFilterMode(0);

    BoxAnswerer answerer(layout, request.buttons);
    answerer.Start(ReadBoxPoll());
    DrawBox(layout, frame, width, height, font, -1);
    ScreenPresent();
    if (ShownHook()) ShownHook()();
    std::optional<int> answer;
    for (;;) {
        PumpSdlEvents();
        InputBeginUpdate();
        // The close request stays: the game ends as on any close once the box has its answer.
        if (WinIsClosing()) {
            answer = CancelAnswer(request.buttons);
            break;
        }
        if ((answer = answerer.Take(ReadBoxPoll()))) break;
        if (!InputCanStillChange()) {
            if (!(answer = answerer.Picked())) {
                answer = ConfirmAnswer(request.buttons);
                WriteStderrLine("[dialog] no input can answer the box any more: it takes its first button");
            }
            break;
        }
        DrawBox(layout, frame, width, height, font, answerer.PressedButton());
        ScreenPresent();
        TimeWaitMs(16);
    }

    GfxSetBlendMode(kBlendNone, 255);
    GfxSetBrightness(255, 255, 255);
    GfxDrawImage(0, 0, frame, 0);
    ScreenPresent();
    HandleDelete(frame);
    FontDelete(font);
    WinShowCursor(cursorShown);
    GfxSetBlendMode(saved.blendMode, saved.blendParam);
    GfxSetBrightness(saved.r, saved.g, saved.b);
    GfxSetFilterMode(saved.filter);
    ScreenSetDrawTarget(saved.target);
    TextInputHold(false);
    showing = false;
    return answer;
}

void SetWindowMessageBoxShownHook(std::function<void()> hook) {
    ShownHook() = std::move(hook);
}

} // namespace tarn
