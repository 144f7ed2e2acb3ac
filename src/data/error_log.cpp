// Appending to and deleting the error log.
#include "data/error_log.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "platform/files/game_folder.h"

namespace tarn {

namespace {

// The lines with their CR LFs in one unbuffered write: a report's lines go out with one open, one
// write and one close, and no stream buffer is allocated for them.
bool WriteLines(std::FILE* file, std::span<const std::string_view> lines) {
    std::string block;
    for (std::string_view line : lines)
        block.append(line).append("\r\n");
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
    const std::filesystem::path path = ErrorLogPath();
    if (std::FILE* file = std::fopen(path.c_str(), "ab")) return WriteLines(file, lines);
    DeleteErrorLog();
    if (std::FILE* created = std::fopen(path.c_str(), "wb")) std::fclose(created);
    if (std::FILE* file = std::fopen(path.c_str(), "ab")) WriteLines(file, lines);
    return false;
}

bool DeleteErrorLog() {
    std::error_code ignored;
    std::filesystem::remove(ErrorLogPath(), ignored);
    return true;
}

} // namespace tarn
