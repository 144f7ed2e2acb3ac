// RecordTexts: the text cells of one database record, those read from a file sharing one block per type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

class DataFileBuffer;

// A database holds hundreds of thousands of text cells. Kept as one std::string each, loading a
// database was one heap block per cell. Here a type read from a file keeps all its texts in one Block:
// the cells of every record, then the bytes they show, read-only and shared by the records (and by
// copies of them), which count their references. A record whose texts change first takes its cells into a vector
// of its own; a written cell then has its own heap block, reused by later writes that fit, as a
// std::string's would be. Copies share the block and copy the written cells, so a cell never outlives
// the bytes it shows.
class RecordTexts {
public:
    class Block;

    // A counted reference to a Block. Main thread only, as the databases are: the count is a plain
    // integer, since a locked count per record cost a fifth of a database load.
    class BlockRef {
    public:
        BlockRef() = default;
        explicit BlockRef(Block* block) : block_(block) {} // takes over the block's first reference
        BlockRef(const BlockRef& other) : block_(other.block_) {
            if (block_) Retain();
        }
        BlockRef(BlockRef&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
        BlockRef& operator=(BlockRef other) noexcept {
            std::swap(block_, other.block_);
            return *this;
        }
        ~BlockRef() {
            if (block_) Release();
        }
        Block* get() const { return block_; }
        explicit operator bool() const { return block_ != nullptr; }
        void reset() { *this = BlockRef(); }

    private:
        void Retain();
        void Release();
        Block* block_ = nullptr;
    };

    // Writable access to one cell: reads as the text, assigns a new one.
    class CellRef {
    public:
        CellRef& operator=(std::string_view text) {
            owner_->Set(index_, text);
            return *this;
        }
        CellRef& operator=(const CellRef& other) { return *this = other.view(); }
        std::string_view view() const { return std::as_const(*owner_)[index_]; }
        operator std::string_view() const { return view(); }
        operator std::string() const { return std::string(view()); }
        friend bool operator==(const CellRef& cell, std::string_view text) { return cell.view() == text; }
        friend std::ostream& operator<<(std::ostream& out, const CellRef& cell) { return out << cell.view(); }

    private:
        friend class RecordTexts;
        CellRef(RecordTexts* owner, size_t index) : owner_(owner), index_(index) {}
        RecordTexts* owner_;
        size_t index_;
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;
        const_iterator() = default;
        std::string_view operator*() const { return (*owner_)[index_]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }

    private:
        friend class RecordTexts;
        const_iterator(const RecordTexts* owner, size_t index) : owner_(owner), index_(index) {}
        const RecordTexts* owner_ = nullptr;
        size_t index_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string_view;

    RecordTexts() = default;
    explicit RecordTexts(size_t count) { resize(count); }
    RecordTexts(std::initializer_list<std::string_view> texts);
    RecordTexts(const RecordTexts& other) { CopyFrom(other); }
    RecordTexts(RecordTexts&& other) noexcept { TakeFrom(other); }
    RecordTexts& operator=(const RecordTexts& other);
    RecordTexts& operator=(RecordTexts&& other) noexcept;
    RecordTexts& operator=(std::initializer_list<std::string_view> texts);
    ~RecordTexts() { FreeOwned(0); }

    size_t size() const { return shared_ ? sharedCount_ : cells_.size(); }
    bool empty() const { return size() == 0; }
    std::string_view operator[](size_t index) const {
        const Cell& cell = (shared_ ? shared_ : cells_.data())[index];
        return {cell.data, cell.size};
    }
    CellRef operator[](size_t index) { return CellRef(this, index); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // Replaces one text. No allocation when the cell's own block holds it already.
    void Set(size_t index, std::string_view text);
    // Grows with empty texts or drops the last ones.
    void resize(size_t count);
    void clear() { resize(0); }
    void push_back(std::string_view text);
    void emplace_back() { push_back({}); }
    void assign(size_t count, std::string_view text);

    // The block for the texts of `records` records of `count` texts each; null when they hold none.
    static BlockRef MakeBlock(size_t records, size_t count);
    // Reads `count` stored strings from `cursor` into the next free part of `block`, which the record
    // then shares; a text is the stored bytes up to the first zero. False on a short read, the rest of
    // the texts then empty.
    bool ReadInto(DataFileBuffer& cursor, size_t count, const BlockRef& block);

    friend bool operator==(const RecordTexts& a, const RecordTexts& b);
    friend bool operator==(const RecordTexts& a, const std::vector<std::string>& b);

private:
    // A text: `capacity` > 0 when `data` is a heap block of that many bytes this cell owns; else the
    // bytes are the shared block's (or a literal's).
    struct Cell {
        const char* data;
        uint32_t size;
        uint32_t capacity;
    };
    static constexpr Cell Empty() { return Cell{"", 0, 0}; }
    void Unshare(); // takes the cells out of the shared block before a change
    void FreeOwned(size_t from);
    void CopyFrom(const RecordTexts& other);
    void TakeFrom(RecordTexts& other);

    // Records of empty texts (new data, a fresh database) share these rather than allocate.
    static constexpr size_t kSharedEmptyCount = 32;
    static const Cell kSharedEmpty[kSharedEmptyCount];

    // The cells: the record's part of block_ (or of kSharedEmpty) while `shared_` is set (read-only),
    // else its own.
    std::vector<Cell> cells_;
    const Cell* shared_ = nullptr;
    size_t sharedCount_ = 0;
    BlockRef block_;
    // False while no cell owns a heap block: destruction and copies then skip the walk over the cells.
    bool mayOwn_ = false;
};

} // namespace tarn
