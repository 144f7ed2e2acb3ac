// The demo game with a test's own common events, or with its data files scrambled.
#include "support/demo_events.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/data_file_format.h"
#include "support/json.h"
#include "support/test_paths.h"

namespace tarn::test {

std::string DemoSpec() {
    // The path is fixed at build time through TARN_SOURCE_DIR, so tests read the demo from the
    // source tree wherever they run. Reading in binary mode keeps the bytes unchanged.
    std::ifstream in(TARN_SOURCE_DIR "/examples/demo/game.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string DemoWithCheckedFiles(bool maps) {
    // ordered_json keeps members in file order, so the dump differs from the demo only by the
    // added flags.
    nlohmann::ordered_json spec = nlohmann::ordered_json::parse(DemoSpec());
    // Every database entry gets "scrambled": true, whatever its name.
    for (auto& [name, database] : spec["databases"].items())
        database["scrambled"] = true;
    // Both lists are handled alike, except for the key used when a bare array has to be wrapped.
    for (const char* list : {"commonEvents", "tileSets"}) {
        // A bare array stands for the list's events or sets.
        nlohmann::ordered_json& file = spec[list];
        // A flag can only be added to an object, so a bare array is first wrapped: commonEvents
        // [...] becomes {"events": [...]}, and tileSets [...] becomes {"sets": [...]}.
        if (file.is_array()) file = {{list == std::string("tileSets") ? "sets" : "events", file}};
        file["scrambled"] = true;
    }
    if (maps)
        for (auto& map : spec["maps"])
            map["scrambled"] = true;
    return spec.dump();
}

// XOR with a fixed nonzero mask always changes the byte, so the stored check no longer matches.
// The file is then rewritten in full with that one byte altered.
void DamageTheCheckOf(const std::filesystem::path& file) {
    std::string bytes = ReadFileBytes(file);
    // On failure, ASSERT_GT returns from this function, so a file too short to hold the check is
    // never rewritten.
    ASSERT_GT(bytes.size(), data_file_format::kShortHeadSize) << file;
    char& check = bytes[data_file_format::kCheckPositions[0]];
    check = static_cast<char>(check ^ 0x5A);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Edits a copy of gameDat, merges the option and number overrides into it and stores it back. Then
// commonEvents is replaced wholesale by the parsed array.
std::string DemoWithEvents(const std::string& commonEvents, const std::string& options, const std::string& numbers) {
    Json spec = Json::Parse(DemoSpec());
    Json gameDat = *spec.Get("gameDat");
    // Each member of the override replaces or adds one member of `base`, taken by value so the
    // demo's object is only copied. Members the override omits keep the demo's values.
    const auto merge = [&gameDat](const char* list, const std::string& more, Json base) {
        const Json parsed = Json::Parse(more);
        for (const auto& [name, value] : parsed.Members())
            base.Set(name, value);
        gameDat.Set(list, base);
    };
    Json english = *gameDat.Get("options");
    // Language is set before the caller's options are merged, so an options string that names
    // "Language" wins over English.
    english.Set("Language", 1);
    merge("options", options, english);
    merge("numbers", numbers, *gameDat.Get("numbers"));
    spec.Set("gameDat", gameDat);
    spec.Set("commonEvents", Json::Parse(commonEvents));
    return spec.Dump();
}

// The JSON is built by concatenation and `commands` is spliced in as it stands. It must be one or
// more comma-separated JSON objects, or the array gets a leading comma. The event's name is "F"
// plus the frame, so frame 12 gives "F12".
std::string EventAtFrame(int number, int frame, const std::string& commands, int trigger) {
    return R"({"name": "F)" + std::to_string(frame) + R"(", "number": )" + std::to_string(number) + R"(, "trigger": )" +
           std::to_string(trigger) + R"(, "conditionVariable": 9000028, "conditionValue": )" + std::to_string(frame) +
           R"(, "commands": [)" + commands + R"(, {"code": 180, "args": [1]}, {"ints": [0]}]})";
}

std::string SetLine(int32_t id, int32_t value) {
    return R"({"code": 121, "args": [)" + std::to_string(id) + ", " + std::to_string(value) + ", 0]}";
}

// One line per update from 0 through `last` inclusive: last 2 gives "0 mouse move 0 0", "1 mouse
// move 1 0" and "2 mouse move 2 0". A negative `last` gives an empty script.
std::string UpdateNumberMoves(int last) {
    std::string moves;
    for (int update = 0; update <= last; ++update)
        moves += std::to_string(update) + " mouse move " + std::to_string(update) + " 0\n";
    return moves;
}

// The text and file names are pasted between JSON quotes without escaping, so they must hold no
// quote or backslash.
std::string AssignText(int target, const std::string& text) {
    return R"({"code": 122, "args": [)" + std::to_string(target) + R"(, 0, 0], "strings": [")" + text + R"("]})";
}
std::string ReadTextFile(int target, const std::string& name) {
    return R"({"code": 122, "args": [)" + std::to_string(target) + R"(, 1280, 0], "strings": [")" + name + R"("]})";
}
std::string WriteTextFile(int source, const std::string& name) {
    return R"({"code": 122, "args": [)" + std::to_string(source) + R"(, 1536, 0], "strings": [")" + name + R"("]})";
}
std::string CsvRead(const std::string& name, int count) {
    // The count goes in as the fifth argument and the file name as the only string.
    return R"({"code": 251, "args": [0, 0, 0, 512, )" + std::to_string(count) + R"(], "strings": [")" + name + R"("]})";
}
std::string CsvWrite(const std::string& name, int count) {
    return R"({"code": 251, "args": [0, 0, 0, 4608, )" + std::to_string(count) + R"(], "strings": [")" + name +
           R"("]})";
}
std::string CopyFileCommand(const std::string& from, const std::string& to) {
    // The two names are joined into one string: "a.txt" and "b.txt" give "a.txt>>b.txt".
    return R"({"code": 10001, "args": [18], "strings": [")" + from + ">>" + to + R"("]})";
}

} // namespace tarn::test
