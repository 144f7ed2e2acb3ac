// SmallIntList: a list of int32 values that holds its first few inside itself (a command's integer arguments).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace tarn {

// The interface of std::vector<int32_t> that the event code uses, with room for kInline values inside
// the object: most script lines hold a handful of integer arguments, so a script of a million lines
// loads, copies and frees without a heap block per line. Longer lists move to the heap as a vector
// would. data() always points at the values (inside or on the heap), so an access is one load.
class SmallIntList {
public:
    static constexpr uint32_t kInline = 6;

    using value_type = int32_t;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = int32_t&;
    using const_reference = const int32_t&;
    using pointer = int32_t*;
    using const_pointer = const int32_t*;
    using iterator = int32_t*;
    using const_iterator = const int32_t*;

    SmallIntList() noexcept {}
    SmallIntList(std::initializer_list<int32_t> values) { assign(values.begin(), values.end()); }
    SmallIntList(size_t count, int32_t value) { assign(count, value); }
    SmallIntList(const std::vector<int32_t>& values) { assign(values.begin(), values.end()); } // NOLINT: implicit
    SmallIntList(const SmallIntList& other) { assign(other.begin(), other.end()); }
    SmallIntList(SmallIntList&& other) noexcept { TakeFrom(other); }
    SmallIntList& operator=(const SmallIntList& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    SmallIntList& operator=(SmallIntList&& other) noexcept {
        if (this != &other) {
            FreeHeap();
            TakeFrom(other);
        }
        return *this;
    }
    SmallIntList& operator=(std::initializer_list<int32_t> values) {
        assign(values.begin(), values.end());
        return *this;
    }
    ~SmallIntList() { FreeHeap(); }

    // --- Access ---
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    int32_t* data() { return data_; }
    const int32_t* data() const { return data_; }
    int32_t& operator[](size_t i) { return data_[i]; }
    const int32_t& operator[](size_t i) const { return data_[i]; }
    int32_t& front() { return data_[0]; }
    const int32_t& front() const { return data_[0]; }
    int32_t& back() { return data_[size_ - 1]; }
    const int32_t& back() const { return data_[size_ - 1]; }
    iterator begin() { return data_; }
    iterator end() { return data_ + size_; }
    const_iterator begin() const { return data_; }
    const_iterator end() const { return data_ + size_; }
    const_iterator cbegin() const { return data_; }
    const_iterator cend() const { return data_ + size_; }

    // --- Changes ---
    void reserve(size_t count) {
        if (count > capacity_) Grow(count);
    }
    void clear() { size_ = 0; }
    void resize(size_t count, int32_t value = 0) {
        reserve(count);
        if (count > size_) std::fill(data_ + size_, data_ + count, value);
        size_ = static_cast<uint32_t>(count);
    }
    void assign(size_t count, int32_t value) {
        size_ = 0;
        resize(count, value);
    }
    template <std::input_iterator It> void assign(It first, It last) {
        const auto count = static_cast<size_t>(std::distance(first, last));
        size_ = 0;
        reserve(count);
        std::copy(first, last, data_);
        size_ = static_cast<uint32_t>(count);
    }
    void assign(std::initializer_list<int32_t> values) { assign(values.begin(), values.end()); }
    void push_back(int32_t value) {
        if (size_ == capacity_) Grow(size_ + 1);
        data_[size_++] = value;
    }
    void pop_back() { --size_; }
    iterator insert(const_iterator position, int32_t value) { return insert(position, &value, &value + 1); }
    // `first`..`last` may not point into this list.
    template <std::input_iterator It> iterator insert(const_iterator position, It first, It last) {
        const size_t at = static_cast<size_t>(position - data_);
        const auto count = static_cast<size_t>(std::distance(first, last));
        reserve(size_ + count);
        std::copy_backward(data_ + at, data_ + size_, data_ + size_ + count);
        std::copy(first, last, data_ + at);
        size_ += static_cast<uint32_t>(count);
        return data_ + at;
    }
    iterator erase(const_iterator position) {
        const size_t at = static_cast<size_t>(position - data_);
        std::copy(data_ + at + 1, data_ + size_, data_ + at);
        --size_;
        return data_ + at;
    }

    friend bool operator==(const SmallIntList& a, const SmallIntList& b) {
        return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const SmallIntList& a, const std::vector<int32_t>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    bool OnHeap() const { return data_ != inline_; }
    void FreeHeap() {
        if (OnHeap()) delete[] data_;
    }
    // Capacity for at least `count` values, doubling so that appending one at a time stays linear.
    void Grow(size_t count) {
        const size_t capacity = std::max(count, static_cast<size_t>(capacity_) * 2);
        auto* values = new int32_t[capacity];
        if (size_) std::memcpy(values, data_, size_ * sizeof(int32_t));
        FreeHeap();
        data_ = values;
        capacity_ = static_cast<uint32_t>(capacity);
    }
    // Takes the values of `other` (a heap block by its pointer) and leaves it empty; this holds nothing.
    void TakeFrom(SmallIntList& other) noexcept {
        size_ = other.size_;
        if (other.OnHeap()) {
            data_ = other.data_;
            capacity_ = other.capacity_;
            other.data_ = other.inline_;
            other.capacity_ = kInline;
        } else {
            data_ = inline_;
            capacity_ = kInline;
            if (size_) std::memcpy(inline_, other.inline_, size_ * sizeof(int32_t));
        }
        other.size_ = 0;
    }

    int32_t* data_ = inline_;
    uint32_t size_ = 0;
    uint32_t capacity_ = kInline;
    int32_t inline_[kInline];
};

} // namespace tarn
