// Test helpers around the kit's exits, dialogs and error reports: record them instead of showing them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "data/error_sink.h"
#include "platform/system/dialog.h"
#include "platform/system/process.h"
#include "test_paths.h"

namespace tarn::test {

// While alive: records every message box (answering with its first button), records the first
// text of every error report's band (the error log goes to a folder of its own), and makes exits
// throw ExitRequested. Restores the defaults afterwards.
class DialogRecorder {
public:
    DialogRecorder();
    ~DialogRecorder();
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    const std::vector<MessageBoxRequest>& boxes() const { return boxes_; }
    size_t count() const { return boxes_.size(); }
    const std::vector<std::string>& reports() const { return sink_.reports; }
    void clear() {
        boxes_.clear();
        sink_.reports.clear();
    }

private:
    struct Sink final : ErrorSink {
        std::vector<std::string> reports;
        bool IsWindowClosing() override { return false; }
        int32_t MeasureText(std::string_view text) override { return static_cast<int32_t>(text.size()); }
        void ShowBand(const ErrorBand& band) override {
            reports.push_back(band.texts.empty() ? "" : band.texts[0].text);
        }
        ConfirmWaitResult WaitForConfirm() override { return ConfirmWaitResult::kConfirmed; }
        void SetDefaultFontSize(int32_t) override {}
    };
    std::vector<MessageBoxRequest> boxes_;
    Sink sink_;
    TempDir logFolder_;
    std::filesystem::path previousGameFolder_;
};

} // namespace tarn::test
