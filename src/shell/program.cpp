// Start-up in its order, the reset point, the outer loop, shut-down and restart.
#include "shell/program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "audio_input/midi_player.h"
#include "audio_input/sound_manager.h"
#include "data/archive_file_layer.h"
#include "data/archive_keys.h"
#include "data/database.h"
#include "data/error_log.h"
#include "data/file_utilities.h"
#include "data/language.h"
#include "data/random.h"
#include "data/text_utilities.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/interpreter.h"
#include "events/precompiler.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/midi_library.h"
#include "platform/audio/sound_handles.h"
#include "platform/files/file_stream.h"
#include "platform/files/game_folder.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/screen.h"
#include "platform/input/input_devices.h"
#include "platform/system/clock.h"
#include "platform/system/dialog.h"
#include "platform/system/heap_setup.h"
#include "platform/system/problem_line.h"
#include "platform/system/process.h"
#include "platform/system/stderr_lines.h"
#include "platform/system/window.h"
#include "platform/text/code_page.h"
#include "platform/text/font.h"
#include "platform/text/font_matcher.h"
#include "presentation/graphic_cache.h"
#include "presentation/message_codes.h"
#include "presentation/screen_effects.h"
#include "save/replay_file.h"
#include "shell/command_line.h"
#include "shell/frame_body.h"
#include "shell/kit_error_sink.h"
#include "shell/main_interpreter_seam.h"
#include "shell/player_links.h"
#include "shell/run_control_check.h"
#include "shell/run_controls.h"
#include "shell/runtime.h"
#include "shell/startup_rules.h"
#include "shell/variable_dump.h"
#include "tools/debug_text_window.h"
#include "tools/download_job.h"
#include "tools/test_play_window.h"

namespace tarn {

namespace {

std::vector<std::string>& ProgramArguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

// The main interpreter behind the shell's seam; the map runs the parallel common events.
class ShellMainInterpreter final : public MainInterpreterSeam, public link::MainInterpreter {
public:
    void PrecompileCommonEvents() override { tarn::PrecompileCommonEvents(); }
    // Called at the reset point and after the fresh start has read the common events again: whatever
    // still runs on the old list starts over on the new one or is dropped.
    void Init(int32_t depth, int32_t main) override {
        main_.Init(depth, main != 0);
        CurrentRuntime().mapState.LeaveOldCommonEvents();
    }
    void RunFrame() override { main_.RunFrame(); }
    void DrawTextEntry() override { main_.DrawTextEntry(); }
    bool IsRunning() const override { return main_.IsRunning(); }
    const Interpreter* Get() const override { return &main_; }

private:
    Interpreter main_;
};

std::string GameDatPath() {
    return DataFolder + "BasicData/Game.dat";
}

// The "Game.ini" values as they stand; the proxy and the draw-speed mode are kept on the Runtime.
GameIniSettings CurrentGameIni(const Runtime& runtime) {
    GameIniSettings settings = runtime.gameIni;
    settings.Proxy = runtime.Proxy;
    settings.ProxyPort = runtime.ProxyPort;
    settings.DrawSpeedMode = runtime.DrawSpeedMode;
    return settings;
}

// Set once the start has read "Game.ini": a start that ended before it leaves no "Game.ini" behind, and
// never writes defaults over the player's own settings.
bool& GameIniRead() {
    static bool read = false;
    return read;
}

void WriteIni(const Runtime& runtime, int32_t start, int32_t softMode, int32_t frameSkip) {
    WriteGameIni(start, softMode, frameSkip, CurrentGameIni(runtime));
}

void ShowLocaleHint(const std::string& gameLanguage, const std::string& systemLanguage) {
    const char* format = Translate(kMsgGameDataLocaleHint);
    const int needed =
        std::snprintf(nullptr, 0, format, gameLanguage.c_str(), gameLanguage.c_str(), systemLanguage.c_str());
    std::string text(static_cast<size_t>(needed > 0 ? needed : 0) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, gameLanguage.c_str(), gameLanguage.c_str(), systemLanguage.c_str());
    text.resize(text.size() - 1);
    ShowMessageBox(text, "Warning!");
}

void AddPrivateFonts(Runtime& runtime) {
    runtime.PrivateFontList.clear();
    for (const std::string& folder : {runtime.GameFolder, runtime.GameDataFolder})
        for (std::string& path : FontAddPrivateFolder(ResolveFileReadPath(folder)))
            runtime.PrivateFontList.push_back(std::move(path));
}

void RemovePrivateFonts(Runtime& runtime) {
    for (const std::string& path : runtime.PrivateFontList)
        FontRemovePrivate(path);
}

// The three databases link to one another.
void LinkDatabaseTriple() {
    Database* all[] = {&TheSystemDatabase(), &TheUserDatabase(), &TheVariableDatabase()};
    for (Database* database : all) {
        database->linkSystem = &TheSystemDatabase();
        database->linkUser = &TheUserDatabase();
        database->linkVariable = &TheVariableDatabase();
    }
}

int32_t Doubled(int32_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) * 2u);
}

void SetUpMidi(Runtime& runtime) {
    if (runtime.gameBasicInfo.option(UseMidiLibrary) != 1) return;
    if (MidiPlayer::LoadDll() == 1) {
        ShowMessageBox(Translate(kMsgMidiLibraryMissing), Translate(kMsgInitializationFailed),
                       MessageBoxButtons::OkCancel);
        runtime.MidiAvailable = 0;
        return;
    }
    MidiPlayer::Instance().OpenDevice(runtime.gameBasicInfo.option(MidiDevice) == 0 ? -1 : -1100, nullptr);
}

// Set once the kit has ended; a start begins a kit anew.
bool& KitEnded() {
    static bool ended = false;
    return ended;
}

// Releases the kit's images, fonts and sounds and ends the kit; shared by the shut-down and the restart.
void EndKit(bool soundsBeforeFonts) {
    SetErrorSink(nullptr);
    GfxDeleteAllImages(0);
    if (soundsBeforeFonts) {
        SndDeleteAll(0);
        FontDeleteAll();
    } else {
        FontDeleteAll();
        SndDeleteAll(0);
    }
    InputShutdown();
    SysShutdown();
    AudioOutput::Shutdown();
    KitEnded() = true;
}

// The kit ends with every worker thread that runs inside its libraries: the download stopped and joined, the
// MIDI library closed (a SoundFont still loading is waited for), the window and the driver (its warm-up
// joined), the sound output and the fonts' start. A thread left running would go on inside the libraries that
// the process's exit destroys. The shut-down runs it, and FatalExit runs it for an exit that comes without the
// shut-down (a damaged or missing database, an error report under the fail policy); once.
void EndKitAndWorkers() {
    if (KitEnded()) return;
    Runtime& runtime = CurrentRuntime();
    if (runtime.links.downloadJob) runtime.links.downloadJob->Stop();
    if (runtime.DebugWindowOpen == 1) DestroyDebugTextWindow(runtime);
    // Our MIDI library plays through the kit's mixer, so it closes before the kit ends: closed after it, it would
    // open the sound output again (and start a fresh audio dump).
    if (runtime.gameBasicInfo.option(UseMidiLibrary) == 1) {
        MidiPlayer::Instance().ClearList();
        MidiPlayer::Unload();
    }
    EndKit(false);
    FontFinishWarmUp();
}

// What FatalExit runs for an exit that comes without the shut-down: the frame requests not taken are named, as the
// shut-down names them, and the kit ends.
void EndRunAtExit() {
    SayFrameRequestsNeverReached();
    EndKitAndWorkers();
}

// The command line's words (in the game's code page), the data folder, and the game folder as the game holds
// it: its game text, to which the game's names are appended.
void TakeCommandLine(Runtime& runtime, const std::string& systemLine) {
    runtime.CommandLineText = GameCommandLine(systemLine);
    runtime.CommandLineWords = SplitCommandLine(runtime.CommandLineText);
    const CommandLineScan scan = ScanCommandLine(runtime.CommandLineWords);
    runtime.TestPlayFlag = scan.TestPlayFlag;
    // The word after "-b" followed by "/", as given (the start has checked that it lies inside the game folder).
    // A rooted one is held as its path inside the game folder, since GameDataFolder joins it to GameFolder.
    DataFolder = GameFolderResolver().BasePrefixLength(scan.DataFolder) == 0
                     ? scan.DataFolder
                     : DataFolderInside(GameFolderResolver(), scan.DataFolder).value_or(scan.DataFolder);
    runtime.GameFolder = GameFolderResolver().BaseAsGameText();
    runtime.GameDataFolder = runtime.GameFolder + DataFolder;
}

// 128 + N when stop signal N ended the run, as a shell shows a process that the signal ended; else 0 for a run
// that ended normally and 1 for a failed one.
int ExitCodeOfRun(int result) {
    if (const int signal = StopSignal(); signal != 0) return 128 + signal;
    return result == 0 ? 0 : 1;
}

// A data folder outside the game folder, a folder without a game, or no display for a window: said in one line,
// and the process ends before it writes anything (a "Game.ini" in a folder that holds no game would be litter).
// The line names the folder as the first word gave it, or the folder the player chose without one.
void CheckBeforeStart(const ProgramInvocation& invocation) {
    const std::string scanned =
        ScanCommandLine(SplitCommandLine(GameCommandLine(CommandLineFromArguments(invocation.gameWords)))).DataFolder;
    const std::filesystem::path folder = invocation.gameFolder ? *invocation.gameFolder : GameFolderResolver().Base();
    PathResolver inFolder(folder);
    const std::optional<std::string> inside = DataFolderInside(inFolder, scanned);
    if (!inside) {
        PrintProblem("the data folder " + GameTextToUtf8(std::string_view(scanned).substr(0, scanned.size() - 1)) +
                     " (-b) lies outside the game folder " + inFolder.Base().string());
        FatalExit(1);
    }
    std::string dataFolder = *inside;
    if (!dataFolder.empty()) dataFolder.pop_back();
    if (const std::optional<std::string> why = WhyNoGame(folder, dataFolder)) {
        if (invocation.folderWord) {
            PrintProblem("no game in " + *invocation.folderWord + ": " + *why);
        } else {
            // Without TARN_GAME_DIR, a folder without a game is the current one (the player's own holds none).
            const bool current = GetRunSetting("TARN_GAME_DIR").value_or("").empty();
            PrintProblem("no game in " + folder.string() + (current ? " (the current folder)" : "") + ": " + *why +
                         " (give the game folder as the first word, or in TARN_GAME_DIR)");
        }
        FatalExit(1);
    }
    if (invocation.gameFolder) GameFolderResolver().SetBase(*invocation.gameFolder);
    if (!IsHeadless() && ScreenGetBackendKind() != GraphicsBackendKind::Recording && !SysDisplayAvailable()) {
        PrintProblem("no display to open the game window on; set TARN_HEADLESS=1 to run without a window");
        FatalExit(1);
    }
}

} // namespace

std::string CommandLineFromArguments(const std::vector<std::string>& words) {
    std::string line;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) line += ' ';
        line += words[i];
    }
    return line;
}

void SetProgramArguments(std::vector<std::string> arguments) {
    ProgramArguments() = std::move(arguments);
}

void MoveNetDownloadData(const std::string& gameDataFolder) {
    // Found as every folder a write goes into is (in any case, inside the game folder), and moved relative to the
    // folders held: the data folder, and the download folder itself, never a link to one.
    PathResolver& resolver = GameFolderResolver();
    const std::string name = gameDataFolder + "_NetDownloadData";
    const WritePlace place = resolver.PlaceForWriting(name, {.followLastLink = false});
    struct stat info {};
    if (!place || ::fstatat(place.folder.Fd(), place.name.c_str(), &info, 0) != 0 || !S_ISDIR(info.st_mode)) return;
    const std::string shown = resolver.ShownPath(name).string();
    const HeldFolder source(
        ::openat(place.folder.Fd(), place.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), shown);
    if (!source) {
        WriteStderrLine("[start] " + shown + " is a link: left where it is, nothing moved");
        return;
    }
    FolderMoveReport report;
    MoveFolder(source, place.folder, &report);
    ::unlinkat(place.folder.Fd(), place.name.c_str(), AT_REMOVEDIR); // only an emptied folder goes
    if (report.left > 0)
        WriteStderrLine("[start] " + shown + ": " + std::to_string(report.left) +
                        (report.left == 1 ? " entry left where it is" : " entries left where they are") +
                        " (the first: " + report.firstLeft + "); a link, or what is no plain file, is never moved");
}

int InitializeAndRun(const std::string& commandLine) {
    Runtime& runtime = CurrentRuntime();
    GameIniRead() = false;
    KitEnded() = false;
    runtime.GameEndedByError = false;
    // Command line and folders.
    TakeCommandLine(runtime, commandLine);
    // Kit settings before the start.
    WinSetIconId(101);
    ScreenSetHardwareAccel(1);
    // Downloaded data, then archives and their keys.
    MoveNetDownloadData(runtime.GameDataFolder);
    const ArchiveKeyTrial keys = SetUpArchiveKeys(DataFolder);
    LanguageIndex = 1;
    // The system's language, known before "Game.dat" is read: its reports follow it too.
    runtime.SystemLanguageName = SystemLanguageName();
    SystemLanguageNotJapanese = DecideLanguage(0, runtime.SystemLanguageName).forceEnglish;
    // "Game.dat": the data folder, else the game folder; the third attempt only repeats the message.
    GameBasicInfo& info = runtime.gameBasicInfo;
    const bool loaded = info.Load(GameDatPath(), true) || info.Load("Game.dat", false);
    if (!loaded) info.Load(GameDatPath(), true);
    // The words and folders again, in the code page "Game.dat" has named.
    TakeCommandLine(runtime, commandLine);
    SndSetOldVolumeCurve(info.number(BehaviourVersion) <= 210 ? 1 : 0);
    // Language rule (reading "Game.dat" has chosen the language).
    const LanguageDecision language = DecideLanguage(info.option(CharacterSet), runtime.SystemLanguageName);
    if (language.warn) ShowLocaleHint(language.gameLanguage, runtime.SystemLanguageName);
    // A start without "Game.dat" fails: exit code 1, not 0 (which would read as success).
    if (!loaded) {
        const UnopenedArchive closed = ArchiveThatDoesNotOpen(GameDatPath());
        if (!closed.openFailure.empty())
            PrintRealFileProblem(closed.path,
                                 closed.openFailure + ", so \"Game.dat\" cannot be read; the game cannot start");
        else if (!closed.path.empty())
            PrintRealFileProblem(closed.path, "opens with none of the keys tried (" +
                                                  DescribeArchiveKeysTried(keys, DataFolder) +
                                                  "), so \"Game.dat\" cannot be read; the game cannot start");
        else
            PrintFileProblem(GameDatPath(), "cannot be read (nor Game.dat in the game folder); the game cannot start");
        return 1;
    }
    AddPrivateFonts(runtime);
    // Screen.
    WinSetRunInBackground(1);
    for (int index : {15, 16})
        if (static_cast<size_t>(index) < info.options.size() && info.options[static_cast<size_t>(index)] < 4)
            info.options[static_cast<size_t>(index)] = 4;
    runtime.MidiAvailable = 1;
    const ScreenDerivation screen = DeriveScreen(info.number(ScreenWidth), info.number(ScreenHeight),
                                                 info.option(TileSize), info.option(FrameRate), runtime.DrawTileSize);
    runtime.ScreenScale = screen.ScreenScale;
    runtime.DrawTileSize = screen.DrawTileSize;
    runtime.DisplayWidth = screen.DisplayWidth;
    runtime.DisplayHeight = screen.DisplayHeight;
    runtime.GameScreenWidth = info.number(ScreenWidth);
    runtime.GameScreenHeight = info.number(ScreenHeight);
    runtime.TileSizeOption = info.option(TileSize);
    ScreenSetMode(runtime.DisplayWidth, runtime.DisplayHeight, 32, 60);
    WinSetResizable(1, 1);
    ScreenSetFullScalingMode(info.option(ImageFiltering) == 1 ? 0 : 1, 0);
    ScreenSetFullResolutionMode(0);
    runtime.FrameStepFactor = screen.FrameStepFactor;
    runtime.systemState.ApplyScreenDefaults(runtime.CurrentScreenDefaults());
    WinSetTitle(info.string(GameTitle) + "  " + Translate(kMsgStartingUpEnglish));
    // "Game.ini".
    runtime.gameIni = ReadGameIni();
    GameIniRead() = true;
    runtime.Proxy = runtime.gameIni.Proxy;
    runtime.ProxyPort = runtime.gameIni.ProxyPort;
    runtime.DrawSpeedMode = runtime.gameIni.DrawSpeedMode;
    GameIniSettings& ini = runtime.gameIni;
    if (ini.WindowModeFlag == -1) {
        ScreenSetFullResolutionMode(1);
        runtime.FullScreenKindFlag = 1;
    }
    // Monitor: a chosen display. The kit knows its displays only once it has started, so it checks the number
    // when it opens the window. Without one, the pointer position means nothing before the window exists on our
    // platforms: the display that shows the window gives MonitorRect once the kit has started.
    if (ini.Display_Number > 0) ScreenSelectDisplay(ini.Display_Number - 1);
    ChangeWindowMode(ini.WindowModeFlag == 1 ? 1 : 0);
    if (ini.Old_DirectX_Use == 1) ScreenSetDirect3DVersion(1);
    // Software drawing when the last run died during the kit's start, or when asked.
    if (DecideSoftMode(ini.Start, ini.SoftModeFlag)) {
        WriteIni(runtime, 1, 1, 0);
        ini.SoftModeFlag = 1;
        ScreenSetHardwareAccel(0);
        ScreenAllowDirect3D11(0);
        GfxSetCreateFlag(0);
    } else {
        WriteIni(runtime, 1, ini.SoftModeFlag, 0);
    }
    // The kit.
    WinSetStyleMode(7);
    if (SysInitialize() == -1) {
        PrintProblem(std::string("the game window and its graphics could not start: ") + SysStartFailure());
        ShowMessageBox(Translate(kMsgStartUpFailedAlreadyRunning), Translate(kMsgError));
        WriteIni(runtime, 0, ini.SoftModeFlag, 0);
        return 1;
    }
    InputInitialize();
    // From here on reports show their band and wait on the kit.
    SetErrorSink(&TheKitErrorSink());
    if (int rect[4]; ScreenGetWindowDisplayRect(rect)) runtime.MonitorRect = {rect[0], rect[1], rect[2], rect[3]};
    GfxSetUseColorKey(0);
    DeleteErrorLog();
    // "Use_Debug_Window" opens the window in either full-screen kind too: only the plain full screen (0) has
    // no room beside the game.
    if (CommandLineAsksDebugWindow(runtime.CommandLineWords) && ini.WindowModeFlag != 0) OpenDebugTextWindow(runtime);
    WatchMainWindow(&runtime.testPlayTools.MainWindowMaximised);
    WinSetHookResultUse(0);
    WinSetTitleAlias(Translate(kMsgStartingUp));
    SetUpMidi(runtime);
    WriteIni(runtime, 0, ini.SoftModeFlag, 0);
    // Databases, then the map scene.
    bool firstPass = true;
    runtime.links.commonEvents = &runtime.commonEventList;
    LoadAllDatabases(false);
    LinkDatabases();
    MapScene scene(runtime);
    ScreenSetRestoreCallback(&OnGraphicsRestored);
    RunResetPoint(scene, firstPass);
    RunOuterLoop(scene, firstPass);
    return runtime.GameEndedByError ? 1 : 0;
}

void RunResetPoint(MapScene& scene, bool& firstPass) {
    Runtime& runtime = CurrentRuntime();
    GameBasicInfo& info = runtime.gameBasicInfo;
    // Images: the cache's handles go first, so that none of them outlives its image.
    runtime.graphicCache.ReleaseAllGraphics();
    GfxDeleteAllImages(0);
    runtime.pictureManager.Reset(true);
    scene.ReleaseWindows();
    // "Game.dat" again; a failure keeps the old contents.
    if (!info.Load(GameDatPath(), false)) info.Load("Game.dat", true);
    runtime.SmoothingSetting = info.option(ImageFiltering);
    WinSetRunInBackground(info.option(RunWhenInactive));
    runtime.BackgroundRunSetting = info.option(RunWhenInactive);
    WinShowCursor(runtime.systemState.mouseCursorShown);
    // Common events.
    // Without common events the game cannot run: a failed start, so exit code 1 (0 would report the
    // failure as success).
    if (!ReloadCommonEventList(runtime)) Shutdown(1);
    // Sounds: stopped, with fades of length 0 run to their end, then a fresh manager.
    for (int32_t kind = 0; kind < 3; ++kind)
        runtime.soundManager.Play(kind, -1, 0, 0);
    for (int pass = 0; pass < 3; ++pass)
        runtime.soundManager.UpdateVolumes();
    SndDeleteAll(0);
    ReplaceSoundManager(runtime);
    runtime.soundManager.SizeLists();
    runtime.soundManager.UpdateVolumes();
    // Fonts and text icons.
    runtime.fontIconCache.Setup();
    runtime.fontIconCache.LoadIcons();
    runtime.StopAllInterpreters = 0;
    // Replay record: a fresh one (its seed marker holds the generator's state), unless a replay plays
    // back: then the record stays and the generator starts where the recorded run started.
    if (!runtime.ReplayPlaybackFlag)
        runtime.replayRecord.Assign(ReplayRecord());
    else if (!runtime.replayRecord.values.empty())
        NextRandom(RandomSet, runtime.replayRecord.values.front());
    // Databases: the start-up has just loaded them, except in test play.
    if (!firstPass || runtime.TestPlayFlag) LoadAllDatabases(false);
    firstPass = false;
    // The window skins come from the databases as just read, after the fonts.
    scene.LoadWindowSkins();
    // Fresh records, copy-assigned over the live ones so their addresses stay.
    runtime.gameSystem.Assign(GameSystem(info.number(BehaviourVersion)));
    runtime.gameSystem.RememberSoundListSizes(runtime.links.SysDataBase);
    // The fresh record allows no lock: the cursor goes free.
    ConfineRuntimeCursor(runtime, -1);
    TheVariableDatabase().Assign(Database());
    TheVariableDatabase().Load("BasicData/CDataBase");
    {
        VariableStore fresh(&runtime.systemState, runtime.commonEventList.size(), runtime.links.SysDataBase);
        runtime.variableStore.Assign(fresh);
    }
    runtime.systemState.Assign(SystemState(runtime.CurrentScreenDefaults()));
    runtime.hero.Assign(Hero());
    runtime.hero.SetGraphic(info.string(HeroStartGraphic));
    runtime.mapState.Assign(MapState());
    runtime.links.mapState = &runtime.mapStateLink;
    runtime.links.eventWorld = &runtime.mapState;
    runtime.links.mapChips = &runtime.mapState;
    ConnectRuntimeLinks(runtime);
    runtime.pictureManager = PictureManager(false);
    runtime.inputState.Reset();
    runtime.variableStore.SetSystemState(&runtime.systemState);
    for (int32_t n = 1; n <= 4; ++n)
        runtime.variableStore.WriteSystemVariable(n, -1);
    runtime.hero.ApplyGameSettings();
    ScreenSetDrawTarget(-2);
    runtime.systemState.drawSpeedMode = runtime.DrawSpeedMode;
    runtime.systemState.SetDrawSpeedMode(runtime.DrawSpeedMode);
    runtime.DrawSpeedMode = runtime.systemState.drawSpeedMode;
    runtime.saveManager = SaveManager();
    // Scene and start position.
    GameSystem& game = runtime.gameSystem;
    game.sceneMode = 1;
    runtime.mapState.mapNumber = -1;
    game.transferRequested = 0;
    const Database& system = TheSystemDatabase();
    game.transferMap = system.ReadInt(7, 0, 0);
    game.transferX = Doubled(system.ReadInt(7, 0, 1));
    game.transferY = Doubled(system.ReadInt(7, 0, 2));
    // The fresh GameSystem holds no screen buffers yet: made here, after its replacement, they last.
    game.CreateScreenBuffers();
    runtime.mapState.tilesets.Load(DataFolder);
    if (runtime.TestPlayFlag) {
        LinkDatabases();
        game.statusLineMode = 1;
    } else {
        game.statusLineMode = -10;
    }
    if (MainInterpreterSeam* interpreter = TheMainInterpreter()) {
        interpreter->PrecompileCommonEvents();
        interpreter->Init(0, 1);
    }
    LinkDatabaseTriple();
    // Variables given on the command line, again after every reset.
    for (const CommandLineVariable& variable : ScanCommandLineVariables(runtime.CommandLineWords)) {
        if (variable.isString)
            runtime.variableStore.WriteString(variable.id, variable.text);
        else
            runtime.variableStore.WriteInt(variable.id, variable.value);
    }
}

void RunOuterLoop(MapScene& scene, bool& firstPass) {
    GameSystem& game = CurrentRuntime().gameSystem;
    while (!PumpRequestsQuit()) {
        scene.DispatchScene();
        if (game.sceneMode == 0) {
            RunResetPoint(scene, firstPass);
            continue;
        }
        if (game.sceneMode == -1) break;
    }
}

void Shutdown(int exitCode) {
    Runtime& runtime = CurrentRuntime();
    // The state dump of a headless run comes first: some system values ask the sound kit, which ends below.
    if (runtime.links.downloadJob) runtime.links.downloadJob->Stop();
    const RunControls& controls = TheRunControls();
    if (!controls.dumpPath.empty() && !WriteVariableDump(runtime.variableStore, controls.dumpPath))
        WriteStderrLine("[shell] TARN_DUMP: cannot write " + controls.dumpPath);
    if (!controls.replayOutPath.empty() && !WriteReplayRecordFile(runtime.replayRecord, controls.replayOutPath))
        WriteStderrLine("[shell] TARN_REPLAY_OUT: cannot write " + controls.replayOutPath);
    SayFrameRequestsNeverReached();
    EndKitAndWorkers();
    if (GameIniRead()) WriteIni(runtime, 0, runtime.gameIni.SoftModeFlag, runtime.systemState.drawSpeedMode);
    TimeWaitMs(100);
    RemovePrivateFonts(runtime);
    // The sound kit and the clock end before the process does: nothing may outlive them at exit.
    AudioOutput::Shutdown();
    SetClock(nullptr);
    FatalExit(exitCode);
}

void RestartProgram() {
    Runtime& runtime = CurrentRuntime();
    // A worker thread cannot run on through the exit: the download is stopped and joined.
    if (runtime.links.downloadJob) runtime.links.downloadJob->Stop();
    DestroyDebugTextWindow(runtime);
    if (runtime.gameBasicInfo.option(UseMidiLibrary) == 1) MidiPlayer::Unload();
    EndKit(true);
    WriteIni(runtime, 0, runtime.gameIni.SoftModeFlag, runtime.systemState.drawSpeedMode);
    RemovePrivateFonts(runtime);
    AudioOutput::Shutdown();
    // The new process takes the frame requests anew: this one does not say them as never reached.
    TheRunControls().screenshots.clear();
    TheRunControls().frameDumps.clear();
    // The same executable with the same words, started directly: no shell reads the command line.
    std::vector<std::string> arguments = ProgramArguments();
    if (arguments.empty()) arguments.push_back("tarn-player");
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    pid_t child = 0;
    FlushStderrLines(); // a count still open belongs before the new process's lines
    if (error || !SpawnProgram(child, self.c_str(), argv.data(), false))
        WriteStderrLine("[shell] restart: cannot start " + self.string());
    FatalExit(0);
}

void ConnectPlayerServices(Runtime& runtime) {
    // Never destroyed, like the clock: shut-down may still reach them.
    static ShellMainInterpreter& mainInterpreter = *new ShellMainInterpreter;
    SetMainInterpreter(&mainInterpreter);
    runtime.links.mainInterpreter = &mainInterpreter;
    static MessageCodeService& messageCodes = *new MessageCodeService;
    runtime.links.messageCodes = &messageCodes;
    runtime.links.downloadJob = &TheDownloadJob();
    static GameSystemTransitionScreen& transitionScreen = *new GameSystemTransitionScreen;
    runtime.links.transitionScreen = &transitionScreen;
    ConnectRuntimeLinks(runtime);
}

void ProgramMain(int argc, char** argv) {
    InstallStopSignals();
    IgnoreFileSizeSignal();
    PrepareHeap();
    std::vector<std::string> arguments(argv, argv + argc);
    const ProgramInvocation invocation = ParseProgramArguments(arguments);
    if (invocation.kind != ProgramInvocation::Kind::Play) {
        std::fputs((invocation.kind == ProgramInvocation::Kind::Help ? UsageText() : VersionText()).c_str(), stdout);
        FatalExit(0);
    }
    // Nothing starts, and nothing is written, before the run controls, the game folder and the display are
    // known to be good.
    if (const std::optional<std::string> bad = CheckRunControls()) {
        PrintProblem(*bad);
        FatalExit(2);
    }
    CheckBeforeStart(invocation);
    // From the first worker thread on, every exit ends the kit and its workers first.
    SetKitEndStep(&EndRunAtExit);
    // Opening the window and starting the GL driver keep this thread busy for a good part of the start-up:
    // fontconfig starts meanwhile on another core.
    FontStartWarmUp();
    const std::string line = CommandLineFromArguments(invocation.gameWords);
    // A restart starts the same way: with the folder word too.
    SetProgramArguments(std::move(arguments));
    TheRunControls() = ReadRunControls();
    SaveScreenshotsOfWindowMessageBoxes();
    // Never destroyed: the kit may read the clock until the very end of the process. It starts at one second,
    // as a machine's tick count never stands at 0: the random generator takes its first state from the tick
    // count, and a state of 0 (the generator's fixed point) recorded as a replay's seed could not be set back.
    static VirtualClock& virtualClock = *new VirtualClock(1'000'000);
    if (TheRunControls().virtualClock) SetClock(&virtualClock);
    if (TheRunControls().calendarTime) {
        static FixedCalendarClock& calendar = *new FixedCalendarClock(*TheRunControls().calendarTime);
        CurrentRuntime().links.clock = &calendar;
    }
    // The error report reads and sets the running game's records from the start.
    InstallRuntime(&CurrentRuntime());
    ConnectPlayerServices(CurrentRuntime());
    const int result = InitializeAndRun(line);
    Shutdown(ExitCodeOfRun(result));
}

} // namespace tarn
