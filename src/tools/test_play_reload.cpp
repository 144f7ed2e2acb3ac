// The test-play data reload in its order, and its screen.
#include "tools/test_play_reload.h"

#include "data/database.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/screen.h"
#include "platform/text/font.h"
#include "shell/main_interpreter_seam.h"
#include "shell/runtime.h"
#include "tools/tool_text.h"

namespace tarn {

void ReloadTestPlayData(Runtime& runtime) {
    MapState& map = runtime.mapState;
    const int32_t scrollX = map.ScrollX;
    const int32_t scrollY = map.ScrollY;
    ReloadCommonEventList(runtime);
    // The runners are made again for the new list by the map load below (or by the next one).
    map.parallelCommons.clear();
    // New common events get their self variables; the ones there keep theirs.
    while (static_cast<int32_t>(runtime.variableStore.commonSelfInts().size()) < runtime.commonEventList.size())
        runtime.variableStore.AddCommonEvent();
    runtime.systemState.panoramaNumber = -1;
    LoadAllDatabases(true);
    LinkDatabases();
    MainInterpreterSeam* interpreter = TheMainInterpreter();
    if (interpreter) interpreter->PrecompileCommonEvents();
    map.tilesets.Load(DataFolder);
    runtime.soundManager.Reset();
    if (interpreter) interpreter->Init(0, 1);
    // The databases' links to one another were set again by LinkDatabases above, and are the same ones.
    if (map.mapNumber != -1) {
        map.Load(map.mapNumber);
        map.ApplySettings();
    }
    map.ScrollX = scrollX;
    map.ScrollY = scrollY;
}

void ShowReloadScreen(Runtime& runtime) {
    GfxSetBlendMode(kBlendAlpha, 180);
    FontSetDefaultSize(10);
    GfxDrawRect(0, 0, runtime.GameScreenWidth * runtime.ScreenScale, runtime.GameScreenHeight * runtime.ScreenScale,
                GfxMakeColor(0, 0, 0), 1);
    GfxSetBlendMode(kBlendAlpha, 255);
    const uint32_t colour = GfxMakeColor(200, 200, 255);
    const struct {
        int y;
        const char* text;
    } lines[] = {{150, kMsgFullScreenKeyNote},       {168, kMsgReloadMapFiles},     {186, kMsgReloadTilesetSettings},
                 {204, kMsgReloadUserDatabase},      {222, kMsgReloadCommonEvents}, {249, kMsgReloadDone},
                 {294, kMsgReloadVariableDbNote}};
    for (const auto& line : lines)
        DrawToolText(runtime.testPlayTools.textLog, 50, line.y, colour, Translate(line.text));
    ScreenPresent();
    ReloadTestPlayData(runtime);
    runtime.gameSystem.freshStart = 1;
    FontSetDefaultSize(runtime.systemState.defaultFontSize);
}

} // namespace tarn
