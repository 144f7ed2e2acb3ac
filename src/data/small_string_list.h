// SmallStringList: a list of strings that holds its first one inside itself (a command's string arguments).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace tarn {

// The interface of std::vector<std::string> that the event code uses, with room for one string inside the
// object: most script lines hold no string or one (a message, a comment, a label, a file name), so a
// script of a million lines loads, copies and frees without a heap block per list. Longer lists move to
// the heap as a vector would. data() always points at the strings (inside or on the heap).
class SmallStringList {
public:
    using value_type = std::string;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = std::string&;
    using const_reference = const std::string&;
    using iterator = std::string*;
    using const_iterator = const std::string*;

    SmallStringList() noexcept {}
    SmallStringList(std::initializer_list<std::string> values) { assign(values.begin(), values.end()); }
    SmallStringList(const std::vector<std::string>& values) { assign(values.begin(), values.end()); } // NOLINT
    SmallStringList(std::vector<std::string>&& values) { // NOLINT: implicit, as the vector it stands for
        resize(values.size());
        std::move(values.begin(), values.end(), data_);
    }
    SmallStringList(const SmallStringList& other) { assign(other.begin(), other.end()); }
    SmallStringList(SmallStringList&& other) noexcept { TakeFrom(other); }
    SmallStringList& operator=(const SmallStringList& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    SmallStringList& operator=(SmallStringList&& other) noexcept {
        if (this != &other) {
            FreeHeap();
            TakeFrom(other);
        }
        return *this;
    }
    SmallStringList& operator=(std::initializer_list<std::string> values) {
        assign(values.begin(), values.end());
        return *this;
    }
    ~SmallStringList() { FreeHeap(); }

    // --- Access ---
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string* data() { return data_; }
    const std::string* data() const { return data_; }
    std::string& operator[](size_t i) { return data_[i]; }
    const std::string& operator[](size_t i) const { return data_[i]; }
    std::string& front() { return data_[0]; }
    const std::string& front() const { return data_[0]; }
    std::string& back() { return data_[size_ - 1]; }
    const std::string& back() const { return data_[size_ - 1]; }
    iterator begin() { return data_; }
    iterator end() { return data_ + size_; }
    const_iterator begin() const { return data_; }
    const_iterator end() const { return data_ + size_; }

    // --- Changes ---
    void clear() { resize(0); }
    // New strings are empty; strings dropped are emptied (their blocks freed).
    void resize(size_t count) {
        if (count > capacity_) Grow(count);
        for (size_t i = count; i < size_; ++i)
            std::string().swap(data_[i]);
        size_ = static_cast<uint32_t>(count);
    }
    template <typename It> void assign(It first, It last) {
        resize(static_cast<size_t>(std::distance(first, last)));
        std::copy(first, last, data_);
    }
    void push_back(std::string value) {
        resize(size_ + 1);
        back() = std::move(value);
    }

    friend bool operator==(const SmallStringList& a, const SmallStringList& b) {
        return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    bool OnHeap() const { return data_ != &inline_; }
    void FreeHeap() {
        if (OnHeap()) delete[] data_;
        data_ = &inline_;
        capacity_ = 1;
    }
    // Room for at least `count` strings; those held move along (the rest of the new block is empty).
    void Grow(size_t count) {
        const size_t capacity = std::max(count, static_cast<size_t>(capacity_) * 2);
        auto* strings = new std::string[capacity];
        std::move(data_, data_ + size_, strings);
        const uint32_t kept = size_;
        FreeHeap();
        inline_.clear();
        data_ = strings;
        size_ = kept;
        capacity_ = static_cast<uint32_t>(capacity);
    }
    // Takes the strings of `other` (a heap block by its pointer) and leaves it empty; this holds nothing.
    // The strings beyond the size are always empty, so that growing within the capacity shows empty ones.
    void TakeFrom(SmallStringList& other) noexcept {
        size_ = other.size_;
        if (other.OnHeap()) {
            data_ = other.data_;
            capacity_ = other.capacity_;
            other.data_ = &other.inline_;
            other.capacity_ = 1;
            std::string().swap(inline_);
        } else {
            data_ = &inline_;
            capacity_ = 1;
            inline_ = std::move(other.inline_);
        }
        other.size_ = 0;
        std::string().swap(other.inline_);
    }

    std::string* data_ = &inline_;
    uint32_t size_ = 0;
    uint32_t capacity_ = 1;
    std::string inline_;
};

} // namespace tarn
