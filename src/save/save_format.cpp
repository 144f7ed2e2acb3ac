// Save-file names and the checked text and count reads of SaveBuffer.
#include "save/save_format.h"

#include <cstdio>
#include <cstring>

#include "data/character_set.h"

namespace tarn {

int16_t& SaveFileVersion() {
    static int16_t version = kSaveFormatVersion;
    return version;
}

std::string SaveSlotFileName(int32_t slot, std::string_view name) {
    if (slot == 0) return std::string(name);
    char number[16];
    std::snprintf(number, sizeof(number), "%.2i", slot);
    return std::string(name) + number + ".sav";
}

namespace {

// The longest prefix of `text` of at most `limit` bytes that ends at a character boundary.
std::string_view CutAtCharacter(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    // A trail byte at the cut belongs to the character before it: step back over its lead byte.
    size_t end = limit;
    if (ClassifyByte(text, static_cast<int>(end)) == TrailByte) --end;
    return text.substr(0, end);
}

bool ReadTextBytes(SaveBuffer& buffer, int64_t length, std::string& out) {
    if (length == 0) {
        out.clear();
        return true;
    }
    if (length < 0 || static_cast<uint64_t>(length) > buffer.Remaining()) {
        buffer.MarkShortRead();
        return false;
    }
    // Straight from the image into the text's own storage: no scratch copy.
    const char* text = reinterpret_cast<const char*>(buffer.Data() + buffer.Position());
    out.assign(text, strnlen(text, static_cast<size_t>(length)));
    return buffer.Skip(static_cast<size_t>(length));
}

} // namespace

void WriteText16(SaveBuffer& buffer, std::string_view text) {
    text = CutAtCharacter(text.substr(0, text.find('\0')), kMaxText16Bytes);
    buffer.WriteI16(static_cast<int16_t>(text.size() + 1));
    buffer.WriteBytes(text.data(), text.size());
    buffer.WriteU8(0);
}

void WriteText32(SaveBuffer& buffer, std::string_view text) {
    text = text.substr(0, text.find('\0'));
    buffer.WriteI32(static_cast<int32_t>(text.size() + 1));
    buffer.WriteBytes(text.data(), text.size());
    buffer.WriteU8(0);
}

bool ReadText16(SaveBuffer& buffer, std::string& out) {
    const int16_t length = buffer.ReadI16();
    if (buffer.ShortRead()) return false;
    return ReadTextBytes(buffer, length, out);
}

bool ReadText32(SaveBuffer& buffer, std::string& out) {
    const int32_t length = buffer.ReadI32();
    if (buffer.ShortRead()) return false;
    return ReadTextBytes(buffer, length, out);
}

bool ReadSaveCount(SaveBuffer& buffer, int32_t& count, size_t minEntryBytes, bool refuseNegative) {
    uint8_t bytes[4];
    if (!buffer.ReadBytes(bytes, 4)) return false;
    count = static_cast<int32_t>(LoadLittleU32(bytes));
    if (count < 0) {
        if (!refuseNegative) return true;
        buffer.MarkShortRead();
        return false;
    }
    if (static_cast<uint64_t>(count) * minEntryBytes > buffer.Remaining()) {
        buffer.MarkShortRead();
        return false;
    }
    return true;
}

} // namespace tarn
