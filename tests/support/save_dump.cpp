// Dumping a save file's parts as JSON and descrambling any data or save file for outside readers.
#include "support/save_dump.h"

#include <algorithm>
#include <cctype>

#include "data/data_file_format.h"
#include "save/replay_record.h"
#include "save/save_format.h"
#include "save/save_image.h"

namespace tarn::test {

namespace {

// Each byte becomes two lower-case digits, high half first: 0xA7 gives "a7".
std::string Hex(const uint8_t* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Wraps bytes as {"hex": ...}, the form the dump gives to strings.
Json HexJson(const uint8_t* bytes, size_t size) {
    Json value = Json::Object();
    value.Set("hex", Hex(bytes, size));
    return value;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

Json DumpSaveFile(std::vector<uint8_t> image) {
    Json dump = Json::Object();
    dump.Set("size", static_cast<int64_t>(image.size()));
    // The head and at least the byte after it are needed to read anything. A file of exactly
    // kSaveHeadSize bytes reports only its size and whole false.
    if (image.size() < kSaveHeadSize + 1) {
        dump.Set("whole", false);
        return dump;
    }
    uint8_t seeds[3];
    Json seedList = Json::Array();
    for (int i = 0; i < 3; ++i) {
        seeds[i] = image[kSaveSeedPositions[i]];
        seedList.Push(static_cast<int>(seeds[i]));
    }
    dump.Set("seeds", seedList);
    dump.Set("check", static_cast<int>(image[kSaveCheckPositions[0]]));
    // The file counts as scrambled when any of the three seeds is nonzero.
    const bool scrambled = seeds[0] || seeds[1] || seeds[2];
    dump.Set("scrambled", scrambled);
    // The scrambler runs over everything after the head with the three seeds read above.
    ScrambleDataFile("", image, static_cast<int32_t>(kSaveHeadSize), static_cast<int32_t>(image.size()), 3, seeds, 0,
                     nullptr);
    // The section readers (routes and the variable database among them) read the save buffer itself.
    SaveBuffer& buffer = TheSaveBuffer();
    // The shared buffer's short-read flag is cleared first, so a flag left by an earlier use
    // cannot mark this file as cut short.
    buffer.ClearShortRead();
    buffer.Assign(image);
    buffer.SetPosition(kSaveHeadSize);
    dump.Set("firstMarker", static_cast<int>(buffer.ReadU8()));
    std::string title;
    const bool titleRead = ReadText16(buffer, title);
    dump.Set("title", HexJson(reinterpret_cast<const uint8_t*>(title.data()), title.size()));
    const int16_t version = buffer.ReadI16();
    dump.Set("version", static_cast<int>(version));
    bool whole = titleRead && !buffer.ShortRead();
    // The sections read the fields of the file's version, as every load does.
    const int16_t previousVersion = SaveFileVersion();
    // The version is set before the snapshot and the section reads and restored after the loop, so
    // the dump leaves the global version as it found it.
    SaveFileVersion() = version;
    SaveSnapshot snapshot(0, nullptr);
    SaveRecords records = snapshot.Records();
    // The replay lists are emptied before the sections are read, so "replay" lists only what this
    // file's sections put there.
    snapshot.replay.kinds.clear();
    snapshot.replay.values.clear();
    Json sections = Json::Array();
    for (const SaveSection& section : TheSaveLayout()) {
        // After a short read no later section is listed, but the section that ran short keeps its
        // entry.
        if (buffer.ShortRead()) break;
        const size_t start = buffer.Position();
        section.read(records, buffer, false);
        Json entry = Json::Object();
        entry.Set("name", section.name);
        // On a short read the position may pass the image's end, so the bytes are cut there. With
        // start 100, position 120 and size 110, 10 bytes are shown.
        entry.Set("bytes", HexJson(image.data() + start, std::min(buffer.Position(), image.size()) - start));
        sections.Push(entry);
    }
    SaveFileVersion() = previousVersion;
    dump.Set("sections", sections);
    Json replay = Json::Array();
    for (size_t i = 0; i < snapshot.replay.kinds.size(); ++i) {
        Json entry = Json::Array();
        entry.Push(static_cast<int>(snapshot.replay.kinds[i]));
        entry.Push(static_cast<int64_t>(snapshot.replay.values[i]));
        replay.Push(entry);
    }
    dump.Set("replay", replay);
    whole = whole && !buffer.ShortRead();
    const size_t end = buffer.Position();
    const uint8_t endMarker = buffer.ReadU8();
    // The byte right after the head and the end marker must both be SaveMarker. At most
    // kSaveTrailingSlack bytes may follow the marker: with end 500, the size may be at most 501
    // plus the slack.
    whole = whole && !buffer.ShortRead() && endMarker == SaveMarker && image[kSaveHeadSize] == SaveMarker &&
            end + kSaveTrailingSlack + 1 >= image.size();
    dump.Set("endMarker", buffer.ShortRead() ? Json(nullptr) : Json(static_cast<int>(endMarker)));
    // These are the bytes after the end marker at position `end`, or zero when there are none.
    dump.Set("trailingBytes", static_cast<int64_t>(image.size() > end + 1 ? image.size() - end - 1 : 0));
    // Only a scrambled file that is otherwise whole has its check tested. The byte sum, wrapping
    // at 256, runs from the head's end through the end marker, and its result alone then decides
    // whole.
    if (scrambled && whole) {
        uint8_t sum = 0;
        for (size_t i = kSaveHeadSize; i < end + 1; ++i)
            sum = static_cast<uint8_t>(sum + image[i]);
        dump.Set("checkHolds", sum == image[kSaveCheckPositions[0]]);
        whole = sum == image[kSaveCheckPositions[0]];
    }
    // The shared buffer is released before returning.
    buffer.Release();
    dump.Set("whole", whole);
    return dump;
}

// The match is on the lower-cased end of the name. ".sav" and ".mps" take the long head, any name
// ending in "game.dat" (such as "MyGame.DAT") takes the GameDat head, and every other name takes
// the short head.
ScrambledHead HeadForFileName(const std::string& name) {
    const std::string lower = Lower(name);
    auto endsWith = [&](const std::string& tail) {
        return lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(".sav") || endsWith(".mps")) return ScrambledHead::Long;
    if (endsWith("game.dat")) return ScrambledHead::GameDat;
    return ScrambledHead::Short;
}

std::vector<uint8_t> PlainFileBytes(std::vector<uint8_t> image, ScrambledHead head) {
    namespace fmt = data_file_format;
    const DataFileHead kind = head == ScrambledHead::Long ? DataFileHead::Long : DataFileHead::Short;
    const size_t headSize = DataFileHeadSize(kind);
    // A file shorter than its head comes back unchanged.
    if (image.size() < headSize) return image;
    // A short or GameDat head is taken as plain when it reads as either kind. A long head is
    // tested only as kKindOther.
    if (head != ScrambledHead::Long &&
        (IsPlainDataFile(image, kind, fmt::kKindOther) || IsPlainDataFile(image, kind, fmt::kKindCommonEvent)))
        return image;
    if (head == ScrambledHead::Long && IsPlainDataFile(image, kind, fmt::kKindOther)) return image;
    // GameDat uses the short head size but its own seed positions.
    const size_t* places = head == ScrambledHead::GameDat ? fmt::kGameDatSeedPositions : fmt::kSeedPositions;
    const uint8_t seeds[3] = {image[places[0]], image[places[1]], image[places[2]]};
    ScrambleDataFile("", image, static_cast<int32_t>(headSize), static_cast<int32_t>(image.size()), 3, seeds, 0,
                     nullptr);
    return image;
}

} // namespace tarn::test
