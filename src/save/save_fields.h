// One walk over a record's saved fields serves both directions: a writer and a reader with the same calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/data_file_buffer.h"
#include "save/save_format.h"

namespace tarn {

// Writes each field as it is visited, as a file of `SaveFileVersion()` holds it: the player writes the current
// version; the game builder writes older ones for the tests.
class SaveFieldWriter {
public:
    static constexpr bool kReading = false;
    explicit SaveFieldWriter(SaveBuffer& buffer) : buffer_(buffer), version_(SaveFileVersion()) {}

    bool From(int32_t version) const { return version_ >= version; }
    bool Ok() const { return true; }
    SaveBuffer& buffer() { return buffer_; }

    void U8(uint8_t value) { buffer_.WriteU8(value); }
    void Bool(bool value) { buffer_.WriteU8(value ? 1 : 0); }
    void I16(int16_t value) { buffer_.WriteI16(value); }
    void I32(int32_t value) { buffer_.WriteI32(value); }
    void Text16(const std::string& text) { WriteText16(buffer_, text); }
    void Text32(const std::string& text) { WriteText32(buffer_, text); }

private:
    SaveBuffer& buffer_;
    int32_t version_; // the file's version does not change while its sections are read or written
};

// Reads each field present in a file of `SaveFileVersion()`. After the first short read nothing more is
// read and the fields not yet reached keep their values.
class SaveFieldReader {
public:
    static constexpr bool kReading = true;
    explicit SaveFieldReader(SaveBuffer& buffer) : buffer_(buffer), version_(SaveFileVersion()) {}

    bool From(int32_t version) const { return version_ >= version; }
    bool Ok() const { return !buffer_.ShortRead(); }
    SaveBuffer& buffer() { return buffer_; }

    void U8(uint8_t& field) { Take(buffer_.ReadU8(), field); }
    void Bool(bool& field) {
        uint8_t value = field ? 1 : 0;
        U8(value);
        field = value != 0;
    }
    void I16(int16_t& field) { Take(buffer_.ReadI16(), field); }
    void I32(int32_t& field) { Take(buffer_.ReadI32(), field); }
    void Text16(std::string& field) {
        if (Ok()) ReadText16(buffer_, field);
    }
    void Text32(std::string& field) {
        if (Ok()) ReadText32(buffer_, field);
    }

private:
    template <class T> void Take(T value, T& field) {
        if (Ok()) field = value;
    }
    SaveBuffer& buffer_;
    int32_t version_;
};

// Counts the bytes that the fixed-size fields visited take in a file of `SaveFileVersion()` (a walk with texts
// does not compile).
class SaveFieldSizer {
public:
    static constexpr bool kReading = false;

    bool From(int32_t version) const { return version_ >= version; }
    bool Ok() const { return true; }
    size_t bytes() const { return bytes_; }

    void U8(uint8_t) { bytes_ += 1; }
    void Bool(bool) { bytes_ += 1; }
    void I16(int16_t) { bytes_ += 2; }
    void I32(int32_t) { bytes_ += 4; }

private:
    int32_t version_ = SaveFileVersion();
    size_t bytes_ = 0;
};

// Reads fixed-size fields that the caller has found to lie whole in the bytes left (against SaveFieldSizer), with
// no check per field; Finish moves the buffer past them.
class SaveFieldUncheckedReader {
public:
    static constexpr bool kReading = true;
    explicit SaveFieldUncheckedReader(SaveBuffer& buffer)
        : buffer_(buffer), at_(buffer.Data() + buffer.Position()), version_(SaveFileVersion()) {}

    bool From(int32_t version) const { return version_ >= version; }
    bool Ok() const { return true; }
    void Finish() { buffer_.SetPosition(static_cast<size_t>(at_ - buffer_.Data())); }

    void U8(uint8_t& field) { field = *at_++; }
    void Bool(bool& field) { field = *at_++ != 0; }
    void I16(int16_t& field) {
        field = static_cast<int16_t>(LoadLittleU16(at_));
        at_ += 2;
    }
    void I32(int32_t& field) {
        field = static_cast<int32_t>(LoadLittleU32(at_));
        at_ += 4;
    }

private:
    SaveBuffer& buffer_;
    const uint8_t* at_;
    int32_t version_;
};

} // namespace tarn
