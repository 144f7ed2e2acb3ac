// Zip extraction: the entry walk over minizip, entries placed inside the destination as writes are, files written
// whole.
#include "tools/zip_extract.h"

#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <vector>

#include "platform/files/path_resolver.h"
#include "platform/files/replacing_write.h"
#include "platform/text/code_page.h"

namespace tarn {

namespace {

constexpr size_t kNameLimit = 512;   // names this long or longer do not fit the walk's name buffer
constexpr uLong kChunkBytes = 81920; // bytes asked of each read
constexpr uLong kUtf8NameFlag = 1u << 11;

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

bool IsDriveLetter(std::string_view name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Drops what names the same place and refuses what leaves it; the components joined by "/".
std::optional<std::string> JoinComponents(const std::vector<std::string>& components) {
    std::string joined;
    for (const std::string& component : components) {
        if (component.empty() || component == ".") continue;
        if (component == "..") return std::nullopt;
        if (!joined.empty()) joined += '/';
        joined += component;
    }
    if (joined.empty()) return std::nullopt;
    return joined;
}

// Whether a skipped entry's name would leave its folder by its text: a drive letter at its start, or a ".." component
// between "/" and "\" bytes. (A name rooted by a leading separator is no such name: it is extracted as a relative one.)
bool ClimbsOrNamesADrive(std::string_view name) {
    if (IsDriveLetter(name)) return true;
    size_t start = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !IsSeparator(name[i])) continue;
        if (name.substr(start, i - start) == "..") return true;
        start = i + 1;
    }
    return false;
}

// minizip reading an archive open as a descriptor (the download's scratch file), by position: read-only, the position
// a cursor within `size`.
struct FdArchive {
    int fd = -1;
    ZPOS64_T size = 0;
    ZPOS64_T position = 0;
};

voidpf ZCALLBACK OpenOpaque(voidpf opaque, const void*, int) {
    return opaque;
}
uLong ZCALLBACK FdRead(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* archive = static_cast<FdArchive*>(stream);
    uLong done = 0;
    while (done < size) {
        const ssize_t got = ::pread(archive->fd, static_cast<char*>(buffer) + done, size - done,
                                    static_cast<off_t>(archive->position + done));
        if (got <= 0) break;
        done += static_cast<uLong>(got);
    }
    archive->position += done;
    return done;
}
uLong ZCALLBACK NoWrite(voidpf, voidpf, const void*, uLong) {
    return 0;
}
ZPOS64_T ZCALLBACK FdTell(voidpf, voidpf stream) {
    return static_cast<FdArchive*>(stream)->position;
}
long ZCALLBACK FdSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* archive = static_cast<FdArchive*>(stream);
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = archive->position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = archive->size;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    if (offset > archive->size - std::min(base, archive->size)) return -1;
    archive->position = base + offset;
    return 0;
}
int ZCALLBACK NothingToDo(voidpf, voidpf) {
    return 0;
}
zlib_filefunc64_def FunctionsFor(FdArchive* archive) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenOpaque;
    functions.zread_file = FdRead;
    functions.zwrite_file = NoWrite;
    functions.ztell64_file = FdTell;
    functions.zseek64_file = FdSeek;
    functions.zclose_file = NothingToDo;
    functions.zerror_file = NothingToDo;
    functions.opaque = archive;
    return functions;
}

enum class EntryOutcome { Written, Skipped, Failed };

// One file entry through the safe writer: a temporary file beside its target, renamed over it once read whole, so a
// damaged entry or a killed extraction keeps the old file.
EntryOutcome ExtractFileEntry(unzFile zip, const WritePlace& target, std::vector<char>& buffer, uint64_t& written,
                              uint64_t limit) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return EntryOutcome::Failed;
    bool read = false;   // the fill ran: the temporary file could be made
    bool stored = false; // read whole, its CRC right, and written: only the rename can have failed
    bool closed = false;
    const auto fill = [&](int fd) {
        read = true;
        ::fchmod(fd, 0644);
        for (;;) {
            const int count = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
            if (count < 0) return EIO; // a read error, never a byte count
            if (count == 0) break;
            if (const int failure =
                    WriteAllTo(fd, {reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<size_t>(count)}))
                return failure;
            written += static_cast<uint64_t>(count);
            if (written > limit) return EFBIG;
        }
        // The entry's CRC is checked as it is closed: a damaged entry is never renamed into place.
        closed = true;
        if (unzCloseCurrentFile(zip) != UNZ_OK) return EIO;
        stored = true;
        return 0;
    };
    const FileWriteResult result = WriteFileReplacing(target, fill);
    if (!closed) unzCloseCurrentFile(zip);
    if (result == FileWriteResult::Written) return EntryOutcome::Written;
    // A file that cannot be made, or a folder standing where it would go, is skipped: the walk goes on.
    return !read || stored ? EntryOutcome::Skipped : EntryOutcome::Failed;
}

bool ExtractOpened(unzFile zip, HeldFolder folder, const ZipExtractLimits& limits, ZipExtractReport* report) {
    if (!zip) return false;
    ZipExtractReport ignored;
    ZipExtractReport& said = report ? *report : ignored;
    said = {};
    // Every entry is placed as every write is, with the destination as the folder it may not leave.
    PathResolver resolver(std::move(folder));
    std::vector<char> buffer(kChunkBytes);
    uint64_t written = 0;
    const auto refuse = [&](std::string_view name) {
        if (said.refused++ == 0) said.firstRefused.assign(name);
    };
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[kNameLimit];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        if (info.size_filename >= kNameLimit) continue;
        const std::string_view entryName(name, info.size_filename);
        bool isFolder = false;
        const std::optional<std::string> gamePath =
            ZipEntryGamePath(entryName, (info.flag & kUtf8NameFlag) != 0, isFolder);
        if (!gamePath) {
            if (ClimbsOrNamesADrive(entryName)) refuse(entryName);
            continue;
        }
        if (isFolder) {
            const WritePlace made = resolver.FolderForWriting(*gamePath, true);
            if (made.refusal == PathRefusal::LinkEscape || made.refusal == PathRefusal::LinkLoop) refuse(entryName);
            continue;
        }
        const WritePlace target = resolver.PlaceForWriting(*gamePath, {.makeFolders = true});
        if (!target) {
            if (target.refusal == PathRefusal::LinkEscape || target.refusal == PathRefusal::LinkLoop) refuse(entryName);
            continue;
        }
        if (ExtractFileEntry(zip, target, buffer, written, limits.maxBytesWritten) == EntryOutcome::Failed) break;
        if (written >= limits.maxBytesWritten) break;
    }
    unzClose(zip);
    return true;
}

} // namespace

std::optional<std::string> ZipEntryGamePath(std::string_view name, bool utf8Name, bool& isFolder) {
    isFolder = false;
    if (name.empty() || name.size() >= kNameLimit || IsDriveLetter(name)) return std::nullopt;
    std::vector<std::string> components;
    if (utf8Name) {
        // No lead-byte rule: a 0x5C inside a UTF-8 name is always its separator.
        isFolder = IsSeparator(name.back());
        std::string component;
        for (char c : name) {
            if (!IsSeparator(c)) {
                component += c;
                continue;
            }
            components.push_back(std::move(component));
            component.clear();
        }
        components.push_back(std::move(component));
        for (std::string& part : components) {
            bool lossy = false;
            std::string converted = Utf8ToGameText(part, &lossy);
            if (lossy) return std::nullopt;
            part = std::move(converted);
        }
    } else {
        GamePathParts parts = SplitGamePath(name, LeadByteRuleForCodePage(GameCodePage()));
        if (parts.driveLetter) return std::nullopt;
        isFolder = parts.endsWithSeparator;
        components = std::move(parts.components);
    }
    return JoinComponents(components);
}

bool ExtractZipFromFile(int zipFd, HeldFolder folder, const ZipExtractLimits& limits, ZipExtractReport* report) {
    struct stat info {};
    if (::fstat(zipFd, &info) != 0 || !folder) return false;
    FdArchive archive{zipFd, static_cast<ZPOS64_T>(info.st_size), 0};
    zlib_filefunc64_def functions = FunctionsFor(&archive);
    return ExtractOpened(unzOpen2_64("descriptor", &functions), std::move(folder), limits, report);
}

} // namespace tarn
