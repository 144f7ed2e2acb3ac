// Save-section bytes for the section tests: a field-by-field builder, and the two directions on the save buffer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/data_file_buffer.h"
#include "save/save_format.h"

namespace tarn::test {

// Bytes of a section as a file of some version holds them, built field by field.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& U8(uint8_t v) {
        data.push_back(v);
        return *this;
    }
    Bytes& I16(int16_t v) {
        for (int i = 0; i < 2; ++i)
            data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> (8 * i)));
        return *this;
    }
    Bytes& I32(int32_t v) {
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    Bytes& Text16(const std::string& t) {
        I16(static_cast<int16_t>(t.size() + 1));
        data.insert(data.end(), t.begin(), t.end());
        return U8(0);
    }
    Bytes& Text32(const std::string& t) {
        I32(static_cast<int32_t>(t.size() + 1));
        data.insert(data.end(), t.begin(), t.end());
        return U8(0);
    }
    Bytes& Repeat(int n, int32_t v) {
        for (int i = 0; i < n; ++i)
            I32(v);
        return *this;
    }
};

// The bytes a section writer makes on the save buffer (both passes, as the saver runs them), as a file of
// `version` holds them.
template <class Write> std::vector<uint8_t> WrittenSection(Write write, int16_t version = kSaveFormatVersion) {
    SaveFileVersion() = version;
    std::vector<uint8_t> image = WriteTwoPass(TheSaveBuffer(), [&](DataFileBuffer&) { write(); });
    TheSaveBuffer().Release();
    return image;
}

// Puts `bytes` on the save buffer as a file of `version` holds them.
inline SaveBuffer& SectionToRead(std::vector<uint8_t> bytes, int16_t version = kSaveFormatVersion) {
    SaveFileVersion() = version;
    TheSaveBuffer().Assign(std::move(bytes));
    return TheSaveBuffer();
}

// Restores the format version and the database switch that section tests change.
class SectionVersionScope {
public:
    SectionVersionScope() : saved_(SaveFileVersion()) {}
    ~SectionVersionScope() {
        SaveFileVersion() = saved_;
        SetUseSaveBuffer(false);
        TheSaveBuffer().Release();
    }
    SectionVersionScope(const SectionVersionScope&) = delete;
    SectionVersionScope& operator=(const SectionVersionScope&) = delete;

private:
    int16_t saved_;
};

} // namespace tarn::test
