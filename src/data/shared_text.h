// SharedText: an unchanging text whose copies share one counted block, and SharedTextPool, which hands out one per
// text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

// The graphic files of stored pages: a map names a few files in thousands of pages, and every running event and
// every page change copies its page's name. A SharedText is one pointer; copies count a reference on the same
// block, so only a new text allocates. A text is replaced whole, never changed in place. Main thread only, as the
// records that hold it are: the count is a plain integer.
class SharedText {
public:
    SharedText() noexcept = default;
    SharedText(std::string_view text); // NOLINT: implicit, as the std::string it stands for
    SharedText(const char* text) : SharedText(std::string_view(text)) {}        // NOLINT: implicit
    SharedText(const std::string& text) : SharedText(std::string_view(text)) {} // NOLINT: implicit
    SharedText(const SharedText& other) noexcept : block_(other.block_) {
        if (block_) ++block_->references;
    }
    SharedText(SharedText&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    SharedText& operator=(SharedText other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~SharedText() {
        if (block_ && --block_->references == 0) Free(block_);
    }

    std::string_view view() const {
        return block_ ? std::string_view(block_->Text(), block_->size) : std::string_view();
    }
    operator std::string_view() const { return view(); } // NOLINT: implicit
    std::string str() const { return std::string(view()); }
    const char* c_str() const { return block_ ? block_->Text() : ""; }
    size_t size() const { return block_ ? block_->size : 0; }
    bool empty() const { return block_ == nullptr; }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.block_ == b.block_ || a.view() == b.view();
    }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.view() == b; }
    friend bool operator==(const SharedText& a, const std::string& b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) { return out << text.view(); }

private:
    // The bytes follow the block, with a terminating zero. Empty texts have no block.
    struct Block {
        uint32_t references;
        uint32_t size;
        const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
    };
    static void Free(Block* block);

    Block* block_ = nullptr;
};

// Hands out one SharedText per distinct text, so that the records read from one file share their equal texts.
class SharedTextPool {
public:
    SharedText Intern(std::string_view text);

private:
    void Grow();
    // Open addressing; the size is 0 or a power of two, at most half full.
    std::vector<SharedText> slots_;
    size_t used_ = 0;
};

} // namespace tarn
