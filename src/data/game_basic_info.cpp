// "Game.dat": defaults, the loader with its hidden string, end check and post-processing, and the writer.
#include "data/game_basic_info.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "data/character_set.h"
#include "data/data_file_head.h"
#include "data/game_data_messages.h"
#include "data/language.h"
#include "data/record_io.h"

namespace tarn {
namespace {
constexpr size_t kHeadSize = 10;
constexpr size_t kHiddenStringDefaultLength = 12;
constexpr int kDefaultFrameRate = 60;

// Grows `list` to `count` entries when shorter; entries past the file's count keep their values.
template <typename T> void GrowTo(std::vector<T>& list, int32_t count) {
    // Never shrinks: a file with fewer entries than the minimum sizes from SetDefaults leaves the
    // rest at their defaults, so the enum indexes stay valid.
    if (list.size() < static_cast<size_t>(count)) list.resize(static_cast<size_t>(count));
}

std::string FormatVersion(int version) {
    char text[32];
    // The version is kept times 100: 222 becomes "2.22" and 1005 becomes "10.05".
    std::snprintf(text, sizeof text, "%d.%02d", version / 100, std::abs(version % 100));
    return text;
}
} // namespace

void GameBasicInfo::SetDefaults() {
    options.assign(kMinOptionBytes, 0);
    numbers.assign(kMinNumbers, 0);
    strings.assign(kMinStrings, std::string());
    options[TileSize] = 32;
    options[SheetDirections] = 8;
    options[MoveDirections] = 8;
    options[UseMidiLibrary] = 1;
    options[CharacterShadows] = 1;
    options[AnimationPatterns] = 3;
    options[TextLayoutValue2] = 6;
    options[TextLayoutValue3] = 6;
    options[15] = 4;
    options[16] = 4;
    options[CharacterSet] = 1;
    options[RunWhenInactive] = 1;
    // Number 0 is unused; the original fills it from the C runtime's generator.
    numbers[0] = static_cast<int16_t>(std::rand() & 0x7FFF);
    // Speeds 0 to 6 fill numbers 1 to 14 in pairs, player speed then event speed, each 1 << speed:
    // speed 3 sets numbers 7 and 8 to 8.
    for (int speed = 0; speed < 7; ++speed) {
        numbers[static_cast<size_t>(1 + 2 * speed)] = static_cast<int16_t>(1 << speed);
        numbers[static_cast<size_t>(2 + 2 * speed)] = static_cast<int16_t>(1 << speed);
    }
    numbers[BehaviourVersion] = 10000;
    numbers[ScreenWidth] = 640;
    numbers[ScreenHeight] = 480;
    numbers[DataVersion] = static_cast<int16_t>(kPlayerDataVersion);
    strings[GameTitle] = DefaultGameTitle();
    strings[HiddenString].assign(kHiddenStringDefaultLength, ' ');
}

int GameBasicInfo::FrameStepFactor() const {
    const int rate = option(FrameRate);
    // Integer division: a rate of 30 gives 2 and a rate of 7 gives 8, while an out-of-range rate
    // counts as 60 and gives 1.
    return 60 / (rate >= 1 && rate <= 60 ? rate : kDefaultFrameRate);
}

GameBasicInfoLoadReport GameBasicInfo::LoadFromCursor(DataFileBuffer& cursor, bool showMessages) {
    GameBasicInfoLoadReport report;
    DescrambleGameDat(cursor, "Game.dat");
    cursor.SetPosition(kHeadSize);

    // The file's lists, in order; a damaged list stops the reading and keeps what was read.
    int32_t endCheckPosition = -1;
    int32_t hiddenLength = 0;
    bool readAll = false;
    // The one-pass loop lets each failed read break out; readAll is true only when every list was
    // read and the cursor never ran short.
    do {
        int32_t count = 0;
        if (!ReadCount(cursor, count)) break;
        GrowTo(options, count);
        cursor.ReadBytes(options.data(), static_cast<size_t>(count));
        if (!ReadCount(cursor, count, 5)) break;
        GrowTo(strings, count);
        bool stringsRead = true;
        for (int32_t i = 0; i < count && stringsRead; ++i)
            stringsRead = ReadStringWithin(cursor, strings[static_cast<size_t>(i)], kStringCapacity);
        if (!stringsRead) break;
        endCheckPosition = cursor.ReadI32();
        hiddenLength = cursor.ReadI32();
        if (!ReadCount(cursor, count, 2)) break;
        GrowTo(numbers, count);
        for (int32_t i = 0; i < count; ++i)
            numbers[static_cast<size_t>(i)] = cursor.ReadI16();
        readAll = !cursor.ShortRead();
    } while (false);
    // A view over the whole image, so the table offsets, hidden-string positions and end-check
    // position below are absolute file offsets.
    const std::span<const uint8_t> bytes(cursor.Data(), cursor.Size());

    // Set even when reading stopped early, from the option bytes the record then holds: 1 when the
    // system is not Japanese or the character set is 2 or more, else the game's language byte.
    LanguageIndex = SystemLanguageNotJapanese || option(CharacterSet) >= 2 ? 1 : option(Language);
    if (showMessages && number(DataVersion) > kPlayerDataVersion)
        ShowDataVersionWarning(FormatVersion(number(DataVersion)), FormatVersion(kPlayerDataVersion));
    SetCharacterSetIndex(option(CharacterSet));

    // The hidden string: character i is the file byte at the 16-bit sum of entry i of both tables.
    if (readAll) {
        const uint32_t first = cursor.ReadU32();
        const uint32_t second = cursor.ReadU32();
        // Each table holds hiddenLength two-byte entries and must end inside the image; the
        // offsets are checked first so the subtractions cannot wrap. With 1000 bytes and a table
        // at 990, a length of 5 fits and 6 does not.
        const bool tablesFit = hiddenLength >= 0 && first <= bytes.size() && second <= bytes.size() &&
                               static_cast<uint64_t>(hiddenLength) * 2 <= bytes.size() - first &&
                               static_cast<uint64_t>(hiddenLength) * 2 <= bytes.size() - second;
        if (cursor.ShortRead() || !tablesFit) {
            readAll = false;
        } else {
            std::string hidden(static_cast<size_t>(hiddenLength), '\0');
            for (size_t i = 0; i < hidden.size() && readAll; ++i) {
                auto entry = [&](uint32_t table) {
                    return static_cast<uint16_t>(bytes[table + 2 * i] | bytes[table + 2 * i + 1] << 8);
                };
                // The sum wraps at 16 bits, so 0xFFF0 plus 0x0020 gives 0x0010; a position past
                // the image's end drops the whole hidden string.
                const uint16_t position = static_cast<uint16_t>(entry(first) + entry(second));
                if (position >= bytes.size())
                    readAll = false;
                else
                    hidden[i] = static_cast<char>(bytes[position]);
            }
            // Otherwise the hidden string keeps what it held before, twelve spaces after
            // SetDefaults.
            if (readAll) strings[HiddenString] = std::move(hidden);
        }
    }
    const bool endCheckOk = readAll && endCheckPosition >= 0 && static_cast<size_t>(endCheckPosition) < bytes.size() &&
                            bytes[static_cast<size_t>(endCheckPosition)] == kEndCheckByte;
    if (!endCheckOk) {
        report.damaged = true;
        ReportGameDatBroken();
    }
    // The image is released only after its last use through `bytes`; the post-processing below
    // works on the record alone.
    cursor.Release();

    // Forced to 1 whatever the file says.
    options[UseMidiLibrary] = 1;
    // Every player and event move speed is raised to at least 1.
    for (int speed = 0; speed < 7; ++speed) {
        for (size_t index : {static_cast<size_t>(1 + 2 * speed), static_cast<size_t>(2 + 2 * speed)})
            numbers[index] = std::max<int16_t>(numbers[index], 1);
    }
    // Without a free screen size the screen is 20 by 15 tiles: a tile size of 32 gives 640 by 480.
    if (option(FreeScreenSize) == 0) {
        numbers[ScreenWidth] = static_cast<int16_t>(option(TileSize) * 20);
        numbers[ScreenHeight] = static_cast<int16_t>(option(TileSize) * 15);
    }
    // A frame rate of 0 (or any value outside 1..60) would make the frame step 0 or negative.
    if (option(FrameRate) < 1 || option(FrameRate) > 60) {
        options[FrameRate] = kDefaultFrameRate;
        report.frameRateReplaced = true;
    }
    // Kept so later readers can see whether the last load found damage or replaced the frame rate.
    lastLoad = report;
    return report;
}

bool GameBasicInfo::Load(const std::string& path, bool showMessages) {
    DataFileBuffer& cursor = TheDataFileBuffer();
    // Only a file that cannot be loaded gives false; damage found while parsing still returns true
    // and shows only in the report and lastLoad.
    if (!LoadDataFile(path, cursor)) {
        if (showMessages) ShowGameDatMissing(path);
        return false;
    }
    LoadFromCursor(cursor, showMessages);
    return true;
}

} // namespace tarn
