// Parser and player of the scripted input source.
#include "platform/input/input_script.h"

#include "platform/input/device_state.h"
#include "platform/input/key_table.h"
#include "platform/system/window.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tarn {

namespace {

// Holds the loaded script, the index of the next event to apply and the number of frames already
// played; next only moves forward.
struct ScriptPlayer {
    InputScript script;
    size_t next = 0;
    long long frame = 0;
};

// A function-local static shared by InputUseScript and the playing functions.
ScriptPlayer& Player() {
    static ScriptPlayer player;
    return player;
}

// Splits on any whitespace, so runs of blanks, tabs and the trailing carriage return of a CRLF
// line all vanish, and no word is empty.
std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The whole word must be a decimal number: '12x', a leading '+' and a value that overflows int all
// fail.
bool ParseInt(std::string_view word, int* value) {
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), *value);
    return error == std::errc() && end == word.data() + word.size();
}

// Only the word is lowercased, so expected must be written in lowercase; 'PRESS', 'Press' and
// 'press' all match 'press'.
bool Is(std::string_view word, std::string_view expected) {
    return word.size() == expected.size() && std::equal(word.begin(), word.end(), expected.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// Direction names map to the direction bits, and a number n in 1..28 maps to PadButtonBit, so 3
// gives 0x10 << 2 = 0x40. Anything else gives 0, which the caller treats as unknown.
int PadBitFromName(std::string_view word) {
    if (Is(word, "up")) return kPadUp;
    if (Is(word, "down")) return kPadDown;
    if (Is(word, "left")) return kPadLeft;
    if (Is(word, "right")) return kPadRight;
    int n = 0;
    if (ParseInt(word, &n) && n >= 1 && n <= 28) return PadButtonBit(n);
    return 0;
}

int MouseButtonFromName(std::string_view word) {
    if (Is(word, "left")) return kMouseLeft;
    if (Is(word, "right")) return kMouseRight;
    if (Is(word, "middle")) return kMouseMiddle;
    return 0;
}

// Parses the words after the frame number; empty result on success, else what is wrong.
std::string ParseAction(const std::vector<std::string_view>& w, int frame, std::vector<InputScriptEvent>* out) {
    using Kind = InputScriptEvent::Kind;
    // Every event gets the line's frame, and events are appended in the order their words appear.
    auto add = [&](Kind kind, int a, int b, bool down) { out->push_back({frame, kind, a, b, down}); };
    // w has at least two words here, because the caller checks this before calling.
    std::string_view action = w[1];
    if (Is(action, "press") || Is(action, "release")) {
        if (w.size() < 3) return "no key given";
        // Each key after the action becomes its own event, so '3 press LSHIFT Z' adds two events
        // in that order. One unknown key fails the whole line.
        for (size_t i = 2; i < w.size(); ++i) {
            int code = ScanCodeFromName(w[i]);
            if (code < 0) return "unknown key '" + std::string(w[i]) + "'";
            add(Kind::Key, code, 0, Is(action, "press"));
        }
        return {};
    }
    if (Is(action, "pad")) {
        // Only a line of at least five words is read as a trigger; 'pad trigger left' alone falls
        // through and gets the press/release message.
        if (w.size() >= 5 && Is(w[2], "trigger")) {
            int side = Is(w[3], "left") ? 0 : Is(w[3], "right") ? 1 : -1;
            int value = 0;
            if (side < 0 || w.size() != 5 || !ParseInt(w[4], &value) || value < 0 || value > 255)
                return "expected 'pad trigger left|right 0..255'";
            add(Kind::PadTrigger, side, value, false);
            return {};
        }
        if (w.size() < 4 || !(Is(w[2], "press") || Is(w[2], "release")))
            return "expected 'pad press|release BUTTON...'";
        for (size_t i = 3; i < w.size(); ++i) {
            int bit = PadBitFromName(w[i]);
            if (!bit) return "unknown pad button '" + std::string(w[i]) + "'";
            add(Kind::PadButton, bit, 0, Is(w[2], "press"));
        }
        return {};
    }
    if (Is(action, "mouse")) {
        int x = 0, y = 0;
        if (w.size() == 5 && Is(w[2], "move") && ParseInt(w[3], &x) && ParseInt(w[4], &y)) {
            add(Kind::MouseMove, x, y, false);
            return {};
        }
        // A button needs exactly four words; any other count leaves button 0 and returns the
        // message below.
        int button = w.size() == 4 ? MouseButtonFromName(w[3]) : 0;
        if (button && (Is(w[2], "press") || Is(w[2], "release"))) {
            add(Kind::MouseButton, button, 0, Is(w[2], "press"));
            return {};
        }
        return "expected 'mouse move X Y' or 'mouse press|release left|right|middle'";
    }
    if (Is(action, "wheel")) {
        int notches = 0;
        // Notches are limited to -1000..1000 per event; DeviceWheel then saturates the running
        // count.
        if (w.size() != 3 || !ParseInt(w[2], &notches) || notches < -1000 || notches > 1000)
            return "expected 'wheel N' with N in -1000..1000";
        add(Kind::Wheel, notches, 0, false);
        return {};
    }
    if (Is(action, "focus")) {
        if (w.size() == 3 && (Is(w[2], "on") || Is(w[2], "off"))) {
            add(Kind::Focus, Is(w[2], "on") ? 1 : 0, 0, false);
            return {};
        }
        return "expected 'focus on|off'";
    }
    if (Is(action, "close")) {
        if (w.size() != 2) return "expected 'close' alone";
        add(Kind::Close, 0, 0, false);
        return {};
    }
    return "unknown action '" + std::string(action) + "'";
}

// Sends each event through the same Device functions the SDL listener uses. Pad events are the
// exception: they set the scripted pad fields directly and mark the pad present.
void Apply(const InputScriptEvent& event) {
    using Kind = InputScriptEvent::Kind;
    auto& state = DeviceState();
    switch (event.kind) {
    case Kind::Key:
        DeviceKey(event.a, event.down);
        break;
    case Kind::PadButton:
        state.scriptPadPresent = true;
        state.scriptPadBits = event.down ? (state.scriptPadBits | event.a) : (state.scriptPadBits & ~event.a);
        break;
    case Kind::PadTrigger:
        state.scriptPadPresent = true;
        (event.a == 0 ? state.scriptLeftTrigger : state.scriptRightTrigger) = static_cast<uint8_t>(event.b);
        break;
    case Kind::MouseMove:
        DeviceMouseMove(event.a, event.b);
        break;
    case Kind::MouseButton:
        DeviceMouseButton(event.a, event.down);
        break;
    case Kind::Wheel:
        DeviceWheel(event.a);
        break;
    case Kind::Focus:
        DeviceFocus(event.a != 0);
        break;
    case Kind::Close:
        // As the window's close box would.
        state.closing = true;
        WinSimulateClose();
        break;
    }
}

} // namespace

bool ParseInputScript(std::string_view text, InputScript* out, std::string* error) {
    // out is emptied first, so a failed parse never leaves events from an earlier script.
    out->events.clear();
    // Editors that save UTF-8 with a byte-order mark put it before the first line.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    int lineNumber = 0;
    // Splits on '\n' only, and a last line without a newline is still read. lineNumber counts
    // blank and comment lines too, so messages match the file.
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        auto words = SplitWords(line);
        // A line whose first word starts with '#' is a comment; the empty check keeps words[0][0]
        // in range.
        if (words.empty() || words[0][0] == '#') continue;
        // After the frame, a word starting with '#' begins a comment, unless a digit follows (the scan code #N).
        auto comment = std::find_if(words.begin() + 1, words.end(), [](std::string_view word) {
            return word[0] == '#' && (word.size() == 1 || !std::isdigit(static_cast<unsigned char>(word[1])));
        });
        // Erasing a comment can leave only the frame, and that line then fails with 'no action'.
        words.erase(comment, words.end());
        int frame = 0;
        std::string fault;
        // Negative frames are refused, as is a frame word that is not a whole number.
        if (!ParseInt(words[0], &frame) || frame < 0) {
            fault = "expected a frame number 0 or more";
        } else if (words.size() < 2) {
            fault = "no action";
        } else {
            fault = ParseAction(words, frame, &out->events);
        }
        if (!fault.empty()) {
            *error = "line " + std::to_string(lineNumber) + ": " + fault;
            // When a line fails, the events parsed so far are dropped, so out is empty whenever
            // false is returned.
            out->events.clear();
            return false;
        }
    }
    // A stable sort keeps the written order within each frame. Lines '5 press A', '2 press B', '5
    // release A' play B at frame 2, then the press and release of A at frame 5.
    std::stable_sort(out->events.begin(), out->events.end(),
                     [](const InputScriptEvent& a, const InputScriptEvent& b) { return a.frame < b.frame; });
    return true;
}

bool LoadInputScriptFile(const std::string& path, InputScript* out, std::string* error) {
    std::error_code ec;
    // Binary mode keeps the bytes as they are; SplitWords later drops the carriage returns of CRLF
    // files.
    std::ifstream file(path, std::ios::binary);
    // Directories and other non-regular paths get the same message as a file that cannot be
    // opened.
    if (!std::filesystem::is_regular_file(path, ec) || !file) {
        *error = "cannot read the file";
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // bad() catches a read that failed part way through; reaching the end of the file alone does
    // not set it.
    if (file.bad()) {
        *error = "cannot read the file";
        return false;
    }
    return ParseInputScript(text, out, error);
}

void InputUseScript(InputScript script) {
    // A script that uses the pad has it plugged in from the start.
    bool usesPad = std::any_of(script.events.begin(), script.events.end(), [](const InputScriptEvent& e) {
        return e.kind == InputScriptEvent::Kind::PadButton || e.kind == InputScriptEvent::Kind::PadTrigger;
    });
    // Play restarts at the first event and frame 0, whatever the previous script had reached.
    Player() = ScriptPlayer{std::move(script), 0, 0};
    auto& state = DeviceState();
    // The scripted pad state is rebuilt from the new script, so nothing pressed by the previous
    // one stays down.
    state.scriptPadPresent = usesPad;
    state.scriptPadBits = 0;
    state.scriptLeftTrigger = state.scriptRightTrigger = 0;
}

// A script with no events counts as no script, which is how InputResetDevices turns scripting off.
bool ScriptActive() {
    return !Player().script.events.empty();
}

bool ScriptHasPendingEvents() {
    return Player().next < Player().script.events.size();
}

// Applies every event whose frame is at most the current frame, then moves on one frame even when
// none applied. With events at frames 0, 0 and 2, the first call applies two, the second none and
// the third the last.
void ScriptApplyNextFrame() {
    auto& player = Player();
    const auto& events = player.script.events;
    while (player.next < events.size() && events[player.next].frame <= player.frame)
        Apply(events[player.next++]);
    ++player.frame;
}

} // namespace tarn
