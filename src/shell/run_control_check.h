// The strict check of our run controls (the TARN_* environment values) before anything starts.
#pragma once

#include <optional>
#include <string>

namespace tarn {

// The first run control whose value is not one it takes, as "TARN_NAME=VALUE: what it takes" (a TARN_INPUT
// script names its file and the faulty line), or nothing when every value is good. An empty value counts as
// unset. Reads only: nothing is created or written.
std::optional<std::string> CheckRunControls();

} // namespace tarn
