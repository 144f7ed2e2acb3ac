// One walk over a record's saved fields serves both directions: a writer and a reader with the same calls.
#pragma once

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
    explicit SaveFieldWriter(SaveBuffer& buffer) : buffer_(buffer) {}

    bool From(int32_t version) const { return SaveFileVersion() >= version; }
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
};

// Reads each field present in a file of `SaveFileVersion()`. After the first short read nothing more is
// read and the fields not yet reached keep their values.
class SaveFieldReader {
public:
    static constexpr bool kReading = true;
    explicit SaveFieldReader(SaveBuffer& buffer) : buffer_(buffer) {}

    bool From(int32_t version) const { return SaveFileVersion() >= version; }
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
};

} // namespace tarn
