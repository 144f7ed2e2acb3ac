// The demo's map with common events of a test's own: a small game for whole runs that script what happens in
// which frame.
#pragma once

#include <cstdint>
#include <string>

namespace tarn::test {

// The demo game's spec as it stands in examples/demo/game.json.
std::string DemoSpec();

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

// Input-script lines that move the pointer to x = the number of each input update from 0 to `last`: a frame's
// system value 71 names the update it saw.
std::string UpdateNumberMoves(int last);

} // namespace tarn::test
