// SmallList: a list of plain values that holds its first few inside itself (SmallIntList, SmallByteList).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <vector>

namespace tarn {

// The interface of std::vector<T> that the data records use, with room for `Inline` values inside the
// object: most script lines hold a handful of integer arguments and most pages three extra bytes, so a
// script of a million lines or a map of thousands of pages loads, copies and frees without a heap block
// each. Longer lists move to the heap as a vector would. data() always points at the values (inside or on
// the heap), so an access is one load. T is a plain value type (copied as bytes).
template <class T, uint32_t Inline> class SmallList {
public:
    static_assert(std::is_trivially_copyable_v<T>);
    static constexpr uint32_t kInline = Inline;

    using value_type = T;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    SmallList() noexcept {}
    SmallList(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
    SmallList(size_t count, T value) { assign(count, value); }
    SmallList(const std::vector<T>& values) { assign(values.begin(), values.end()); } // NOLINT: implicit
    SmallList(const SmallList& other) { assign(other.begin(), other.end()); }
    SmallList(SmallList&& other) noexcept { TakeFrom(other); }
    SmallList& operator=(const SmallList& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    SmallList& operator=(SmallList&& other) noexcept {
        if (this != &other) {
            FreeHeap();
            TakeFrom(other);
        }
        return *this;
    }
    SmallList& operator=(std::initializer_list<T> values) {
        assign(values.begin(), values.end());
        return *this;
    }
    ~SmallList() { FreeHeap(); }

    // --- Access ---
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T& front() { return data_[0]; }
    const T& front() const { return data_[0]; }
    T& back() { return data_[size_ - 1]; }
    const T& back() const { return data_[size_ - 1]; }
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
    void resize(size_t count, T value = T()) {
        reserve(count);
        if (count > size_) std::fill(data_ + size_, data_ + count, value);
        size_ = static_cast<uint32_t>(count);
    }
    void assign(size_t count, T value) {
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
    void assign(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
    void push_back(T value) {
        if (size_ == capacity_) Grow(size_ + 1);
        data_[size_++] = value;
    }
    void pop_back() { --size_; }
    iterator insert(const_iterator position, T value) { return insert(position, &value, &value + 1); }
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

    friend bool operator==(const SmallList& a, const SmallList& b) {
        return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
    }
    friend bool operator==(const SmallList& a, const std::vector<T>& b) {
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
        auto* values = new T[capacity];
        if (size_) std::memcpy(values, data_, size_ * sizeof(T));
        FreeHeap();
        data_ = values;
        capacity_ = static_cast<uint32_t>(capacity);
    }
    // Takes the values of `other` (a heap block by its pointer) and leaves it empty; this holds nothing.
    void TakeFrom(SmallList& other) noexcept {
        size_ = other.size_;
        if (other.OnHeap()) {
            data_ = other.data_;
            capacity_ = other.capacity_;
            other.data_ = other.inline_;
            other.capacity_ = kInline;
        } else {
            data_ = inline_;
            capacity_ = kInline;
            if (size_) std::memcpy(inline_, other.inline_, size_ * sizeof(T));
        }
        other.size_ = 0;
    }

    T* data_ = inline_;
    uint32_t size_ = 0;
    uint32_t capacity_ = kInline;
    T inline_[kInline];
};

} // namespace tarn
