// A read cursor over a file image, for the decoders' read/seek/tell callbacks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tarn {

class MemoryStream {
public:
    MemoryStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Read(void* out, size_t bytes) {
        size_t n = std::min(bytes, size_ - pos_);
        if (n > 0) std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return n;
    }
    // SEEK_SET / SEEK_CUR / SEEK_END; a target outside the image is refused.
    bool Seek(int64_t offset, int whence) {
        int64_t base = whence == SEEK_CUR   ? static_cast<int64_t>(pos_)
                       : whence == SEEK_END ? static_cast<int64_t>(size_)
                                            : 0;
        if ((offset > 0 && base > INT64_MAX - offset)) return false;
        int64_t target = base + offset;
        if (target < 0 || target > static_cast<int64_t>(size_)) return false;
        pos_ = static_cast<size_t>(target);
        return true;
    }
    int64_t Tell() const { return static_cast<int64_t>(pos_); }
    int64_t Size() const { return static_cast<int64_t>(size_); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace tarn
