// Appending to and deleting the error log.
#include "data/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "platform/files/game_folder.h"
#include "platform/files/plain_file.h"
#include "platform/files/replacing_write.h"

namespace tarn {

namespace {

// Set once the end line is written; the log takes nothing more in this run.
bool& LogEnded() {
    static bool ended = false;
    return ended;
}

// The lines with their CR LFs in one write: a report's lines go out with one open, one write and one close. Lines
// that do not fit under the limit, with room left for the end line, give way to the end line.
bool WriteLines(int file, std::span<const std::string_view> lines) {
    std::string block;
    for (std::string_view line : lines)
        block.append(line).append("\r\n");
    struct stat info {};
    const uint64_t size = ::fstat(file, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    constexpr uint64_t kEndLineSize = sizeof(kErrorLogEndLine) - 1 + 2;
    if (size + block.size() + kEndLineSize > kErrorLogLimit) {
        block.assign(kErrorLogEndLine).append("\r\n");
        LogEnded() = true;
    }
    const bool written = WriteAllTo(file, {reinterpret_cast<const uint8_t*>(block.data()), block.size()}) == 0;
    return ::close(file) == 0 && written;
}

// The log, opened to append without waiting: only a plain file takes its lines (a FIFO without a reader would hold
// the report for good), and only in the game folder held as every write's folder is, never through a link of its
// name. -1 when it cannot be opened.
int OpenLog(int flags) {
    const WritePlace place = GameFolderResolver().PlaceForWriting(kErrorLogName, {.followLastLink = false});
    return place ? OpenPlainFileAt(place.folder.Fd(), place.name.c_str(), O_WRONLY | O_NOFOLLOW | flags) : -1;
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
    if (const int file = OpenLog(O_APPEND | O_CREAT); file >= 0) return WriteLines(file, lines);
    DeleteErrorLog();
    if (const int created = OpenLog(O_CREAT | O_TRUNC); created >= 0) ::close(created);
    if (const int file = OpenLog(O_APPEND | O_CREAT); file >= 0) WriteLines(file, lines);
    return false;
}

bool DeleteErrorLog() {
    LogEnded() = false;
    std::error_code ignored;
    std::filesystem::remove(ErrorLogPath(), ignored);
    return true;
}

} // namespace tarn
