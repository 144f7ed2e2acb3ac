// The error report's context in force.
#include "data/error_report_context.h"

namespace tarn {

namespace {

ErrorReportContext* installedContext = nullptr;

} // namespace

ErrorReportContext& CurrentErrorReportContext() {
    static StoredErrorReportContext stored;
    return installedContext ? *installedContext : stored;
}

void SetErrorReportContext(ErrorReportContext* context) {
    installedContext = context;
}

} // namespace tarn
