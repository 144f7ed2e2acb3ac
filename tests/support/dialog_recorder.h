// Test helpers around the kit's exits, dialogs and error reports: record them instead of showing them.
#pragma once

#include <string>
#include <vector>

#include "data/error_sink.h"
#include "game_folder_scope.h"
#include "platform/system/dialog.h"
#include "platform/system/process.h"
#include "test_paths.h"

namespace tarn::test {

// The three texts of one error report, as passed to ReportError.
struct ReportTexts {
    std::string message, detail, extra;
};

// While alive: records every message box (answering with its first button), records the first
// text of every error report's band (the game folder, and with it the error log, is a folder of its own), and makes
// exits throw ExitRequested. Restores the defaults afterwards.
class DialogRecorder {
public:
    DialogRecorder();
    ~DialogRecorder();
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    const std::vector<MessageBoxRequest>& boxes() const { return boxes_; }
    size_t count() const { return boxes_.size(); }
    const std::vector<std::string>& reports() const { return sink_.reports; }
    const std::vector<ReportTexts>& reportTexts() const { return sink_.texts; }
    void clear() {
        boxes_.clear();
        sink_.reports.clear();
        sink_.texts.clear();
    }

private:
    struct Sink final : ErrorSink {
        std::vector<std::string> reports;
        std::vector<ReportTexts> texts;
        bool IsWindowClosing() override { return false; }
        int32_t MeasureText(std::string_view text) override { return static_cast<int32_t>(text.size()); }
        void ShowBand(const ErrorBand& band) override;
        ConfirmWaitResult WaitForConfirm() override { return ConfirmWaitResult::kConfirmed; }
        void SetDefaultFontSize(int32_t) override {}
    };
    std::vector<MessageBoxRequest> boxes_;
    Sink sink_;
    TempDir logFolder_;
    GameFolderScope logScope_{logFolder_.path()}; // the error log lies in the game folder
};

} // namespace tarn::test
