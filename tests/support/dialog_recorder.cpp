// Recording of message boxes and error reports, and interception of exits, for tests.
#include "dialog_recorder.h"

#include "data/error_log.h"

namespace tarn::test {

DialogRecorder::DialogRecorder() {
    SetDialogSink([this](const MessageBoxRequest& request) {
        boxes_.push_back(request);
        return request.buttons == MessageBoxButtons::YesNo ? MessageBoxYes : MessageBoxOk;
    });
    SetErrorSink(&sink_);
    SetErrorLogFolder(logFolder_.path());
    SetExitInterceptor(ThrowingExitInterceptor);
}

DialogRecorder::~DialogRecorder() {
    SetDialogSink(nullptr);
    SetErrorSink(nullptr);
    SetErrorLogFolder({});
    SetExitInterceptor(nullptr);
}

} // namespace tarn::test
