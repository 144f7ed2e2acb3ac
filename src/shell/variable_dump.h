// The state dump of headless runs (TARN_DUMP): the variable store as JSON keyed by variable id.
#pragma once

#include <string>

namespace tarn {

class VariableStore;

// {"ints": {"ID": value, ...}, "strings": {"ID": {"hex": "..."}, ...}}: every normal and spare
// variable, string variable, common-event self variable, system value and system string that exists,
// and the ten self variables of each of the running map's events; ids ascending.
// Strings are the hex of their code-page bytes. Two more objects serve tests of whole runs: "kit", the kit's
// cursor, and "links", the class behind each link the game reads (shell/run_probe.h).
std::string FormatVariableDump(VariableStore& store);

// Writes the dump to `path` (a real path chosen by whoever runs the player). False when it cannot.
bool WriteVariableDump(VariableStore& store, const std::string& path);

} // namespace tarn
