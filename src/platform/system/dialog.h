// The one dialog interface: message boxes, shown in a window or logged headless.
#pragma once

#include <functional>
#include <string>

namespace tarn {

enum class MessageBoxButtons { Ok, OkCancel, YesNo };
enum MessageBoxResult { MessageBoxOk = 1, MessageBoxCancel = 2, MessageBoxYes = 6, MessageBoxNo = 7 };

// One shown (or logged) message box. Text and caption are bytes in the game's code page.
struct MessageBoxRequest {
    std::string text;
    std::string caption;
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    bool systemModal = false;
};

// Receives every message box. The default sink shows an SDL message box when a window back end
// is up, and otherwise logs one line to stderr and answers with the first button. When SDL cannot show
// one (a desktop without a dialog helper), it logs the line and shows the box in the game window once
// that exists (window_message_box.h).
using DialogSink = std::function<int(const MessageBoxRequest&)>;
void SetDialogSink(DialogSink sink); // empty restores the default

// Shows a message box without an owner window; returns the button that closed it.
int ShowMessageBox(const std::string& text, const std::string& caption,
                   MessageBoxButtons buttons = MessageBoxButtons::Ok, bool systemModal = false);

// The default sink's logged form: "[dialog] caption: text" in UTF-8, line breaks as " / ".
std::string FormatDialogLogLine(const MessageBoxRequest& request);

} // namespace tarn
