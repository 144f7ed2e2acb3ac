// The error report's context in force.
#include "data/error_report_context.h"

#include "data/replaceable.h"

namespace tarn {

namespace {

Replaceable<ErrorReportContext, StoredErrorReportContext>& Context() {
    // The function-local static exists from the first use, so there is always a context;
    // installing nullptr falls back to its stored one.
    static Replaceable<ErrorReportContext, StoredErrorReportContext> context;
    return context;
}

} // namespace

ErrorReportContext& CurrentErrorReportContext() {
    return Context().Get();
}

void SetErrorReportContext(ErrorReportContext* context) {
    Context().Install(context);
}

} // namespace tarn
