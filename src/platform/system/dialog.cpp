// Message boxes: SDL when a window is up (or our own in the game window when the desktop shows none), a logged
// line headless.
#include "platform/system/dialog.h"

#include "platform/system/process.h"
#include "platform/system/stderr_lines.h"
#include "platform/system/window_message_box.h"
#include "platform/text/code_page.h"

#include <SDL.h>

#include <optional>
#include <utility>

namespace tarn {

namespace {

DialogSink& Sink() {
    static DialogSink sink;
    return sink;
}

int FirstButton(MessageBoxButtons buttons) {
    return buttons == MessageBoxButtons::YesNo ? MessageBoxYes : MessageBoxOk;
}

int ShowSdlMessageBox(const MessageBoxRequest& request) {
    std::string text = GameTextToUtf8(request.text);
    std::string caption = GameTextToUtf8(request.caption);
    SDL_MessageBoxButtonData buttons[2];
    int count = 0;
    switch (request.buttons) {
    case MessageBoxButtons::Ok:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MessageBoxOk, "OK"};
        break;
    case MessageBoxButtons::OkCancel:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MessageBoxOk, "OK"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MessageBoxCancel, "Cancel"};
        break;
    case MessageBoxButtons::YesNo:
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, MessageBoxYes, "Yes"};
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, MessageBoxNo, "No"};
        break;
    }
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = caption.c_str();
    data.message = text.c_str();
    data.numbuttons = count;
    data.buttons = buttons;
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0) {
        WriteStderrLine(FormatDialogLogLine(request));
        // A desktop without a box of its own (a plain X session has no zenity or kdialog): the game window shows
        // it, so that a player who started the game from a menu sees why it stops.
        if (std::optional<int> answer = ShowMessageBoxInWindow(request)) return *answer;
        return FirstButton(request.buttons);
    }
    return pressed;
}

} // namespace

void SetDialogSink(DialogSink sink) { Sink() = std::move(sink); }

std::string FormatDialogLogLine(const MessageBoxRequest& request) {
    std::string line = "[dialog] " + GameTextToUtf8(request.caption) + ": ";
    std::string text = GameTextToUtf8(request.text);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            while (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;
            line += " / ";
        } else {
            line += c;
        }
    }
    return line;
}

int ShowMessageBox(const std::string& text, const std::string& caption, MessageBoxButtons buttons,
                   bool systemModal) {
    MessageBoxRequest request{text, caption, buttons, systemModal};
    if (Sink()) return Sink()(request);
    if (IsHeadless()) {
        WriteStderrLine(FormatDialogLogLine(request));
        return FirstButton(buttons);
    }
    return ShowSdlMessageBox(request);
}

} // namespace tarn
