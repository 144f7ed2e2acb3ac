// ReportError: the one report of a run-time error (log, band, debug log, confirm wait).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "data/error_sink.h"
#include "platform/text/lead_byte.h"

namespace tarn {

// Appends the three texts and "--------------------" to "Game_ErrorLog.txt". When the window is
// closing or the game is ending, it only makes the game end (`sceneMode` -1, `FrameCommandCounter`
// 5000000). Otherwise it shows the band, adds the entry with the script location to the debug log
// and waits for confirm; a quit during the wait ends the game the same way. TARN_ERROR_POLICY decides
// what follows the band: wait (the default with a window), continue (the default headless) skips the
// wait, fail exits with code 3.
void ReportError(std::string message, std::string detail, std::string extra);

// The report's line on stderr: "[error report]" and the texts that are not empty, in UTF-8, each on one line,
// joined by " / ".
std::string ErrorReportLine(std::string_view message, std::string_view detail, std::string_view extra);

enum class ErrorPolicy { kWait, kContinue, kFail };
ErrorPolicy CurrentErrorPolicy(); // TARN_ERROR_POLICY (unknown values count as continue), else by the run's kind

// The band for three texts: a message or detail measuring at least `displayWidth` is cut at half its
// byte length, moved back to a character boundary under `rule`, and shown on two lines.
ErrorBand LayoutErrorBand(std::string_view message, std::string_view detail, std::string_view extra, int32_t bandWidth,
                          int32_t displayWidth, const std::function<int32_t(std::string_view)>& measure,
                          LeadByteRule rule);

} // namespace tarn
