// The string operation command: sources, the twelve operations, the final write and the text-entry start.
#include <algorithm>
#include <cstdint>
#include <string>

#include "data/character_set.h"
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/text_utilities.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/commands/string_files.h"
#include "events/interpreter.h"
#include "platform/text/font.h"
#include "platform/text/text_input.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// The settings word in argument 2 holds the source kind in bits 0 to 3 and the operation in bits 8
// to 11. These bits select an indirect target and the text-entry options.
constexpr uint32_t kTargetIndirect = 1u << 4;
constexpr uint32_t kEntryMayCancel = 1u << 12;
constexpr uint32_t kEntryStartsWithTarget = 1u << 13;
// A text entry's length limit, read from the source variable, is clamped to the range 2 to 500.
constexpr int32_t kEntryMinLength = 2;
constexpr int32_t kEntryMaxLength = 500;

enum StringOp : int32_t {
    kAssign = 0,
    kAppend = 1,
    kFirstLine = 2,
    kCutFirstLine = 3,
    kCutFirstCharacter = 4,
    kReadFile = 5,
    kWriteFile = 6,
    kListFolder = 7,
    kDelete = 8,
    kReplace = 9,
    kBefore = 10,
    kAfter = 11,
};

// Only these operations start from the target's current text. All others leave it empty, so the
// result is the source alone.
bool ReadsTarget(int32_t op) {
    return op == kAppend || op == kWriteFile || op == kDelete || op == kReplace || op == kBefore || op == kAfter;
}

void RemoveCarriageReturns(std::string& text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
}

// The length of the first character: a double-byte character, a whole control sequence, or one byte.
size_t FirstCharacterLength(const std::string& text) {
    if (text.empty()) return 0;
    size_t length = 1;
    if (text[0] == '\x01')
        length = ControlSequenceLength(text, 0);
    else if (ClassifyByte(text, 0) == LeadByte)
        length = 2;
    // The minimum covers a lead byte or control sequence cut short at the end. For example, a lone
    // lead byte gives 2, which is clamped to 1.
    return std::min(length, text.size());
}

// The start text of an entry: escaped backslashes back to plain ones, cut to `limit` bytes without
// ending on a lead byte.
std::string EntryStartText(std::string text, int32_t limit) {
    // The search resumes one byte past the match, which is just after the backslash that replaced
    // the three bytes.
    for (size_t at = text.find("\x01\x02\x01"); at != std::string::npos; at = text.find("\x01\x02\x01", at + 1))
        text.replace(at, 3, "\\");
    if (text.size() > static_cast<size_t>(limit)) {
        size_t cut = static_cast<size_t>(limit);
        // With a limit of 5 and a lead byte at index 4, the cut falls to 4 so that no double-byte
        // character is split.
        if (ClassifyByte(text, static_cast<int>(cut - 1)) == LeadByte) --cut;
        text.resize(cut);
    }
    return text;
}

} // namespace

int32_t Interpreter::StringTarget(int32_t raw, bool indirect) {
    // When indirect, raw is a variable whose value is the target id.
    return indirect ? ReadIntVariable(raw) : raw;
}

bool Interpreter::CommandStringOperation() {
    const EventCommand& command = *currentCommand;
    Runtime& runtime = CurrentRuntime();
    const uint32_t settings = static_cast<uint32_t>(CommandArg(command, 2));
    const int32_t kind = static_cast<int32_t>(settings & 15);
    int32_t op = static_cast<int32_t>((settings >> 8) & 15);
    // Operation codes 12 to 15 fall back to an assignment.
    if (op > kAfter) op = kAssign;
    const bool indirect = (settings & kTargetIndirect) != 0;
    const int32_t sourceId = CommandArg(command, 3);
    VariableStore& store = runtime.variableStore;

    std::string current;
    if (ReadsTarget(op)) current = ReadStringVariable(StringTarget(CommandArg(command, 1), indirect));
    std::string source;
    switch (kind) {
    case 0:
        source = command.stringArgs.empty() ? std::string() : ExpandText(command.stringArgs[0]);
        break;
    case 1:
        source = ReadStringVariable(sourceId);
        break;
    case 2:
        // Kind 2: when sourceId is an integer variable, its value names the string variable to
        // read.
        source = ReadStringVariable(store.IsIntegerId(sourceId) ? ReadIntVariable(sourceId) : sourceId);
        break;
    case 3: {
        GameSystem& game = runtime.gameSystem;
        // If an entry is already active, the command returns false and changes nothing.
        if (game.TextEntryActive) return false;
        game.TextEntryActive = 1;
        runtime.systemState.textEntryState = 1;
        FontSetDefaultSize(runtime.systemState.defaultFontSize * runtime.ScreenScale);
        FontSetDefaultType(runtime.gameBasicInfo.option(FontSmoothing) == 0 ? 2 : 0);
        TextInputSetIme(1);
        const int32_t limit = std::clamp(ReadIntVariable(sourceId), kEntryMinLength, kEntryMaxLength);
        const bool mayCancel = (settings & kEntryMayCancel) != 0;
        textEntryHandle = TextInputCreate(limit, mayCancel ? 1 : 0, 0, 0, 0, 0);
        textEntryNoCancel = mayCancel ? 0 : 1;
        TextInputActivate(textEntryHandle);
        const int32_t target = StringTarget(CommandArg(command, 1), indirect);
        if (settings & kEntryStartsWithTarget)
            TextInputSetText(EntryStartText(ReadStringVariable(target), limit), textEntryHandle);
        textEntryTarget = target;
        // The target is stored for the entry, and so is current, which is non-empty only for
        // operations that read the target.
        textEntryText = current;
        source.clear();
        // Both texts are cleared, so the final write stores an empty text (or 0 for an integer
        // target) in the target now.
        current.clear();
        break;
    }
    default:
        break;
    }

    switch (op) {
    case kFirstLine:
    case kCutFirstLine: {
        RemoveCarriageReturns(source);
        // Carriage returns are removed first, so CRLF lines split at the LF. For example, "ab\ncd"
        // leaves the source as "ab" and writes "cd" back to the source variable, or an empty text
        // when there is no line break.
        const int found = FindInText(source, "\n", 0);
        if (op == kCutFirstLine && (kind == 1 || kind == 2)) {
            const int32_t from =
                kind == 1 ? sourceId : (store.IsIntegerId(sourceId) ? ReadIntVariable(sourceId) : sourceId);
            WriteStringVariable(from, found < 0 ? std::string() : source.substr(static_cast<size_t>(found) + 1));
        }
        if (found >= 0) source.resize(static_cast<size_t>(found));
        break;
    }
    case kCutFirstCharacter: {
        const size_t length = FirstCharacterLength(source);
        const std::string rest = source.substr(length);
        if (kind == 1)
            WriteStringVariable(sourceId, rest);
        else if (kind == 2)
            WriteStringVariable(ReadStringVariable(sourceId) == "<<ERROR>>" ? ReadIntVariable(sourceId) : sourceId,
                                rest);
        // For example, "xyz" keeps "x" and writes "yz" back.
        source.resize(length);
        break;
    }
    case kReadFile:
        // A refused name ends the command without the final write. Otherwise the source becomes
        // the file text or "<NoFile>".
        if (!ReadScriptTextFile(StripText(source), source)) return true;
        break;
    case kWriteFile:
        // The unstripped name goes in for the empty-name and refusal checks, and the stripped one
        // as the path. Returning here leaves the target unchanged.
        WriteScriptTextFile(source, StripText(source), StripText(current));
        return true;
    case kListFolder:
        if (!ListScriptFolder(StripText(source), source)) return true;
        break;
    case kDelete:
        // The empty check prevents an endless loop. Each search restarts at 0, so matches formed
        // by an erase are removed too: "aabb" with "ab" becomes "ab", then "".
        if (!source.empty())
            for (int at = FindInText(current, source, 0); at >= 0; at = FindInText(current, source, 0))
                current.erase(static_cast<size_t>(at), source.size());
        source.clear();
        break;
    case kReplace: {
        const std::string replacement = command.stringArgs.size() > 1 ? ExpandText(command.stringArgs[1]) : "";
        if (!source.empty()) {
            // Searching resumes after the inserted text, so a replacement that contains the source
            // never loops. For example, "aXa" with "a" replaced by "aa" becomes "aaXaa".
            for (int at = FindInText(current, source, 0); at >= 0;) {
                current.replace(static_cast<size_t>(at), source.size(), replacement);
                const size_t next = static_cast<size_t>(at) + replacement.size();
                at = next <= current.size() ? FindInText(current, source, static_cast<int>(next)) : -1;
            }
        }
        source.clear();
        break;
    }
    case kBefore:
    case kAfter: {
        RemoveCarriageReturns(source);
        const int at = FindInText(current, source, 0);
        // For example, with "key=val" and "=", Before gives "key" and After gives "val". When the
        // source is absent, both give "<<NotFound>>".
        if (at < 0)
            current = "<<NotFound>>";
        else if (op == kBefore)
            current.resize(static_cast<size_t>(at));
        else
            current.erase(0, static_cast<size_t>(at) + source.size());
        source.clear();
        break;
    }
    default:
        break;
    }

    // The final write expands the source once more: a literal text is expanded twice.
    const std::string result = current + ExpandText(source);
    // The target is resolved again here, reading the indirect variable a second time.
    const int32_t target = StringTarget(CommandArg(command, 1), indirect);
    if (store.IsIntegerId(target))
        WriteIntVariable(target, TextToInt(result));
    else
        WriteStringVariable(target, result);
    return true;
}

} // namespace tarn
