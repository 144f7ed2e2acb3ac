// WriteTextFile through the safe writer, MoveFolder, MoveFileAside; TARN_FileReadText through the file layer.
#include "data/file_utilities.h"

#include "data/archive_file_layer.h"
#include "data/data_file_format.h"
#include "data/translation.h"
#include "platform/files/file_stream.h"
#include "platform/files/game_folder.h"
#include "platform/files/plain_file.h"
#include "platform/files/replacing_write.h"
#include "platform/system/dialog.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace tarn {

namespace {

// The text as a text-mode stream writes it: a carriage return before every line feed.
std::vector<uint8_t> TextModeBytes(std::string_view text) {
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') bytes.push_back('\r');
        bytes.push_back(static_cast<uint8_t>(c));
    }
    return bytes;
}

} // namespace

bool WriteTextFileAt(const WritePlace& place, std::string_view text, int* failure) {
    return WriteFileReplacing(place, TextModeBytes(text.substr(0, text.find('\0'))), failure) ==
           FileWriteResult::Written;
}

bool WriteTextFile(std::string_view path, std::string_view text) {
    std::string_view name = path.substr(0, path.find('\0'));
    if (!name.empty() && WriteTextFileAt(GameFolderResolver().PlaceForWriting(name), text)) return true;
    std::string message = Translate(kMsgCannotWriteFile);
    if (size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, name);
    ShowMessageBox(message, Translate(kMsgWriteError));
    return false;
}

std::string TARN_FileReadText(std::string_view path) {
    const FileHandle file = FileOpenRead(path);
    if (file == 0) {
        std::string message = Translate(kMsgFileReadTextFailed);
        if (size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, path);
        ShowMessageBox(message, Translate(kMsgReadError));
        return {};
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const int64_t got = FileRead(buffer, sizeof(buffer), file);
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    FileClose(file);
    return text.substr(0, text.find('\0'));
}

namespace {

// The names a folder held as `folder` holds, in name order (as the original's file system reports them); false when it
// cannot be listed.
bool ListNames(int folder, std::vector<std::string>& names) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!listing) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    while (const dirent* entry = ::readdir(listing))
        if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
            names.emplace_back(entry->d_name);
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return true;
}

void Leave(FolderMoveReport& report, const std::string& path) {
    if (report.left++ == 0) report.firstLeft = path;
}

// Deeper than any path the system takes can name (PATH_MAX / 2 one-byte folders): a folder that deep is left, so that
// a hostile tree cannot run the move out of stack.
constexpr int kMaxMoveDepth = PATH_MAX / 2;

bool MoveEntries(int source, int destination, const std::string& shown, int depth, FolderMoveReport& report) {
    std::vector<std::string> names;
    if (!ListNames(source, names)) return false;
    bool all = true;
    for (const std::string& name : names) {
        if (name[0] == '.') continue;
        const std::string path = shown.empty() ? name : shown + "/" + name;
        struct stat info {};
        if (::fstatat(source, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue; // gone meanwhile
        if (S_ISDIR(info.st_mode) && depth >= kMaxMoveDepth) {
            Leave(report, path);
            all = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const int from = ::openat(source, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::mkdirat(destination, name.c_str(), 0777); // an existing folder is fine; a failure shows below
            const int to = ::openat(destination, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const bool moved = from >= 0 && to >= 0 && MoveEntries(from, to, path, depth + 1, report);
            if (from >= 0) ::close(from);
            if (to >= 0) ::close(to);
            if (moved) {
                ::unlinkat(source, name.c_str(), AT_REMOVEDIR); // stays when something (a dot name) is left in it
            } else {
                if (to < 0) Leave(report, path); // a file or a link where the folder would go
                all = false;
            }
            continue;
        }
        if (!S_ISREG(info.st_mode)) {
            Leave(report, path);
            all = false;
            continue;
        }
        if (::renameat(source, name.c_str(), destination, name.c_str()) == 0) continue;
        // Across file systems: copied whole, then removed.
        bool copied = false;
        if (errno == EXDEV) {
            const int in = OpenPlainFileAt(source, name.c_str(), O_RDONLY | O_NOFOLLOW);
            copied = in >= 0 && WriteFileReplacing(destination, name, [&](int out) {
                                    return CopyRangeTo(in, 0, info.st_size, out);
                                }) == FileWriteResult::Written;
            if (in >= 0) ::close(in);
            if (copied) ::unlinkat(source, name.c_str(), 0);
        }
        if (!copied) {
            Leave(report, path);
            all = false;
        }
    }
    return all;
}

} // namespace

bool MoveFolder(const HeldFolder& source, const HeldFolder& destination, FolderMoveReport* report) {
    FolderMoveReport ignored;
    FolderMoveReport& said = report ? *report : ignored;
    said = {};
    if (!source || !destination) return false;
    const std::optional<FileIdentity> from = IdentityOf(source.Fd());
    const std::optional<FileIdentity> to = IdentityOf(destination.Fd());
    // The same folder, or one inside the source: a move into itself would never end, and into its own copy would
    // delete what it copied.
    if (!from || !to || *from == *to || LiesWithin(destination.Fd(), *from) == 0) return false;
    return MoveEntries(source.Fd(), destination.Fd(), {}, 0, said);
}

namespace {

std::atomic<bool> renameFlagsRefused{false};
std::atomic<bool> hardLinksRefused{false};

std::function<void()>& AfterLinkHook() {
    static std::function<void()> hook;
    return hook;
}

int RenameNoReplace(int folder, const char* from, const char* to) {
    if (renameFlagsRefused.load()) {
        errno = EINVAL;
        return -1;
    }
    return ::renameat2(folder, from, folder, to, RENAME_NOREPLACE);
}

int HardLink(int folder, const char* from, const char* to) {
    if (hardLinksRefused.load()) {
        errno = EPERM;
        return -1;
    }
    return ::linkat(folder, from, folder, to, 0);
}

// Whether this process may override the owner of a file (CAP_FOWNER), as a sticky folder asks of one that removes
// another user's name there. No answer counts as no.
bool MayOverrideOwners() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// Whether the folder held as `folder` keeps this process from removing the name `name` there: a sticky folder lets a
// name go only for the owner of the file or of the folder, or for a process that may override owners. A link made
// before a refused removal would stay as a second name, one more at each try: such a move is not begun.
bool FolderKeepsName(int folder, const char* name) {
    struct stat held {};
    struct stat file {};
    if (::fstat(folder, &held) != 0 || (held.st_mode & S_ISVTX) == 0) return false;
    if (::fstatat(folder, name, &file, AT_SYMLINK_NOFOLLOW) != 0) return false; // the link step says what is wrong
    const uid_t self = ::geteuid();
    return file.st_uid != self && held.st_uid != self && !MayOverrideOwners();
}

// Ends a move by hard link once `to` names the file `from` named: `from` goes, so that the file keeps one name. Where
// `from` cannot be removed, `to` goes again and the file stays where it is, with the removal's errno. A file's last
// name never goes: where `from` no longer names the file (removed or replaced meanwhile), `to` is the one name it has
// and stays, and the file counts as moved.
int KeepOneName(int folder, const char* from, const char* to) {
    struct stat made {};
    if (::fstatat(folder, to, &made, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (AfterLinkHook()) AfterLinkHook()();
    const auto stillNamed = [&] {
        struct stat info {};
        return ::fstatat(folder, from, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == made.st_dev &&
               info.st_ino == made.st_ino;
    };
    if (!stillNamed()) return 0;
    if (::unlinkat(folder, from, 0) == 0) return 0;
    const int failure = errno;
    if (AfterLinkHook()) AfterLinkHook()();
    if (!stillNamed()) return 0;
    ::unlinkat(folder, to, 0);
    return failure;
}

// `from` to `to` in the folder held as `folder`, never over a name that is there: 0, or the errno of the step that
// failed (EEXIST for a name taken). The no-replace flag of a rename first; where the file system refuses flags (NFS,
// 9p: EINVAL), a hard link of the new name and the removal of the old, which cannot replace either; where hard links
// are refused too, a check of the new name and a plain rename (a name made between the two is the one risk left).
int MoveWithoutReplacing(int folder, const char* from, const char* to) {
    if (RenameNoReplace(folder, from, to) == 0) return 0;
    if (errno != EINVAL) return errno;
    if (FolderKeepsName(folder, from)) return EPERM; // as the removal would answer
    if (HardLink(folder, from, to) == 0) return KeepOneName(folder, from, to);
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    struct stat info {};
    if (::fstatat(folder, to, &info, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

// Why a write place was refused, as a move aside says it.
std::string RefusalReason(const WritePlace& place) {
    if (std::string reason = place.Reason(); !reason.empty()) return reason;
    switch (place.refusal) {
    case PathRefusal::Absolute:
    case PathRefusal::DriveLetter:
    case PathRefusal::ParentComponent:
        return "the path lies outside the game folder";
    default:
        return std::strerror(EINVAL); // no name a file may have
    }
}

} // namespace

MoveAsideResult MoveFileAside(std::string_view path, std::string_view suffix) {
    const auto stays = [](int error, std::string reason) { return MoveAsideResult{error, std::move(reason), {}}; };
    if (path.empty()) return stays(ENOENT, std::strerror(ENOENT));
    if (IsPathInArchive(path)) return stays(EROFS, "it is read from a data archive");
    // Found as a write's name is; the name itself taken, link or not.
    const WritePlace place = GameFolderResolver().PlaceForWriting(path, {.followLastLink = false});
    if (!place) return stays(place.error ? place.error : EPERM, RefusalReason(place));
    const int folder = place.folder.Fd();
    struct stat info {};
    if (::fstatat(folder, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int missing = errno;
        return stays(missing, FileFailureReason(missing));
    }
    if (!S_ISREG(info.st_mode)) return stays(kNotPlainFileError, FileFailureReason(kNotPlainFileError));
    std::string target = place.name + std::string(suffix);
    int failure = EEXIST;
    for (int attempt = 0; attempt < data_file_format::kMaxRenameAttempts; ++attempt, target += "x") {
        failure = MoveWithoutReplacing(folder, place.name.c_str(), target.c_str());
        if (failure == 0) return {0, {}, place.folder.RealPath() / target};
        if (failure != EEXIST) break;
    }
    return stays(failure, FileFailureReason(failure));
}

void SetRenameFlagsRefusedForTest(bool refused, bool hardLinksToo) {
    renameFlagsRefused.store(refused);
    hardLinksRefused.store(refused && hardLinksToo);
}

void SetAfterLinkHookForTest(std::function<void()> hook) {
    AfterLinkHook() = std::move(hook);
}

} // namespace tarn
