// Each run control's value checked against what it takes.
#include "shell/run_control_check.h"

#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/input/input_script.h"
#include "platform/system/process.h"
#include "shell/run_controls.h"

namespace tarn {

namespace {

namespace fs = std::filesystem;

// What is wrong with a value, or empty when it is good.
using ValueCheck = std::function<std::string(const std::string& value)>;

// Matches the value exactly and case-sensitively against each allowed word, so for Switch "1"
// passes but "true" or " 1" returns the expected text.
std::string OneOf(const std::string& value, std::initializer_list<const char*> allowed, const char* expected) {
    for (const char* word : allowed)
        if (value == word) return {};
    return expected;
}

std::string Switch(const std::string& value) {
    return OneOf(value, {"0", "1"}, "takes 0 or 1");
}

// A file the player will write: its folder must exist, and the name must not be a folder.
std::string FileToWrite(const std::string& value) {
    // The error_code overloads make filesystem failures count as "not a folder" or "not a file"
    // instead of throwing.
    std::error_code ec;
    const fs::path path(value);
    if (fs::is_directory(path, ec)) return "is a folder, not a file";
    // A bare name such as "out.txt" has an empty parent path, so its folder is taken as the
    // current folder.
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (!fs::is_directory(folder, ec)) return "the folder " + folder.string() + " does not exist";
    return {};
}

std::string FileToRead(const std::string& value) {
    std::error_code ec;
    if (!fs::is_regular_file(value, ec)) return "no such file";
    return {};
}

std::string FrameFileList(const std::string& value) {
    const auto requests = ParseScreenshotRequests(value);
    // An empty result from ParseScreenshotRequests means the list itself is malformed; only after
    // it parses is each path checked.
    if (!requests) return "takes FRAME:FILE,... with frames from 1";
    for (const ScreenshotRequest& request : *requests)
        if (std::string fault = FileToWrite(request.path); !fault.empty()) return request.path + ": " + fault;
    return {};
}

std::string ArchiveKeys(const std::string& value) {
    size_t keys = 0, start = 0;
    // The `<=` lets the segment after the last comma be checked: for "a,b," the loop reaches start
    // 4, finds end 4 and reports an empty key, while "a,b" stops with start 4 past size 3 and two
    // keys.
    while (start <= value.size()) {
        size_t end = value.find(',', start);
        if (end == std::string::npos) end = value.size();
        if (end == start) return "takes one to three keys separated by commas, none empty";
        ++keys;
        start = end + 1;
    }
    // The count is judged only after every key is scanned, so "a,,b,c,d" reports the empty key
    // rather than the count.
    return keys <= 3 ? std::string() : "takes at most three keys";
}

std::string InputScriptFile(const std::string& value) {
    // The script is loaded only to test it and is then dropped; the loader's own error text
    // becomes the fault.
    InputScript script;
    std::string error;
    return LoadInputScriptFile(value, &script, &error) ? std::string() : error;
}

struct Control {
    const char* name;
    ValueCheck check;
};

// Controls are checked in this order, and only the first failing one is reported.
const Control kControls[] = {
    {"TARN_HEADLESS", Switch},
    {"TARN_FRAMES",
     [](const std::string& v) { return ParsePositiveNumber(v) ? "" : std::string("takes a whole number from 1"); }},
    {"TARN_VIRTUAL_CLOCK", Switch},
    {"TARN_DUMP", FileToWrite},
    {"TARN_DUMP_AT", FrameFileList},
    {"TARN_SCREENSHOT", FrameFileList},
    {"TARN_GRAPHICS",
     [](const std::string& v) {
         return OneOf(v, {"record", "gl"}, "takes record or gl");
     }},
    {"TARN_GAME_DIR",
     [](const std::string& v) {
         std::error_code ec;
         return fs::is_directory(v, ec) ? std::string() : std::string("no such folder");
     }},
    {"TARN_ARCHIVE_KEYS", ArchiveKeys},
    {"TARN_INPUT", InputScriptFile},
    {"TARN_SOUNDFONT", FileToRead},
    {"TARN_AUDIO_DUMP", FileToWrite},
    {"TARN_CALENDAR_TIME",
     [](const std::string& v) { return ParseWholeNumber(v) ? "" : std::string("takes a whole number of seconds"); }},
    {"TARN_REPLAY_OUT", FileToWrite},
    {"TARN_ERROR_POLICY",
     [](const std::string& v) {
         return OneOf(v, {"continue", "wait", "fail"}, "takes continue, wait or fail");
     }},
};

} // namespace

std::optional<std::string> CheckRunControls() {
    for (const Control& control : kControls) {
        const std::optional<std::string> value = GetRunSetting(control.name);
        // Unset and empty controls are skipped, so an empty value never reaches a check.
        if (!value || value->empty()) continue;
        // Gives messages such as "TARN_HEADLESS=yes: takes 0 or 1".
        if (std::string fault = control.check(*value); !fault.empty())
            return std::string(control.name) + "=" + *value + ": " + fault;
    }
    return std::nullopt;
}

} // namespace tarn
