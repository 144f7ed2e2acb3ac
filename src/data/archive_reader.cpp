// Opening a data archive and reading its tables and files, every offset and size checked against the archive.
#include "data/archive_reader.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/archive_lz.h"
#include "platform/files/mapping_guard.h"
#include "platform/files/plain_file.h"
#include "platform/files/write_watch.h"

namespace tarn {

namespace af = archive_format;

namespace {

// What a write of a file's bytes changes of what the system shows of it: its identity, size and modification time.
// The change time is left out: a change of mode, owner or links moves it too, and leaves every byte as it was.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    explicit FileStamp(const struct stat& info)
        : device(info.st_dev), inode(info.st_ino), size(info.st_size), modified(info.st_mtim) {}
    bool SameFileAndSize(const FileStamp& other) const {
        return device == other.device && inode == other.inode && size == other.size;
    }
    bool SameModification(const FileStamp& other) const {
        return modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

// Mapped, entries are deciphered straight from the file's cached pages into the reader's buffer: one pass instead of
// the kernel's copy and a second one over the bytes. A copy out of the mapping runs guarded, since another process
// (or the game's own download) may cut the file short under it; where the mapping or the guard is missing, reads are
// positioned reads, which only come back short.
class FileSource final : public ArchiveSource {
public:
    // `watch`: begun before `stamp` was taken. `mapped`: the whole file mapped read-only, or null.
    FileSource(int fd, std::string path, std::unique_ptr<FileWriteWatch> watch, const FileStamp& stamp,
               const uint8_t* mapped)
        : fd_(fd), path_(std::move(path)), watch_(std::move(watch)), stamp_(stamp), mapped_(mapped) {}
    ~FileSource() override {
        if (mapped_) ::munmap(const_cast<uint8_t*>(mapped_), static_cast<size_t>(Size()));
        ::close(fd_);
    }
    uint64_t Size() const override { return static_cast<uint64_t>(stamp_.size); }
    bool UseInPlace(uint64_t position, size_t size, void (*use)(const uint8_t*, void*), void* context) const override {
        if (!mapped_ || position > Size() || size > Size() - position) return false;
        struct Call {
            const uint8_t* bytes;
            void (*use)(const uint8_t*, void*);
            void* context;
        } call{mapped_ + position, use, context};
        const auto run = [](void* c) {
            const auto& made = *static_cast<const Call*>(c);
            made.use(made.bytes, made.context);
        };
        return GuardedMappingRead(call.bytes, size, run, &call) && Unchanged();
    }
    bool ReadAt(uint64_t position, void* buffer, size_t size) const override {
        if (position > Size() || size > Size() - position) return false;
        auto* out = static_cast<uint8_t*>(buffer);
        for (size_t left = size; left > 0;) {
            const ssize_t got = ::pread(fd_, out, left, static_cast<off_t>(position));
            if (got <= 0) return false;
            out += got;
            position += static_cast<uint64_t>(got);
            left -= static_cast<size_t>(got);
        }
        return size == 0 || Unchanged();
    }
    bool Changed() const override {
        struct stat info {};
        return !Unchanged() || ::stat(path_.c_str(), &info) != 0 || info.st_dev != stamp_.device ||
               info.st_ino != stamp_.inode;
    }
    bool ChangesJudgedByTimes() const override { return !watch_->Watching(); }

private:
    // Bytes read after a write or a cut are what the file holds now, which the header block read at opening no
    // longer describes. Which kind of change came is the system's to say, not a clock's: a write or a cut of the
    // file (inotify's IN_MODIFY, watched from before the stamp was taken, so none falls between) against a change of
    // its metadata alone (mode, owner, links, times), which leaves every byte as it was and is not even watched. So
    // a touch, chmod or link fails no read however often it comes and however slow the read, and a write whose
    // times are set back afterwards is a write all the same. The system reports a write as its call returns: a read
    // that overlaps a write still under way is caught by the check after it. It also counts a change of the
    // modification time alone (touch -m) as a write.
    // Only the open descriptor is asked here, and its identity never changes: the size tells a cut or a growth. A
    // replacement under the path leaves the descriptor on the old file, whose bytes stay as they were; Changed() sees
    // it through the path.
    // Where no watch can be had, what a write changes is compared instead: the size and the modification time. A
    // change of mode, owner, links or access time then still fails no read; one of the modification time does. A
    // write that keeps the size and leaves the modification time as it was (set back afterwards, or a clock too
    // coarse to tell it from the write before the stamp) then goes unseen.
    bool Unchanged() const {
        struct stat info {};
        if (::fstat(fd_, &info) != 0 || !FileStamp(info).SameFileAndSize(stamp_)) return false;
        return watch_->Watching() ? !watch_->Written() : FileStamp(info).SameModification(stamp_);
    }
    int fd_;
    std::string path_;
    std::unique_ptr<FileWriteWatch> watch_;
    FileStamp stamp_;
    const uint8_t* mapped_;
};

class MemorySource final : public ArchiveSource {
public:
    explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(uint64_t position, void* buffer, size_t size) const override {
        if (position > bytes_.size() || size > bytes_.size() - position) return false;
        if (size) std::memcpy(buffer, bytes_.data() + position, size);
        return true;
    }
    bool UseInPlace(uint64_t position, size_t size, void (*use)(const uint8_t*, void*), void* context) const override {
        if (position > bytes_.size() || size > bytes_.size() - position) return false;
        use(bytes_.data() + position, context);
        return true;
    }

private:
    std::vector<uint8_t> bytes_;
};

uint64_t Le(const uint8_t* p, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value |= static_cast<uint64_t>(p[i]) << (8 * i);
    return value;
}

// True when [offset, offset + size) lies inside [0, limit).
bool Fits(uint64_t offset, uint64_t size, uint64_t limit) {
    return offset <= limit && size <= limit - offset;
}

} // namespace

std::unique_ptr<ArchiveSource> OpenArchiveSourceFile(const std::string& realPath) {
    // A FIFO under the archive's name would hold the open for good: only a plain file counts as an archive.
    const int fd = OpenPlainFile(realPath, O_RDONLY);
    if (fd < 0) return nullptr;
    // Watched before the stamp is taken, so that no write after it goes unseen.
    auto watch = std::make_unique<FileWriteWatch>(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return nullptr;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    const uint8_t* mapped = nullptr;
    if (size > 0 && size <= SIZE_MAX) {
        void* map = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) mapped = static_cast<const uint8_t*>(map);
    }
    return std::make_unique<FileSource>(fd, realPath, std::move(watch), FileStamp(info), mapped);
}

std::unique_ptr<ArchiveSource> MakeArchiveSourceMemory(std::vector<uint8_t> bytes) {
    return std::make_unique<MemorySource>(std::move(bytes));
}

std::unique_ptr<ArchiveRecord> ArchiveRecord::Open(std::unique_ptr<ArchiveSource> source,
                                                   std::optional<std::string_view> keyString, bool* changed) {
    if (changed) *changed = false;
    if (!source) return nullptr;
    std::unique_ptr<ArchiveRecord> record(new ArchiveRecord());
    record->source_ = std::move(source);
    if (record->ReadHeader(keyString)) return record;
    if (changed) *changed = record->Changed();
    return nullptr;
}

bool ArchiveRecord::ReadDeciphered(uint64_t position, void* buffer, size_t size, uint64_t phase) const {
    struct Decipher {
        uint8_t* out;
        size_t size;
        uint64_t phase;
        const ArchiveKey& key;
    } decipher{static_cast<uint8_t*>(buffer), size, phase, key_};
    const auto copy = [](const uint8_t* bytes, void* context) {
        const auto& d = *static_cast<const Decipher*>(context);
        XorArchiveCopy({d.out, d.size}, bytes, d.phase, d.key);
    };
    if (source_->UseInPlace(position, size, copy, &decipher)) return true;
    // In pieces that stay in the cache between the read and the deciphering, and large enough that a read's own
    // cost (a system call, and the check of the file after it) stays small beside its copy.
    constexpr size_t kPiece = 512 * 1024;
    auto* out = static_cast<uint8_t*>(buffer);
    for (size_t done = 0; done < size;) {
        const size_t n = std::min(kPiece, size - done);
        if (!source_->ReadAt(position + done, out + done, n)) return false;
        XorArchiveData({out + done, n}, phase + done, key_);
        done += n;
    }
    return true;
}

bool ArchiveRecord::ReadHeader(std::optional<std::string_view> keyString) {
    uint8_t head[af::kHeaderSizeV6] = {};
    key_ = DeriveArchiveKey(keyString);
    if (!ReadDeciphered(0, head, 4, 0)) return false;
    if (Le(head, 2) != af::kMagic) {
        key_ = FallbackArchiveKey();
        if (!ReadDeciphered(0, head, 4, 0) || Le(head, 2) != af::kMagic) return false;
    }
    header_.version = static_cast<uint16_t>(Le(head + 2, 2));
    if (header_.version < 1 || header_.version > af::kMaxVersion) return false;
    const size_t headerSize = header_.version >= 6   ? af::kHeaderSizeV6
                              : header_.version >= 4 ? af::kHeaderSizeV4
                                                     : af::kHeaderSizeV1;
    if (!ReadDeciphered(4, head + 4, headerSize - 4, 4)) return false;
    header_.headBlockSize = Le(head + 4, 4);
    if (header_.version >= 6) {
        header_.dataStart = Le(head + 8, 8);
        header_.headBlockPosition = Le(head + 16, 8);
        header_.fileTableOffset = Le(head + 24, 8);
        header_.directoryTableOffset = Le(head + 32, 8);
        header_.codePage = NormalizeArchiveCodePage(Le(head + 40, 8));
        entrySize_ = af::kEntrySizeV6;
        directorySize_ = af::kDirectorySizeV6;
    } else {
        header_.dataStart = Le(head + 8, 4);
        header_.headBlockPosition = Le(head + 12, 4);
        header_.fileTableOffset = Le(head + 16, 4);
        header_.directoryTableOffset = Le(head + 20, 4);
        header_.codePage = header_.version >= 4 ? NormalizeArchiveCodePage(Le(head + 24, 4)) : af::kDefaultCodePage;
        entrySize_ = header_.version == 1 ? af::kEntrySizeV1 : af::kEntrySizeV2;
        directorySize_ = af::kDirectorySizeV1;
    }
    const uint64_t archiveSize = source_->Size();
    if (!Fits(header_.headBlockPosition, header_.headBlockSize, archiveSize) || header_.dataStart > archiveSize ||
        header_.fileTableOffset > header_.headBlockSize || header_.directoryTableOffset > header_.headBlockSize)
        return false;
    block_.resize(static_cast<size_t>(header_.headBlockSize));
    const uint64_t blockPhase = header_.version >= 5 ? 0 : header_.headBlockPosition;
    if (!ReadDeciphered(header_.headBlockPosition, block_.data(), block_.size(), blockPhase)) return false;
    // The root directory must be readable, or nothing in the archive can be found.
    return DirectoryAt(0).has_value();
}

std::optional<ArchiveEntry> ArchiveRecord::EntryAt(uint64_t offset) const {
    const uint64_t tableSize = header_.headBlockSize - header_.fileTableOffset;
    if (!Fits(offset, entrySize_, tableSize)) return std::nullopt;
    const uint8_t* p = block_.data() + header_.fileTableOffset + offset;
    ArchiveEntry entry;
    entry.offset = offset;
    const size_t w = header_.version >= 6 ? 8 : 4;
    entry.nameOffset = Le(p, w);
    entry.attributes = Le(p + w, w);
    p += 2 * w;
    entry.creationTime = Le(p, 8);
    entry.lastAccessTime = Le(p + 8, 8);
    entry.lastWriteTime = Le(p + 16, 8);
    p += 24;
    entry.dataAddress = Le(p, w);
    entry.dataSize = Le(p + w, w);
    if (header_.version >= 2) {
        entry.packedSize = Le(p + 2 * w, w);
        const uint64_t stored = w == 8 ? ~0ull : 0xFFFFFFFFull;
        entry.compressed = entry.packedSize != stored;
    }
    return entry;
}

std::optional<ArchiveDirectory> ArchiveRecord::DirectoryAt(uint64_t offset) const {
    const uint64_t tableSize = header_.headBlockSize - header_.directoryTableOffset;
    if (!Fits(offset, directorySize_, tableSize)) return std::nullopt;
    const uint8_t* p = block_.data() + header_.directoryTableOffset + offset;
    const size_t w = header_.version >= 6 ? 8 : 4;
    ArchiveDirectory directory;
    directory.offset = offset;
    directory.ownEntry = Le(p, w);
    directory.parent = Le(p + w, w);
    if (w == 4 && directory.parent == 0xFFFFFFFFull) directory.parent = ~0ull;
    directory.fileCount = Le(p + 2 * w, w);
    directory.firstEntry = Le(p + 3 * w, w);
    return directory;
}

std::optional<std::string> ArchiveRecord::DisplayName(const ArchiveEntry& entry) const {
    if (!Fits(entry.nameOffset, 4, block_.size())) return std::nullopt;
    const uint64_t words = Le(block_.data() + entry.nameOffset, 2);
    if (!Fits(entry.nameOffset + 4, words * 8, block_.size())) return std::nullopt;
    const char* display = reinterpret_cast<const char*>(block_.data() + entry.nameOffset + 4 + words * 4);
    return std::string(display, strnlen(display, words * 4));
}

std::vector<ArchiveEntry> ArchiveRecord::List(const ArchiveDirectory& directory) const {
    std::vector<ArchiveEntry> entries;
    const uint64_t tableSize = header_.headBlockSize - header_.fileTableOffset;
    if (directory.fileCount > tableSize / entrySize_ ||
        !Fits(directory.firstEntry, directory.fileCount * entrySize_, tableSize))
        return entries;
    entries.reserve(static_cast<size_t>(directory.fileCount));
    for (uint64_t i = 0; i < directory.fileCount; ++i)
        entries.push_back(*EntryAt(directory.firstEntry + i * entrySize_));
    return entries;
}

bool ArchiveRecord::NameMatches(uint64_t nameOffset, const ArchiveSearchName& name) const {
    if (!Fits(nameOffset, 4 + name.words.size(), block_.size())) return false;
    const uint8_t* p = block_.data() + nameOffset;
    return Le(p, 2) == name.wordCount && Le(p + 2, 2) == name.byteSum &&
           std::memcmp(p + 4, name.words.data(), name.words.size()) == 0;
}

std::optional<ArchiveEntry> ArchiveRecord::FindInDirectory(const ArchiveDirectory& directory, std::string_view name,
                                                           bool wantDirectory) const {
    const ArchiveSearchName search = MakeArchiveSearchName(name, header_.codePage);
    for (const ArchiveEntry& entry : List(directory))
        if (entry.IsDirectory() == wantDirectory && NameMatches(entry.nameOffset, search)) return entry;
    return std::nullopt;
}

std::optional<ArchiveDirectory> ArchiveRecord::FindDirectory(std::string_view folderPath) const {
    std::optional<ArchiveDirectory> current = DirectoryAt(0);
    size_t start = 0;
    while (current && start <= folderPath.size()) {
        size_t end = NextArchiveSeparator(folderPath, start, header_.codePage);
        if (end == std::string_view::npos) end = folderPath.size();
        const std::string_view component = folderPath.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (current->parent == ~0ull) return std::nullopt;
            current = DirectoryAt(current->parent);
            continue;
        }
        const auto entry = FindInDirectory(*current, component, true);
        if (!entry) return std::nullopt;
        current = DirectoryAt(entry->dataAddress);
    }
    return current;
}

std::optional<ArchiveEntry> ArchiveRecord::FindFile(std::string_view path) const {
    const size_t cut = LastArchiveSeparator(path, header_.codePage);
    const std::string_view folder = cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
    const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    if (name.empty()) return std::nullopt;
    const auto directory = FindDirectory(folder);
    if (!directory) return std::nullopt;
    return FindInDirectory(*directory, name, false);
}

bool ArchiveRecord::DataRangeFits(const ArchiveEntry& entry, uint64_t size) const {
    const uint64_t archiveSize = source_->Size();
    return Fits(header_.dataStart, 0, archiveSize) && Fits(entry.dataAddress, size, archiveSize - header_.dataStart);
}

uint64_t ArchiveRecord::FilePhase(const ArchiveEntry& entry, uint64_t offset) const {
    // From version 5 a file deciphers the same wherever it lies: its phase depends on its size only.
    return header_.version >= 5 ? entry.dataSize + offset : header_.dataStart + entry.dataAddress + offset;
}

bool ArchiveRecord::ReadStored(const ArchiveEntry& entry, uint64_t offset, void* buffer, size_t size) const {
    if (entry.compressed || !Fits(offset, size, entry.dataSize) || !DataRangeFits(entry, entry.dataSize)) return false;
    return ReadDeciphered(header_.dataStart + entry.dataAddress + offset, buffer, size, FilePhase(entry, offset));
}

// Checked before anything is allocated for the entry.
bool ArchiveRecord::WholeFits(const ArchiveEntry& entry) const {
    if (entry.IsDirectory() || entry.dataSize > af::kMaxDecodedSize) return false;
    if (!entry.compressed) return DataRangeFits(entry, entry.dataSize);
    return entry.packedSize >= kArchiveLzHeadSize && DataRangeFits(entry, entry.packedSize) &&
           entry.dataSize <= entry.packedSize * af::kMaxLzExpansion;
}

bool ArchiveRecord::ReadWholeTo(const ArchiveEntry& entry, uint8_t* out) const {
    if (!entry.compressed) return ReadStored(entry, 0, out, static_cast<size_t>(entry.dataSize));
    // The packed bytes are all overwritten by the read: no zeroing.
    const auto packedSize = static_cast<size_t>(entry.packedSize);
    std::unique_ptr<uint8_t[]> packed(new uint8_t[packedSize]);
    if (!ReadDeciphered(header_.dataStart + entry.dataAddress, packed.get(), packedSize, FilePhase(entry, 0)))
        return false;
    return DecodeArchiveLz({packed.get(), packedSize}, {out, static_cast<size_t>(entry.dataSize)});
}

bool ArchiveRecord::ReadWhole(const ArchiveEntry& entry, std::vector<uint8_t>& out) const {
    out.clear();
    if (!WholeFits(entry)) return false;
    out.resize(static_cast<size_t>(entry.dataSize));
    if (ReadWholeTo(entry, out.data())) return true;
    out.clear();
    return false;
}

bool ArchiveRecord::ReadWholeInto(const ArchiveEntry& entry, std::unique_ptr<uint8_t[]>& out) const {
    out.reset();
    if (!WholeFits(entry)) return false;
    out.reset(new uint8_t[static_cast<size_t>(entry.dataSize)]);
    if (ReadWholeTo(entry, out.get())) return true;
    out.reset();
    return false;
}

} // namespace tarn
