// The headless script harness: builds a game from scripts, runs the main interpreter, dumps the variables.
#include "support/script_harness.h"

#include <stdexcept>

#include "data/database.h"
#include "data/error_location.h"
#include "data/language.h"
#include "events/store_fakes.h"
#include "platform/files/game_folder.h"
#include "support/game_builder.h"
#include "support/game_data_json.h"

namespace tarn::test {

namespace {

// Each byte becomes two lowercase digits, high nibble first. For example, bytes 0x95 and 0x5C give
// "955c".
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The text is wrapped as {"hex": ...}, so game bytes pass through JSON untouched by any encoding.
Json HexText(const std::string& bytes) {
    Json text = Json::Object();
    text.Set("hex", Hex(bytes));
    return text;
}

} // namespace

// Script n becomes common event n, named "Script" followed by n, with trigger 0x20. Each line's
// ints, indent and hex-wrapped strings are copied, and a route is written only when the line has
// one.
Json CommonEventsJson(const std::vector<Script>& scripts) {
    Json events = Json::Array();
    for (size_t n = 0; n < scripts.size(); ++n) {
        Json event = Json::Object();
        event.Set("number", static_cast<int64_t>(n));
        event.Set("name", "Script" + std::to_string(n));
        event.Set("trigger", 0x20); // called
        Json commands = Json::Array();
        for (const ScriptLine& line : scripts[n]) {
            Json command = Json::Object();
            Json ints = Json::Array();
            for (int32_t value : line.ints)
                ints.Push(static_cast<int64_t>(value));
            command.Set("ints", ints);
            command.Set("indent", static_cast<int64_t>(line.indent));
            Json strings = Json::Array();
            for (const std::string& text : line.strings)
                strings.Push(HexText(text));
            command.Set("strings", strings);
            if (line.route) command.Set("route", MoveRouteToJson(*line.route, CodePage::Cp932));
            commands.Push(command);
        }
        // A command with ints [-1] closes every event, so an empty script still yields one
        // command.
        commands.Push([] {
            Json end = Json::Object();
            Json ints = Json::Array();
            ints.Push(-1);
            end.Set("ints", ints);
            return end;
        }());
        event.Set("commands", commands);
        events.Push(event);
    }
    return events;
}

// This delegates to the spec constructor with a spec that holds only "commonEvents".
ScriptHarness::ScriptHarness(const std::vector<Script>& scripts)
    : ScriptHarness([&] {
          Json spec = Json::Object();
          spec.Set("commonEvents", CommonEventsJson(scripts));
          return spec;
      }()) {}

// The language, error location and database read error are globals. They are reset first so that
// an earlier test's values do not reach this build or load. A failed load of the built common
// events throws.
ScriptHarness::ScriptHarness(const Json& gameSpec) {
    LanguageIndex = 0;
    ErrorLocation = {};
    DatabaseReadError = 0;
    WriteGameFiles(BuildGameFiles(gameSpec), recorder.folder());
    if (!commonEvents.Load("Data/")) throw std::runtime_error("the built common events did not load");
    // The variable counts are set before the store's Resize, which reads its set sizes from this
    // database.
    sysDataBase = MakeDatabase(kDatabaseKindSystem, 25, 10);
    sysDataBase.SetDataCount(14, 1000);
    sysDataBase.SetDataCount(15, 100);
    runtime.links.SysDataBase = &sysDataBase;
    runtime.links.commonEvents = &commonEvents;
    runtime.variableStore.Resize(commonEvents.size(), &sysDataBase);
    runtime.gameSystem.sceneMode = 1;
    // The runtime is installed before main.Init. The reservation is set last and picks event 0
    // only when at least one common event exists; otherwise it is -1.
    InstallRuntime(&runtime);
    main.Init(0, true);
    runtime.gameSystem.reservedCommonEvent = commonEvents.size() > 0 ? 0 : -1;
}

// This uninstalls, so no global pointer to this harness's runtime is left behind.
ScriptHarness::~ScriptHarness() {
    InstallRuntime(nullptr);
}

// The command counter is reset before each interpreter frame. Pictures update after it, and
// framesRun counts every frame run here or through RunFrames.
void ScriptHarness::RunFrame() {
    runtime.FrameCommandCounter = 0;
    main.RunFrame();
    runtime.pictureManager.UpdateAll();
    ++framesRun;
}

void ScriptHarness::RunFrames(int32_t frames) {
    for (int32_t i = 0; i < frames; ++i)
        RunFrame();
}

// The do-while always runs at least one frame, because the reserved event is only picked up inside
// a frame. A limit of 0 or 1 therefore still runs exactly one frame.
int32_t ScriptHarness::RunUntilIdle(int32_t limit) {
    int32_t frames = 0;
    do {
        RunFrame();
        ++frames;
    } while (main.IsRunning() && frames < limit);
    return frames;
}

// Keys are decimal ids. Set s at index i is 2000000 + 100000·s + i, so set 1 index 5 gives
// "2100005". String variable i is 3000000 + i. Common event c's self slot s is 15000000 + 100·c +
// s, so event 2's first string gives 15000205.
Json DumpVariables(const VariableStore& store) {
    Json ints = Json::Object();
    Json strings = Json::Object();
    for (int32_t set = 0; set < kVariableSetCount; ++set) {
        const std::vector<int32_t>& values = store.variableSet(set);
        for (size_t i = 0; i < values.size(); ++i)
            ints.Set(std::to_string(2000000 + 100000 * set + static_cast<int64_t>(i)), static_cast<int64_t>(values[i]));
    }
    const std::vector<std::string>& texts = store.stringVariables();
    for (size_t i = 0; i < texts.size(); ++i)
        strings.Set(std::to_string(3000000 + static_cast<int64_t>(i)), HexText(texts[i]));
    for (size_t c = 0; c < store.commonSelfInts().size(); ++c) {
        const auto& values = store.commonSelfInts()[c];
        for (size_t s = 0; s < values.size(); ++s) {
            // Slots 5 to 9 are written from the string list below instead, so those ids are not
            // written twice.
            if (s >= 5 && s <= 9) continue; // string slots
            const int64_t id = 15000000 + 100 * static_cast<int64_t>(c) + static_cast<int64_t>(s);
            ints.Set(std::to_string(id), static_cast<int64_t>(values[s]));
        }
        const auto& selfTexts = store.commonSelfStrings()[c];
        for (size_t s = 0; s < selfTexts.size(); ++s) {
            const int64_t id = 15000000 + 100 * static_cast<int64_t>(c) + 5 + static_cast<int64_t>(s);
            strings.Set(std::to_string(id), HexText(selfTexts[s]));
        }
    }
    Json dump = Json::Object();
    dump.Set("ints", ints);
    dump.Set("strings", strings);
    return dump;
}

} // namespace tarn::test
