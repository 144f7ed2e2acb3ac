// Message-code expansion on the map that runs now, for the commands that name sounds and common events.
#pragma once

#include <string>

namespace tarn {

class Interpreter;

// `ExpandMessageCodes` with the interpreter's event and common event and the current map, which differs from
// the interpreter's own after a transfer while its script ran.
std::string ExpandOnCurrentMap(const Interpreter& interpreter, const std::string& text, bool valuesOnly);

} // namespace tarn
