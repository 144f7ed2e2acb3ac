// The file operations of the string command: read a text file, write one, list a folder; all inside the game folder.
#include "events/commands/string_files.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/file_utilities.h"
#include "data/text_utilities.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/files/file_stream.h"
#include "platform/files/game_folder.h"
#include "platform/files/replacing_write.h"
#include "platform/text/code_page.h"
#include "shell/runtime.h"
#include "shell/write_failures.h"

namespace tarn {

namespace {

bool TestPlay() {
    return CurrentRuntime().TestPlayFlag != 0;
}

// The command's own refusal (":" or ".."), and a name that leaves the game folder by its text (a rooted path
// elsewhere) or, for a name to create, holds a control byte (an expanded name can carry control sequences): the
// command's text says what happened, and is shown in test play. An empty name is left to the caller.
bool Refused(const std::string& name, bool toCreate, const std::string& checked) {
    bool refused = name.find(':') != std::string::npos || name.find("..") != std::string::npos;
    if (!refused && !checked.empty())
        refused = !GameFolderResolver().ConfineToBase(checked) || (toCreate && HoldsControlByte(checked));
    if (refused && TestPlay())
        ReportError(Translate(kMsgStringOpPathNotAllowed), Translate(kMsgOutsideGameFolder), FormatErrorLocation());
    return refused;
}

std::string AsciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool LessIgnoringAsciiCase(const std::string& a, const std::string& b) {
    const std::string upperA = AsciiUpper(a), upperB = AsciiUpper(b);
    return upperA != upperB ? upperA < upperB : a < b;
}

} // namespace

bool ReadScriptTextFile(const std::string& name, std::string& out) {
    if (Refused(name, false, name)) return false;
    out = "<NoFile>";
    if (name.empty()) return true; // names no file
    const FileHandle file = FileOpenRead(name);
    if (file == 0) return true;
    FileSeek(file, 0, FileSeekEnd);
    const int64_t size = std::max<int64_t>(FileTell(file), 0);
    FileSeek(file, 0, FileSeekSet);
    std::string text(static_cast<size_t>(size), '\0');
    const int64_t read = FileRead(text.data(), size, file);
    FileClose(file);
    // A file that reads back short (cut or rewritten while it was read, which the file layer reports) is as
    // unreadable as one that cannot be opened.
    if (read != size) return true;
    out = text.substr(0, text.find('\0'));
    return true;
}

void WriteScriptTextFile(const std::string& name, const std::string& path, const std::string& text) {
    if (name.empty() && TestPlay()) {
        ReportError(Translate(kMsgStringOpEmptyDestination), FormatErrorLocation(), "");
        return;
    }
    if (Refused(name, true, path)) return;
    const std::string upper = AsciiUpper(path);
    if ((upper.find("BASICDATA\\") != std::string::npos || upper.find("BASICDATA/") != std::string::npos) &&
        (upper.find(".DAT") != std::string::npos || upper.find(".PROJECT") != std::string::npos)) {
        ReportError(Translate(kMsgStringOpBasicDataRefused), path, FormatErrorLocation());
        return;
    }
    // The folders are made after the refusal above, so a refused write leaves nothing behind. A name refused for what
    // lies on disk (a link out of the game folder, a folder the system cannot reach) or for its length is said with
    // that reason, once.
    const WritePlace target = NormalizeFolderPath(path);
    if (ReportRefusalOnce(Translate(kMsgTextOutputFailed), path, target)) return;
    // Written whole or not at all: a failed write keeps the old file. The message's "the folder is missing or access
    // is denied" is said when it is true; any other cause is said as the system gives it.
    int failure = target.refusal == PathRefusal::NamesFolder ? EISDIR : target.error;
    if (!target || !WriteTextFileAt(target, text, &failure)) {
        const bool missingOrDenied = failure == 0 || failure == ENOENT || failure == ENOTDIR || failure == EACCES ||
                                     failure == EPERM || failure == EROFS;
        ReportError(Translate(kMsgTextOutputFailed),
                    missingOrDenied ? std::string(Translate(kMsgFolderMissingOrDenied)) : FileFailureReason(failure),
                    path);
    }
}

bool ListScriptFolder(const std::string& name, std::string& out) {
    // The folder is the game folder, "/" and the name: a leading separator still starts there (left to
    // us; the test-play texts for such a name are not shown, as the listing works).
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '\x01', '\\');
    const size_t start = relative.find_first_not_of("/\\");
    relative.erase(0, start == std::string::npos ? relative.size() : start);
    if (Refused(name, false, relative)) return false;
    std::optional<std::filesystem::path> folder;
    if (relative.empty())
        folder = GameFolderResolver().Base();
    else
        folder = GameFolderResolver().ResolveForReading(relative);
    std::error_code error;
    if (!folder || !std::filesystem::is_directory(*folder, error)) {
        out = "<<ERROR>>";
        return true;
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(*folder, error)) {
        const std::string utf8 = entry.path().filename().string();
        bool lossy = false;
        std::string game = Utf8ToGameText(utf8, &lossy);
        names.push_back(lossy ? utf8 : game);
    }
    // The system gives no order here: by name ignoring ASCII case, then by bytes.
    std::sort(names.begin(), names.end(), LessIgnoringAsciiCase);
    out.clear();
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += '\n';
        out += names[i];
    }
    return true;
}

} // namespace tarn
