// The bounded byte cursor, its two-pass writer and the process-wide cursors.
#include "data/data_file_buffer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "data/archive_file_layer.h"
#include "platform/files/file_stream.h"

namespace tarn {

// Points the cursor at buffer_ and drops any block or shared image. The position, last length and
// short-read flag start over, while measureOnly_ is left to the caller.
void DataFileBuffer::UseVector() {
    block_.reset();
    shared_.reset();
    data_ = buffer_.data();
    size_ = buffer_.size();
    position_ = 0;
    lastLength_ = 0;
    shortRead_ = false;
}

void DataFileBuffer::Assign(std::vector<uint8_t> image) {
    buffer_ = std::move(image);
    UseVector();
    measureOnly_ = false;
}

// Returns where the caller should put the file's bytes, which is also where the cursor reads from.
uint8_t* DataFileBuffer::AssignUninitialized(size_t size) {
    // Default-initialised: no pass over the bytes before the file's own bytes land in them.
    AssignBlock(std::unique_ptr<uint8_t[]>(new uint8_t[size]), size);
    return data_;
}

// A null block gives an empty cursor whatever `size` says.
void DataFileBuffer::AssignBlock(std::unique_ptr<uint8_t[]> block, size_t size) {
    std::vector<uint8_t>().swap(buffer_);
    shared_.reset();
    block_ = std::move(block);
    data_ = block_.get();
    size_ = block_ ? size : 0;
    position_ = 0;
    lastLength_ = 0;
    measureOnly_ = false;
    shortRead_ = false;
}

// Only shrinks. Block and shared images keep their storage and are only viewed shorter.
void DataFileBuffer::Truncate(size_t size) {
    if (size >= size_) return;
    size_ = size;
    if (!block_ && !shared_) buffer_.resize(size);
}

std::vector<uint8_t>& DataFileBuffer::Bytes() {
    return const_cast<std::vector<uint8_t>&>(std::as_const(*this).Bytes());
}

// Block and shared images are first copied into buffer_, which then becomes the only storage.
// Views taken earlier from the image are left dangling, unless another owner from ShareImage still
// holds it.
const std::vector<uint8_t>& DataFileBuffer::Bytes() const {
    if (block_ || shared_) {
        buffer_.assign(data_, data_ + size_);
        block_.reset();
        shared_.reset();
        data_ = buffer_.data();
    }
    return buffer_;
}

// Hands the current image to shared ownership without copying, and later calls return the same
// owner. After this, Release drops only the cursor's share.
std::shared_ptr<const uint8_t> DataFileBuffer::ShareImage() {
    if (shared_) return shared_;
    if (block_) {
        shared_ = std::shared_ptr<const uint8_t>(block_.release(), [](const uint8_t* bytes) { delete[] bytes; });
    } else {
        // The vector's storage moves with it, so data_ stays where it is.
        auto holder = std::make_shared<const std::vector<uint8_t>>(std::move(buffer_));
        // Leaves buffer_ empty, so later vector paths do not see a moved-from vector.
        std::vector<uint8_t>().swap(buffer_);
        shared_ = std::shared_ptr<const uint8_t>(holder, holder->data());
    }
    return shared_;
}

void DataFileBuffer::AssignShared(std::shared_ptr<const uint8_t> image, const uint8_t* begin, size_t size) {
    std::vector<uint8_t>().swap(buffer_);
    block_.reset();
    shared_ = std::move(image);
    // Only read: the cursor's write paths start over with an image of their own.
    data_ = const_cast<uint8_t*>(begin);
    size_ = shared_ ? size : 0;
    position_ = 0;
    lastLength_ = 0;
    measureOnly_ = false;
    shortRead_ = false;
}

// In the measuring pass nothing is stored. The position just counts the bytes that would be
// written.
void DataFileBuffer::StartMeasure() {
    buffer_.clear();
    UseVector();
    measureOnly_ = true;
}

void DataFileBuffer::StartWrite(size_t size) {
    buffer_.assign(size, 0);
    UseVector();
    measureOnly_ = false;
}

void DataFileBuffer::Release() {
    std::vector<uint8_t>().swap(buffer_);
    block_.reset();
    shared_.reset();
    data_ = nullptr;
    size_ = 0;
    position_ = 0;
}

// With size 10, position 8 and count 4, the destination is zero-filled, the position moves to 10,
// the flag is set, and the call returns false.
bool DataFileBuffer::ReadBytes(void* destination, size_t count) {
    if (measureOnly_) {
        // Nothing is read while measuring, but callers still use the value: give them zeros.
        if (count) std::memset(destination, 0, count);
        position_ += count;
        return true;
    }
    if (count > Remaining()) {
        if (count) std::memset(destination, 0, count);
        position_ = size_;
        shortRead_ = true;
        return false;
    }
    lastLength_ = count;
    if (count) std::memcpy(destination, data_ + position_, count);
    position_ += count;
    return true;
}

bool DataFileBuffer::Skip(size_t count) {
    if (measureOnly_ || count <= Remaining()) {
        position_ += count;
        return true;
    }
    position_ = size_;
    shortRead_ = true;
    return false;
}

uint8_t DataFileBuffer::ReadU8Slow() {
    uint8_t value = 0;
    ReadBytes(&value, 1);
    return value;
}

uint16_t DataFileBuffer::ReadU16() {
    uint8_t bytes[2];
    ReadBytes(bytes, 2);
    return LoadLittleU16(bytes);
}

uint32_t DataFileBuffer::ReadU32Slow() {
    uint8_t bytes[4];
    ReadBytes(bytes, 4);
    return LoadLittleU32(bytes);
}

// Returns a pointer into the image, so it is valid only while the image lives. A stored length of
// 6 for "hello" and its zero moves the position by 4 + 6 = 10.
const char* DataFileBuffer::TakeString(size_t& length) {
    length = ReadU32();
    if (shortRead_) return nullptr;
    // A stored string always holds at least its terminating zero.
    if (length == 0 || length > Remaining()) {
        position_ = size_;
        shortRead_ = true;
        return nullptr;
    }
    const char* text = reinterpret_cast<const char*>(data_ + position_);
    lastLength_ = length;
    position_ += length;
    return text;
}

// On failure `out` becomes empty.
bool DataFileBuffer::ReadStringSlow(std::string& out) {
    std::string_view text;
    const bool ok = ReadStringView(text);
    out.assign(text);
    return ok;
}

bool DataFileBuffer::ReadStringView(std::string_view& out) {
    size_t length = 0;
    const char* text = TakeString(length);
    // The view stops at the first zero within the stored length, and runs over all of it when
    // there is no zero.
    out = text ? std::string_view(text, strnlen(text, length)) : std::string_view();
    return text != nullptr;
}

bool DataFileBuffer::SkipString() {
    size_t length = 0;
    return TakeString(length) != nullptr;
}

std::string DataFileBuffer::ReadString() {
    std::string out;
    ReadString(out);
    return out;
}

// In the measuring pass only the position moves. When writing, an overflow sets the same flag that
// reads use, and the position still advances.
void DataFileBuffer::WriteBytes(const void* source, size_t count) {
    if (!measureOnly_) {
        if (count > Remaining()) {
            shortRead_ = true;
        } else if (count) {
            lastLength_ = count;
            std::memcpy(data_ + position_, source, count);
        }
    }
    position_ += count;
}

void DataFileBuffer::WriteU16(uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    WriteBytes(bytes, 2);
}

void DataFileBuffer::WriteU32(uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    WriteBytes(bytes, 4);
}

// The stored length includes the terminator. "abc" is written as 04 00 00 00 'a' 'b' 'c' 00, which
// is the shape TakeString reads.
void DataFileBuffer::WriteString(std::string_view text) {
    WriteU32(static_cast<uint32_t>(text.size() + 1));
    WriteBytes(text.data(), text.size());
    WriteU8(0);
}

// The writer runs twice and must write the same bytes both times. The second pass writes into size
// + reserve zeroed bytes, and the result is returned as a copy of the cursor's vector.
std::vector<uint8_t> WriteTwoPass(DataFileBuffer& cursor, const std::function<void(DataFileBuffer&)>& writer,
                                  size_t reserve) {
    cursor.StartMeasure();
    writer(cursor);
    const size_t size = cursor.Position();
    cursor.StartWrite(size + reserve);
    writer(cursor);
    return cursor.Bytes();
}

namespace {
// No game data file comes near this; a larger size is a damaged archive entry or a wrong file.
constexpr uint64_t kMaxDataFileSize = 1ull << 30;
bool useSaveBuffer = false;
} // namespace

// Built on first use, and shared by every caller in the process.
DataFileBuffer& TheDataFileBuffer() {
    static DataFileBuffer cursor;
    return cursor;
}

SaveBuffer& TheSaveBuffer() {
    static SaveBuffer cursor;
    return cursor;
}

void SetUseSaveBuffer(bool on) {
    useSaveBuffer = on;
}
bool UseSaveBuffer() {
    return useSaveBuffer;
}

// Only a save flag of 1 selects the save buffer.
DataFileBuffer& CursorForSaveFlag(int saveFlag) {
    return saveFlag == 1 ? TheSaveBuffer() : TheDataFileBuffer();
}
DataFileBuffer& DatabaseBlockCursor() {
    return useSaveBuffer ? TheSaveBuffer() : TheDataFileBuffer();
}

// The cursor is emptied first, so a file that cannot be opened leaves it holding nothing. Archive
// content arrives whole, and is kept only when it fits maxSize.
WholeFileRead ReadWholeFile(std::string_view path, DataFileBuffer& cursor, uint64_t maxSize,
                            const std::function<void(size_t)>& arrived) {
    InstallArchiveFileLayer();
    cursor.Assign({});
    WholeFileRead result;
    const FileHandle handle = FileOpenRead(path);
    if (!handle) return result;
    result.opened = true;
    std::unique_ptr<uint8_t[]> content;
    uint64_t contentSize = 0;
    if (TakeArchiveFileContent(handle, content, contentSize)) {
        FileClose(handle);
        result.size = static_cast<int64_t>(contentSize);
        if (contentSize <= maxSize) {
            cursor.AssignBlock(std::move(content), static_cast<size_t>(contentSize));
            result.read = result.size;
            if (arrived) arrived(static_cast<size_t>(contentSize));
        }
        return result;
    }
    FileSeek(handle, 0, FileSeekEnd);
    result.size = FileTell(handle);
    FileSeek(handle, 0, FileSeekSet);
    if (result.size < 0 || static_cast<uint64_t>(result.size) > maxSize) {
        FileClose(handle);
        return result;
    }
    uint8_t* image = cursor.AssignUninitialized(static_cast<size_t>(result.size));
    // Without a progress callback the whole file is read in one call.
    if (!arrived) {
        result.read = result.size ? FileRead(image, result.size, handle) : 0;
    } else {
        // A 600 KiB file is read as 256, 256 and 88 KiB, and `arrived` is told 262144, 524288 and
        // 614400. A read that returns nothing ends the loop early.
        constexpr int64_t kPiece = 256 << 10; // well inside the per-core cache
        while (result.read < result.size) {
            const int64_t got = FileRead(image + result.read, std::min(kPiece, result.size - result.read), handle);
            if (got <= 0) break;
            result.read += got;
            arrived(static_cast<size_t>(result.read));
        }
    }
    FileClose(handle);
    if (result.read < 0) result.read = 0;
    // The image is cut to the bytes that actually arrived.
    cursor.Truncate(static_cast<size_t>(result.read));
    return result;
}

// This succeeds only when the whole file was read within the limit. Otherwise the cursor is
// emptied.
bool LoadDataFile(std::string_view path, DataFileBuffer& cursor) {
    const WholeFileRead file = ReadWholeFile(path, cursor, kMaxDataFileSize);
    if (file.opened && file.size >= 0 && file.read == file.size && static_cast<uint64_t>(file.size) <= kMaxDataFileSize)
        return true;
    cursor.Assign({});
    return false;
}

} // namespace tarn
