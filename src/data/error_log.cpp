// Appending to and deleting the error log.
#include "data/error_log.h"

#include <cstdio>
#include <system_error>

#include "platform/files/game_folder.h"

namespace tarn {

namespace {

bool WriteLine(std::FILE* file, std::string_view text) {
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    written = std::fwrite("\r\n", 1, 2, file) == 2 && written;
    return std::fclose(file) == 0 && written;
}

} // namespace

std::filesystem::path ErrorLogPath() {
    return GameFolderResolver().Base() / kErrorLogName;
}

bool AppendErrorLog(std::string_view text) {
    const std::filesystem::path path = ErrorLogPath();
    if (std::FILE* file = std::fopen(path.c_str(), "ab")) {
        WriteLine(file, text);
        return true;
    }
    DeleteErrorLog();
    if (std::FILE* created = std::fopen(path.c_str(), "wb")) std::fclose(created);
    if (std::FILE* file = std::fopen(path.c_str(), "ab")) WriteLine(file, text);
    return false;
}

bool DeleteErrorLog() {
    std::error_code ignored;
    std::filesystem::remove(ErrorLogPath(), ignored);
    return true;
}

} // namespace tarn
