// WriteTextFile and MoveFolder on std::filesystem; TARN_FileReadText through the file layer.
#include "data/file_utilities.h"

#include "data/archive_file_layer.h"
#include "data/data_file_format.h"
#include "data/translation.h"
#include "platform/files/file_stream.h"
#include "platform/files/game_folder.h"
#include "platform/files/name_folding.h"
#include "platform/system/dialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

namespace tarn {

namespace fs = std::filesystem;

namespace {

bool WriteBytes(const fs::path& file, std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') bytes += '\r'; // text-mode output: a carriage return before every line feed
        bytes += c;
    }
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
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

bool WriteTextFileAt(const fs::path& file, std::string_view text) {
    return WriteBytes(file, text.substr(0, text.find('\0')));
}

bool WriteTextFile(std::string_view path, std::string_view text) {
    std::string_view name = path.substr(0, path.find('\0'));
    if (!name.empty() && WriteTextFileAt(GameFolderResolver().ResolveForCreating(name), text)) return true;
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

int MoveFileAside(std::string_view path, std::string_view suffix, bool confined) {
    if (path.empty()) return ENOENT;
    if (IsPathInArchive(path)) return EROFS;
    const std::string real = ResolveFileReadPath(path);
    if (real.empty()) return ENOENT;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(real, ec))) return kNotPlainFileError;
    if (confined && !StaysInsideFolder(real, GameFolderResolver().Base())) return EPERM;
    std::string target = real + std::string(suffix);
    int failure = EEXIST;
    for (int attempt = 0; attempt < data_file_format::kMaxRenameAttempts; ++attempt, target += "x") {
        if (fs::exists(fs::symlink_status(target, ec))) continue; // never replace an earlier copy
        fs::rename(real, target, ec);
        if (!ec) return 0;
        failure = ec.value();
    }
    return failure;
}

} // namespace tarn
