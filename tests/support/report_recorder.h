// A test helper that catches error reports and message boxes instead of showing them, in a fresh game folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/error_report_context.h"
#include "data/error_sink.h"
#include "platform/system/dialog.h"
#include "support/test_paths.h"

namespace tarn::test {

// One report: the three texts as passed to ReportError.
struct RecordedReport {
    std::string message, detail, extra;
};

// While alive: the game folder is a fresh temporary folder, reports are recorded (never cut into two
// lines, never waited on), message boxes are recorded and answered with OK, and exits throw
// ExitRequested.
class ReportRecorder {
public:
    ReportRecorder();
    ~ReportRecorder();
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    const std::filesystem::path& folder() const { return folder_.path(); }
    std::vector<RecordedReport> reports;
    std::vector<MessageBoxRequest> messageBoxes;

private:
    class Sink;
    TempDir folder_;
    StoredErrorReportContext context_;
    std::unique_ptr<ErrorSink> sink_;
};

} // namespace tarn::test
