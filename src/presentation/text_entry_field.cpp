// Interpreter::DrawTextEntry: the open text-entry field drawn in the game's text colours each frame.
#include <algorithm>
#include <array>

#include "events/interpreter.h"
#include "platform/graphics/gfx.h"
#include "platform/text/font.h"
#include "presentation/text_kit.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Item `item` of text colour `data` as the database read gives it. The report waits for a key, so an
// open field reports its first missing colour item once (`report` is then cleared), not every frame.
int32_t ColourItem(const Database& system, int32_t data, int32_t item, bool& report) {
    const bool typeThere = system.types.size() > 12;
    const bool inRange = typeThere && static_cast<size_t>(data) < system.types[12].records.size() &&
                         static_cast<size_t>(item) < system.types[12].itemCodes.size();
    if (inRange) return system.ReadInt(12, data, item);
    if (report) {
        report = false;
        return system.ReadInt(12, data, item);
    }
    if (typeThere && static_cast<size_t>(data) >= system.types[12].records.size())
        return system.GetItemDefault(12, item);
    return 0;
}

} // namespace

void Interpreter::DrawTextEntry() {
    if (child) {
        child->DrawTextEntry();
        return;
    }
    if (textEntryHandle == 0) return;
    Runtime& runtime = CurrentRuntime();
    const TextKit& kit = CurrentTextKit();
    std::array<int64_t, 3> colour{};
    if (const Database* system = runtime.links.SysDataBase) {
        bool report = textEntryReportedHandle != textEntryHandle;
        textEntryReportedHandle = textEntryHandle;
        for (int32_t k = 0; k < 3; ++k)
            colour[static_cast<size_t>(k)] = GfxMakeColor(std::max(0, ColourItem(*system, 10 + k, 0, report)),
                                                          std::max(0, ColourItem(*system, 10 + k, 1, report)),
                                                          std::max(0, ColourItem(*system, 10 + k, 2, report)));
    }
    const int64_t text = colour[0], background = colour[1], underline = colour[2];
    kit.TextInputSetColors(
        {text, text, background, text, underline, text, underline, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1});
    static constexpr int kTypes[] = {kFontTypeMono, kFontTypeAntialias, kFontTypeMonoEdge, kFontTypeAntialiasEdge};
    const int32_t style = runtime.systemState.textEntryStyle;
    if (style >= 0 && style <= 3) kit.FontSetDefaultType(kTypes[style]);
    kit.TextInputDraw(runtime.systemState.textEntryX * runtime.ScreenScale,
                      runtime.systemState.textEntryY * runtime.ScreenScale, textEntryHandle, 1);
}

} // namespace tarn
