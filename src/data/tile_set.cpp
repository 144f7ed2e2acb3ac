// Tileset records and the "TileSetData.dat" list: reading by format level, the old-format conversion, writing.
#include "data/tile_set.h"

#include "data/data_file_head.h"
#include "data/game_data_messages.h"
#include "data/record_io.h"
#include "platform/system/problem_line.h"

namespace tarn {
namespace {
constexpr size_t kOldImageCount = 8;
constexpr size_t kInsertAt = 8;
constexpr size_t kInsertCount = 8;
constexpr uint32_t kConvertedFlagBits = 0x10 | 0x100;
constexpr uint32_t kConvertedFlag = 0x200;
constexpr size_t kHeadSize = 10;
constexpr size_t kMinStringBytes = 5;
constexpr size_t kMinTileSetBytes = 9 * kMinStringBytes + 1 + 4 + 1 + 4;
} // namespace

TileSet::TileSet() {
    tags.resize(16);
    for (size_t i = 0; i < tags.size(); ++i)
        tags[i] = static_cast<uint8_t>(i);
    flags.assign(16, 0);
}

bool TileSet::Read(DataFileBuffer& cursor, TileSetFormat level) {
    const size_t imageCount = level == TileSetFormat::Level3 ? kImageCount : kOldImageCount;
    if (!ReadStringWithin(cursor, name, kStringCapacity)) return false;
    for (size_t i = 0; i < kImageCount; ++i) {
        imageFiles[i].clear();
        if (i < imageCount && !ReadStringWithin(cursor, imageFiles[i], kStringCapacity)) return false;
    }
    const uint8_t separator = cursor.ReadU8();
    if (cursor.ShortRead()) return false;
    if (separator != kSeparator) ShowTileSetSeparatorWarning();

    int32_t chipCount = 0;
    if (!ReadCount(cursor, chipCount)) return false;
    tags.resize(static_cast<size_t>(chipCount));
    if (!cursor.ReadBytes(tags.data(), tags.size())) return false;
    cursor.ReadU8(); // second separator, not examined

    const size_t flagBytes = level == TileSetFormat::Level1 ? 1 : 4;
    int32_t flagCount = 0;
    if (!ReadCount(cursor, flagCount, flagBytes)) return false;
    flags.resize(static_cast<size_t>(flagCount));
    for (auto& flag : flags)
        flag = level == TileSetFormat::Level1 ? cursor.ReadU8() : cursor.ReadU32();
    if (cursor.ShortRead()) return false;

    // Old files lack the 8 entries that level 3 keeps at index 8; their passage flags 0x10 and
    // 0x100 gain 0x200. Short lists are padded to 8 first so the insertion point exists.
    if (level != TileSetFormat::Level3) {
        if (tags.size() < kInsertAt) tags.resize(kInsertAt, 0);
        if (flags.size() < kInsertAt) flags.resize(kInsertAt, 0);
        tags.insert(tags.begin() + kInsertAt, kInsertCount, 0);
        flags.insert(flags.begin() + kInsertAt, kInsertCount, 0);
        for (auto& flag : flags)
            if (flag & kConvertedFlagBits) flag |= kConvertedFlag;
    }
    return true;
}

bool TileSetList::LoadFromCursor(DataFileBuffer& cursor, const std::string& reportName) {
    DescrambledBody body;
    DescrambleDataFile(cursor, DataFileHead::Short, 'M', body);
    cursor.SetPosition(kHeadSize);
    auto fail = [&] {
        cursor.Release();
        return false;
    };
    const uint8_t version = cursor.ReadU8();
    if (cursor.ShortRead()) {
        PrintFileProblem(reportName, "damaged: too short to hold a version; the game goes on without tilesets");
        return fail();
    }
    switch (version) {
    case TileSetVersionByte(TileSetFormat::Level1):
        lastFormat = TileSetFormat::Level1;
        break;
    case TileSetVersionByte(TileSetFormat::Level2):
        lastFormat = TileSetFormat::Level2;
        break;
    case TileSetVersionByte(TileSetFormat::Level3):
        lastFormat = TileSetFormat::Level3;
        break;
    default:
        // An unknown version keeps the list; the game only says so on stderr.
        PrintFileProblem(reportName,
                         "damaged: unknown version " + std::to_string(version) + "; its tilesets are not read");
        return fail();
    }
    // Damage after the version (a count beyond the data, a record cut short) shows the end-marker
    // box like a wrong marker; the sets read so far stay.
    int32_t count = 0;
    if (ReadCount(cursor, count, kMinTileSetBytes)) {
        sets.resize(static_cast<size_t>(count));
        for (auto& set : sets)
            if (!set.Read(cursor, lastFormat)) break;
    }
    const uint8_t endMarker = cursor.ReadU8();
    if (cursor.ShortRead() || endMarker != kEndMarker) {
        PrintFileProblem(reportName, "damaged: a record or its end marker is wrong");
        ShowTileSetEndMarkerWrong();
        return fail();
    }
    VerifyDataFile(cursor, DataFileHead::Short, reportName, body);
    cursor.Release();
    return true;
}

bool TileSetList::Load(const std::string& gameDataFolder, const std::string& name) {
    const std::string path = gameDataFolder + name;
    DataFileBuffer& cursor = TheDataFileBuffer();
    if (!LoadDataFile(path, cursor)) {
        PrintFileProblem(path, "cannot be read; the game goes on without tilesets");
        return false;
    }
    return LoadFromCursor(cursor, path);
}

} // namespace tarn
