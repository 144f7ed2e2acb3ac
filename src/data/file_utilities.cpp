// WriteTextFile through the safe writer, MoveFolder, MoveFileAside; TARN_FileReadText through the file layer.
#include "data/file_utilities.h"

#include "data/archive_file_layer.h"
#include "data/data_file_format.h"
#include "data/translation.h"
#include "platform/files/file_stream.h"
#include "platform/files/game_folder.h"
#include "platform/files/name_folding.h"
#include "platform/files/replacing_write.h"
#include "platform/system/dialog.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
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

// The path as compared without regard to case, with one final separator.
std::string FoldedFolderText(const fs::path& folder) {
    std::string text = FoldNameCase(folder.lexically_normal().string());
    if (text.empty() || text.back() != '/') text += '/';
    return text;
}

bool IsSymlink(const fs::path& path) {
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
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

bool MoveFolder(const fs::path& source, const fs::path& destination) {
    if (source.empty() || destination.empty()) return false;
    std::error_code ec;
    fs::file_status sourceStatus = fs::symlink_status(source, ec);
    if (ec || !fs::is_directory(sourceStatus)) return false; // missing, a file, or a link
    if (IsSymlink(destination)) return false;
    std::string sourceText = FoldedFolderText(fs::absolute(source, ec));
    std::string destinationText = FoldedFolderText(fs::absolute(destination, ec));
    if (sourceText == destinationText) return false;
    // Moving a folder into itself would never end, and into its own copy would delete what it copied.
    if (destinationText.compare(0, sourceText.size(), sourceText) == 0) return false;
    if (fs::exists(destination, ec) && fs::equivalent(source, destination, ec)) return false;

    fs::create_directory(destination, ec); // an existing folder is fine; a failure shows below
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    if (ec) return false;
    // Listed in name order, as the original's file system reports them.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });

    for (const fs::directory_entry& entry : entries) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        fs::path target = destination / entry.path().filename();
        fs::file_status status = entry.symlink_status(ec);
        if (ec) return false;
        if (fs::is_directory(status)) {
            if (!MoveFolder(entry.path(), target)) return false;
            fs::remove(entry.path(), ec); // stays when something (a name with a leading '.') is left in it
            continue;
        }
        // A link at the target is replaced, never written through; a moved link replaces a file.
        if (IsSymlink(target) || (fs::is_symlink(status) && fs::is_regular_file(fs::symlink_status(target, ec)))) {
            fs::remove(target, ec);
        }
        if (fs::is_symlink(status)) {
            fs::copy_symlink(entry.path(), target, ec);
        } else {
            fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, ec);
        }
        if (ec) return false;
        fs::remove(entry.path(), ec);
    }
    return true;
}

bool MoveFileAside(std::string_view path, std::string_view suffix, bool confined) {
    if (path.empty() || IsPathInArchive(path)) return false;
    // The folder it lies in, held; confined, found as a write's folder is (inside the game folder), the name itself
    // taken, link or not.
    HeldFolder folder;
    std::string name;
    if (confined) {
        WritePlace place = GameFolderResolver().PlaceForWriting(path, {.followLastLink = false});
        if (!place) return false;
        folder = std::move(place.folder);
        name = std::move(place.name);
    } else {
        const fs::path real = ResolveFileReadPath(path);
        if (real.empty()) return false;
        folder = HeldFolder::Open(real.parent_path());
        name = real.filename().string();
        if (!folder) return false;
    }
    struct stat info {};
    if (::fstatat(folder.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) return false;
    std::string target = name + std::string(suffix);
    for (int attempt = 0; attempt < data_file_format::kMaxRenameAttempts; ++attempt, target += "x") {
        // Never over an earlier copy.
        if (::renameat2(folder.Fd(), name.c_str(), folder.Fd(), target.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

} // namespace tarn
