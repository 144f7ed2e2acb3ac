// The message, choice and debug-text commands: they fill the windows' fields of GameSystem and wait.
#include <string>

#include "data/error_location.h"
#include "events/interpreter.h"
#include "events/interpreter_links.h"
#include "platform/system/dialog.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

constexpr size_t kChoiceTexts = 10;
constexpr char kMessageBoxPrefix[] = "MessageBox:";
// `sizeof` counts the terminating null, so the length is the 11 visible characters.
constexpr size_t kMessageBoxPrefixLength = sizeof kMessageBoxPrefix - 1;

std::string StringArg(const EventCommand& command, size_t k) {
    return k < command.stringArgs.size() ? command.stringArgs[k] : std::string();
}

// Pending text not yet taken up by a window makes the show commands return false without opening
// anything.
bool WindowsBusy(const GameSystem& game) {
    return !game.pendingMessageText.empty() || !game.pendingChoiceText.empty();
}

} // namespace

// Marks this interpreter as waiting on a window and records it as the owner of message 1.
void Interpreter::OpenMessage(std::string text) {
    GameSystem& game = CurrentRuntime().gameSystem;
    waitWindow = true;
    game.SetMessageOwner(1, handle());
    game.pendingMessageText = std::move(text);
}

// The low 4 bits give the choice count, bits 4..7 the cancel value plus 2, and bits 8..11 the
// options. For example, 0x213 gives 3 choices, cancel −1 and options 2. Each expanded text is
// appended to the pending text with a newline. Callers check `WindowsBusy` first, so that text
// starts empty.
bool Interpreter::OpenChoices(EventCommand command) {
    GameSystem& game = CurrentRuntime().gameSystem;
    const uint32_t settings = static_cast<uint32_t>(CommandArg(command, 1));
    game.choiceCount = static_cast<int32_t>(settings & 0xF);
    game.forceCloseChoices = 0;
    for (std::string& text : game.choiceTexts)
        text.clear();
    bool anyText = false;
    // Only ten choice texts have room; further strings are left alone.
    const size_t count = std::min(command.stringArgs.size(), kChoiceTexts);
    for (size_t i = 0; i < count; ++i) {
        std::string expanded = ExpandText(command.stringArgs[i]);
        if (!expanded.empty()) anyText = true;
        game.pendingChoiceText += expanded;
        game.pendingChoiceText += '\n';
        game.choiceTexts[i] = std::move(expanded);
    }
    waitWindow = true;
    game.choiceCancelValue = static_cast<int32_t>((settings >> 4) & 0xF) - 2;
    game.choiceOptions = static_cast<int32_t>((settings >> 8) & 0xF);
    game.SetChoiceOwner(command.indent, handle());
    // When every text expands to empty, the choices close at once, answered with the raw cancel
    // field. The method then returns false.
    if (anyText) return true;
    game.forceCloseChoices = 1;
    game.forceCloseMessage = 0;
    game.pendingChoiceText.clear();
    game.AnswerChoice(game.choiceCancelValue + 2);
    return false;
}

// An empty expansion still opens the window, with a single space. When the next command has code
// 102 (choices), it is taken over here by stepping `line`, so both windows open together. If those
// choices have no text, the follow flag is cleared again.
bool Interpreter::CommandShowMessage() {
    Runtime& runtime = CurrentRuntime();
    GameSystem& game = runtime.gameSystem;
    if (WindowsBusy(game)) return false;
    const std::string text = StringArg(*currentCommand, 0);
    std::string expanded = text;
    if (link::MessageCodes* codes = runtime.links.messageCodes)
        expanded = codes->Expand(text, eventId, commonId, mapId, false, true, &runtime.systemState.messagePrefix,
                                 &runtime.systemState.messageSuffix, true);
    OpenMessage(expanded.empty() ? std::string(" ") : expanded);
    game.lastMessageText = std::move(expanded);
    game.forceCloseMessage = 0;
    const EventCommand* next = nullptr;
    if (CommandAt(line + 1, next) && next->code() == 102) {
        ++line;
        game.choicesFollowMessage = 1;
        game.closeMessageWithChoices = 0;
        if (!OpenChoices(*next)) game.choicesFollowMessage = 0;
    }
    return true;
}

bool Interpreter::CommandShowChoices() {
    GameSystem& game = CurrentRuntime().gameSystem;
    if (WindowsBusy(game)) return false;
    game.choicesFollowMessage = 0;
    game.closeMessageWithChoices = 0;
    OpenChoices(*currentCommand);
    return true;
}

bool Interpreter::CommandForceCloseChoices() {
    CurrentRuntime().gameSystem.forceCloseChoices = 1;
    return true;
}

bool Interpreter::CommandForceCloseMessage() {
    CurrentRuntime().gameSystem.forceCloseMessage = 1;
    return true;
}

// A "MessageBox:" prefix shows the expanded remainder in a system box, whether or not the debug
// window is open. The log gets the text with each `\n` made `\r\n`, then the location suffix and a
// line break.
bool Interpreter::CommandDebugText() {
    Runtime& runtime = CurrentRuntime();
    const std::string text = StringArg(*currentCommand, 0);
    if (text.compare(0, kMessageBoxPrefixLength, kMessageBoxPrefix) == 0)
        ShowMessageBox(ExpandText(text.substr(kMessageBoxPrefixLength)), "Message");
    if (!runtime.DebugWindowOpen) return true;
    const std::string expanded = ExpandText(text);
    std::string lines;
    lines.reserve(expanded.size());
    for (char c : expanded) {
        if (c == '\n') lines += '\r';
        lines += c;
    }
    runtime.DebugLogText += lines;
    runtime.DebugLogText += FormatErrorLocationSuffix();
    runtime.DebugLogText += "\r\n";
    runtime.DebugRefreshWanted = 1;
    return true;
}

// Does nothing when the debug window is closed; otherwise it empties the log and asks for a
// refresh.
bool Interpreter::CommandClearDebugText() {
    Runtime& runtime = CurrentRuntime();
    if (!runtime.DebugWindowOpen) return true;
    runtime.DebugLogText.clear();
    runtime.DebugRefreshWanted = 1;
    return true;
}

} // namespace tarn
