// The archive-aware stream set: archive slots, open files, the shortest-prefix lookup and folder searches.
#include "data/archive_file_layer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "data/archive_format.h"
#include "data/archive_reader.h"
#include "platform/files/game_folder.h"
#include "platform/files/plain_file.h"
#include "platform/system/problem_line.h"
#include "platform/system/stderr_lines.h"
#include "platform/text/code_page.h"

namespace tarn {

namespace af = archive_format;
namespace fs = std::filesystem;

namespace {

constexpr FileHandle kFileTag = 0xF0000000u;
constexpr FileHandle kSearchTag = 0xE0000000u;
constexpr FileHandle kTagMask = 0xF0000000u;
constexpr size_t kMaxSearches = 4096;
// A path longer than this is not looked up in archives (the same limit as the full-path form).
constexpr size_t kMaxPathLength = 3072;
// Tries of a read that meets a write or a cut of its archive's file: one more, on the archive opened anew from its
// path. That reads an archive rewritten whole since it was opened; one still being written meets a write again, and
// the read fails and is reported. A change of the file's metadata alone meets no read (without a watch of its writes,
// one of its modification time does), and neither does a replacement: the open file keeps the bytes it had, and the
// next lookup through the path opens the new one.
constexpr int kChangeTries = 2;

struct Slot {
    int referenceCount = 0;
    std::unique_ptr<ArchiveRecord> record;
    std::string path;     // the archive's real path
    bool retired = false; // its file changed: never found again, closed when its last file closes
};

struct OpenFile {
    bool inArchive = false;
    int slot = -1;
    ArchiveEntry entry;
    std::string inner; // its path inside the archive (archive code page): found again when the archive is reopened
    bool eof = false;
    uint64_t position = 0;
    std::unique_ptr<uint8_t[]> decoded; // a compressed file's whole content (entry.dataSize bytes)
    FileHandle plain = 0;         // a loose file
};

struct Search {
    int slot = -1;
    std::vector<FileFindResult> results;
    size_t next = 0;
};

struct PrefixCache {
    bool valid = false;
    std::string folder;      // the layer's current folder when it was made
    std::string upperPrefix; // the folder prefix, upper-cased
    std::string archivePath;
    int slot = -1;
};

struct Layer {
    std::recursive_mutex mutex;
    std::string extension;
    bool keyPresent = false;
    std::string key;
    bool archivesOff = false;
    std::vector<Slot> slots;
    std::vector<std::unique_ptr<OpenFile>> files;
    size_t openCount = 0;
    std::vector<std::unique_ptr<Search>> searches;
    PrefixCache cache;
};

Layer& TheLayer() {
    static Layer layer;
    return layer;
}

void LogLayerMessage(const char* text) {
    WriteStderrLine(text);
}

// An archive written, cut or replaced while the game runs: what is read from it meanwhile counts as unreadable.
void ReportChangedArchive(const std::string& path) {
    PrintFileProblem(path, "changed while the game was reading it (cut short or rewritten); the files read from it "
                           "meanwhile count as unreadable");
}

uint32_t GameCodePageNumber() {
    return KitCodePageNumber(GameCodePage());
}

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Upper-cases a-z, leaving the second byte of a double-byte character alone.
std::string UpperPath(std::string_view path, uint32_t codePage) {
    std::string out(path);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<uint8_t>(out[i]);
        if (IsArchiveLeadByte(b, codePage)) {
            ++i;
        } else if (b >= 'a' && b <= 'z') {
            out[i] = static_cast<char>(b - 'a' + 'A');
        }
    }
    return out;
}

// Converts an inner path from the game's code page to the archive's.
std::string ToArchiveCodePage(std::string_view inner, uint32_t archiveCodePage) {
    if (archiveCodePage == GameCodePageNumber()) return std::string(inner);
    std::string utf8;
    if (!TryCodePageToUtf8(inner, GameCodePage(), utf8)) return std::string(inner);
    if (archiveCodePage == 65001) return utf8;
    const auto target = ArchiveCodePageToKit(archiveCodePage);
    return target ? Utf8ToCodePage(utf8, *target) : std::string(inner);
}

void CloseSlot(Slot& slot) {
    slot.record.reset();
    slot.path.clear();
    slot.referenceCount = 0;
    slot.retired = false;
}

void ReleaseUnusedArchives(Layer& layer) {
    for (Slot& slot : layer.slots)
        if (slot.record && slot.referenceCount <= 0) CloseSlot(slot);
}

void ReleaseSlot(Layer& layer, int slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= layer.slots.size() || layer.slots[slot].referenceCount <= 0) return;
    if (--layer.slots[slot].referenceCount == 0 && layer.slots[slot].retired) CloseSlot(layer.slots[slot]);
}

// Said once a run, at the first archive opened without a watch of its writes: its reads then trust its times, and a
// write that leaves them as they were goes unseen.
void SayChangesJudgedByTimes() {
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        PrintProblem("archive changes are judged by their times because the system gave no watch");
}

// Opens the archive at `path` into a free slot with reference count 1; -1 when it does not open or the table is full.
// A header read that the file changed under is made again on the file as it then stands; `changed` is set when the
// file changed under the last try.
int OpenArchiveFresh(Layer& layer, const std::string& path, bool& changed) {
    auto source = OpenArchiveSourceFile(path);
    if (!source) return -1;
    auto free = std::find_if(layer.slots.begin(), layer.slots.end(), [](const Slot& s) { return !s.record; });
    if (free == layer.slots.end() && layer.slots.size() >= kMaxOpenArchives) {
        ReleaseUnusedArchives(layer);
        free = std::find_if(layer.slots.begin(), layer.slots.end(), [](const Slot& s) { return !s.record; });
        if (free == layer.slots.end()) return -1;
    }
    const auto key = layer.keyPresent ? std::optional<std::string_view>(layer.key) : std::nullopt;
    auto record = ArchiveRecord::Open(std::move(source), key, &changed);
    for (int tries = 1; !record && changed && tries < kChangeTries; ++tries)
        record = ArchiveRecord::Open(OpenArchiveSourceFile(path), key, &changed);
    if (!record) return -1;
    if (record->ChangesJudgedByTimes()) SayChangesJudgedByTimes();
    if (free == layer.slots.end()) free = layer.slots.emplace(layer.slots.end());
    free->referenceCount = 1;
    free->record = std::move(record);
    free->path = path;
    return static_cast<int>(free - layer.slots.begin());
}

// The open slot of the archive at `path` (`hint` first), with its reference count raised; -1 when none is open. An
// archive whose file has changed since it was opened is retired instead: it is opened again from its file.
int FindOpenArchive(Layer& layer, int hint, const std::string& path, bool& changed) {
    auto matches = [&](size_t i) {
        return layer.slots[i].record && !layer.slots[i].retired && layer.slots[i].path == path;
    };
    size_t found = layer.slots.size();
    if (hint >= 0 && static_cast<size_t>(hint) < layer.slots.size() && matches(static_cast<size_t>(hint)))
        found = static_cast<size_t>(hint);
    for (size_t i = 0; i < layer.slots.size() && found == layer.slots.size(); ++i)
        if (matches(i)) found = i;
    if (found == layer.slots.size()) return -1;
    Slot& slot = layer.slots[found];
    if (slot.record->Changed()) {
        changed = true;
        if (slot.referenceCount <= 0)
            CloseSlot(slot);
        else
            slot.retired = true; // the files open in it read as unreadable until they close
        return -1;
    }
    ++slot.referenceCount;
    return static_cast<int>(found);
}

int OpenArchiveCached(Layer& layer, int hint, const std::string& path) {
    bool changed = false;
    if (const int open = FindOpenArchive(layer, hint, path, changed); open >= 0) return open;
    bool changing = false;
    const int slot = OpenArchiveFresh(layer, path, changing);
    // Opened again, a rewritten archive is simply read anew; one still cut short or half written is absent.
    if (slot < 0 && (changed || changing)) ReportChangedArchive(path);
    return slot;
}

struct Resolved {
    int slot = -1;
    std::string inner; // in the archive's code page
};

// Walks the archive candidates of a path inside the game folder (ConfineToBase's `parts`, whose joined text is the
// path the callers hold), shortest folder prefix first: each folder of the path (never its file name) whose name with
// the archive extension is a file beside it. Calls `visit(end, real)` with the length of that folder's prefix in the
// joined path and the archive's real path until it returns true; true when it did. One walk down the path, so a deep
// path costs what its length does, not its length squared.
template <typename Visit> bool VisitArchiveCandidates(const Layer& layer, const GamePathParts& parts, Visit visit) {
    const std::string extension = layer.extension.empty() ? af::kDefaultExtension : layer.extension;
    size_t end = 0; // the joined length of the components counted so far
    size_t counted = 0;
    return GameFolderResolver().VisitBesideFolders(parts, "." + extension, [&](size_t count, const fs::path& real) {
        for (; counted < count; ++counted)
            end += (counted > 0 ? 1 : 0) + parts.components[counted].size();
        return visit(end, real.string());
    });
}

// Splits `given` into an archive and a path inside it, trying the shortest folder prefix first.
// The slot's reference count is raised for the caller.
std::optional<Resolved> ResolveArchivePath(Layer& layer, std::string_view given) {
    if (layer.archivesOff || given.empty() || given.size() > kMaxPathLength) return std::nullopt;
    // Candidates lie inside the game folder only: the path is taken as the game folder resolver reads it
    // ("." and ".." applied, the game folder's own text dropped), so that the lookup and the loose file
    // that stands in for it name the same place. A path that leaves the game folder is in no archive.
    const std::optional<GamePathParts> parts = GameFolderResolver().ConfineToBase(given);
    if (!parts) return std::nullopt;
    const std::string inside = JoinGamePath(*parts);
    const std::string_view path = inside;
    const std::string upper = UpperPath(path, GameCodePageNumber());
    const std::string folder = GameFolderResolver().Base().string();
    PrefixCache& cache = layer.cache;
    if (cache.valid && cache.folder == folder && upper.size() > cache.upperPrefix.size() &&
        upper.compare(0, cache.upperPrefix.size(), cache.upperPrefix) == 0 &&
        IsSeparator(upper[cache.upperPrefix.size()])) {
        const int slot = OpenArchiveCached(layer, cache.slot, cache.archivePath);
        if (slot >= 0) {
            cache.slot = slot;
            return Resolved{slot, ToArchiveCodePage(path.substr(cache.upperPrefix.size() + 1),
                                                    layer.slots[slot].record->CodePage())};
        }
    }
    // The game folder and the folders above it are the system's, never archives: the walk starts inside it.
    std::optional<Resolved> resolved;
    VisitArchiveCandidates(layer, *parts, [&](size_t end, const std::string& real) {
        const int slot = OpenArchiveCached(layer, -1, real);
        if (slot < 0) return false;
        cache = {true, folder, upper.substr(0, end), real, slot};
        resolved = Resolved{slot, ToArchiveCodePage(path.substr(end + 1), layer.slots[slot].record->CodePage())};
        return true;
    });
    return resolved;
}

template <typename T> T* Lookup(std::vector<std::unique_ptr<T>>& table, FileHandle handle, FileHandle tag) {
    if ((handle & kTagMask) != tag) return nullptr;
    const size_t index = handle & ~kTagMask;
    return index < table.size() ? table[index].get() : nullptr;
}

// Opens `path` as a file inside its archive when it is there: a compressed file is read whole now. A read that the
// archive's file changed under is made again from the lookup on, which opens the changed archive anew.
void OpenInArchive(Layer& layer, std::string_view path, OpenFile& file) {
    for (int tries = 1;; ++tries) {
        auto resolved = ResolveArchivePath(layer, path);
        if (!resolved) return;
        const Slot& slot = layer.slots[resolved->slot];
        const auto entry = slot.record->FindFile(resolved->inner);
        if (entry && (!entry->compressed || slot.record->ReadWholeInto(*entry, file.decoded))) {
            file.inArchive = true;
            file.slot = resolved->slot;
            file.entry = *entry;
            file.inner = std::move(resolved->inner);
            return;
        }
        const bool changed = entry && slot.record->Changed();
        if (changed && tries == kChangeTries) ReportChangedArchive(slot.path);
        ReleaseSlot(layer, resolved->slot);
        if (!changed || tries == kChangeTries) return;
    }
}

// The same file by the archive's own record of it: its size, its packing and its times (its bytes are not compared:
// that would cost a read of them all). An archive built again records the times of the files it was built from.
bool SameArchiveFile(const ArchiveEntry& a, const ArchiveEntry& b) {
    return a.dataSize == b.dataSize && a.compressed == b.compressed && a.packedSize == b.packedSize &&
           a.creationTime == b.creationTime && a.lastWriteTime == b.lastWriteTime;
}

// Moves an open file to its archive opened anew from the file as it now stands. False, and said so, when the archive
// no longer opens or no longer holds the file that was being read: its contents changed.
bool MoveToArchiveAnew(Layer& layer, OpenFile& file) {
    const std::string path = layer.slots[file.slot].path;
    const int slot = OpenArchiveCached(layer, -1, path); // retires the changed one
    const auto entry = slot < 0 ? std::nullopt : layer.slots[slot].record->FindFile(file.inner);
    if (!entry || !SameArchiveFile(*entry, file.entry)) {
        ReleaseSlot(layer, slot);
        ReportChangedArchive(path);
        return false;
    }
    ReleaseSlot(layer, file.slot);
    file.slot = slot;
    file.entry = *entry;
    return true;
}

// Reads `size` stored bytes of an open file at its position. A read that the archive's file changed under is made
// again on the archive opened anew from its path: it may have been rewritten whole since the file was opened.
bool ReadStoredFile(Layer& layer, OpenFile& file, void* buffer, size_t size) {
    for (int tries = 1;; ++tries) {
        const Slot& slot = layer.slots[file.slot];
        if (slot.record->ReadStored(file.entry, file.position, buffer, size)) return true;
        if (!slot.record->Changed()) return false; // the stored bytes are not all in the archive
        if (tries == kChangeTries) {
            ReportChangedArchive(slot.path);
            return false;
        }
        if (!MoveToArchiveAnew(layer, file)) return false;
    }
}

FileHandle ArchiveOpen(std::string_view path, bool asynchronous) {
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    if (layer.openCount >= kMaxOpenFiles) {
        LogLayerMessage("同時に開けるファイルの数が限界を超えました");
        return 0;
    }
    auto file = std::make_unique<OpenFile>();
    OpenInArchive(layer, path, *file);
    if (!file->inArchive) {
        file->plain = PlainFileStreamTable().open(path, asynchronous);
        if (!file->plain) return 0;
    }
    auto freeEntry = std::find(layer.files.begin(), layer.files.end(), nullptr);
    if (freeEntry == layer.files.end()) freeEntry = layer.files.emplace(layer.files.end());
    *freeEntry = std::move(file);
    ++layer.openCount;
    return kFileTag | static_cast<FileHandle>(freeEntry - layer.files.begin());
}

int ArchiveClose(FileHandle handle) {
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    OpenFile* file = Lookup(layer.files, handle, kFileTag);
    if (!file) return -1;
    if (file->inArchive)
        ReleaseSlot(layer, file->slot);
    else
        PlainFileStreamTable().close(file->plain);
    layer.files[handle & ~kTagMask].reset();
    --layer.openCount;
    return 0;
}

int64_t ArchiveTell(FileHandle handle) {
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    OpenFile* file = Lookup(layer.files, handle, kFileTag);
    if (!file) return -1;
    return file->inArchive ? static_cast<int64_t>(file->position) : PlainFileStreamTable().tell(file->plain);
}

int ArchiveSeek(FileHandle handle, int64_t offset, int origin) {
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    OpenFile* file = Lookup(layer.files, handle, kFileTag);
    if (!file) return -1;
    if (!file->inArchive) return PlainFileStreamTable().seek(file->plain, offset, origin);
    const auto size = static_cast<int64_t>(std::min<uint64_t>(file->entry.dataSize, INT64_MAX));
    const int64_t base = origin == FileSeekCurrent ? static_cast<int64_t>(file->position)
                         : origin == FileSeekEnd   ? size
                                                   : 0;
    file->position = static_cast<uint64_t>(ClampFilePosition(base, offset, size));
    file->eof = false;
    return 0;
}

size_t ArchiveRead(void* buffer, size_t elementSize, size_t count, FileHandle handle) {
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    OpenFile* file = Lookup(layer.files, handle, kFileTag);
    if (!file || elementSize == 0) return 0;
    if (!file->inArchive) return PlainFileStreamTable().read(buffer, elementSize, count, file->plain);
    if (file->eof) return 0;
    const uint64_t size = file->entry.dataSize;
    if (file->position >= size) {
        file->eof = true;
        return 0;
    }
    const uint64_t wanted = count > SIZE_MAX / elementSize ? SIZE_MAX : count * elementSize;
    const auto bytes = static_cast<size_t>(std::min<uint64_t>(wanted, size - file->position));
    if (file->entry.compressed) {
        if (!file->decoded) return 0; // handed over whole
        std::copy_n(file->decoded.get() + file->position, bytes, static_cast<uint8_t*>(buffer));
    } else if (!ReadStoredFile(layer, *file, buffer, bytes)) {
        return 0;
    }
    file->position += bytes;
    file->eof = false;
    return bytes / elementSize;
}

int ArchiveEof(FileHandle handle) {
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    OpenFile* file = Lookup(layer.files, handle, kFileTag);
    if (!file) return 0;
    return file->inArchive ? (file->eof ? -1 : 0) : PlainFileStreamTable().eof(file->plain);
}

int ArchiveIdle(FileHandle) {
    return 1;
}

int ArchiveChangeDirectory(std::string_view path) {
    return PlainFileStreamTable().changeDirectory(path);
}
int ArchiveGetDirectory(std::string& out) {
    return PlainFileStreamTable().getDirectory(out);
}
int ArchiveGetDirectoryLimited(char* buffer, size_t size) {
    return PlainFileStreamTable().getDirectoryLimited(buffer, size);
}

FileHandle ArchiveFindFirst(std::string_view pattern, FileFindResult* result) {
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    if (auto resolved = ResolveArchivePath(layer, pattern)) {
        const ArchiveRecord& record = *layer.slots[resolved->slot].record;
        const std::string& inner = resolved->inner;
        const size_t cut = LastArchiveSeparator(inner, record.CodePage());
        const std::string folder = cut == std::string::npos ? "" : inner.substr(0, cut);
        const std::string namePattern = cut == std::string::npos ? inner : inner.substr(cut + 1);
        if (auto directory = record.FindDirectory(folder)) {
            auto search = std::make_unique<Search>();
            search->slot = resolved->slot;
            for (const ArchiveEntry& entry : record.List(*directory)) {
                auto name = record.DisplayName(entry);
                if (!name || !MatchFilePattern(namePattern, *name)) continue;
                search->results.push_back({*name, entry.IsDirectory(), entry.IsDirectory() ? 0 : entry.dataSize,
                                           entry.creationTime, entry.lastWriteTime});
            }
            if (MatchFilePattern(namePattern, ".")) search->results.push_back({".", true, 0, 0, 0});
            if (directory->parent != ~0ull && MatchFilePattern(namePattern, ".."))
                search->results.push_back({"..", true, 0, 0, 0});
            if (search->results.empty() || layer.searches.size() >= kMaxSearches) {
                ReleaseSlot(layer, resolved->slot);
                return 0;
            }
            if (result) *result = search->results[0];
            search->next = 1;
            auto freeEntry = std::find(layer.searches.begin(), layer.searches.end(), nullptr);
            if (freeEntry == layer.searches.end()) freeEntry = layer.searches.emplace(layer.searches.end());
            *freeEntry = std::move(search);
            return kSearchTag | static_cast<FileHandle>(freeEntry - layer.searches.begin());
        }
        ReleaseSlot(layer, resolved->slot);
    }
    return PlainFileStreamTable().findFirst(pattern, result);
}

int ArchiveFindNext(FileHandle handle, FileFindResult* result) {
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    if ((handle & kTagMask) != kSearchTag) return PlainFileStreamTable().findNext(handle, result);
    Search* search = Lookup(layer.searches, handle, kSearchTag);
    if (!search || search->next >= search->results.size()) return -1;
    if (result) *result = search->results[search->next];
    ++search->next;
    return 0;
}

int ArchiveFindClose(FileHandle handle) {
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    if ((handle & kTagMask) != kSearchTag) return PlainFileStreamTable().findClose(handle);
    Search* search = Lookup(layer.searches, handle, kSearchTag);
    if (!search) return -1;
    ReleaseSlot(layer, search->slot);
    layer.searches[handle & ~kTagMask].reset();
    return 0;
}

const FileStreamTable kArchiveTable = {ArchiveOpen,         ArchiveClose,
                                       ArchiveTell,         ArchiveSeek,
                                       ArchiveRead,         ArchiveEof,
                                       ArchiveIdle,         ArchiveChangeDirectory,
                                       ArchiveGetDirectory, ArchiveGetDirectoryLimited,
                                       ArchiveFindFirst,    ArchiveFindNext,
                                       ArchiveFindClose};

std::once_flag installed;

bool TableHoldsADefaultSet() {
    const FileStreamTable* table = GetFileStreamTable();
    return table == &PlainFileStreamTable() || table == &kArchiveTable;
}

} // namespace

const FileStreamTable& ArchiveFileStreamTable() {
    return kArchiveTable;
}

void InstallArchiveFileLayer() {
    std::call_once(installed, [] {
        RegisterArchiveStreamTable(&kArchiveTable);
        Layer& layer = TheLayer();
        std::lock_guard lock(layer.mutex);
        if (!layer.archivesOff && GetFileStreamTable() == &PlainFileStreamTable()) SetFileStreamTable(&kArchiveTable);
    });
}

void SetUseArchive(bool on) {
    InstallArchiveFileLayer();
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    if (on == !layer.archivesOff) return;
    const bool heldDefault = TableHoldsADefaultSet();
    layer.archivesOff = !on;
    if (heldDefault) SetFileStreamTable(on ? &kArchiveTable : nullptr);
}

bool ArchivesOn() {
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    return !layer.archivesOff;
}

std::string ArchiveExtension() {
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    return layer.extension;
}

std::optional<std::string> ArchiveKeyString() {
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    return layer.keyPresent ? std::optional<std::string>(layer.key) : std::nullopt;
}

void SetArchiveExtension(std::string_view extension) {
    InstallArchiveFileLayer();
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    if (!extension.empty() && extension.size() <= af::kMaxExtensionLength)
        layer.extension = std::string(extension);
    else
        layer.extension.clear();
    layer.cache.valid = false;
}

void SetArchiveKeyString(std::optional<std::string_view> key) {
    InstallArchiveFileLayer();
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    if (key && !key->empty()) {
        layer.keyPresent = true;
        layer.key = std::string(key->substr(0, af::kMaxKeyStringLength));
    } else {
        layer.keyPresent = false;
        layer.key.clear();
    }
}

bool TakeArchiveFileContent(FileHandle handle, std::unique_ptr<uint8_t[]>& content, uint64_t& size) {
    if (GetFileStreamTable() != &kArchiveTable) return false;
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    OpenFile* file = Lookup(layer.files, handle, kFileTag);
    if (!file || !file->inArchive || !file->entry.compressed || !file->decoded || file->position != 0) return false;
    content = std::move(file->decoded);
    size = file->entry.dataSize;
    file->position = size;
    return true;
}

bool IsPathInArchive(std::string_view path) {
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    auto resolved = ResolveArchivePath(layer, path);
    if (!resolved) return false;
    const bool found = layer.slots[resolved->slot].record->FindFile(resolved->inner).has_value();
    ReleaseSlot(layer, resolved->slot);
    return found;
}

UnopenedArchive ArchiveThatDoesNotOpen(std::string_view path) {
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    const std::optional<GamePathParts> parts = GameFolderResolver().ConfineToBase(path);
    if (layer.archivesOff || !parts) return {};
    UnopenedArchive closed;
    VisitArchiveCandidates(layer, *parts, [&](size_t, const std::string& real) {
        const int slot = OpenArchiveCached(layer, -1, real);
        if (slot < 0) closed.path = real;
        ReleaseSlot(layer, slot);
        return true; // the lookup takes the first that opens
    });
    int error = 0;
    if (const int fd = closed.path.empty() ? -1 : OpenPlainFile(closed.path, O_RDONLY, &error); fd >= 0)
        ::close(fd);
    else if (error != 0)
        closed.openFailure = FileFailureReason(error);
    return closed;
}

void ResetArchiveFileLayer() {
    InstallArchiveFileLayer();
    Layer& layer = TheLayer();
    std::lock_guard lock(layer.mutex);
    const bool heldDefault = TableHoldsADefaultSet();
    layer.extension.clear();
    layer.keyPresent = false;
    layer.key.clear();
    layer.archivesOff = false;
    layer.cache.valid = false;
    ReleaseUnusedArchives(layer);
    if (heldDefault) SetFileStreamTable(&kArchiveTable);
}

} // namespace tarn
