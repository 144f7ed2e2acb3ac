// The bounded byte cursor shared by every data-file reader and writer (DataFileBuffer, and SaveBuffer's shape).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// The little-endian values of the stored forms, from bytes already known to lie in the image.
inline uint16_t LoadLittleU16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}
inline uint32_t LoadLittleU32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// One whole-file image walked by position. Every read is checked against the size of the image:
// a read that would pass the end copies nothing from outside the buffer, fills its destination
// with zero bytes, moves the position to the end and sets the sticky short-read flag, so a loader
// can test the flag once after parsing and treat the file as damaged.
//
// Writers run twice: first with the measure-only flag set (writes only advance the position, so
// the final position is the image size), then over a zero-filled buffer of that size. A write that
// does not fit the buffer copies nothing and sets the short-read flag too.
//
// The image lives in one of two stores: a vector (writers' images and images handed over as vectors)
// or a plain block that a loader fills from the file without zeroing it first (every byte is
// overwritten). Bytes() gives the image as a vector either way, moving a plain block into one with a
// single copy; the loaders themselves read through Data() and Size().
//
// A loader may also hand the image over to shared ownership (ShareImage) and read on over it: records that
// keep parts of the file in their stored form (command lists) then hold the image rather than a copy, and
// the image is freed with the last of them. A shared image is only read; the next Assign, write or Release
// gives the cursor an image of its own again.
class DataFileBuffer {
public:
    DataFileBuffer() = default;

    // --- The image ---
    void Assign(std::vector<uint8_t> image); // read mode over `image`; position 0, flags clear
    // Read mode over a block of `size` bytes whose contents the caller writes next (not zeroed).
    uint8_t* AssignUninitialized(size_t size);
    // Read mode over a block the caller filled (its first `size` bytes are the image).
    void AssignBlock(std::unique_ptr<uint8_t[]> block, size_t size);
    // Cuts a read image to its first `size` bytes (a file that gave fewer bytes than it claimed).
    void Truncate(size_t size);
    void StartMeasure();          // measure-only, no buffer, position 0
    void StartWrite(size_t size); // zero-filled buffer of `size`, position 0, copying
    void Release();               // frees the image; position 0
    // The image in shared ownership; the cursor keeps reading it where it stands. Call after every change
    // of the image's bytes (a descramble): the bytes are not written again while shared.
    std::shared_ptr<const uint8_t> ShareImage();
    // Read mode over `size` bytes at `begin` within a shared image, which the cursor keeps alive.
    void AssignShared(std::shared_ptr<const uint8_t> image, const uint8_t* begin, size_t size);
    const std::shared_ptr<const uint8_t>& SharedImage() const { return shared_; }
    std::vector<uint8_t>& Bytes();
    const std::vector<uint8_t>& Bytes() const;
    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

    // --- Fields ---
    size_t Position() const { return position_; }
    void SetPosition(size_t position) { position_ = position; } // past the end makes every later read short
    size_t Remaining() const { return position_ < size_ ? size_ - position_ : 0; }
    bool MeasureOnly() const { return measureOnly_; }
    void SetMeasureOnly(bool on) { measureOnly_ = on; }
    bool ShortRead() const { return shortRead_; }
    void ClearShortRead() { shortRead_ = false; }
    // A reader that refuses a length or count it read (one that cannot fit) marks the image short itself.
    void MarkShortRead() { shortRead_ = true; }
    size_t LastLength() const { return lastLength_; }
    // Where a reader stands, to read the same bytes again as if the first pass had not happened.
    struct Mark {
        size_t position;
        size_t lastLength;
        bool shortRead;
    };
    Mark Save() const { return {position_, lastLength_, shortRead_}; }
    void Restore(const Mark& mark) {
        position_ = mark.position;
        lastLength_ = mark.lastLength;
        shortRead_ = mark.shortRead;
    }

    // --- Read steps (false on a short read; the destination then holds zeros) ---
    // ReadU8 and ReadU32 are inline for a field inside a read image (the loaders read millions); the
    // rest goes through ReadBytes.
    bool ReadBytes(void* destination, size_t count);
    bool Skip(size_t count); // reading: false when it passes the end; measuring/writing: just advances
    uint8_t ReadU8() {
        if (!measureOnly_ && position_ < size_) [[likely]] {
            lastLength_ = 1;
            return data_[position_++];
        }
        return ReadU8Slow();
    }
    int8_t ReadI8() { return static_cast<int8_t>(ReadU8()); }
    uint16_t ReadU16();
    int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
    uint32_t ReadU32() {
        if (measureOnly_ || size_ < 4 || position_ > size_ - 4) return ReadU32Slow();
        const uint8_t* bytes = data_ + position_;
        position_ += 4;
        lastLength_ = 4;
        return LoadLittleU32(bytes);
    }
    int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
    // A 32-bit length L counting the terminating zero, then L bytes; the value is the text up to the
    // first zero byte. A length of 0 or one beyond the remaining bytes is a short read (out empty).
    bool ReadString(std::string& out) {
        // An empty text (length 1, its zero) is the most common string of the data files.
        if (!measureOnly_ && size_ >= 5 && position_ <= size_ - 5) [[likely]] {
            const uint8_t* bytes = data_ + position_;
            if (bytes[0] == 1 && (bytes[1] | bytes[2] | bytes[3] | bytes[4]) == 0) {
                out.clear();
                lastLength_ = 1;
                position_ += 5;
                return true;
            }
        }
        return ReadStringSlow(out);
    }
    bool SkipString(); // the same checks as ReadString, without the text
    // The same checks as ReadString; `out` views the text (up to its first zero) in the image, valid while the
    // image is, and is empty on damage.
    bool ReadStringView(std::string_view& out);
    std::string ReadString();

    // --- Write steps (copy only when not measuring; always advance) ---
    void WriteBytes(const void* source, size_t count);
    void WriteU8(uint8_t value) { WriteBytes(&value, 1); }
    void WriteU16(uint16_t value);
    void WriteI16(int16_t value) { WriteU16(static_cast<uint16_t>(value)); }
    void WriteU32(uint32_t value);
    void WriteI32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }
    void WriteString(std::string_view text); // length (text + 1), the text, one zero byte

private:
    uint8_t ReadU8Slow();
    uint32_t ReadU32Slow();
    bool ReadStringSlow(std::string& out);
    // A stored string's text (`length` bytes, its zero included) and the cursor past it; null on a short read.
    const char* TakeString(size_t& length);
    void UseVector(); // the image in force is buffer_

    // Bytes() may move a block into the vector; the image stays the same bytes.
    mutable std::vector<uint8_t> buffer_;
    mutable std::unique_ptr<uint8_t[]> block_;
    mutable std::shared_ptr<const uint8_t> shared_; // the owner of a shared image (data_ points into it)
    mutable uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t position_ = 0;
    size_t lastLength_ = 0;
    bool measureOnly_ = false;
    bool shortRead_ = false;
};

// Save files use a second cursor of the same kind.
using SaveBuffer = DataFileBuffer;

// Runs `writer` twice on `cursor` (measure, then write into an image of exactly the measured size
// plus `reserve` zero bytes) and returns the image. The cursor keeps the image afterwards.
std::vector<uint8_t> WriteTwoPass(DataFileBuffer& cursor, const std::function<void(DataFileBuffer&)>& writer,
                                  size_t reserve = 0);

// The process-wide cursors of the data files and of save data (main thread only).
DataFileBuffer& TheDataFileBuffer();
SaveBuffer& TheSaveBuffer();

// While set, the database block readers read from the save buffer instead of the data-file buffer.
void SetUseSaveBuffer(bool on);
bool UseSaveBuffer();
// The cursor a shared routine works on: the save buffer for a save flag of 1 (move routes) or
// while UseSaveBuffer is set (database blocks), else the data-file buffer.
DataFileBuffer& CursorForSaveFlag(int saveFlag);
DataFileBuffer& DatabaseBlockCursor();

// Reads the file at game path `path` whole into `cursor` through the kit's file layer (archives
// first): position 0, flags clear. False when it cannot be opened or read completely.
bool LoadDataFile(std::string_view path, DataFileBuffer& cursor);

// The steps of LoadDataFile, for readers that judge a file's size or a short read themselves: one
// open, the size from that open handle (a second open would decode a compressed archive entry again),
// and the bytes read straight into the cursor's image (a compressed entry's decoded content is taken
// over as it stands). Nothing is read when the file is larger than `maxSize`; after a short read the
// image holds the bytes that came.
struct WholeFileRead {
    bool opened = false;
    int64_t size = -1; // as the file layer gives it
    int64_t read = 0;  // bytes now in the image
};
// `arrived`, when given, is told how many bytes the image holds as they come in: the bytes are then read in
// pieces that stay in the cache, so that the caller can work on each while it is there (a content taken over
// whole arrives at once).
WholeFileRead ReadWholeFile(std::string_view path, DataFileBuffer& cursor, uint64_t maxSize,
                            const std::function<void(size_t)>& arrived = {});

} // namespace tarn
