// A headless script run: a game built from common events, the main interpreter run for N frames, the variables as JSON.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/move_route.h"
#include "events/interpreter.h"
#include "shell/runtime.h"
#include "support/json.h"
#include "support/report_recorder.h"

namespace tarn::test {

// One script line: the integer arguments with the command code first, the indent, the string
// arguments as game bytes, and the move route the line carries (the move-route command's).
struct ScriptLine {
    std::vector<int32_t> ints;
    uint8_t indent = 0;
    std::vector<std::string> strings;
    std::optional<MoveRoute> route = std::nullopt;
};
using Script = std::vector<ScriptLine>;

// The "commonEvents" member of a game spec for these scripts (numbers 0, 1, ...; trigger "called").
Json CommonEventsJson(const std::vector<Script>& scripts);

// While alive: its own Runtime installed, reports recorded, a game folder holding the built game.
// The common events are written by the game builder and read back by the real reader; common event
// 0 is reserved, so the main interpreter picks it in the first frame. The map, the screen and the
// message codes are absent (null links) unless a test wires its own.
class ScriptHarness {
public:
    explicit ScriptHarness(const std::vector<Script>& scripts);
    // `gameSpec`: a whole game spec for the builder (its "commonEvents" included).
    explicit ScriptHarness(const Json& gameSpec);
    ~ScriptHarness();
    ScriptHarness(const ScriptHarness&) = delete;
    ScriptHarness& operator=(const ScriptHarness&) = delete;

    // One frame as the frame body runs it for the interpreters: the counter reset (the map's
    // update), then the main interpreter's frame run.
    void RunFrame();
    void RunFrames(int32_t frames);
    // Frames until the main interpreter is idle after having run (at most `limit`); the count run.
    int32_t RunUntilIdle(int32_t limit = 1000);

    int32_t Int(int32_t id) { return runtime.variableStore.ReadInt(id); }
    std::string String(int32_t id) { return runtime.variableStore.ReadString(id); }
    const std::vector<RecordedReport>& reports() const { return recorder.reports; }

    ReportRecorder recorder;
    // "SysDataBase" sized for the variables: normal variables 0..999, spare set 1 of 100, the others 10.
    Database sysDataBase;
    CommonEventList commonEvents;
    Runtime runtime;
    Interpreter main;
    int32_t framesRun = 0;
};

// The variable store as `{"ints": {"2000000": 5, ...}, "strings": {"3000000": {"hex": "955c41"}, ...}}`:
// every normal and spare variable, string variable and common-event self variable that exists.
Json DumpVariables(const VariableStore& store);

} // namespace tarn::test
