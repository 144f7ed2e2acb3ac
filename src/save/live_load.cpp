// The live load's ten steps in their order, run where no interpreter is inside a handler.
#include "save/live_load.h"

#include "data/database.h"
#include "events/interpreter_links.h"
#include "events/precompiler.h"
#include "events/screen_transition.h"
#include "platform/graphics/gfx.h"
#include "save/save_image.h"
#include "save/save_manager.h"
#include "shell/main_interpreter_seam.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Step 5 (test play): the common events as the editor left them, pre-compiled again.
void ReloadCommonEvents(Runtime& runtime) {
    ReloadCommonEventList(runtime);
    if (MainInterpreterSeam* interpreter = TheMainInterpreter()) interpreter->PrecompileCommonEvents();
}

} // namespace

bool ApplyPendingLiveLoad(Runtime& runtime) {
    std::optional<PendingLiveLoad> pending = runtime.saveManager.TakePendingLiveLoad();
    if (!pending) return false;
    // 1. Music and background sound stop at once.
    runtime.soundManager.Play(0, -1, 0, 0);
    runtime.soundManager.Play(1, -1, 0, 0);
    // 2. Images and screen buffers; the next frame resets the windows, restarts the kept music, reads
    // the common events again and prepares the main interpreter.
    runtime.graphicCache.ReleaseAllGraphics();
    GfxDeleteAllImages(0);
    runtime.gameSystem.CreateScreenBuffers();
    runtime.gameSystem.freshStart = 1;
    // 3. The map and the fonts.
    runtime.mapState.Reset();
    runtime.fontIconCache.ResetFonts();
    runtime.fontIconCache.LoadIcons();
    // 4. Fresh records: plain constructions, the store linked to the live system state.
    runtime.systemState.Assign(SystemState(runtime.CurrentScreenDefaults()));
    {
        VariableStore fresh(&runtime.systemState, runtime.commonEventList.size(), runtime.links.SysDataBase);
        runtime.variableStore.Assign(fresh);
    }
    runtime.variableStore.SetSystemState(&runtime.systemState);
    runtime.hero.Assign(Hero());
    runtime.pictureManager.Reset(true);
    runtime.links.CDataBase->Assign(Database());
    // 5.
    if (runtime.TestPlayFlag) ReloadCommonEvents(runtime);
    // 6.
    runtime.systemState.SetDrawSpeedMode(runtime.systemState.drawSpeedMode);
    runtime.DrawSpeedMode = runtime.systemState.drawSpeedMode;
    // 7.
    runtime.soundManager.ClearSeQueue();
    LoadAllDatabases(false);
    LinkDatabases();
    // 8 and 10. The sections were verified on this very image; the live readers fill the records.
    SaveBuffer& buffer = TheSaveBuffer();
    buffer.Assign(std::move(pending->image));
    SaveRecords live = LiveSaveRecords();
    ParseSaveImage(buffer, runtime.gameBasicInfo.string(GameTitle), live, true, TheSaveLayout());
    buffer.Release();
    runtime.variableStore.SetSystemState(&runtime.systemState);
    // 9. Its place after the replay section changes nothing: neither reads the other.
    runtime.mapState.refreshPending = true;
    runtime.hero.SetPageExtraByte(static_cast<uint8_t>(runtime.systemState.heroShadow));
    if (runtime.links.transitionScreen)
        runtime.links.transitionScreen->LoadTransitionGraphic(runtime.systemState.transitionDefaultImage,
                                                              runtime.systemState.transitionDefaultFrames,
                                                              runtime.systemState.transitionDefaultFlag != 0);
    runtime.systemState.saveNumber = pending->slot;
    // The load command's transition, now that the screen buffers and its graphic are new.
    ExecuteScreenTransition(runtime);
    return true;
}

} // namespace tarn
