// Runtime: the one record that owns the running game's global instances, and its accessor.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "audio_input/input_state.h"
#include "audio_input/sound_manager.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/error_report_context.h"
#include "data/game_basic_info.h"
#include "events/store_links.h"
#include "events/variable_store.h"
#include "presentation/font_icon_cache.h"
#include "presentation/graphic_cache.h"
#include "presentation/picture_image_store.h"
#include "presentation/picture_manager.h"
#include "save/replay_record.h"
#include "save/save_manager.h"
#include "shell/game_ini.h"
#include "shell/game_system.h"
#include "shell/startup_rules.h"
#include "shell/system_state.h"
#include "tools/test_play_tools.h"
#include "world/hero.h"
#include "world/map_state.h"
#include "world/map_state_link.h"

namespace tarn {

class CommonEventList;
class MessageWindow;
class ChoiceWindow;
namespace link {
class EventWorld;
class TransitionScreen;
class MessageCodes;
class FrameInput;
class MapChips;
} // namespace link

// The main thread's copy of the download worker's progress, taken once per frame (system values 43..48).
struct DownloadProgress {
    int32_t bytesReceived = 0;
    int32_t totalBytes = 0; // -1 when the server did not tell
    int32_t bytesPerSecond = 0;
    int32_t secondsElapsed = 0;
    int32_t secondsLeft = 0;
    int32_t state = -1; // -1 none or failed, 0 running, 1 finished
};

// Records of later subsystems, wired by the start-up (null: not there, e.g. no map loaded yet).
struct RuntimeLinks {
    Database* DataBase = &TheUserDatabase();
    Database* CDataBase = &TheVariableDatabase();
    Database* SysDataBase = &TheSystemDatabase();
    link::MapState* mapState = nullptr;
    link::SoundManager* soundManager = nullptr;
    link::InputState* inputState = nullptr;
    link::DownloadJob* downloadJob = nullptr;
    link::GameWindow* window = nullptr;
    link::MainInterpreter* mainInterpreter = nullptr;
    const CalendarClock* clock = nullptr; // null: the system's own clock and zone
    // For the interpreters (null: nothing there; the interpreters then do without).
    CommonEventList* commonEvents = nullptr;
    link::EventWorld* eventWorld = nullptr;
    link::TransitionScreen* transitionScreen = nullptr;
    link::MessageCodes* messageCodes = nullptr; // null: texts are used as typed
    link::FrameInput* frameInput = nullptr;
    link::MapChips* mapChips = nullptr; // the running map, for the map-chip commands
    // The map scene's two text windows (null until the scene exists).
    MessageWindow* messageWindow = nullptr;
    ChoiceWindow* choiceWindow = nullptr;
};

// The error report's view of the live records.
class RuntimeErrorReportContext final : public ErrorReportContext {
public:
    explicit RuntimeErrorReportContext(struct Runtime& runtime) : runtime_(runtime) {}
    int32_t GetSceneMode() override;
    void SetSceneMode(int32_t sceneMode) override;
    void NoteGameEndedByError() override;
    void SetFrameCommandCounter(int32_t count) override;
    int32_t GetDefaultFontSize() override;
    int32_t GetBandWidth() override;
    int32_t GetDisplayWidth() override;
    void AppendDebugLog(std::string_view entry) override;

private:
    struct Runtime& runtime_;
};

// Members keep the names of the globals they stand for; records sit at stable addresses and are
// replaced by copy-assignment. A test makes a fresh Runtime and installs it.
struct Runtime {
    Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Set by the start-up.
    int32_t TestPlayFlag = 0;
    int32_t DisplayWidth = 640; // drawing surface: the game size times ScreenScale
    int32_t DisplayHeight = 480;
    int32_t ScreenScale = 1;
    int32_t DrawTileSize = 32;
    int32_t DrawSpeedMode = 0; // "FrameSkip=" of "Game.ini"
    std::string Proxy;         // "Proxy=" of "Game.ini"
    std::string ProxyPort;     // "ProxyPort="
    // From "Game.dat": the game's own screen size and its option byte 0 as stored.
    int16_t GameScreenWidth = 640;
    int16_t GameScreenHeight = 480;
    int8_t TileSizeOption = 1;

    // Set by the start-up and kept across resets.
    std::string CommandLineText; // in the game's code page
    CommandLineWordList CommandLineWords;
    // The game folder as game text (PathResolver::BaseAsGameText): "/" separators and a closing "/". Game
    // paths that begin with it resolve under the real game folder.
    std::string GameFolder;
    std::string GameDataFolder; // GameFolder followed by DataFolder
    std::string SystemLanguageName;
    std::vector<std::string> PrivateFontList;
    int32_t FrameStepFactor = 1;
    int32_t MidiAvailable = 1;
    int32_t FullScreenKindFlag = 0; // FullScreenKindAtStart
    std::array<int32_t, 4> MonitorRect{};
    GameIniSettings gameIni;          // "Game.ini" values; Proxy, ProxyPort and DrawSpeedMode live above
    int32_t SmoothingSetting = 0;     // GameFilterMode: the draw filter of "Game.dat", taken at each reset
    int32_t BackgroundRunSetting = 0; // RunInBackgroundSetting
    int32_t StopAllInterpreters = 0;  // while set, no interpreter runs
    int32_t ExtraMapUpdate = 0;
    GameBasicInfo gameBasicInfo;
    CommonEventList commonEventList;
    CommonEventNameIndex commonEventNameIndex;
    // Each ".common" path read during the game to the number of its first event; lives as long as the list.
    std::map<std::string, int32_t> ImportedCommonFiles;
    InputState inputState;
    // A data error ended the game (a report's wait ended in a quit, a map that could not be read): the run is a
    // failure, and the process exits with 1.
    bool GameEndedByError = false;

    int32_t ResetCause = 0;          // system value 120; survives the reset point
    std::string FreeSystemString;    // system string 51
    int32_t FrameCommandCounter = 0; // commands run by all interpreters this frame
    std::string DebugLogText;
    int32_t DebugWindowOpen = 0;    // 1 while the debug text window is open
    int32_t DebugRefreshWanted = 0; // the next drawn frame refreshes the debug text window
    TestPlayTools testPlayTools;    // what the function keys, status line, viewers and debug window keep
    DownloadProgress downloadProgress;

    RuntimeLinks links;

    GameSystem gameSystem;
    SystemState systemState;
    VariableStore variableStore;
    SoundManager soundManager;
    SoundFileHandleMaps SoundFileHandles;
    int32_t BgmBaseVolume = 0; // item 1 of the playing BGM's entry (0 counted as 100)
    int32_t BgsBaseVolume = 0;
    int32_t FilePlayVolume = 0; // the volume of the last file play
    int32_t MidiPaused = 0;     // the MIDI song is held by `MidiPlayer::Pause`
    // Kept across resets; the reset point releases the images and sets the fonts and icons up again.
    GraphicCache graphicCache;
    FontIconCache fontIconCache;
    Hero hero;
    MapState mapState;
    MapStateLink mapStateLink; // links.mapState: the map state and hero above
    PictureImageStore pictureImageStore;
    PictureManager pictureManager;
    // The live replay record (replaced at the reset point unless it plays back) and the save cache.
    ReplayRecord replayRecord;
    uint8_t ReplayPlaybackFlag = 0; // input comes from `replayRecord`, not the devices
    uint8_t ReplayEndedFlag = 0;    // `ReplayEnded`: playback used the record up, or was cancelled
    SaveManager saveManager;
    // "FILE\nREASON" of each failed or refused write (a save, "Game.ini", a file a script names) reported in this
    // run: each is said once.
    std::set<std::string> WriteFailuresSaid;
    RuntimeErrorReportContext errorReportContext{*this};

    ScreenDefaults CurrentScreenDefaults() const { return {DisplayWidth, ScreenScale, DrawTileSize, DrawSpeedMode}; }
};

// The installed Runtime; a built-in one until the start-up or a test installs its own.
Runtime& CurrentRuntime();
// Makes `runtime` current and wires the error report to it; nullptr goes back to the built-in one.
void InstallRuntime(Runtime* runtime);

// Reads "CommonEvent.dat" again into a fresh common-event list: the imports and the names of imported
// events go with the old list, and whatever runs on the old list starts over on the new one or is
// dropped. False when the file could not be read.
bool ReloadCommonEventList(Runtime& runtime);

// Installs a Runtime for the lifetime of a scope (tests).
class ScopedRuntime {
public:
    explicit ScopedRuntime(Runtime& runtime) { InstallRuntime(&runtime); }
    ~ScopedRuntime() { InstallRuntime(nullptr); }
    ScopedRuntime(const ScopedRuntime&) = delete;
    ScopedRuntime& operator=(const ScopedRuntime&) = delete;
};

} // namespace tarn
