// ReportRecorder: error reports and message boxes caught for tests.
#include "support/report_recorder.h"

#include "platform/files/file_stream.h"
#include "platform/files/game_folder.h"
#include "platform/system/process.h"

namespace tarn::test {

// The band holds the three texts uncut, because the display width is never reached.
class ReportRecorder::Sink final : public ErrorSink {
public:
    explicit Sink(ReportRecorder& owner) : owner_(owner) {}
    bool IsWindowClosing() override { return false; }
    int32_t MeasureText(std::string_view) override { return 0; }
    void ShowBand(const ErrorBand& band) override {
        RecordedReport report;
        // A band without exactly three texts is still recorded, as an empty RecordedReport, so
        // there is one report for each band shown.
        if (band.texts.size() == 3) report = {band.texts[0].text, band.texts[1].text, band.texts[2].text};
        owner_.reports.push_back(report);
    }
    // Answering at once means no report ever waits for a key.
    ConfirmWaitResult WaitForConfirm() override { return ConfirmWaitResult::kConfirmed; }
    void SetDefaultFontSize(int32_t) override {}

private:
    ReportRecorder& owner_;
};

// The sink is built in the initializer list, so SetErrorSink receives a live object. folder_
// already exists here and becomes the game folder's base.
ReportRecorder::ReportRecorder() : sink_(std::make_unique<Sink>(*this)) {
    GameFolderResolver().SetBase(folder_.path());
    SetErrorSink(sink_.get());
    SetErrorReportContext(&context_);
    SetDialogSink([this](const MessageBoxRequest& request) {
        messageBoxes.push_back(request);
        return static_cast<int>(MessageBoxOk);
    });
    SetExitInterceptor(ThrowingExitInterceptor);
}

// The hooks are undone in the reverse order they were set. The base goes back to what
// FindGameFolder finds, not to whatever base was set before the recorder.
ReportRecorder::~ReportRecorder() {
    SetExitInterceptor(nullptr);
    SetDialogSink(nullptr);
    SetErrorReportContext(nullptr);
    SetErrorSink(nullptr);
    GameFolderResolver().SetBase(FindGameFolder());
}

} // namespace tarn::test
