// WriteTextFile through the safe writer, MoveFolder, MoveFileAside; TARN_FileReadText through the file layer.
#include "data/file_utilities.h"

#include "data/archive_file_layer.h"
#include "data/data_file_format.h"
#include "data/translation.h"
#include "platform/files/file_stream.h"
#include "platform/files/game_folder.h"
#include "platform/files/name_folding.h"
#include "platform/files/plain_file.h"
#include "platform/files/replacing_write.h"
#include "platform/system/dialog.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <system_error>
#include <vector>

namespace tarn {

namespace fs = std::filesystem;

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

bool MoveFolder(const fs::path& source, const fs::path& destination, FolderMoveReport* report) {
    if (source.empty() || destination.empty()) return false;
    const HeldFolder from(::open(source.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), source);
    if (!from) return false; // missing, a file, or a link
    std::error_code ec;
    // Names equal without regard to case, or one inside the other, before anything is made.
    const auto folded = [&](const fs::path& folder) {
        std::string text = FoldNameCase(fs::absolute(folder, ec).lexically_normal().string());
        if (text.empty() || text.back() != '/') text += '/';
        return text;
    };
    if (folded(destination).starts_with(folded(source))) return false;
    struct stat info {};
    if (::lstat(destination.c_str(), &info) != 0) fs::create_directory(destination, ec);
    const HeldFolder to(::open(destination.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), destination);
    return MoveFolder(from, to, report);
}

int MoveFileAside(std::string_view path, std::string_view suffix, bool confined) {
    if (path.empty()) return ENOENT;
    if (IsPathInArchive(path)) return EROFS;
    // The folder it lies in, held; confined, found as a write's folder is (inside the game folder), the name itself
    // taken, link or not.
    HeldFolder folder;
    std::string name;
    if (confined) {
        WritePlace place = GameFolderResolver().PlaceForWriting(path, {.followLastLink = false});
        if (!place) return place.refusal == PathRefusal::Unresolved ? place.error : EPERM;
        folder = std::move(place.folder);
        name = std::move(place.name);
    } else {
        const fs::path real = ResolveFileReadPath(path);
        if (real.empty()) return ENOENT;
        int error = 0;
        folder = HeldFolder::Open(real.parent_path(), &error);
        name = real.filename().string();
        if (!folder) return error;
    }
    struct stat info {};
    if (::fstatat(folder.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return kNotPlainFileError;
    std::string target = name + std::string(suffix);
    int failure = EEXIST;
    for (int attempt = 0; attempt < data_file_format::kMaxRenameAttempts; ++attempt, target += "x") {
        // Never over an earlier copy.
        if (::renameat2(folder.Fd(), name.c_str(), folder.Fd(), target.c_str(), RENAME_NOREPLACE) == 0) return 0;
        failure = errno;
        if (failure != EEXIST) return failure;
    }
    return failure;
}

} // namespace tarn
