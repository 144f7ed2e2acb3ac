// SystemState: the record of the running game that holds most system values and the screen tone and flash.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/data_file_buffer.h"

namespace tarn {

// The start-up values that the screen-dependent defaults follow.
struct ScreenDefaults {
    int32_t DisplayWidth = 640; // drawing surface
    int32_t ScreenScale = 1;
    int32_t DrawTileSize = 32; // TileSize
    int32_t DrawSpeedMode = 0; // "FrameSkip=" of "Game.ini"
};

// Fields in the record's order; the comment names the system value n that reads or writes a field. The
// main interpreter joins this record with the interpreter.
struct SystemState {
    explicit SystemState(const ScreenDefaults& screen = {});

    float drawSpeedFactor = 1.0f;
    std::array<uint8_t, 3> flagBytes{}; // saved games carry the first two
    int32_t playSeconds = 0;            // 29
    int32_t savedValue = 0;             // not read during play; saved games carry it
    int32_t playMillis = 0;             // 30
    int32_t keptBgm = -1;               // currentBgm
    int32_t keptBgs = -1;               // currentBgs
    int32_t framesPerSecond = 0;        // 31
    int32_t drawsPerSecond = 0;         // 32
    int32_t faceNumber = 0;             // 0
    int32_t messageWindowX = -1;        // 1
    int32_t messageWindowY = -1;        // 2
    int32_t choiceWindowX = -1;         // 3
    int32_t choiceWindowY = -1;         // 4
    int32_t choiceConfirmSe = -1;       // 17
    int32_t choiceCursorSe = -1;        // 18
    int32_t choiceCancelSe = -1;        // 19
    int32_t choiceStartPosition = 0;    // 7
    std::array<int16_t, 9> tone{};      // current, target and start red, green, blue
    int16_t toneFramesLeft = -1;
    int16_t toneFramesTotal = -1;
    std::array<int16_t, 3> flashColor{};
    int16_t flashFramesLeft = -1;
    int16_t flashFramesTotal = -1;
    int32_t reservedValue24 = 0;   // 24
    int32_t drawSpeedMode = 0;     // 33
    int32_t defaultFontSize = 0;   // 8 (DefaultFontSize)
    int32_t panoramaNumber = -1;   // 66
    int32_t panoramaScrollX = 0;   // 67
    int32_t panoramaScrollY = 0;   // 68
    int32_t fogNumber = -1;        // 61
    int32_t fogScrollX = 0;        // 62
    int32_t fogScrollY = 0;        // 63
    int32_t fogBlend = 0;          // 64
    int32_t fogOpacity = 255;      // 65
    int16_t heroShadow = 0;        // 36
    int32_t keyRepeatDelay = 16;   // 15
    int32_t keyRepeatInterval = 5; // 16
    int32_t saveNumber = -1;       // 25
    uint8_t moveDuringEvents = 0;
    int16_t pauseCursorX = 0;       // 5
    int16_t pauseCursorOffsetY = 0; // 6
    uint8_t mapDisplayLive = 1;
    int16_t followerDistance = 2;         // 37
    int32_t textEntryState = 0;           // 39
    int16_t textEntryX = 0;               // 40
    int16_t textEntryY = 0;               // 41
    int32_t messageSpeed = 120;           // 9
    int32_t stringPictureSpeed = 1000000; // 11
    int32_t messageWindowOption = 1;      // 10
    uint8_t choiceWindowShown = 1;        // 14
    int32_t scrollLock = 0;               // hero update and the scroll command
    int32_t textShadowOffset = 0;         // 21
    int32_t messageMouseInput = 0;        // 73: clicks close messages and pick choices
    int32_t transitionDefaultImage = -1;
    int32_t transitionDefaultFrames = 20;
    uint8_t transitionDefaultFlag = 0;
    std::vector<std::string> characterCommandTexts;
    std::vector<int32_t> partyShadows = std::vector<int32_t>(5, -1); // 87..91
    int32_t choiceCursorBlend = 0;                                   // 22
    int32_t panoramaScrollLink = 0;
    int32_t fogScrollLink = 0;
    int32_t confirmKeyRepeat = 0;                                // 59
    int32_t cancelKeyRepeat = 0;                                 // 60
    std::array<int32_t, 6> keyConfig{144, 145, 146, 16, 32, 64}; // KeyConfig; 52..57
    int32_t frameCount = 0;                                      // 28
    std::string messagePrefix;                                   // system string 26
    std::string messageSuffix;                                   // system string 27
    int32_t bgmVolumeScale = 100;                                // 100 (bgmMasterVolume)
    int32_t bgsVolumeScale = 100;                                // 101
    int32_t seVolumeScale = 100;                                 // 102
    std::string currentBgmFile;                                  // system string 33 (bgmName)
    std::string currentBgsFile;                                  // system string 34
    int32_t bgmVolume = 0;                                       // 95 (bgmVolumeRecord)
    int32_t bgmTempoRecord = 0;
    int32_t bgmLoopRecord = 0;
    int32_t bgsVolume = 0; // 97
    int32_t bgsTempoRecord = 0;
    int32_t bgsLoopRecord = 0;
    std::string panoramaFile; // system string 30
    std::string fogFile;      // system string 31
    std::array<std::string, 3> spareSystemStrings;
    uint8_t mouseCursorShown = 1; // 74 (MouseCursorShown)
    uint8_t partyFollows = 1;
    int32_t characterDrawOffset = 0; // 49
    int32_t textEntryStyle = 1;      // 42
    int32_t moveRouteAtOnce = 0;     // 50
    int32_t lineSpacing = 0;         // 23
    int32_t tileDrawMode = 0;        // 121
    std::vector<std::string> mapSettingImages;
    std::vector<int32_t> mapSettingOffsets;
    std::vector<int32_t> mapSettingSizes;

    SystemState& Assign(const SystemState& other) { return *this = other; }

    // Applies the current screen tone to the draws that follow (the frame and the map scene call it):
    // `reset` back to full brightness; otherwise the brightness of the negative channels, written to `out`
    // when given; `additive` adds the positive channels over the whole surface and leaves add mode set.
    void ApplyTone(bool additive, bool reset, std::array<int32_t, 3>* out) const;

    // Font size, line spacing, pause cursor and text-entry positions for the game's own width; the
    // frame count, the volume corrections and the character offset back to their start; the draw speed.
    void ApplyScreenDefaults(const ScreenDefaults& screen);

    // Screen tone and flash. Arguments are 32-bit script values; the 16-bit fields take them saturated.
    void SetToneTarget(int32_t r, int32_t g, int32_t b, int32_t frames);
    void StartFlash(int32_t r, int32_t g, int32_t b, int32_t frames);
    // Per frame update, by the runtime's `FrameStepFactor`.
    void StepToneAndFlash();
    // Per drawn frame, over the whole drawing surface.
    void DrawFlash() const;

    // `SetDrawSpeedMode`: clamps to 0..2 and sets the factor 1, 0.5 or 0.25. The caller keeps the
    // value that "Game.ini" saves.
    void SetDrawSpeedMode(int32_t mode);

    // The save section (system_state_save.cpp). The reader takes the rows that a file of
    // `SaveFileVersion()` holds; `live` (a live load) also applies the saved mouse-cursor setting.
    bool WriteSave(SaveBuffer& buffer) const;
    bool ReadSave(SaveBuffer& buffer, bool live);
};

} // namespace tarn
