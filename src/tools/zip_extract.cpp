// Zip extraction: the entry walk over minizip, entry names confined to the destination, files written whole.
#include "tools/zip_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cstring>
#include <system_error>
#include <vector>

#include "platform/files/path_resolver.h"
#include "platform/text/code_page.h"

namespace tarn {

namespace fs = std::filesystem;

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

// minizip reading an archive held in memory.
struct MemoryArchive {
    const unsigned char* data = nullptr;
    ZPOS64_T size = 0;
    ZPOS64_T position = 0;
};

voidpf ZCALLBACK MemoryOpen(voidpf opaque, const void*, int) {
    return opaque;
}
uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* archive = static_cast<MemoryArchive*>(stream);
    const ZPOS64_T left = archive->size - archive->position;
    const uLong count = static_cast<uLong>(size < left ? size : left);
    if (count > 0) std::memcpy(buffer, archive->data + archive->position, count);
    archive->position += count;
    return count;
}
uLong ZCALLBACK MemoryWrite(voidpf, voidpf, const void*, uLong) {
    return 0;
}
ZPOS64_T ZCALLBACK MemoryTell(voidpf, voidpf stream) {
    return static_cast<MemoryArchive*>(stream)->position;
}
long ZCALLBACK MemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* archive = static_cast<MemoryArchive*>(stream);
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = archive->position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = archive->size;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    if (offset > archive->size - base) return -1;
    archive->position = base + offset;
    return 0;
}
int ZCALLBACK MemoryClose(voidpf, voidpf) {
    return 0;
}
int ZCALLBACK MemoryError(voidpf, voidpf) {
    return 0;
}

enum class EntryOutcome { Written, Skipped, Failed };

// One file entry into a temporary file beside its target, renamed over it once read whole.
EntryOutcome ExtractFileEntry(unzFile zip, const fs::path& target, std::vector<char>& buffer, uint64_t& written,
                              uint64_t limit) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return EntryOutcome::Failed;
    CreateFolderPath(target.parent_path());
    std::string temp = (target.parent_path() / ".zip_entry_XXXXXX").string();
    const int fd = mkstemp(temp.data());
    if (fd < 0 || fchmod(fd, 0644) != 0) {
        // A file that cannot be made is skipped; the walk goes on.
        if (fd >= 0) {
            close(fd);
            unlink(temp.c_str());
        }
        unzCloseCurrentFile(zip);
        return EntryOutcome::Skipped;
    }
    bool whole = false;
    bool stored = true;
    for (;;) {
        const int count = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (count < 0) break; // a read error, never a byte count
        if (count == 0) {
            whole = true;
            break;
        }
        for (ssize_t done = 0; done < count && stored;) {
            const ssize_t n = write(fd, buffer.data() + done, static_cast<size_t>(count - done));
            if (n <= 0)
                stored = false;
            else
                done += n;
        }
        written += static_cast<uint64_t>(count);
        if (!stored || written > limit) break;
    }
    close(fd);
    const bool crcOk = unzCloseCurrentFile(zip) == UNZ_OK;
    if (whole && crcOk && stored && std::rename(temp.c_str(), target.c_str()) == 0) return EntryOutcome::Written;
    unlink(temp.c_str());
    if (whole && crcOk && stored) return EntryOutcome::Skipped; // a folder or the like stands there
    return EntryOutcome::Failed;
}

bool ExtractOpened(unzFile zip, const fs::path& folder, const ZipExtractLimits& limits) {
    if (!zip) return false;
    CreateFolderPath(folder);
    PathResolver resolver(folder);
    std::vector<char> buffer(kChunkBytes);
    uint64_t written = 0;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char name[kNameLimit];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        if (info.size_filename >= kNameLimit) continue;
        bool isFolder = false;
        const std::optional<std::string> gamePath =
            ZipEntryGamePath(std::string_view(name, info.size_filename), (info.flag & kUtf8NameFlag) != 0, isFolder);
        if (!gamePath) continue;
        const WritePath target = resolver.ResolveForWriting(*gamePath);
        if (!target) continue;
        if (isFolder) {
            CreateFolderPath(target.path);
            continue;
        }
        if (ExtractFileEntry(zip, target.path, buffer, written, limits.maxBytesWritten) == EntryOutcome::Failed) break;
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

bool CreateFolderPath(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path, error);
    return fs::is_directory(path, error);
}

bool PathExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

bool ExtractZipToFolder(const fs::path& zipPath, const fs::path& folder, const ZipExtractLimits& limits) {
    return ExtractOpened(unzOpen64(zipPath.c_str()), folder, limits);
}

bool ExtractZipFromMemory(const void* data, size_t size, const fs::path& folder, const ZipExtractLimits& limits) {
    MemoryArchive archive{static_cast<const unsigned char*>(data), size, 0};
    zlib_filefunc64_def functions{};
    functions.zopen64_file = MemoryOpen;
    functions.zread_file = MemoryRead;
    functions.zwrite_file = MemoryWrite;
    functions.ztell64_file = MemoryTell;
    functions.zseek64_file = MemorySeek;
    functions.zclose_file = MemoryClose;
    functions.zerror_file = MemoryError;
    functions.opaque = &archive;
    return ExtractOpened(unzOpen2_64("memory", &functions), folder, limits);
}

} // namespace tarn
