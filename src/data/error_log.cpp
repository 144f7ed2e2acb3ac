// Appending to and deleting the error log.
#include "data/error_log.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <system_error>

#include "platform/files/game_folder.h"

namespace tarn {

namespace {

// Set once the end line is written; the log takes nothing more in this run.
bool& LogEnded() {
    static bool ended = false;
    return ended;
}

// The lines with their CR LFs in one unbuffered write: a report's lines go out with one open, one
// write and one close, and no stream buffer is allocated for them. Lines that do not fit under the
// limit, with room left for the end line, give way to the end line.
bool WriteLines(std::FILE* file, std::span<const std::string_view> lines) {
    std::string block;
    for (std::string_view line : lines)
        block.append(line).append("\r\n");
    struct stat info {};
    const uint64_t size = ::fstat(fileno(file), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    constexpr uint64_t kEndLineSize = sizeof(kErrorLogEndLine) - 1 + 2;
    if (size + block.size() + kEndLineSize > kErrorLogLimit) {
        block.assign(kErrorLogEndLine).append("\r\n");
        LogEnded() = true;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    const bool written = std::fwrite(block.data(), 1, block.size(), file) == block.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

std::filesystem::path ErrorLogPath() {
    return GameFolderResolver().Base() / kErrorLogName;
}

bool AppendErrorLog(std::string_view text) {
    return AppendErrorLog(std::span<const std::string_view>(&text, 1));
}

bool AppendErrorLog(std::span<const std::string_view> lines) {
    if (LogEnded()) return true;
    const std::filesystem::path path = ErrorLogPath();
    if (std::FILE* file = std::fopen(path.c_str(), "ab")) return WriteLines(file, lines);
    DeleteErrorLog();
    if (std::FILE* created = std::fopen(path.c_str(), "wb")) std::fclose(created);
    if (std::FILE* file = std::fopen(path.c_str(), "ab")) WriteLines(file, lines);
    return false;
}

bool DeleteErrorLog() {
    LogEnded() = false;
    std::error_code ignored;
    std::filesystem::remove(ErrorLogPath(), ignored);
    return true;
}

} // namespace tarn
