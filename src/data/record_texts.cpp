// The text cells of a database record: reads into a type's shared block, copies, and writes to single cells.
#include "data/record_texts.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "data/data_file_buffer.h"

namespace tarn {

// Filled once by the reads of one type, then only read. The bytes come in pieces, each sized by what
// the records read so far take on average, so a type of alike records needs a few. A piece is at most
// twice the bytes stored so far (and 64 KiB), so records unlike the first cannot make it far too large.
class RecordTexts::Block {
public:
    static constexpr size_t kFirstPieceLimit = 64 * 1024;

    Block(size_t records, size_t count) : cells(new Cell[records * count]), cellCount(records * count), count(count) {}

    // Room for `bytes` more bytes, at most `limit` of which can still come.
    char* Take(size_t bytes, size_t limit) {
        if (bytes > room) {
            const size_t recordsRead = usedCells / count;
            const size_t recordsLeft = cellCount / count - recordsRead;
            // The records left at the average so far (this one's size for the first), with an eighth to spare.
            const size_t average = recordsRead ? (storedBytes + bytes) / (recordsRead + 1) : bytes;
            size_t size = recordsLeft * average;
            size = std::min(size + size / 8, storedBytes * 2 + kFirstPieceLimit);
            size = std::clamp(size, bytes, std::max(limit, bytes));
            pieces.emplace_back(new char[size]);
            next = pieces.back().get();
            room = size;
        }
        char* at = next;
        next += bytes;
        room -= bytes;
        storedBytes += bytes;
        return at;
    }

    std::unique_ptr<Cell[]> cells;
    size_t cellCount;
    size_t count; // texts per record
    size_t usedCells = 0;
    std::vector<std::unique_ptr<char[]>> pieces;
    char* next = nullptr;
    size_t room = 0;
    size_t storedBytes = 0;
    size_t references = 1;
};

void RecordTexts::BlockRef::Retain() {
    ++block_->references;
}

void RecordTexts::BlockRef::Release() {
    if (--block_->references == 0) delete block_;
}

constinit const RecordTexts::Cell RecordTexts::kSharedEmpty[kSharedEmptyCount] = {
    Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(),
    Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(),
    Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty(), Empty()};

RecordTexts::RecordTexts(std::initializer_list<std::string_view> texts) {
    cells_.reserve(texts.size());
    for (std::string_view text : texts)
        push_back(text);
}

RecordTexts& RecordTexts::operator=(const RecordTexts& other) {
    if (this != &other) {
        FreeOwned(0);
        CopyFrom(other);
    }
    return *this;
}

RecordTexts& RecordTexts::operator=(RecordTexts&& other) noexcept {
    if (this != &other) {
        FreeOwned(0);
        TakeFrom(other);
    }
    return *this;
}

RecordTexts& RecordTexts::operator=(std::initializer_list<std::string_view> texts) {
    // Built aside first: the new texts may view the old ones.
    return *this = RecordTexts(texts);
}

void RecordTexts::CopyFrom(const RecordTexts& other) {
    // Cells in the shared block stay shared; the other's own heap blocks are copied.
    block_ = other.block_;
    shared_ = other.shared_;
    sharedCount_ = other.sharedCount_;
    cells_ = other.cells_;
    mayOwn_ = other.mayOwn_;
    if (!mayOwn_) return;
    for (Cell& cell : cells_) {
        if (cell.capacity == 0) continue;
        char* copy = new char[cell.capacity];
        std::memcpy(copy, cell.data, cell.size);
        cell.data = copy;
    }
}

void RecordTexts::TakeFrom(RecordTexts& other) {
    cells_ = std::move(other.cells_);
    block_ = std::move(other.block_);
    shared_ = other.shared_;
    sharedCount_ = other.sharedCount_;
    mayOwn_ = other.mayOwn_;
    other.cells_.clear();
    other.shared_ = nullptr;
    other.sharedCount_ = 0;
    other.mayOwn_ = false;
}

void RecordTexts::FreeOwned(size_t from) {
    if (!mayOwn_) return;
    for (size_t i = from; i < cells_.size(); ++i)
        if (cells_[i].capacity) delete[] cells_[i].data;
}

void RecordTexts::Unshare() {
    if (!shared_) return;
    cells_.assign(shared_, shared_ + sharedCount_);
    shared_ = nullptr;
    sharedCount_ = 0;
}

void RecordTexts::Set(size_t index, std::string_view text) {
    Unshare();
    Cell& cell = cells_[index];
    if (cell.capacity >= text.size() && cell.capacity) {
        // The cell's own block: copy in place (memmove, the text may be a view of this very cell).
        if (!text.empty()) std::memmove(const_cast<char*>(cell.data), text.data(), text.size());
        cell.size = static_cast<uint32_t>(text.size());
        return;
    }
    if (text.empty()) {
        cell = Empty();
        return;
    }
    // Room for a little growth, as a std::string gives, so repeated writes of similar texts reuse it.
    const size_t capacity = std::max<size_t>(text.size(), std::max<size_t>(15, size_t{cell.capacity} * 2));
    char* copy = new char[capacity];
    std::memcpy(copy, text.data(), text.size());
    if (cell.capacity) delete[] cell.data;
    mayOwn_ = true;
    cell = Cell{copy, static_cast<uint32_t>(text.size()), static_cast<uint32_t>(capacity)};
}

void RecordTexts::resize(size_t count) {
    if (count == size()) return;
    if ((shared_ == kSharedEmpty || empty()) && count <= kSharedEmptyCount) {
        FreeOwned(0);
        cells_.clear();
        mayOwn_ = false;
        block_.reset();
        shared_ = count ? kSharedEmpty : nullptr;
        sharedCount_ = count;
        return;
    }
    Unshare();
    if (count < cells_.size()) FreeOwned(count);
    cells_.resize(count, Empty());
}

void RecordTexts::push_back(std::string_view text) {
    Unshare();
    cells_.push_back(Empty());
    Set(cells_.size() - 1, text);
}

void RecordTexts::assign(size_t count, std::string_view text) {
    // Built aside first: the text may view one of the old ones.
    RecordTexts fresh(count);
    for (size_t i = 0; i < count && !text.empty(); ++i)
        fresh.Set(i, text);
    *this = std::move(fresh);
}

RecordTexts::BlockRef RecordTexts::MakeBlock(size_t records, size_t count) {
    if (records == 0 || count == 0) return BlockRef();
    return BlockRef(new Block(records, count));
}

bool RecordTexts::ReadInto(DataFileBuffer& cursor, size_t count, const BlockRef& textBlock) {
    Block* block = textBlock.get();
    FreeOwned(0);
    cells_.clear();
    shared_ = nullptr;
    sharedCount_ = 0;
    block_.reset();
    mayOwn_ = false;
    if (count == 0) return true;
    if (!block || count > block->cellCount - block->usedCells || cursor.MeasureOnly()) {
        // Not a block made for this read (or no image): the texts take cells of their own.
        resize(count);
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            if (!cursor.ReadString(text)) return false;
            Set(i, text);
        }
        return true;
    }
    Cell* cells = block->cells.get() + block->usedCells;
    // The record's texts lie back to back in the image: each is noted as an offset from the first, and
    // all of them then go into the block in one copy.
    const uint8_t* image = cursor.Data();
    const size_t size = cursor.Size();
    const size_t start = cursor.Position();
    size_t end = start;
    bool whole = !cursor.ShortRead() && start <= size;
    size_t read = 0;
    for (; whole && read < count; ++read) {
        uint32_t length = 0;
        if (size - end >= 4) {
            std::memcpy(&length, image + end, 4);
            if constexpr (std::endian::native == std::endian::big) length = __builtin_bswap32(length);
        }
        // A stored string always holds at least its terminating zero.
        if (length == 0 || length > size - end - 4) {
            whole = false;
            break;
        }
        const size_t at = end + 4;
        const char* text = reinterpret_cast<const char*>(image + at);
        // Most texts are short: a plain scan beats the call.
        size_t textSize = 0;
        if (length <= 16) {
            while (textSize < length && text[textSize])
                ++textSize;
        } else {
            textSize = strnlen(text, length);
        }
        // Until the copy below, a cell's data holds the text's offset from `start`.
        cells[read] = Cell{reinterpret_cast<const char*>(at - start), static_cast<uint32_t>(textSize), 0};
        end = at + length;
    }
    if (whole) {
        cursor.SetPosition(end);
    } else {
        cursor.SetPosition(size);
        cursor.MarkShortRead();
    }
    const size_t bytes = end - start;
    char* to = read ? block->Take(bytes, cursor.Size() - start) : nullptr;
    if (read) std::memcpy(to, cursor.Data() + start, bytes);
    for (size_t i = 0; i < count; ++i) {
        Cell& cell = cells[i];
        if (i >= read || cell.size == 0)
            cell = Empty();
        else
            cell.data = to + reinterpret_cast<size_t>(cell.data);
    }
    block->usedCells += count;
    shared_ = cells;
    sharedCount_ = count;
    block_ = textBlock;
    return whole;
}

bool operator==(const RecordTexts& a, const RecordTexts& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const RecordTexts& a, const std::vector<std::string>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace tarn
