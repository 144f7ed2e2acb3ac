// SmallByteList: a short list of bytes kept inside itself (the extra bytes of stored events, their pages and
// characters).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace tarn {

// The part of std::vector<uint8_t> that the extra-byte lists use. Every page holds three extra bytes and
// every character one, so a map of thousands of pages loads and copies them without a heap block each;
// a longer list (a file may store any count) moves to the heap as a vector would.
class SmallByteList {
public:
    static constexpr uint32_t kInline = 8;

    using value_type = uint8_t;
    using size_type = size_t;
    using iterator = uint8_t*;
    using const_iterator = const uint8_t*;

    SmallByteList() noexcept {}
    SmallByteList(std::initializer_list<uint8_t> bytes) { assign(bytes.begin(), bytes.size()); }
    SmallByteList(const std::vector<uint8_t>& bytes) { assign(bytes.data(), bytes.size()); } // NOLINT: implicit
    SmallByteList(const SmallByteList& other) { assign(other.data_, other.size_); }
    SmallByteList(SmallByteList&& other) noexcept { TakeFrom(other); }
    SmallByteList& operator=(const SmallByteList& other) {
        if (this != &other) assign(other.data_, other.size_);
        return *this;
    }
    SmallByteList& operator=(SmallByteList&& other) noexcept {
        if (this != &other) {
            FreeHeap();
            TakeFrom(other);
        }
        return *this;
    }
    ~SmallByteList() { FreeHeap(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    uint8_t& operator[](size_t i) { return data_[i]; }
    const uint8_t& operator[](size_t i) const { return data_[i]; }
    iterator begin() { return data_; }
    iterator end() { return data_ + size_; }
    const_iterator begin() const { return data_; }
    const_iterator end() const { return data_ + size_; }

    // New bytes are 0.
    void resize(size_t count) {
        if (count > capacity_) Grow(count);
        if (count > size_) std::memset(data_ + size_, 0, count - size_);
        size_ = static_cast<uint32_t>(count);
    }
    void clear() { size_ = 0; }
    void push_back(uint8_t byte) {
        resize(size_ + 1u);
        data_[size_ - 1] = byte;
    }

    friend bool operator==(const SmallByteList& a, const SmallByteList& b) {
        return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const SmallByteList& a, const std::vector<uint8_t>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    bool OnHeap() const { return data_ != inline_; }
    void FreeHeap() {
        if (OnHeap()) delete[] data_;
    }
    // Doubling, so that appending one at a time stays linear.
    void Grow(size_t count) {
        count = std::max(count, static_cast<size_t>(capacity_) * 2);
        auto* bytes = new uint8_t[count];
        if (size_) std::memcpy(bytes, data_, size_);
        FreeHeap();
        data_ = bytes;
        capacity_ = static_cast<uint32_t>(count);
    }
    // `bytes` may not point into this list.
    void assign(const uint8_t* bytes, size_t count) {
        size_ = 0;
        if (count > capacity_) Grow(count);
        if (count) std::memcpy(data_, bytes, count);
        size_ = static_cast<uint32_t>(count);
    }
    // Takes the bytes of `other` (a heap block by its pointer) and leaves it empty; this holds nothing.
    void TakeFrom(SmallByteList& other) noexcept {
        size_ = other.size_;
        if (other.OnHeap()) {
            data_ = other.data_;
            capacity_ = other.capacity_;
            other.data_ = other.inline_;
            other.capacity_ = kInline;
        } else {
            data_ = inline_;
            capacity_ = kInline;
            std::memcpy(inline_, other.inline_, kInline);
        }
        other.size_ = 0;
    }

    uint8_t* data_ = inline_;
    uint32_t size_ = 0;
    uint32_t capacity_ = kInline;
    uint8_t inline_[kInline] = {};
};

} // namespace tarn
