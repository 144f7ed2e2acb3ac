// GameSystem: the game-system record (scene number, pending message and choice, transfer, transition).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tarn {

class Database;

// An interpreter that waits on a window, by handle: the handle goes dead with its interpreter.
using InterpreterHandle = int32_t;
inline constexpr InterpreterHandle kNoInterpreter = -1;

struct GameSystem {
    // `behaviourVersion`: `BehaviourVersion` of `GameBasicInfo` when the record is made.
    explicit GameSystem(int32_t behaviourVersion = 0);

    int32_t sceneMode = 0; // 1 game running, 0 back to the reset point, -1 end
    std::string pendingMessageText;
    std::string pendingChoiceText;
    int32_t messageOwnerKind = -1; // 1 an interpreter waits for the message window
    int32_t choiceCount = 0;
    int32_t choiceCancelValue = 0;
    int32_t choiceOptions = 0;
    int32_t choiceOwnerIndent = -1;
    int32_t reservedCommonEvent = -1;
    uint8_t textWindowOpen = 0;
    uint8_t transferRequested = 0;
    uint8_t transitionRunning = 0;
    int32_t transferMap = 0;
    int32_t transferX = 0; // half tiles
    int32_t transferY = 0;
    int32_t transferOption = 0;
    InterpreterHandle messageOwner = kNoInterpreter;
    InterpreterHandle choiceOwner = kNoInterpreter;
    uint8_t choicesFollowMessage = 0;
    uint8_t closeMessageWithChoices = 0;
    uint8_t transitionHold = 0;
    uint8_t transitionWaitOption = 0;
    // [0] plain fade (1) or rule image (0), [1] frames, [2] countdown, [3] rule image, [4] capture image.
    std::array<int32_t, 5> transitionSetting{1, 20, 20, 0, 0};
    uint8_t transferTransition = 0;
    uint8_t freshStart = 0;   // FreshStartFlag
    int32_t messageShown = 0; // system value 12
    uint8_t forceCloseMessage = 0;
    int32_t statusLineMode = 0; // StatusLineMode
    int32_t choiceCursor = -1;  // system value 20
    uint8_t forceCloseChoices = 0;
    uint8_t tilePrioritiesDirty = 0;
    std::array<int32_t, 5> frameStartTimes{}; // UpdateTimeHistory
    std::array<int64_t, 5> drawTimesUs{};     // LastDrawTimeUs is the first
    // The platform number of the system's version record; 2 is the NT family, so the old-system
    // drawing paths for platform numbers below 2 never apply.
    int32_t osPlatformId = 2;
    std::string lastMessageText; // system string 25
    uint8_t reloadEventGraphics = 0;
    std::array<std::string, 10> choiceTexts; // system strings 40..49
    int32_t TextEntryActive = 0;
    std::array<int32_t, 3> soundListSizes{};        // SoundListBaseCount
    std::array<int32_t, 3> registeredSoundCounts{}; // SoundRuntimeSlot
    uint8_t panoramaChanged = 0;
    uint8_t fogChanged = 0;
    int32_t oldDataTextMode = 0;
    int32_t oldDataTextAdjust = 0;
    // State of the sound manager kept here.
    int32_t soundManagerState = -1;
    uint8_t soundManagerFlag = 0;
    int32_t clockUsesUtc = 0;       // system value 75
    int32_t clockOffsetSeconds = 0; // system value 83
    int32_t bgmVolumeLast = 0;
    int32_t bgsVolumeLast = 0;
    int32_t soundManagerExtra = 0;
    int32_t cursorLockMode = 1;     // CursorLockMode, system value 70
    int32_t cursorLockAllowed = 0;  // CursorLockAllowed, system value 69
    int32_t lastDownloadStatus = 0; // LastHttpStatus, system value 51
    uint8_t messageFullyShown = 0;  // the message window's text is fully typed (this frame)
    std::string transitionRuleFile; // the rule image's path, for reloads
    uint8_t transitionPendingCapture = 0;
    int32_t stillImage = 0; // the frozen map display's still

    GameSystem& Assign(const GameSystem& other) { return *this = other; }

    // Empties the message text and sets the owner, choice and transition fields as made.
    void ResetMessageState();

    // The owners of the two text windows (defined with the interpreter): the owner kind and the
    // interpreter that waits on the message window; the indent that receives the choice and its
    // interpreter; the answer written into that interpreter's indent state, ending its window wait.
    void SetMessageOwner(int32_t ownerKind, InterpreterHandle owner);
    void SetChoiceOwner(int32_t indent, InterpreterHandle owner);
    void AnswerChoice(int32_t value);

    // The message window's wait ends: the owner interpreter, if it still lives, goes on.
    void ReleaseMessageWait();

    // Screen buffers and transitions. The capture and still images are screen-sized; the reserved
    // common event is dropped with them (only the reset point calls this; the restores keep it).
    void CreateScreenBuffers();
    // number >= 0: rule image `number` of "SysDataBase" type 11; -2: the current rule image again;
    // other negatives: a plain fade. Frames and freeze are kept for -2.
    void LoadTransitionGraphic(int32_t number, int32_t frames, int32_t freeze);
    void StepTransition();
    void DrawTransition();
    void DrawCapturedScreen();

    // Sound list sizes of "SysDataBase" types 1..3 without their 10 spare entries.
    void RememberSoundListSizes(const Database* sysDataBase);
};

} // namespace tarn
