// The frame loop and the frame body in their order.
#include "shell/frame_body.h"

#include <string>
#include <utility>
#include <vector>

#include "audio_input/midi_player.h"
#include "data/database.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/screen.h"
#include "platform/system/clock.h"
#include "platform/system/stderr_lines.h"
#include "platform/system/window.h"
#include "platform/system/window_message_box.h"
#include "save/live_load.h"
#include "shell/main_interpreter_seam.h"
#include "shell/player_links.h"
#include "shell/run_controls.h"
#include "shell/runtime.h"
#include "shell/variable_dump.h"
#include "tools/debug_text_window.h"
#include "tools/function_keys.h"
#include "tools/status_line.h"

namespace tarn {

bool PumpRequestsQuit() {
    const bool closing = SysPumpMessages() == -1;
    return closing || TheRunControls().FrameBudgetSpent();
}

namespace {

// Saves the screen as it stands (the last present) for every request of `frame`. It is read straight
// from the screen: a copy into an image read back at once could give the frame before on Mesa.
void TakeScreenshots(const Runtime& runtime, int64_t frame) {
    for (ScreenshotRequest& request : TheRunControls().screenshots) {
        if (request.frame != frame) continue;
        request.done = true;
        if (GfxSaveScreenPng(0, 0, runtime.DisplayWidth, runtime.DisplayHeight, request.path, 6) != 0)
            WriteStderrLine("[shell] TARN_SCREENSHOT: cannot write " + request.path);
    }
}

// Writes the variable store for every dump request of `frame`, as TARN_DUMP does at shut-down.
void TakeFrameDumps(Runtime& runtime, int64_t frame) {
    for (ScreenshotRequest& request : TheRunControls().frameDumps) {
        if (request.frame != frame) continue;
        request.done = true;
        if (!WriteVariableDump(runtime.variableStore, request.path))
            WriteStderrLine("[shell] TARN_DUMP_AT: cannot write " + request.path);
    }
}

} // namespace

void SayFrameRequestsNeverReached() {
    RunControls& controls = TheRunControls();
    const std::string ended =
        controls.framesRun == 0 ? "before frame 1" : "after frame " + std::to_string(controls.framesRun);
    const std::pair<const char*, std::vector<ScreenshotRequest>*> kinds[] = {{"TARN_SCREENSHOT", &controls.screenshots},
                                                                             {"TARN_DUMP_AT", &controls.frameDumps}};
    for (const auto& [control, requests] : kinds) {
        for (ScreenshotRequest& request : *requests) {
            if (request.done) continue;
            request.done = true;
            WriteStderrLine(std::string("[shell] ") + control + ": frame " + std::to_string(request.frame) +
                            " was never reached (the run ended " + ended + "): " + request.path + " not written");
        }
    }
}

void SaveScreenshotsOfWindowMessageBoxes() {
    SetWindowMessageBoxShownHook([] {
        RunControls& controls = TheRunControls();
        const int64_t frame = controls.framesRun + 1;
        if (controls.screenshots.empty() || controls.boxShotFrame == frame) return;
        controls.boxShotFrame = frame;
        TakeScreenshots(CurrentRuntime(), frame);
    });
}

InputSettings InputSettingsOf(Runtime& runtime) {
    const SystemState& s = runtime.systemState;
    InputSettings settings;
    settings.keyConfig = KeyConfigOf(s);
    settings.keyRepeatDelay = s.keyRepeatDelay;
    settings.keyRepeatInterval = s.keyRepeatInterval;
    settings.MouseCursorShown = s.mouseCursorShown;
    settings.FrameStepFactor = runtime.FrameStepFactor;
    settings.ScreenWidth = runtime.DisplayWidth;
    settings.ScreenHeight = runtime.DisplayHeight;
    settings.ScreenScale = runtime.ScreenScale;
    settings.ReplayPlaybackFlag = runtime.ReplayPlaybackFlag != 0;
    settings.ReplayEndedFlag = runtime.ReplayEndedFlag != 0;
    settings.replayRecord = &runtime.replayRecord;
    return settings;
}

namespace {

// A replay that ends goes back to the title: whoever waits on the windows is released.
void ResetWindowsForReplayEnd(Runtime& runtime) {
    if (runtime.links.messageWindow) runtime.links.messageWindow->Reset();
    if (runtime.links.choiceWindow) runtime.links.choiceWindow->Reset();
}

} // namespace

void SteerReplay(Runtime& runtime, FramePacer& pacer) {
    pacer.UseNormalPeriod();
    if (!runtime.ReplayPlaybackFlag) return;
    const uint8_t* device = runtime.inputState.deviceButtons;
    if (device[0]) pacer.SetNextPeriod(device[2] ? 1 : 5);
    if (device[1]) runtime.ReplayEndedFlag = 1;
}

void MapScene::RunGameLoop() {
    pacer.Begin(runtime_.FrameStepFactor);
    // The reset point released every image: the sprites, the map view and the layers load theirs again.
    RebuildSprites();
    SysPumpMessages();
    runtime_.inputState.CheckPovHat();
    RunControls& controls = TheRunControls();
    while (!PumpRequestsQuit()) {
        pacer.Pace(runtime_.systemState.framesPerSecond, runtime_.systemState.drawSpeedFactor);
        runtime_.inputState.Update(InputSettingsOf(runtime_));
        if (runtime_.ReplayPlaybackFlag && runtime_.ReplayEndedFlag) {
            runtime_.ReplayPlaybackFlag = 0;
            runtime_.ReplayEndedFlag = 0;
            runtime_.gameSystem.sceneMode = 0;
            ResetWindowsForReplayEnd(runtime_);
            return;
        }
        auto& starts = runtime_.gameSystem.frameStartTimes;
        for (size_t i = starts.size() - 1; i > 0; --i)
            starts[i] = starts[i - 1];
        starts[0] = TimeGetMs();
        RunFrame();
        if (!controls.screenshots.empty() && controls.boxShotFrame != controls.framesRun + 1)
            TakeScreenshots(runtime_, controls.framesRun + 1);
        // After the capture control, so that its pictures never hold a test-play screen.
        HandleFunctionKeys(runtime_);
        MeasureFps(true);
        // The dump holds the whole pass, the frame's play time included.
        if (!controls.frameDumps.empty()) TakeFrameDumps(runtime_, controls.framesRun + 1);
        controls.CountFrame();
        if (runtime_.gameSystem.sceneMode != 1) {
            // Whoever waits on a window is released before the scene goes.
            messageWindow.Reset();
            choiceWindow.Reset();
            MidiPlayer::Instance().Stop(0);
            runtime_.soundManager.StopAllSe();
            runtime_.soundManager.ReleaseUnused(true);
            return;
        }
        SteerReplay(runtime_, pacer);
    }
}

void MapScene::RunFreshStart() {
    GameSystem& game = runtime_.gameSystem;
    game.TextEntryActive = 0;
    runtime_.systemState.textEntryState = -1;
    choiceWindow.Reset();
    runtime_.graphicCache.ReleaseAllGraphics();
    RebuildSprites();
    choiceWindow.LoadSkin();
    messageWindow.Reset();
    messageWindow.LoadSkin();
    game.freshStart = 0;
    runtime_.StopAllInterpreters = 0;
    RestartKeptMusic();
    Database& user = TheUserDatabase();
    Database& variable = TheVariableDatabase();
    Database& system = TheSystemDatabase();
    variable.linkSystem = &system;
    variable.linkUser = &user;
    variable.linkVariable = &variable;
    ReloadCommonEventList(runtime_);
    if (MainInterpreterSeam* interpreter = TheMainInterpreter()) {
        interpreter->PrecompileCommonEvents();
        interpreter->Init(0, 1);
    }
    // One map update with the looks and speeds kept as the save restored them.
    runtime_.ExtraMapUpdate = 1;
    runtime_.mapState.Update();
    runtime_.ExtraMapUpdate = 0;
}

void MapScene::RestartKeptMusic() {
    SystemState& state = runtime_.systemState;
    SoundManager& sound = runtime_.soundManager;
    const int32_t kept[2] = {state.keptBgm, state.keptBgs};
    state.keptBgm = state.keptBgs = -100;
    int32_t numbers[2] = {kept[0], kept[1]};
    for (int32_t kind = 0; kind < 2; ++kind) {
        const size_t k = static_cast<size_t>(kind);
        const int32_t listSize = runtime_.gameSystem.soundListSizes[k];
        if (kept[k] != -3 && kept[k] < listSize) continue;
        // A sound played by file name is registered again at the first registration number.
        const std::string& name = kind == 0 ? state.currentBgmFile : state.currentBgsFile;
        if (name.empty()) {
            numbers[k] = -1;
            continue;
        }
        numbers[k] = listSize;
        Database& lists = *runtime_.links.SysDataBase;
        lists.WriteString(kind + 1, listSize, 0, name);
        lists.WriteInt(kind + 1, listSize, 1, kind == 0 ? state.bgmVolume : state.bgsVolume);
        lists.WriteInt(kind + 1, listSize, 2, kind == 0 ? state.bgmTempoRecord : state.bgsTempoRecord);
        lists.WriteInt(kind + 1, listSize, 3, kind == 0 ? state.bgmLoopRecord : state.bgsLoopRecord);
        sound.LoadSoundFile(name, kind, listSize);
        const auto& files = runtime_.SoundFileHandles.music;
        const auto found = files.find(DataFolder + name);
        sound.handlesByNumber[k][listSize] = found == files.end() ? 0 : found->second;
        int32_t& slot = runtime_.gameSystem.registeredSoundCounts[k];
        slot = (slot + 1) % 10;
    }
    sound.Play(0, numbers[0], 20, 0);
    sound.Play(1, numbers[1], 20, 0);
}

void MapScene::RunFrame() {
    GameSystem& game = runtime_.gameSystem;
    SystemState& state = runtime_.systemState;
    // After a reset no map is loaded: the start map is entered first (a missing one ends the game).
    if (runtime_.mapState.mapNumber == -1) TransferMap();
    if (game.sceneMode == -1) return;
    if (game.freshStart) RunFreshStart();
    state.frameCount = (state.frameCount + 1) % 10000000;
    if (game.tilePrioritiesDirty) {
        game.tilePrioritiesDirty = 0;
        mapView.BuildTilePriorities();
    }
    // The map's update also starts the frame's command count from 0.
    runtime_.mapState.Update();
    if (MainInterpreterSeam* interpreter = TheMainInterpreter()) interpreter->RunFrame();
    for (ParallelCommonRunner& runner : runtime_.mapState.parallelCommons)
        runner.RunFrame();
    // A load into the live game replaces the records here, where no interpreter is inside a handler.
    ApplyPendingLiveLoad(runtime_);
    if (runtime_.StopAllInterpreters || game.freshStart || game.sceneMode == -1) return;
    runtime_.hero.Update();
    // Maps change here, after the hero and never while the events update.
    if (game.transferRequested) TransferMap();
    choiceWindow.Update();
    messageWindow.Update();
    runtime_.pictureManager.UpdateAll();
    runtime_.soundManager.UpdateVolumes();
    game.StepTransition();
    state.StepToneAndFlash();
    UpdateScrollLayers();
    if (runtime_.links.downloadJob) runtime_.links.downloadJob->Poll();
    game.frameStartTimes[0] =
        static_cast<int32_t>(static_cast<uint32_t>(TimeGetMs()) - static_cast<uint32_t>(game.frameStartTimes[0]));
    TakeViewScroll();
    // The sheets are tested again in every pass until a frame is drawn, which clears the flag.
    if (game.reloadEventGraphics) ReloadEventSheets();
    if (pacer.DrawDue() && !game.transitionHold) Draw();
}

void MapScene::Draw() {
    GameSystem& game = runtime_.gameSystem;
    const RunControls& controls = TheRunControls();
    if (controls.skipDrawing) {
        game.reloadEventGraphics = 0;
        return;
    }
    if (controls.drawWatcher) controls.drawWatcher(true);
    const int64_t start = TimeGetUs();
    ScreenClear();
    pacer.drawCounter = 0.0f;
    GfxSetFilterMode(0);
    if (game.transferTransition) {
        // The old screen goes away over an empty one before the transfer's second pass.
        game.DrawTransition();
    } else {
        // The map with its panorama, fog, characters and the pictures below the map, under the screen tone;
        // while the map display is frozen, the still captured then.
        const SystemState& state = runtime_.systemState;
        state.ApplyTone(false, false, nullptr);
        if (state.mapDisplayLive)
            DrawMapScene();
        else
            game.DrawCapturedScreen();
        state.ApplyTone(true, false, nullptr);
        state.ApplyTone(false, true, nullptr);
        GfxSetFilterMode(runtime_.SmoothingSetting);
        // Adding black changes nothing on screen; the original draws it all the same.
        GfxSetBlendMode(kBlendAdd, 255);
        GfxDrawRect(0, 0, 1, 1, 0, 1);
        GfxSetBlendMode(kBlendNone, 255);
        runtime_.pictureManager.DrawLayer(0);
        GfxSetBrightness(255, 255, 255);
        messageWindow.Draw();
        choiceWindow.Draw();
        runtime_.pictureManager.DrawLayer(1);
        GfxSetFilterMode(0);
        state.DrawFlash();
        game.DrawTransition();
        DrawTextEntryFields(runtime_);
    }
    DrawStatusLine(runtime_);
    if (runtime_.DebugRefreshWanted == 1) RefreshDebugTextWindow(runtime_);
    // The draw time counts the status line and the debug window too.
    game.drawTimesUs[0] = TimeGetUs() - start;
    if (controls.drawWatcher) controls.drawWatcher(false);
    ScreenPresent();
    TheRunControls().FramePresented();
    game.reloadEventGraphics = 0;
}

} // namespace tarn
