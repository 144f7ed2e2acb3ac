// The save-file format's fixed parts: markers, version, slot names and the text encodings of SaveBuffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/data_file_buffer.h"

namespace tarn {

// Layout constants of every save file: a 20-byte head never scrambled, then the first marker, the
// title (text16), the version (i16), the body sections and the end marker, all scrambled.
inline constexpr size_t kSaveHeadSize = 20;
inline constexpr uint8_t SaveMarker = 25;
inline constexpr int16_t kSaveFormatVersion = 128;
// Up to this many bytes after the end marker's place are accepted as trailing junk.
inline constexpr int32_t kSaveTrailingSlack = 200;
// Head places of the seeds and the check byte (the second and third check bytes stay 0).
inline constexpr size_t kSaveSeedPositions[3] = {0, 3, 9};
inline constexpr size_t kSaveCheckPositions[3] = {2, 6, 8};
// The longest text a text16 can hold (its length counts the zero byte).
inline constexpr size_t kMaxText16Bytes = 32766;

// The format version of the save data being written or read (`SaveDataVersion` in the other
// piece's wording): the header writer sets 128, the identity check takes the file's; section readers
// gate optional fields on it.
int16_t& SaveFileVersion();

// "%s%.2i.sav" for a slot other than 0 (Save/SaveData01.sav, Save/SaveData100.sav); slot 0 keeps
// `name` as it is.
std::string SaveSlotFileName(int32_t slot, std::string_view name);

// Text encodings inside save data. Writers: the length counts the zero byte. A text16 longer than
// kMaxText16Bytes is cut at a whole character (lead-byte rule of the game's character set).
void WriteText16(SaveBuffer& buffer, std::string_view text);
void WriteText32(SaveBuffer& buffer, std::string_view text);
// Readers: the length first, then the bytes; false on a short read. A length of 0 is an empty text;
// a negative length or one beyond the bytes left is a short read (nothing is allocated for it). The
// text ends at its first zero byte.
bool ReadText16(SaveBuffer& buffer, std::string& out);
bool ReadText32(SaveBuffer& buffer, std::string& out);

// Reads an i32 count of entries that take at least `minEntryBytes` each. A negative count, or one
// whose entries cannot fit in the bytes left, marks a short read and answers false, before anyone
// sizes a list by it. With `refuseNegative` false a negative count is handed back as read (true),
// for the sections that refuse such counts themselves without a short read.
bool ReadSaveCount(SaveBuffer& buffer, int32_t& count, size_t minEntryBytes, bool refuseNegative = true);

} // namespace tarn
