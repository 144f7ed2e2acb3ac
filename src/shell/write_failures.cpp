// Write failures said once per run.
#include "shell/write_failures.h"

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "shell/runtime.h"

namespace tarn {

bool FirstTimeSaid(const std::string& fileName, const std::string& reason) {
    // The key joins file name and reason with a newline. The insert answers true only for a pair
    // not yet in the set, so the same file with another reason is said again.
    return CurrentRuntime().WriteFailuresSaid.insert(fileName + '\n' + reason).second;
}

void ReportCannotWriteOnce(const std::string& message, const std::string& fileName, const std::string& reason) {
    if (!FirstTimeSaid(fileName, reason)) return;
    ReportError(message, FormatText(Translate(kMsgCannotWriteFile), fileName.c_str()), reason);
}

bool ReportRefusalOnce(const std::string& message, const std::string& fileName, const WritePlace& place) {
    // A place that converts to true was not refused, so nothing is said for it.
    if (place || RefusedByItsText(place.refusal) || place.refusal == PathRefusal::Unresolved) return false;
    ReportCannotWriteOnce(message, fileName, place.Reason());
    return true;
}

} // namespace tarn
