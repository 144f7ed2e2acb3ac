// The plain-file stream set, the table switch, and the game's file calls on top of the table in force.
#include "platform/files/file_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/files/game_folder.h"
#include "platform/files/plain_file.h"
#include "platform/text/code_page.h"
#include "platform/text/lead_byte.h"

namespace tarn {

namespace fs = std::filesystem;

// The empty string stands for nothing found.
std::string ResolveFileReadPath(std::string_view gamePath) {
    auto real = GameFolderResolver().ResolveForReading(gamePath);
    return real ? real->string() : std::string();
}

// Example: base 10 with offset -3 gives 7, and with -20 gives 0. Size 8, base 5 with offset 100
// caps the offset at 8, giving 13, then clamps to 8. Comparing against -(offset + 1) checks base +
// offset >= 0 without negating the most negative offset.
int64_t ClampFilePosition(int64_t base, int64_t offset, int64_t size) {
    base = std::clamp<int64_t>(base, 0, size);
    const int64_t target = offset < 0 ? (base > -(offset + 1) ? base + offset : 0) : base + std::min(offset, size);
    return std::clamp<int64_t>(target, 0, size);
}

// Greedy matching that backtracks to the last '*'. Example: "*.dat" against "a.b.dat" first fails
// at the "b", then lets the star take more bytes until ".dat" lines up with the end.
bool MatchFilePattern(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || std::toupper(static_cast<unsigned char>(pattern[p])) ==
                                                                   std::toupper(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "abc*" matches "abc".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// --- The plain set ---
namespace {

// The position is kept here, not in the FILE, and every read seeks to it first.
struct PlainFile {
    std::FILE* file = nullptr;
    int64_t size = 0;
    int64_t position = 0;
    bool eof = false;
};
struct PlainSearch {
    std::vector<FileFindResult> results;
    size_t next = 0;
};

// A handle carries a tag in its top four bits and the slot index plus one in the low 28. The first
// file slot is 0x40000001, so 0 is never a valid handle and file and search handles cannot be
// mixed up.
constexpr FileHandle kPlainFileTag = 0x40000000u;
constexpr FileHandle kPlainSearchTag = 0x20000000u;
constexpr FileHandle kTagMask = 0xF0000000u;

struct PlainTables {
    std::mutex mutex;
    std::vector<std::unique_ptr<PlainFile>> files;
    std::vector<std::unique_ptr<PlainSearch>> searches;
};
PlainTables& Plain() {
    static PlainTables tables;
    return tables;
}

// Reuses the first empty slot before growing the table, and returns 0 when no index fits under the
// tag bits.
template <typename T>
FileHandle Store(std::vector<std::unique_ptr<T>>& table, std::unique_ptr<T> item, FileHandle tag) {
    for (size_t i = 0; i < table.size(); ++i) {
        if (!table[i]) {
            table[i] = std::move(item);
            return tag | static_cast<FileHandle>(i + 1);
        }
    }
    if (table.size() >= 0x0FFFFFFEu) return 0;
    table.push_back(std::move(item));
    return tag | static_cast<FileHandle>(table.size());
}

// A handle with the wrong tag, an index out of range, or a freed slot gives null.
template <typename T> T* Lookup(std::vector<std::unique_ptr<T>>& table, FileHandle handle, FileHandle tag) {
    if ((handle & kTagMask) != tag) return nullptr;
    size_t index = (handle & ~kTagMask);
    if (index == 0 || index > table.size()) return nullptr;
    return table[index - 1].get();
}

// The asynchronous flag is ignored: plain reads are synchronous.
FileHandle PlainOpen(std::string_view path, bool) {
    std::string real = ResolveFileReadPath(path);
    if (real.empty()) return 0;
    // Only a plain file: a FIFO, a device or a folder under a game file's name reads as a file that cannot be opened.
    const int fd = OpenPlainFile(real, O_RDONLY);
    if (fd < 0) return 0;
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return 0;
    }
    auto entry = std::make_unique<PlainFile>();
    entry->file = file;
    std::fseek(file, 0, SEEK_END);
    // The size is measured once at open. A negative ftell counts as 0.
    entry->size = std::max<long>(std::ftell(file), 0);
    std::lock_guard lock(Plain().mutex);
    FileHandle handle = Store(Plain().files, std::move(entry), kPlainFileTag);
    // A full table leaves no handle, so the file is closed here.
    if (!handle) std::fclose(file);
    return handle;
}

int PlainClose(FileHandle handle) {
    std::lock_guard lock(Plain().mutex);
    PlainFile* file = Lookup(Plain().files, handle, kPlainFileTag);
    if (!file) return -1;
    std::fclose(file->file);
    // The slot is freed, and its handle number may be handed out again by a later open.
    Plain().files[(handle & ~kTagMask) - 1].reset();
    return 0;
}

PlainFile* FindPlain(FileHandle handle) {
    std::lock_guard lock(Plain().mutex);
    return Lookup(Plain().files, handle, kPlainFileTag);
}

int64_t PlainTell(FileHandle handle) {
    PlainFile* file = FindPlain(handle);
    return file ? file->position : -1;
}

int PlainSeek(FileHandle handle, int64_t offset, int origin) {
    PlainFile* file = FindPlain(handle);
    if (!file) return -1;
    // An origin other than current or end counts from 0.
    const int64_t base = origin == FileSeekCurrent ? file->position : origin == FileSeekEnd ? file->size : 0;
    file->position = ClampFilePosition(base, offset, file->size);
    // A seek clears the end flag, so reading can resume.
    file->eof = false;
    return 0;
}

size_t PlainRead(void* buffer, size_t elementSize, size_t count, FileHandle handle) {
    PlainFile* file = FindPlain(handle);
    if (!file || elementSize == 0 || count == 0) return 0;
    // Once set, the end flag makes every read return 0 until the next seek.
    if (file->eof) return 0;
    if (file->position >= file->size) {
        file->eof = true;
        return 0;
    }
    const uint64_t left = static_cast<uint64_t>(file->size - file->position);
    // Only whole elements are read. Example: element size 4 with 10 bytes left reads 2 elements, 8
    // bytes.
    const size_t elements = static_cast<size_t>(std::min<uint64_t>(count, left / elementSize));
    // The FILE is positioned from the stored position before every read.
    if (std::fseek(file->file, static_cast<long>(file->position), SEEK_SET) != 0) return 0;
    const size_t bytes = std::fread(buffer, 1, elements * elementSize, file->file);
    file->position += static_cast<int64_t>(bytes);
    // A partly read element is not counted, although position_ has advanced over its bytes.
    return bytes / elementSize;
}

int PlainEof(FileHandle handle) {
    PlainFile* file = FindPlain(handle);
    return file && file->eof ? -1 : 0;
}

// With synchronous reads nothing is ever pending.
int PlainIdle(FileHandle) {
    return 1;
}

int PlainChangeDirectory(std::string_view path) {
    std::string real = ResolveFileReadPath(path);
    std::error_code ec;
    // Only an existing folder can become the base; anything else gives -1.
    if (real.empty() || !fs::is_directory(real, ec)) return -1;
    GameFolderResolver().SetBase(real);
    return 0;
}

int PlainGetDirectory(std::string& out) {
    out = GameFolderResolver().BaseAsGameText();
    // A lone "/" is kept whole.
    if (out.size() > 1) out.pop_back(); // the folder without its closing '/'
    return 0;
}

int PlainGetDirectoryLimited(char* buffer, size_t size) {
    std::string folder;
    PlainGetDirectory(folder);
    // -1 when the buffer is null or cannot hold the folder and its terminating NUL.
    if (!buffer || folder.size() + 1 > size) return -1;
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return 0;
}

// Converts to the system clock, then to 100-ns ticks, then shifts the epoch. Example: Unix time 0
// becomes 116444736000000000.
uint64_t ToWindowsFileTime(fs::file_time_type time) {
    // Seconds between 1601-01-01 and 1970-01-01.
    constexpr int64_t kEpochDifference = 11644473600LL;
    const auto since1970 =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::file_clock::to_sys(time).time_since_epoch());
    const int64_t ticks = since1970.count() / 100 + kEpochDifference * 10000000LL;
    // Times before 1601 come out as 0.
    return ticks > 0 ? static_cast<uint64_t>(ticks) : 0;
}

// Every match is collected up front. The first is returned at once, and FileFindNext walks the
// stored list.
FileHandle PlainFindFirst(std::string_view pattern, FileFindResult* result) {
    std::string bytes(pattern);
    // The last separator, stepping over double-byte characters (a 0x5C trail byte separates nothing).
    const LeadByteRule rule = LeadByteRuleForCodePage(GameCodePage());
    size_t cut = std::string::npos;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A lead byte consumes its trail byte, so the trail is never taken for a separator.
        if (IsLeadByte(static_cast<unsigned char>(bytes[i]), rule))
            ++i;
        else if (bytes[i] == '/' || bytes[i] == '\\')
            cut = i;
    }
    const std::string folderPart = cut == std::string::npos ? "" : bytes.substr(0, cut);
    const std::string namePattern = cut == std::string::npos ? bytes : bytes.substr(cut + 1);
    // A pattern without a folder part searches the resolver's base.
    const std::string folder =
        folderPart.empty() ? GameFolderResolver().Base().string() : ResolveFileReadPath(folderPart);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return 0;
    auto search = std::make_unique<PlainSearch>();
    // "." and ".." are added by hand, since directory_iterator leaves them out. They are added
    // only when the pattern matches them, as "*" does.
    for (const char* dot : {".", ".."}) {
        if (MatchFilePattern(namePattern, dot)) search->results.push_back({dot, true, 0, 0, 0});
    }
    // On an error the iteration yields nothing, and ec is left set.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        FileFindResult found;
        // Names are converted to game text before matching, so the pattern and the name compare as
        // game bytes.
        found.name = Utf8ToGameText(entry.path().filename().string());
        if (!MatchFilePattern(namePattern, found.name)) continue;
        std::error_code entryError;
        found.directory = entry.is_directory(entryError);
        found.size = found.directory ? 0 : entry.file_size(entryError);
        found.lastWriteTime = ToWindowsFileTime(entry.last_write_time(entryError));
        found.creationTime = found.lastWriteTime; // the file system keeps no creation time we can rely on
        search->results.push_back(std::move(found));
    }
    // No match stores no search and returns 0.
    if (search->results.empty()) return 0;
    if (result) *result = search->results[0];
    search->next = 1;
    std::lock_guard lock(Plain().mutex);
    return Store(Plain().searches, std::move(search), kPlainSearchTag);
}

int PlainFindNext(FileHandle handle, FileFindResult* result) {
    std::lock_guard lock(Plain().mutex);
    PlainSearch* search = Lookup(Plain().searches, handle, kPlainSearchTag);
    // -1 for a bad handle or once every result has been handed out.
    if (!search || search->next >= search->results.size()) return -1;
    if (result) *result = search->results[search->next];
    ++search->next;
    return 0;
}

int PlainFindClose(FileHandle handle) {
    std::lock_guard lock(Plain().mutex);
    if (!Lookup(Plain().searches, handle, kPlainSearchTag)) return -1;
    Plain().searches[(handle & ~kTagMask) - 1].reset();
    return 0;
}

// Entries follow the field order of FileStreamTable.
const FileStreamTable kPlainTable = {PlainOpen,         PlainClose,
                                     PlainTell,         PlainSeek,
                                     PlainRead,         PlainEof,
                                     PlainIdle,         PlainChangeDirectory,
                                     PlainGetDirectory, PlainGetDirectoryLimited,
                                     PlainFindFirst,    PlainFindNext,
                                     PlainFindClose};

// The table in force is an atomic pointer, so switching sets swap it as a whole.
std::atomic<const FileStreamTable*> currentTable{&kPlainTable};
std::atomic<const FileStreamTable*> archiveTable{nullptr};

// Each call loads the pointer once. A handle from one set is not understood by another, so
// switching sets while handles are open strands them.
const FileStreamTable& Table() {
    return *currentTable.load();
}

} // namespace

const FileStreamTable& PlainFileStreamTable() {
    return kPlainTable;
}

// Registering a table does not put it in force; SetFileStreamTable does.
void RegisterArchiveStreamTable(const FileStreamTable* table) {
    archiveTable = table;
}
const FileStreamTable* ArchiveStreamTable() {
    return archiveTable.load();
}

void SetFileStreamTable(const FileStreamTable* table) {
    currentTable = table ? table : &kPlainTable;
}
const FileStreamTable* GetFileStreamTable() {
    return currentTable.load();
}

FileHandle FileOpenRead(std::string_view path, bool asynchronous) {
    return Table().open(path, asynchronous);
}

// Holds one table reference throughout, so open, seek, tell and close all go to the same set even
// if the table in force changes meanwhile.
int64_t FileGetSize(std::string_view path) {
    const FileStreamTable& table = Table();
    FileHandle handle = table.open(path, false);
    if (!handle) return -1;
    table.seek(handle, 0, FileSeekEnd);
    const int64_t size = table.tell(handle);
    table.close(handle);
    return size;
}

int64_t FileRead(void* buffer, int64_t size, FileHandle handle) {
    // A negative size gives -1. With element size 1, the count read equals the bytes read.
    if (size < 0) return -1;
    return static_cast<int64_t>(Table().read(buffer, 1, static_cast<size_t>(size), handle));
}

int FileClose(FileHandle handle) {
    return Table().close(handle);
}
int64_t FileTell(FileHandle handle) {
    return Table().tell(handle);
}
int FileSeek(FileHandle handle, int64_t offset, int origin) {
    return Table().seek(handle, offset, origin);
}
int FileEof(FileHandle handle) {
    return Table().eof(handle);
}
FileHandle FileFindFirst(std::string_view pattern, FileFindResult* result) {
    return Table().findFirst(pattern, result);
}
int FileFindNext(FileHandle search, FileFindResult* result) {
    return Table().findNext(search, result);
}
int FileFindClose(FileHandle search) {
    return Table().findClose(search);
}

} // namespace tarn
