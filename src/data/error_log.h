// The error log "Game_ErrorLog.txt" in the game folder: one CRLF line per text, appended.
#pragma once

#include <filesystem>
#include <string_view>

namespace tarn {

inline constexpr char kErrorLogName[] = "Game_ErrorLog.txt";

// The folder that holds the log: the game folder, set by the start-up (empty: the current folder,
// which is the game folder when nothing has set it). Main thread only.
void SetErrorLogFolder(std::filesystem::path folder);
std::filesystem::path ErrorLogPath();

// Appends `text` and CR LF. True when the log opened for appending at the first try; otherwise the
// log is deleted, created anew and the line written there when that works, and the result is false.
bool AppendErrorLog(std::string_view text);

// Deletes the log; a missing log is no error. Always true.
bool DeleteErrorLog();

} // namespace tarn
