// A test helper for code that reports: a fresh game folder, with reports, message boxes and exits recorded.
#pragma once

#include <filesystem>
#include <vector>

#include "support/dialog_recorder.h"
#include "support/game_folder_scope.h"
#include "support/test_paths.h"

namespace tarn::test {

// While alive: the game folder is a fresh temporary folder, and a DialogRecorder records reports,
// message boxes and exits.
class ReportRecorder {
public:
    const std::filesystem::path& folder() const { return folder_.path(); }
    const std::vector<ReportTexts>& reports() const { return dialogs_.reportTexts(); }
    const std::vector<MessageBoxRequest>& messageBoxes() const { return dialogs_.boxes(); }
    void clear() { dialogs_.clear(); }

private:
    DialogRecorder dialogs_; // first, so that the game folder below replaces its own
    TempDir folder_;
    GameFolderScope gameFolder_{folder_.path()};
};

} // namespace tarn::test
