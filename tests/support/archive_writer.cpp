// Writes data archives of every version for tests, tools, fuzz seeds and benchmarks.
#include "archive_writer.h"

#include <deque>
#include <map>
#include <memory>

#include "data/archive_format.h"
#include "lz_encoder.h"

namespace tarn::test {

namespace af = archive_format;

namespace {

// One folder or file of the tree being written. directory defaults to true because Child only ever
// makes folders. file points at the caller's spec, so specs must live until BuildArchive returns.
// entryOffset is the node's byte position in the file table, and directoryOffset its position in
// the directory table (folders only).
struct Node {
    std::string name;
    bool directory = true;
    const ArchiveFileSpec* file = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    uint64_t entryOffset = 0;
    uint64_t directoryOffset = 0;
    // Only folders match by name. A file leaf with the same name is never reused, so a new folder
    // is appended beside it.
    Node* Child(const std::string& childName) {
        for (auto& child : children)
            if (child->directory && child->name == childName) return child.get();
        children.push_back(std::make_unique<Node>());
        children.back()->name = childName;
        return children.back().get();
    }
};

// Appends value little-endian in width bytes, dropping higher bytes: for example, Put(out, 0x1234,
// 2) appends 0x34 then 0x12.
void Put(std::vector<uint8_t>& out, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Writes the same little-endian form over existing bytes; out must already reach at + width.
void PutAt(std::vector<uint8_t>& out, size_t at, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A name record holds the search word count and byte sum (2 bytes each), then the search words.
// After them comes the display name, zero-padded or cut to the search words' length. The return
// value is the record's offset in names, which entries store.
uint64_t AddName(std::vector<uint8_t>& names, const std::string& name, uint32_t codePage) {
    const uint64_t offset = names.size();
    const ArchiveSearchName search = MakeArchiveSearchName(name, codePage);
    Put(names, search.wordCount, 2);
    Put(names, search.byteSum, 2);
    names.insert(names.end(), search.words.begin(), search.words.end());
    std::string display = name;
    display.resize(search.words.size(), '\0');
    names.insert(names.end(), display.begin(), display.end());
    return offset;
}

} // namespace

std::vector<uint8_t> BuildArchive(const std::vector<ArchiveFileSpec>& files, const ArchiveWriterOptions& options) {
    const int version = options.version;
    // Field width: from version 6 every offset and size field is 8 bytes, before that 4.
    const size_t w = version >= 6 ? 8 : 4;
    const size_t headerSize = version >= 6 ? af::kHeaderSizeV6 : version >= 4 ? af::kHeaderSizeV4 : af::kHeaderSizeV1;
    const size_t entrySize = version >= 6 ? af::kEntrySizeV6 : version >= 2 ? af::kEntrySizeV2 : af::kEntrySizeV1;
    const size_t directorySize = version >= 6 ? af::kDirectorySizeV6 : af::kDirectorySizeV1;
    // The code page is stored only from version 4. Older versions are written with the format's
    // default page.
    const uint32_t codePage = version >= 4 ? options.codePage : af::kDefaultCodePage;
    // The all-ones value of the field width marks "none". It is used for a directory's packed
    // size, the root's parent and the packed size of a stored file.
    const uint64_t allBits = w == 8 ? ~0ull : 0xFFFFFFFFull;

    // The folder tree, in the order the paths were given.
    Node root;
    // Each segment before a slash becomes a folder, made once and shared by later paths. A
    // non-empty last segment becomes a file leaf. A path ending in "/" only makes folders, and the
    // same file path given twice makes two leaves.
    for (const auto& file : files) {
        Node* folder = &root;
        size_t start = 0;
        for (;;) {
            const size_t slash = file.path.find('/', start);
            if (slash == std::string::npos) break;
            folder = folder->Child(file.path.substr(start, slash - start));
            start = slash + 1;
        }
        if (start < file.path.size()) {
            folder->children.push_back(std::make_unique<Node>());
            Node* leaf = folder->children.back().get();
            leaf->name = file.path.substr(start);
            leaf->directory = false;
            leaf->file = &file;
        }
    }

    // Data area: each file's stored bytes (LZ blocks for compressed ones).
    std::vector<uint8_t> dataArea;
    // Keyed by file node: the address in dataArea and the packed size, or allBits when the bytes
    // are stored as given.
    std::map<const Node*, std::pair<uint64_t, uint64_t>> stored; // address, packed size (all bits: stored)
    std::vector<std::pair<const Node*, size_t>> dataOrder;

    // Tables, breadth first: each folder's entries follow one another.
    std::vector<uint8_t> names, fileTable, directoryTable;
    // The root's empty name goes first, at offset 0, which the nameOffsets entry for the root
    // below relies on.
    AddName(names, "", codePage);
    std::deque<Node*> queue{&root};
    std::vector<Node*> folders;
    uint64_t nextDirectory = 0;
    root.directoryOffset = nextDirectory;
    nextDirectory += directorySize;
    // The root's own entry takes the first slot of the file table, so children start at entrySize.
    root.entryOffset = 0;
    fileTable.resize(entrySize); // the root's own entry, filled below
    std::map<const Node*, uint64_t> nameOffsets;
    nameOffsets[&root] = 0;
    std::map<const Node*, uint64_t> firstEntry;
    std::map<const Node*, const Node*> parents;
    // Breadth-first order gives each folder's children consecutive entries. A directory record can
    // then point to its first child entry and give a count. Folders are recorded in the order they
    // leave the queue, and the directory records follow that order.
    while (!queue.empty()) {
        Node* folder = queue.front();
        queue.pop_front();
        folders.push_back(folder);
        firstEntry[folder] = fileTable.size();
        for (auto& child : folder->children) {
            child->entryOffset = fileTable.size();
            fileTable.resize(fileTable.size() + entrySize);
            nameOffsets[child.get()] = AddName(names, child->name, codePage);
            if (child->directory) {
                child->directoryOffset = nextDirectory;
                nextDirectory += directorySize;
                parents[child.get()] = folder;
                queue.push_back(child.get());
            } else {
                const auto& bytes = child->file->bytes;
                // Version 1 stores only, so the compress flag is ignored there.
                const bool compress = child->file->compress && version >= 2;
                const uint64_t address = dataArea.size();
                std::vector<uint8_t> block = compress ? EncodeArchiveLz(bytes) : bytes;
                dataOrder.emplace_back(child.get(), dataArea.size());
                dataArea.insert(dataArea.end(), block.begin(), block.end());
                stored[child.get()] = {address, compress ? block.size() : allBits};
            }
        }
    }

    // Entry layout, in order: name offset (w bytes), then attribute (the directory attribute or
    // 0x20), then three 8-byte times (fileTime, +1, +2). A folder follows these with its directory
    // offset, 0 and, from version 2, allBits. A file follows them with its data address, original
    // size and, from version 2, its packed size or allBits.
    auto writeEntry = [&](const Node* node) {
        std::vector<uint8_t> e;
        Put(e, nameOffsets[node], w);
        Put(e, node->directory ? af::kDirectoryAttribute : 0x20, w);
        Put(e, options.fileTime, 8);
        Put(e, options.fileTime + 1, 8);
        Put(e, options.fileTime + 2, 8);
        if (node->directory) {
            Put(e, node->directoryOffset, w);
            Put(e, 0, w);
            if (version >= 2) Put(e, allBits, w);
        } else {
            Put(e, stored[node].first, w);
            Put(e, node->file->bytes.size(), w);
            if (version >= 2) Put(e, stored[node].second, w);
        }
        std::copy(e.begin(), e.end(), fileTable.begin() + static_cast<ptrdiff_t>(node->entryOffset));
    };
    writeEntry(&root);
    directoryTable.resize(nextDirectory);
    // Each folder's children get their entries here. The folder's directory record then holds its
    // own entry offset and its parent's directory offset (allBits for the root), then its child
    // count and its first child entry offset (0 when empty).
    for (const Node* folder : folders) {
        for (const auto& child : folder->children)
            writeEntry(child.get());
        const size_t at = folder->directoryOffset;
        PutAt(directoryTable, at, folder->entryOffset, w);
        PutAt(directoryTable, at + w, folder == &root ? allBits : parents[folder]->directoryOffset, w);
        PutAt(directoryTable, at + 2 * w, folder->children.size(), w);
        PutAt(directoryTable, at + 3 * w, folder->children.empty() ? 0 : firstEntry[folder], w);
    }

    // The header block is names, then the file table, then the directory table. The table offsets
    // in the header count from the start of this block.
    std::vector<uint8_t> block = names;
    const uint64_t fileTableOffset = block.size();
    block.insert(block.end(), fileTable.begin(), fileTable.end());
    const uint64_t directoryTableOffset = block.size();
    block.insert(block.end(), directoryTable.begin(), directoryTable.end());

    // The data area follows the header directly, and the header block follows the data area.
    const uint64_t dataStart = headerSize;
    const uint64_t blockPosition = dataStart + dataArea.size();
    std::vector<uint8_t> header;
    Put(header, af::kMagic, 2);
    Put(header, static_cast<uint64_t>(version), 2);
    Put(header, block.size(), 4);
    Put(header, dataStart, w);
    Put(header, blockPosition, w);
    Put(header, fileTableOffset, w);
    Put(header, directoryTableOffset, w);
    if (version >= 4) Put(header, codePage, w);

    // With fallbackKey, the given key is not used at all.
    const ArchiveKey key = options.fallbackKey ? FallbackArchiveKey() : DeriveArchiveKey(options.key);
    XorArchiveData(header, 0, key);
    // Each file is enciphered on its own, over its stored bytes: the original size when stored,
    // the packed size when compressed. From version 5 the phase is the file's original size,
    // before that its absolute position. For example, a version-4 file at data address 100 starts
    // its phase at headerSize + 100.
    for (const auto& [node, address] : dataOrder) {
        const uint64_t size = stored[node].second == allBits ? node->file->bytes.size() : stored[node].second;
        const uint64_t phase = version >= 5 ? node->file->bytes.size() : dataStart + address;
        XorArchiveData(std::span<uint8_t>(dataArea).subspan(address, size), phase, key);
    }
    // Like file data, the block's phase is 0 from version 5 and its file position before.
    XorArchiveData(block, version >= 5 ? 0 : blockPosition, key);

    std::vector<uint8_t> archive = header;
    archive.insert(archive.end(), dataArea.begin(), dataArea.end());
    archive.insert(archive.end(), block.begin(), block.end());
    return archive;
}

} // namespace tarn::test
