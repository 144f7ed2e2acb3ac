// The demo's map with common events of a test's own: a small game for whole runs that script what happens in
// which frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tarn::test {

// The demo game's spec as it stands in examples/demo/game.json.
std::string DemoSpec();

// The demo game's spec with its databases, common events and tilesets written scrambled, so that each carries its
// check byte; and, with `maps`, its maps too.
std::string DemoWithCheckedFiles(bool maps = false);

// A scrambled data file whose check byte no longer matches its contents.
void DamageTheCheckOf(const std::filesystem::path& file);

// The demo game's spec, in English, with `commonEvents` (a JSON array) in place of the demo's own; `options`
// (a JSON object) sets more option bytes of "Game.dat" (e.g. {"TileSize": 16} makes a 320 x 240 game), and
// `numbers` more of its numbers (e.g. {"BehaviourVersion": 202}).
std::string DemoWithEvents(const std::string& commonEvents, const std::string& options = "{}",
                           const std::string& numbers = "{}");

// Common event `number` that runs `commands` (JSON objects, comma-separated) once in frame `frame`, while the
// frame counter (system value 28) reads it: an autorun (trigger 33) runs in the main interpreter, a parallel one
// (trigger 34) beside it. The event then waits out its frame, so that it does not start again in the same one.
std::string EventAtFrame(int number, int frame, const std::string& commands, int trigger = 33);

// The variable operation `id` = `value` (a literal below 1000000).
std::string SetLine(int32_t id, int32_t value);

// Event commands on files, as JSON objects for EventAtFrame.
// String variable `target` := `text`; := the text of the file `name`; the text of `source` into the file `name`.
std::string AssignText(int target, const std::string& text);
std::string ReadTextFile(int target, const std::string& name);
std::string WriteTextFile(int source, const std::string& name);
// The CSV command on the first type of "DataBase" (an integer and a string item): its first `count` data read
// from, or written to, the file `name`.
std::string CsvRead(const std::string& name, int count = 1);
std::string CsvWrite(const std::string& name, int count = 1);
// The extended command's file copy: "FROM>>TO".
std::string CopyFileCommand(const std::string& from, const std::string& to);
// Saves the running game to slot 1, or loads it.
inline constexpr char kSaveSlotOne[] = R"({"code": 220, "args": [0, 1]})";
inline constexpr char kLoadSlotOne[] = R"({"code": 220, "args": [1, 1]})";

// Input-script lines that move the pointer to x = the number of each input update from 0 to `last`: a frame's
// system value 71 names the update it saw.
std::string UpdateNumberMoves(int last);

} // namespace tarn::test
