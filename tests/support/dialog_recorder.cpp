// Recording of message boxes and error reports, and interception of exits, for tests.
#include "dialog_recorder.h"

#include "data/error_log.h"
#include "platform/files/game_folder.h"

namespace tarn::test {

DialogRecorder::DialogRecorder() {
    SetDialogSink([this](const MessageBoxRequest& request) {
        boxes_.push_back(request);
        return request.buttons == MessageBoxButtons::YesNo ? MessageBoxYes : MessageBoxOk;
    });
    SetErrorSink(&sink_);
    previousGameFolder_ = GameFolderResolver().Base();
    GameFolderResolver().SetBase(logFolder_.path()); // the error log lies in the game folder
    SetExitInterceptor(ThrowingExitInterceptor);
}

DialogRecorder::~DialogRecorder() {
    SetDialogSink(nullptr);
    SetErrorSink(nullptr);
    GameFolderResolver().SetBase(previousGameFolder_);
    SetExitInterceptor(nullptr);
}

} // namespace tarn::test
