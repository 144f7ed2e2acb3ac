// GameBasicInfo: the settings of "Game.dat" (option bytes, 16-bit numbers, strings) and its loader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

class DataFileBuffer;

// Indexes of the option bytes.
enum GameOption : int {
    TileSize = 0,
    SheetDirections = 1,
    MoveDirections = 2,
    UseMidiLibrary = 3,
    FrameRate = 4,
    CharacterShadows = 5,
    MidiDevice = 6,
    AnimationPatterns = 7,
    WholeTileSteps = 8,
    TallCollision = 9,
    TextLayoutValue1 = 10,
    TextLayoutValue2 = 11,
    TextLayoutValue3 = 12,
    FontSmoothing = 14,
    CharacterSet = 17,
    ImageFiltering = 18,
    RunWhenInactive = 19,
    Language = 20,
    FreeScreenSize = 21,
};

// Indexes of the 16-bit numbers.
enum GameNumber : int {
    BehaviourVersion = 15,
    ScreenWidth = 16,
    ScreenHeight = 17,
    DataVersion = 18,
};

// Indexes of the strings.
enum GameString : int {
    GameTitle = 0,
    HiddenString = 2,
    GameFontName0 = 3, // GameFontNames: strings 3 to 6
    HeroStartGraphic = 7,
    TitleSuffix = 8,
};

// Outcome of a load, for test play's reports and the tools.
struct GameBasicInfoLoadReport {
    bool damaged = false;           // the end-check byte was not 0xC2, or the file ended early
    bool frameRateReplaced = false; // FrameRate was outside 1..60 and is taken as 60
};

class GameBasicInfo {
public:
    static constexpr size_t kMinOptionBytes = 22;
    static constexpr size_t kMinNumbers = 19;
    static constexpr size_t kMinStrings = 9;
    static constexpr size_t kStringCapacity = 512; // bytes per stored string, its zero included
    static constexpr int kPlayerDataVersion = 222; // the data version this player understands
    static constexpr uint8_t kEndCheckByte = 0xC2;

    GameBasicInfo() { SetDefaults(); }
    void SetDefaults();

    // Reads the file at `path` (through the archive-aware file layer) over this record. False only
    // when the file cannot be opened. `showMessages` enables the missing-file box and the version
    // warning. Sets LanguageIndex and CharacterSetIndex.
    bool Load(const std::string& path, bool showMessages);
    // Parses the whole "Game.dat" image that `cursor` holds (descrambling it in place when
    // needed) over this record, then releases the image.
    GameBasicInfoLoadReport LoadFromCursor(DataFileBuffer& cursor, bool showMessages);

    int8_t option(int index) const { return options[static_cast<size_t>(index)]; }
    int16_t number(int index) const { return numbers[static_cast<size_t>(index)]; }
    const std::string& string(int index) const { return strings[static_cast<size_t>(index)]; }
    int16_t PlayerMoveSpeed(int speed) const { return numbers[static_cast<size_t>(1 + 2 * speed)]; }
    int16_t EventMoveSpeed(int speed) const { return numbers[static_cast<size_t>(2 + 2 * speed)]; }

    // 60 / FrameRate, never 0: the loader replaces a FrameRate outside 1..60 by 60.
    int FrameStepFactor() const;

    std::vector<int8_t> options;
    std::vector<int16_t> numbers;
    std::vector<std::string> strings;
    GameBasicInfoLoadReport lastLoad;
};

} // namespace tarn
