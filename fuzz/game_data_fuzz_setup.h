// Shared set-up of the game-data fuzz targets: silent dialogs and reports, exits turned into exceptions.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/data_file_buffer.h"
#include "data/data_file_head.h"
#include "data/error_log.h"
#include "data/error_report_context.h"
#include "data/error_sink.h"
#include "platform/files/game_folder.h"
#include "platform/system/clock.h"
#include "platform/system/dialog.h"
#include "platform/system/process.h"

namespace tarn::fuzz {

// Nothing is shown or waited for; the error log goes to a scratch folder.
class SilentSink final : public ErrorSink {
public:
    bool IsWindowClosing() override { return false; }
    int32_t MeasureText(std::string_view text) override { return static_cast<int32_t>(text.size()); }
    void ShowBand(const ErrorBand&) override {}
    ConfirmWaitResult WaitForConfirm() override { return ConfirmWaitResult::kConfirmed; }
    void SetDefaultFontSize(int32_t) override {}
};

inline void QuietOnce() {
    static bool done = [] {
        static SilentSink sink;
        SetErrorSink(&sink);
        // Where the error log goes: every damaged input writes it, so it lives in memory-backed
        // /dev/shm where that exists, one folder per process (the fuzz script runs several at once).
        std::error_code ec;
        const std::filesystem::path shm = "/dev/shm";
        const auto root = std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path();
        static const auto scratch = root / ("tarn-fuzz-errors-" + std::to_string(getpid()));
        std::filesystem::create_directories(scratch);
        GameFolderResolver().SetBase(scratch);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch, ignored);
        });
        SetDialogSink([](const MessageBoxRequest&) { return static_cast<int>(MessageBoxOk); });
        // Waits (the shut-down's pause on an exit) pass at once, and times are the same on every run.
        static VirtualClock clock;
        SetClock(&clock);
        SetExitInterceptor(ThrowingExitInterceptor);
        return true;
    }();
    (void)done;
}

// Forgets what an input reported: the scratch error log, and the debug log that every report also
// appends to (the test-play tools' copy, kept for the whole process): either would grow for the whole
// run, the debug log by gigabytes over millions of inputs.
inline void ForgetReports() {
    DeleteErrorLog();
    if (auto* stored = dynamic_cast<StoredErrorReportContext*>(&CurrentErrorReportContext()))
        stored->DebugLogText.clear();
}

// Runs `load` on the data-file cursor holding a copy of the input. A checksum failure ends the
// program by the one exit path; here that exit is caught.
template <typename Load> void LoadInput(const uint8_t* data, size_t size, Load load) {
    QuietOnce();
    DataFileBuffer& cursor = TheDataFileBuffer();
    cursor.Assign(std::vector<uint8_t>(data, data + size));
    try {
        load(cursor);
    } catch (const ExitRequested&) {
    }
    cursor.Release();
    ForgetReports();
}

} // namespace tarn::fuzz
