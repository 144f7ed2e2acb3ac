// The error log "Game_ErrorLog.txt" in the game folder: one CRLF line per text, appended.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

namespace tarn {

inline constexpr char kErrorLogName[] = "Game_ErrorLog.txt";

// The log lies in the game folder (the base of GameFolderResolver), whatever the current folder is.
std::filesystem::path ErrorLogPath();

// Appends `text` and CR LF. True when the log opened for appending at the first try; otherwise the
// log is deleted, created anew and the line written there when that works, and the result is false.
bool AppendErrorLog(std::string_view text);
// The same for several lines at once, each with its CR LF, with one opening of the log.
bool AppendErrorLog(std::span<const std::string_view> lines);

// Deletes the log; a missing log is no error. Always true.
bool DeleteErrorLog();

} // namespace tarn
