// Appending to and emptying the error log.
#include "data/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files/game_folder.h"
#include "platform/files/own_file.h"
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

// The log's place for the run: found at the start (DeleteErrorLog), or by a report made before it, and kept, so that
// every report goes where the start emptied, whatever names appear meanwhile. Found anew when the game folder is
// another (tests point the resolver elsewhere).
struct HeldLog {
    bool found = false;
    std::filesystem::path base; // the game folder it was found in
    OwnFilePlace log;
    bool left = false; // the start left the file there for its other name: the run goes on without the log
};

HeldLog& Held() {
    static HeldLog held;
    return held;
}

const OwnFilePlace& LogPlace() {
    HeldLog& held = Held();
    PathResolver& resolver = GameFolderResolver();
    std::filesystem::path base = resolver.Base();
    if (!held.found || held.base != base) {
        held.log = FindOwnFile(resolver, kErrorLogName);
        held.base = std::move(base);
        held.found = true;
        held.left = false;
    }
    return held.log;
}

// What stands where the lines go.
enum class LogKind { Missing, Plain, Link, Other };

LogKind KindOf(const WritePlace& place, struct stat& info) {
    if (::fstatat(place.folder.Fd(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return LogKind::Missing;
    if (S_ISREG(info.st_mode)) return LogKind::Plain;
    if (S_ISLNK(info.st_mode)) return LogKind::Link; // put there since the name was followed
    return LogKind::Other;
}

constexpr char kWithoutTheLog[] = "reports go on without the error log";

// True when the lines may be tried where the log is. A link out of the game folder, a device, a FIFO, a socket or a
// folder there (or a link that cannot be followed) is left as it is and said once, in the same words at the start and
// at each report.
bool CanTakeLines(const OwnFilePlace& log) {
    std::string what;
    struct stat info {};
    if (!log.place) {
        if (log.place.refusal == PathRefusal::LinkEscape) {
            SayOwnFileLeadsOut(log, kWithoutTheLog);
            return false;
        }
        // The game folder itself cannot be opened: the lines are lost, as for a log that cannot be made.
        if (!log.throughLink) return false;
        what = "cannot be followed (" + log.place.Reason() + ")";
    } else if (KindOf(log.place, info) != LogKind::Other) {
        return true;
    } else {
        what = S_ISFIFO(info.st_mode)   ? "a FIFO"
               : S_ISSOCK(info.st_mode) ? "a socket"
               : S_ISDIR(info.st_mode)  ? "a folder"
               : S_ISCHR(info.st_mode)  ? "a character device"
                                        : "a block device";
        if (log.throughLink) what = "leads to " + what;
    }
    PrintRealFileProblem(log.shown,
                         (log.throughLink ? "a link that " : "") + what + ", left as it is; " + kWithoutTheLog);
    return false;
}

// Opened without waiting, never through a link, never emptied by the open, and only a plain file.
int OpenLog(const WritePlace& place, int flags) {
    return OpenPlainFileAt(place.folder.Fd(), place.name.c_str(), O_WRONLY | O_NOFOLLOW | flags);
}

// Whether the file open as `file` has a name besides the log's, maybe outside the game folder: written in place, its
// bytes would change under that name too. Such a file is closed, left as it is and said once.
bool LeftForItsOtherName(const OwnFilePlace& log, int file) {
    struct stat info {};
    if (::fstat(file, &info) == 0 && info.st_nlink <= 1) return false;
    ::close(file);
    PrintRealFileProblem(log.throughLink ? log.place.RealPath() : log.shown,
                         std::string("has another name, left as it is; ") + kWithoutTheLog);
    return true;
}

// Removes the plain file at the log's name itself; nothing else is ever removed. True when it was removed.
bool RemovePlainLog(const OwnFilePlace& log) {
    struct stat info {};
    return !log.throughLink && KindOf(log.place, info) == LogKind::Plain &&
           ::unlinkat(log.place.folder.Fd(), log.place.name.c_str(), 0) == 0;
}

} // namespace

bool AppendErrorLog(std::string_view text) {
    return AppendErrorLog(std::span<const std::string_view>(&text, 1));
}

bool AppendErrorLog(std::span<const std::string_view> lines) {
    if (LogEnded()) return true;
    const OwnFilePlace& log = LogPlace();
    // The null device takes every line without being opened.
    if (log.discarded) return true;
    if (Held().left || !CanTakeLines(log)) return false;
    if (const int file = OpenLog(log.place, O_APPEND | O_CREAT); file >= 0)
        return !LeftForItsOtherName(log, file) && WriteLines(file, lines);
    // A plain file at the name that does not open for appending is made anew; one a link leads to is the user's.
    struct stat info {};
    const LogKind kind = KindOf(log.place, info);
    if (log.throughLink || (kind != LogKind::Plain && kind != LogKind::Missing)) return false;
    RemovePlainLog(log);
    // Only a new file is made: one that took the name meanwhile is checked as any other by the open that follows.
    if (const int created = OpenLog(log.place, O_CREAT | O_EXCL); created >= 0) ::close(created);
    if (const int file = OpenLog(log.place, O_APPEND | O_CREAT); file >= 0 && !LeftForItsOtherName(log, file))
        WriteLines(file, lines);
    return false;
}

bool DeleteErrorLog() {
    LogEnded() = false;
    Held().found = false;
    const OwnFilePlace& log = LogPlace();
    if (log.discarded || !CanTakeLines(log) || RemovePlainLog(log)) return true;
    // What the run will append to and could not be removed (the plain file in a folder the player may not write, or
    // the one a link inside leads to, which stays) is emptied, once the file opened is seen to have no other name.
    struct stat info {};
    if (KindOf(log.place, info) != LogKind::Plain) return true;
    if (const int file = OpenLog(log.place, 0); file >= 0) {
        Held().left = LeftForItsOtherName(log, file);
        if (!Held().left) {
            [[maybe_unused]] const int emptied = ::ftruncate(file, 0);
            ::close(file);
        }
    }
    return true;
}

} // namespace tarn
