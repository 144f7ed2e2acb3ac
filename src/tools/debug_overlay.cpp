// The test-play overlay drawn while F8 is held: counts, parallel runners, the running chain, loaded
// pictures, sounds and cache images, and the picture numbers.
#include <string>

#include "data/database.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/interpreter.h"
#include "platform/graphics/gfx.h"
#include "platform/text/font.h"
#include "shell/runtime.h"
#include "tools/status_line.h"
#include "tools/tool_text.h"

namespace tarn {

namespace {

// One piece of the running chain: "<Ev%d ｺﾓﾝ%d %d行>".
std::string ChainPiece(const Interpreter& interpreter) {
    // A negative event or common id leaves both its number and its word empty, so an interpreter
    // with neither shows only its line.
    const std::string event = interpreter.eventId >= 0 ? std::to_string(interpreter.eventId) : "";
    const std::string common = interpreter.commonId >= 0 ? std::to_string(interpreter.commonId) : "";
    const int32_t line = interpreter.child ? interpreter.line - 1 : interpreter.line;
    return FormatWith64(Translate(kMsgDebugEventEntry), interpreter.eventId >= 0 ? "Ev" : "", event.c_str(),
                        interpreter.commonId >= 0 ? Translate(kMsgDebugCommonWord) : "", common.c_str(), line);
}

} // namespace

void DrawDebugOverlay(Runtime& runtime) {
    auto Text = [&runtime](int x, int y, uint32_t colour, const std::string& text) {
        DrawToolText(runtime.testPlayTools.textLog, x, y, colour, text);
    };
    const uint32_t white = GfxMakeColor(255, 255, 255);
    const uint32_t header = GfxMakeColor(255, 120, 120);
    const int width = runtime.DisplayWidth;
    const int height = runtime.DisplayHeight;
    // Brightness goes back to full, and a black rectangle at alpha 180 over the whole surface
    // darkens the game under the text. Blending is then reset to none before any text is drawn.
    GfxSetBrightness(255, 255, 255);
    GfxSetBlendMode(kBlendAlpha, 180);
    GfxDrawRect(0, 0, width, height, GfxMakeColor(0, 0, 0), 1);
    GfxSetBlendMode(kBlendNone, 255);
    FontSetDefaultType(0);
    FontSetDefaultSize(12);
    const PictureManager& pictures = runtime.pictureManager;
    const auto& images = runtime.pictureImageStore.entries();
    Text(0, 0, white,
         FormatWith64(Translate(kMsgDebugDataHeader), pictures.count, static_cast<int>(images.size()), GfxCountImages(),
                      runtime.soundManager.CountLoadedSounds(*runtime.links.SysDataBase)));
    int y = 22;
    Text(0, y, header, Translate(kMsgDebugRunningParallelCommons));
    int x = 120;
    for (const ParallelCommonRunner& runner : runtime.mapState.parallelCommons) {
        // Runners with an empty runner list are skipped. The rest are drawn 40 pixels apart from x
        // 120 and wrap to x 0 on the next row once x passes 600.
        if (runner.runner.empty()) continue;
        Text(x, y, white, std::to_string(runner.commonNumber) + ",");
        x += 40;
        if (x > 600) {
            y += 12;
            x = 0;
        }
    }
    y += 15;
    Text(0, y, header, Translate(kMsgDebugRunningEvents));
    x = 120;
    // The chain is drawn only while the main interpreter runs; a missing link or an idle
    // interpreter leaves this row with its header only.
    const Interpreter* main = runtime.links.mainInterpreter ? runtime.links.mainInterpreter->Get() : nullptr;
    if (main && main->IsRunning()) {
        std::string line;
        int joins = 0;
        // The walk goes down the child links from the main interpreter. After every fourth arrow
        // the text so far is drawn and a new row starts at x 10, so a chain of nine pieces shows
        // 4, 4 and 1.
        for (const Interpreter* at = main; at; at = at->child.get()) {
            if (at != main) {
                line += " -> ";
                if (++joins % 4 == 0) {
                    Text(x, y, white, line);
                    x = 10;
                    y += 12;
                    line.clear();
                }
            }
            line += ChainPiece(*at);
        }
        Text(x, y, white, line);
    }
    y += 22;
    Text(0, y, header, Translate(kMsgDebugLoadedPictures));
    y += 12;
    for (const PictureImageEntry& entry : images) {
        Text(0, y, white, entry.name);
        y += 12;
    }
    y += 12;
    Text(0, y, header, Translate(kMsgDebugLoadedSounds));
    y += 12;
    const Database& lists = *runtime.links.SysDataBase;
    for (int32_t kind = 0; kind < 3; ++kind) {
        const auto& handles = runtime.soundManager.handlesByNumber[static_cast<size_t>(kind)];
        // Kinds 0 to 2 read database types 1 to 3. Only numbers with a non-zero handle are listed,
        // each by the string at field 0 of its entry.
        const int32_t size = lists.GetDataCount(kind + 1);
        for (int32_t n = 0; n < size; ++n) {
            const auto found = handles.find(n);
            if (found == handles.end() || found->second == 0) continue;
            Text(0, y, white, lists.ReadString(kind + 1, n, 0));
            y += 12;
        }
    }
    // Sounds kept by name follow, first the music map and then the effects map.
    for (const auto* files : {&runtime.SoundFileHandles.music, &runtime.SoundFileHandles.effects})
        for (const auto& [name, handle] : *files) {
            Text(0, y, white, name);
            y += 12;
        }
    // Cache image names fill a second column at x 320, from a fixed y of 76, whatever height the
    // left column reached.
    Text(320, 62, header, Translate(kMsgDebugLoadedSprites));
    y = 76;
    for (const auto& [name, number] : runtime.graphicCache.nameIndex) {
        Text(320, y, white, name);
        y += 12;
    }
    GfxSetBlendMode(kBlendAlpha, 120);
    GfxDrawRect(0, 300, width, height, GfxMakeColor(0, 0, 0), 1);
    GfxSetBlendMode(kBlendNone, 255);
    x = 0;
    y = 322;
    for (size_t i = 0; i < pictures.pictures.size(); ++i) {
        Text(x, y, white, std::to_string(pictures.pictures[i].number) + ",");
        x += 60;
        // The break comes after index 10 and then after every tenth index, so the first row holds
        // eleven numbers and each later row ten.
        if (i != 0 && i % 10 == 0) {
            y += 12;
            x = 0;
        }
    }
}

} // namespace tarn
