// Saying why a file the game or the player writes could not be written: once per run for each file and reason.
#pragma once

#include <string>

#include "platform/files/path_resolver.h"

namespace tarn {

// True the first time this run asks for this file and reason (Runtime::WriteFailuresSaid): each failed write is said
// once, whatever says it.
bool FirstTimeSaid(const std::string& fileName, const std::string& reason);

// Reports through ReportError (`message`, "Unable to write to FILE", `reason`) unless this run has said it for the
// same file and reason already (Runtime::WriteFailuresSaid). A game that writes at every step where it cannot would
// stop the player at each with the same report; the script learns of every failure from its result.
void ReportCannotWriteOnce(const std::string& message, const std::string& fileName, const std::string& reason);

// For a write refused for what lies on disk beyond what the game's own system would meet (a link out of the game
// folder, a loop of links, a path past the system's limits): says it as above, with the refusal's reason, and answers
// true. False, saying nothing, for the others: a refusal by the path's text, and a folder the system cannot reach
// (Unresolved), which is a file that cannot be created, reported by each command as its own failure is.
bool ReportRefusalOnce(const std::string& message, const std::string& fileName, const WritePlace& place);

} // namespace tarn
