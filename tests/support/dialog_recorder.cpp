// Recording of message boxes and error reports, and interception of exits, for tests.
#include "dialog_recorder.h"


namespace tarn::test {

DialogRecorder::DialogRecorder() {
    SetDialogSink([this](const MessageBoxRequest& request) {
        boxes_.push_back(request);
        return request.buttons == MessageBoxButtons::YesNo ? MessageBoxYes : MessageBoxOk;
    });
    SetErrorSink(&sink_);
    SetExitInterceptor(ThrowingExitInterceptor);
}

void DialogRecorder::Sink::ShowBand(const ErrorBand& band) {
    reports.push_back(band.texts.empty() ? "" : band.texts[0].text);
    // A text cut into two lines comes back whole: the band's lines of the message lie above the
    // detail's, and the extra text's line is the lowest.
    ReportTexts report;
    for (const ErrorBandText& line : band.texts)
        (line.y < 234 ? report.message : line.y < 260 ? report.detail : report.extra) += line.text;
    texts.push_back(report);
}

DialogRecorder::~DialogRecorder() {
    SetDialogSink(nullptr);
    SetErrorSink(nullptr);
    SetExitInterceptor(nullptr);
}

} // namespace tarn::test
