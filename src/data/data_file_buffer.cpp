// The bounded byte cursor, its two-pass writer and the process-wide cursors.
#include "data/data_file_buffer.h"

#include <cstring>
#include <utility>

#include "data/archive_file_layer.h"
#include "platform/files/file_stream.h"

namespace tarn {

void DataFileBuffer::Assign(std::vector<uint8_t> image) {
    buffer_ = std::move(image);
    position_ = 0;
    lastLength_ = 0;
    measureOnly_ = false;
    shortRead_ = false;
}

void DataFileBuffer::StartMeasure() {
    buffer_.clear();
    position_ = 0;
    lastLength_ = 0;
    measureOnly_ = true;
    shortRead_ = false;
}

void DataFileBuffer::StartWrite(size_t size) {
    buffer_.assign(size, 0);
    position_ = 0;
    lastLength_ = 0;
    measureOnly_ = false;
    shortRead_ = false;
}

void DataFileBuffer::Release() {
    std::vector<uint8_t>().swap(buffer_);
    position_ = 0;
}

bool DataFileBuffer::ReadBytes(void* destination, size_t count) {
    if (measureOnly_) {
        // Nothing is read while measuring, but callers still use the value: give them zeros.
        if (count) std::memset(destination, 0, count);
        position_ += count;
        return true;
    }
    if (count > Remaining()) {
        if (count) std::memset(destination, 0, count);
        position_ = buffer_.size();
        shortRead_ = true;
        return false;
    }
    lastLength_ = count;
    if (count) std::memcpy(destination, buffer_.data() + position_, count);
    position_ += count;
    return true;
}

bool DataFileBuffer::Skip(size_t count) {
    if (measureOnly_ || count <= Remaining()) {
        position_ += count;
        return true;
    }
    position_ = buffer_.size();
    shortRead_ = true;
    return false;
}

uint8_t DataFileBuffer::ReadU8() {
    uint8_t value = 0;
    ReadBytes(&value, 1);
    return value;
}

uint16_t DataFileBuffer::ReadU16() {
    uint8_t bytes[2];
    ReadBytes(bytes, 2);
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t DataFileBuffer::ReadU32Slow() {
    uint8_t bytes[4];
    ReadBytes(bytes, 4);
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool DataFileBuffer::ReadString(std::string& out) {
    out.clear();
    uint32_t length = ReadU32();
    if (shortRead_) return false;
    // A stored string always holds at least its terminating zero.
    if (length == 0 || length > Remaining()) {
        position_ = buffer_.size();
        shortRead_ = true;
        return false;
    }
    const char* text = reinterpret_cast<const char*>(buffer_.data() + position_);
    out.assign(text, strnlen(text, length));
    lastLength_ = length;
    position_ += length;
    return true;
}

std::string DataFileBuffer::ReadString() {
    std::string out;
    ReadString(out);
    return out;
}

void DataFileBuffer::WriteBytes(const void* source, size_t count) {
    if (!measureOnly_) {
        if (count > Remaining()) {
            shortRead_ = true;
        } else if (count) {
            lastLength_ = count;
            std::memcpy(buffer_.data() + position_, source, count);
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

void DataFileBuffer::WriteString(std::string_view text) {
    WriteU32(static_cast<uint32_t>(text.size() + 1));
    WriteBytes(text.data(), text.size());
    WriteU8(0);
}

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

DataFileBuffer& CursorForSaveFlag(int saveFlag) {
    return saveFlag == 1 ? TheSaveBuffer() : TheDataFileBuffer();
}
DataFileBuffer& DatabaseBlockCursor() {
    return useSaveBuffer ? TheSaveBuffer() : TheDataFileBuffer();
}

bool LoadDataFile(std::string_view path, DataFileBuffer& cursor) {
    InstallArchiveFileLayer();
    cursor.Assign({});
    const int64_t size = FileGetSize(path);
    if (size < 0 || static_cast<uint64_t>(size) > kMaxDataFileSize) return false;
    FileHandle handle = FileOpenRead(path);
    if (!handle) return false;
    std::vector<uint8_t> image(static_cast<size_t>(size), 0);
    const int64_t read = FileRead(image.data(), size, handle);
    FileClose(handle);
    if (read != size) return false;
    cursor.Assign(std::move(image));
    return true;
}

} // namespace tarn
