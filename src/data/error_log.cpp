// Appending to and emptying the error log.
#include "data/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/files/game_folder.h"
#include "platform/files/plain_file.h"
#include "platform/files/replacing_write.h"
#include "platform/system/problem_line.h"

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

// The log is the player's own file, as "Game.ini" is: its name is found in the game folder held (in any case), and
// a link there is the user's, followed wherever it leads (to /dev/null too).
struct LogPlace {
    WritePlace place;         // where the lines go: the name, or where its link leads
    bool throughLink = false; // the name is a link, which stays; what it leads to is not the player's to remove
    std::string name;         // the name as it is in the game folder, for what is said
};

LogPlace FindLog() {
    PathResolver& resolver = GameFolderResolver();
    LogPlace log{resolver.PlaceForWriting(kErrorLogName, {.followLastLink = false}), false, {}};
    log.name = log.place.name;
    struct stat info {};
    if (!log.place || ::fstatat(log.place.folder.Fd(), log.place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(info.st_mode))
        return log;
    log.throughLink = true;
    log.place = resolver.PlaceForWriting(kErrorLogName, {.lastLinkAnywhere = true});
    return log;
}

// What stands where the lines go.
enum class LogKind { Missing, Plain, Device, Link, Other };

LogKind KindOf(const WritePlace& place, struct stat& info) {
    if (::fstatat(place.folder.Fd(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return LogKind::Missing;
    if (S_ISREG(info.st_mode)) return LogKind::Plain;
    if (S_ISCHR(info.st_mode)) return LogKind::Device;
    if (S_ISLNK(info.st_mode)) return LogKind::Link; // put there since the name was followed
    return LogKind::Other;
}

// True when the lines may be tried where the log is. A FIFO, a socket, a folder or a block device there (or a link
// that cannot be followed) is left as it is and said once, in the same words at the start and at each report.
bool CanTakeLines(const LogPlace& log) {
    std::string what;
    struct stat info {};
    if (!log.place) {
        // The game folder itself cannot be opened: the lines are lost, as for a log that cannot be made.
        if (!log.throughLink) return false;
        what = "cannot be followed (" + log.place.Reason() + ")";
    } else if (KindOf(log.place, info) != LogKind::Other) {
        return true;
    } else {
        what = S_ISFIFO(info.st_mode)   ? "a FIFO"
               : S_ISSOCK(info.st_mode) ? "a socket"
               : S_ISDIR(info.st_mode)  ? "a folder"
                                        : "a block device";
        if (log.throughLink) what = "leads to " + what;
    }
    PrintRealFileProblem(GameFolderResolver().Base() / log.name,
                         (log.throughLink ? "a link that " : "") + what +
                             ", left as it is; reports go on without the error log");
    return false;
}

// Opened without waiting and never through a link the finding did not follow; a character device (/dev/null) takes
// lines in place.
int OpenLog(const WritePlace& place, int flags) {
    return OpenPlainFileAt(place.folder.Fd(), place.name.c_str(), O_WRONLY | O_NOFOLLOW | flags, nullptr,
                           PlainFileAlso::CharacterDevice);
}

// Removes the plain file at the log's name itself; nothing else is ever removed.
void RemovePlainLog(const LogPlace& log) {
    struct stat info {};
    if (!log.throughLink && KindOf(log.place, info) == LogKind::Plain)
        ::unlinkat(log.place.folder.Fd(), log.place.name.c_str(), 0);
}

} // namespace

bool AppendErrorLog(std::string_view text) {
    return AppendErrorLog(std::span<const std::string_view>(&text, 1));
}

bool AppendErrorLog(std::span<const std::string_view> lines) {
    if (LogEnded()) return true;
    const LogPlace log = FindLog();
    if (!CanTakeLines(log)) return false;
    if (const int file = OpenLog(log.place, O_APPEND | O_CREAT); file >= 0) return WriteLines(file, lines);
    // A plain file at the name that does not open for appending is made anew; one a link leads to is the user's.
    struct stat info {};
    const LogKind kind = KindOf(log.place, info);
    if (log.throughLink || (kind != LogKind::Plain && kind != LogKind::Missing)) return false;
    RemovePlainLog(log);
    if (const int created = OpenLog(log.place, O_CREAT | O_TRUNC); created >= 0) ::close(created);
    if (const int file = OpenLog(log.place, O_APPEND | O_CREAT); file >= 0) WriteLines(file, lines);
    return false;
}

bool DeleteErrorLog() {
    LogEnded() = false;
    const LogPlace log = FindLog();
    if (!CanTakeLines(log)) return true;
    RemovePlainLog(log);
    // The plain file a link leads to is emptied; the link stays.
    struct stat info {};
    if (log.throughLink && KindOf(log.place, info) == LogKind::Plain)
        if (const int file = OpenLog(log.place, O_TRUNC); file >= 0) ::close(file);
    return true;
}

} // namespace tarn
