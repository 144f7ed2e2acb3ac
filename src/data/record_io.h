// Bounded reading and fit-checked writing helpers shared by the record readers and writers of the game data.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/data_file_buffer.h"

namespace tarn {

// Marks the image as damaged the way a read past its end does: the position goes to the end and
// the sticky short-read flag is set, so the loader's single test after parsing catches it.
inline void MarkDamaged(DataFileBuffer& cursor) {
    cursor.SetPosition(cursor.Size());
    cursor.Skip(1);
}

// Reads an int32 count of records that take at least `minBytesEach` bytes each. A negative count,
// or one whose records could not fit in the bytes left, is damage: returns false and marks it.
inline bool ReadCount(DataFileBuffer& cursor, int32_t& count, size_t minBytesEach = 1) {
    count = cursor.ReadI32();
    if (cursor.ShortRead()) return false;
    if (count < 0 || static_cast<uint64_t>(count) * minBytesEach > cursor.Remaining()) {
        MarkDamaged(cursor);
        return false;
    }
    return true;
}

// A one-byte count taken as signed (counts of 128 and more read as negative: damage).
inline bool ReadSignedByteCount(DataFileBuffer& cursor, int32_t& count, size_t minBytesEach = 1) {
    count = cursor.ReadI8();
    if (cursor.ShortRead()) return false;
    if (count < 0 || static_cast<uint64_t>(count) * minBytesEach > cursor.Remaining()) {
        MarkDamaged(cursor);
        return false;
    }
    return true;
}

// A stored string read by a routine whose text buffer holds `capacity` bytes (its zero included):
// a longer stored length is damage, like a length of 0 or one that runs past the end. `out` is the
// text up to the first zero, a view into the image (valid while the image is); empty on damage.
inline bool ReadStringViewWithin(DataFileBuffer& cursor, std::string_view& out, size_t capacity) {
    out = {};
    const size_t start = cursor.Position();
    const uint32_t length = cursor.ReadU32();
    if (cursor.ShortRead()) return false;
    if (length > capacity) {
        MarkDamaged(cursor);
        return false;
    }
    cursor.SetPosition(start);
    return cursor.ReadStringView(out);
}

// The same, copied into `out`.
inline bool ReadStringWithin(DataFileBuffer& cursor, std::string& out, size_t capacity) {
    std::string_view text;
    const bool ok = ReadStringViewWithin(cursor, text, capacity);
    out.assign(text);
    return ok;
}

// Reads `count` little-endian int32 values in one step (the stored form of argument lists and
// map columns). False on a short read, which leaves zeros.
inline bool ReadI32Array(DataFileBuffer& cursor, int32_t* values, size_t count) {
    if (!cursor.ReadBytes(values, count * sizeof(int32_t))) return false;
    if constexpr (std::endian::native == std::endian::big)
        for (size_t i = 0; i < count; ++i)
            values[i] = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(values[i])));
    return true;
}

// Whether a text fits a stored string read into `capacity` bytes.
inline bool FitsCapacity(std::string_view text, size_t capacity) {
    return text.size() + 1 <= capacity;
}

} // namespace tarn
