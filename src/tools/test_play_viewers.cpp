// The picture list and the variable viewer, page by page over the darkened last frame.
#include "tools/test_play_viewers.h"

#include <algorithm>
#include <string>

#include "data/character_set.h"
#include "data/database.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/interpreter.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/screen.h"
#include "platform/input/input_devices.h"
#include "platform/system/clock.h"
#include "platform/system/process.h"
#include "platform/system/window.h"
#include "platform/text/font.h"
#include "presentation/stored_byte_codes.h"
#include "shell/frame_body.h"
#include "shell/runtime.h"
#include "tools/tool_text.h"

namespace tarn {

namespace {

const uint32_t kWhite = 0xFFFFFF;
const uint32_t kYellow = 0xFFFF6F; // (255, 255, 111)
const uint32_t kGrey = 0xDCDCDC;   // (220, 220, 220)

// The brightness and the default face, size and type are all set here. The screens that call this
// restore only the default size when they end.
void SetViewerFont() {
    GfxSetBrightness(255, 255, 255);
    FontSetDefaultFace(Translate(kMsgDefaultFontName), -1);
    FontSetDefaultSize(10);
    FontSetDefaultType(0);
}

// A black rectangle at alpha 190 covers the whole display over the last drawn frame. The blend
// mode is then set back to none.
void Darken(const Runtime& runtime) {
    GfxSetBlendMode(kBlendAlpha, 190);
    GfxDrawRect(0, 0, runtime.DisplayWidth, runtime.DisplayHeight, GfxMakeColor(0, 0, 0), 1);
    GfxSetBlendMode(kBlendNone, 255);
}

// Set for the length of one screen: where its texts are logged (tests), or null.
std::vector<DrawnText>* textLog = nullptr;

// This goes through the file's `textLog`, which each screen sets from the tools record when it
// starts.
void DrawText(int x, int y, uint32_t colour, const std::string& text) {
    DrawToolText(textLog, x, y, colour, text);
}

// A string picture's source text (what the command gave it).
const std::string& PictureSourceText(const Picture& picture) {
    return picture.text.source;
}

// Any anchor outside 0 to 4 gives an empty name.
const char* AnchorName(int32_t anchor) {
    switch (anchor) {
    case 0: return Translate(kMsgPictureAnchorTopLeft);
    case 1: return Translate(kMsgPictureAnchorCentre);
    case 2: return Translate(kMsgPictureAnchorBottomLeft);
    case 3: return Translate(kMsgPictureAnchorTopRight);
    case 4: return Translate(kMsgPictureAnchorBottomRight);
    default: return "";
    }
}

// " Map%d Ev%d" (or " MapEv%d" for the moved-by origin), "Common%d", " %dLn ", each when set.
std::string OriginText(int32_t map, int32_t event, int32_t common, int32_t line, bool moved) {
    std::string text;
    if (event != -1) text += " Map" + std::to_string(map) + (moved ? " MapEv" : " Ev") + std::to_string(event);
    if (common != -1) text += Translate(kMsgPictureCommon) + std::to_string(common);
    if (line != -1) text += " " + std::to_string(line) + Translate(kMsgPictureLine);
    return text;
}

// One picture's three lines, its mini-map and separator from `y`; answers the y after it.
int DrawPictureEntry(Runtime& runtime, const Picture& p, int y, int h, int d) {
    const int screenWidth = runtime.DisplayWidth;
    const int screenHeight = runtime.DisplayHeight;
    if (!p.freeTransform) {
        std::string kind;
        std::string name;
        int32_t sizeX = p.cellWidth;
        int32_t sizeY = p.cellHeight;
        if (p.isString) {
            kind = Translate(kMsgPictureKindText);
            // Message codes are removed from the text and it is cut to 50 characters.
            name = StripMessageCodes(CopyWithoutMessageCodes(PictureSourceText(p))).substr(0, 50);
        } else if (p.isShape) {
            kind = Translate(kMsgPictureKindWindow);
            name = p.fileName;
            // The cell size is scaled by the zoom percent in 64 bits: a 64-pixel cell at zoomX 150
            // gives 96.
            sizeX = static_cast<int32_t>(static_cast<int64_t>(p.cellWidth) * p.zoomX / 100);
            sizeY = static_cast<int32_t>(static_cast<int64_t>(p.cellHeight) * p.zoomY / 100);
        } else {
            kind = Translate(kMsgPictureKindFile);
            name = p.fileName;
        }
        int32_t x = p.CurrentX();
        int32_t py = p.CurrentY();
        if (p.scrollLinked && runtime.links.mapState) {
            // For a scroll-linked picture, the position shown subtracts a quarter of the map's
            // scroll value.
            x -= runtime.links.mapState->ScrollX() / 4;
            py -= runtime.links.mapState->ScrollY() / 4;
        }
        x += p.wrapShiftX;
        py += p.wrapShiftY;
        DrawText(0, y, kWhite,
                 FormatWith64(Translate(kMsgPictureListEntry), p.number, x, py, AnchorName(p.anchor), sizeX, sizeY,
                              kind.c_str(), name.c_str()));
        // The mini-map's box is 30 px high and `screenWidth*30/screenHeight` wide, so it keeps the
        // screen's proportions: 640x480 gives 40 px. It is drawn one pixel outside that area.
        const int m = screenWidth <= 800 ? 500 : 630;
        GfxDrawRect(m - 1, y - 1, m + screenWidth * 30 / std::max(1, screenHeight) + 1, y + 31,
                    GfxMakeColor(155, 155, 155), 0);
        // Min and max keep the rectangle upright for flipped pictures. The +1 leaves at least a
        // pixel for a picture of zero size.
        const int x1 = m + std::min(p.drawnLeft, p.drawnRight) / d;
        const int y1 = y + std::min(p.drawnTop, p.drawnBottom) / d;
        const int x2 = m + std::max(p.drawnLeft, p.drawnRight) / d + 1;
        const int y2 = y + std::max(p.drawnTop, p.drawnBottom) / d + 1;
        GfxSetBlendMode(kBlendAlpha, 120);
        GfxDrawRect(x1, y1, x2, y2, GfxMakeColor(205, 105, 105), 1);
        GfxSetBlendMode(kBlendNone, 255);
        GfxDrawRect(x1, y1, x2, y2, GfxMakeColor(255, 105, 105), 0);
    } else {
        int32_t cx[4], cy[4];
        for (size_t k = 0; k < 4; ++k) {
            cx[k] = p.CurrentCornerX(k);
            cy[k] = p.CurrentCornerY(k);
        }
        DrawText(0, y, kWhite,
                 FormatWith64(Translate(kMsgPictureListFreeEntry), p.number, cx[0], cy[0], cx[1], cy[1], cx[2], cy[2],
                              cx[3], cy[3], Translate(kMsgPictureFreeTransform), p.fileName.c_str()));
        // A free-transform mini-map always sits at 550 with a fixed 40-pixel box, whatever the
        // screen width.
        const int m = 550;
        GfxDrawRect(549, y - 1, 591, y + 31, GfxMakeColor(155, 155, 155), 0);
        int px[4], py[4];
        for (int k = 0; k < 4; ++k) {
            px[k] = m + cx[k] / d;
            py[k] = y + cy[k] / d;
        }
        // Corners: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
        GfxSetBlendMode(kBlendAlpha, 255);
        const uint32_t fill = GfxMakeColor(105, 55, 55);
        // The quad is filled as two triangles that share the corner 1 to corner 2 diagonal.
        GfxDrawTriangle(px[0], py[0], px[1], py[1], px[2], py[2], fill, 1);
        GfxDrawTriangle(px[3], py[3], px[1], py[1], px[2], py[2], fill, 1);
        GfxSetBlendMode(kBlendNone, 255);
        const uint32_t line = GfxMakeColor(255, 105, 105);
        GfxDrawLine(px[0], py[0], px[1], py[1], line, 1);
        GfxDrawLine(px[1], py[1], px[3], py[3], line, 1);
        GfxDrawLine(px[3], py[3], px[2], py[2], line, 1);
        GfxDrawLine(px[2], py[2], px[0], py[0], line, 1);
    }
    y += h;
    // The delay is the first value of the first pending argument list. It is used only when there
    // is more than one list and the first is not empty; otherwise it is 0.
    const int32_t delay = p.pendingArgs.size() > 1 && !p.pendingArgs[0].empty() ? p.pendingArgs[0][0] : 0;
    DrawText(0, y, kGrey,
             FormatWith64(Translate(kMsgPictureListDetails), p.CurrentOpacity(), p.CurrentAngle(), p.CurrentZoomX(),
                          p.CurrentZoomY(), std::max(0, p.remaining), delay));
    y += h;
    const std::string shown = OriginText(p.shownMap, p.shownEvent, p.shownCommon, p.shownLine, false);
    const std::string moved = OriginText(p.changedMap, p.changedEvent, p.changedCommon, p.changedLine, true);
    DrawText(0, y, kGrey, FormatWith64(Translate(kMsgPictureLastShownMoved), shown.c_str(), moved.c_str()));
    y += h;
    // The separator stops 30 px short of the screen edge, and never goes beyond 770.
    GfxDrawLine(0, y + 4, std::min(screenWidth - 30, 770), y + 4, GfxMakeColor(127, 127, 255), 1);
    return y + h;
}

} // namespace

// Polls every 16 ms. It answers true on a fresh confirm press or left click, or after the button
// is held for more than 30 polls (about half a second). It answers false, with `sceneMode` -1,
// when the message pump reports -1.
bool WaitPageAdvance(Runtime& runtime) {
    int held = 0;
    for (;;) {
        if (SysPumpMessages() == -1) {
            runtime.gameSystem.sceneMode = -1;
            return false;
        }
        runtime.inputState.Update(InputSettingsOf(runtime));
        const InputState& input = runtime.inputState;
        if (input.buttonsPressed[kSlotConfirm] || input.mousePressed[0]) return true;
        if (input.buttons[kSlotConfirm] || input.mouseHeld[0]) {
            if (++held > 30) return true;
        } else {
            held = 0;
            // Headless, once input can no longer change, the page is passed so the wait cannot go
            // on forever.
            if (IsHeadless() && !InputCanStillChange()) return true;
        }
        TimeWaitMs(16);
    }
}

void DrawPageBar(Runtime& runtime, int32_t first, int32_t last, int32_t total) {
    const int w = runtime.DisplayWidth;
    const int h = runtime.DisplayHeight;
    GfxDrawRect(5, h - 10, w - 5, h, GfxMakeColor(225, 225, 255), 0);
    if (total == 0) return; // nothing to show a share of
    // Example: width 640 gives a span of 630; first 0, last 50, total 200 fills from 5 to 162.
    const int64_t span = w - 10;
    GfxDrawRect(static_cast<int>(span * first / total + 5), h - 10, static_cast<int>(span * last / total + 5), h,
                GfxMakeColor(125, 125, 255), 1);
}

void ShowPictureList(Runtime& runtime) {
    if (!runtime.TestPlayFlag) return;
    textLog = runtime.testPlayTools.textLog;
    // A row is 9 px only for 16-pixel tiles at scale 1, and 10 px otherwise.
    const int h = runtime.DrawTileSize == 16 && runtime.ScreenScale == 1 ? 9 : 10;
    const int screenWidth = runtime.DisplayWidth;
    const int screenHeight = runtime.DisplayHeight;
    SetViewerFont();
    const std::vector<Picture>& pictures = runtime.pictureManager.pictures;
    const int count = static_cast<int>(pictures.size());
    int next = 0;
    do {
        Darken(runtime);
        DrawText(0, 0, kYellow, Translate(kMsgPictureListTitle));
        int y = 2 * h;
        // On small screens the quotient is 0: the mini-map divides by at least 1.
        const int d = std::max(1, screenHeight / 30 / std::max(1, runtime.ScreenScale));
        const int pageFirst = next;
        // A page is filled until `y` reaches 28 px from the bottom. The first entry is always
        // drawn, even if it runs past that point.
        while (next < count) {
            y = DrawPictureEntry(runtime, pictures[static_cast<size_t>(next)], y, h, d);
            ++next;
            if (y >= screenHeight - 28) break;
        }
        DrawText(0, y, kYellow, FormatWith64(Translate(kMsgPicturePageCounter), std::min(next, count), count));
        GfxSetBlendMode(kBlendAlpha, 190);
        const int shown = next - pageFirst;
        // An empty list divides by 1, so the bar shows an empty range.
        const int64_t divisor = std::max(1, count);
        auto bar = [&](int left, int right, int64_t height) {
            GfxDrawRect(left, 5, right, static_cast<int>(height + 5), GfxMakeColor(225, 225, 255), 0);
            GfxDrawRect(left, static_cast<int>((next - shown) * height / divisor + 5), right,
                        static_cast<int>(next * height / divisor + 5), GfxMakeColor(125, 125, 255), 1);
        };
        // The side bar is drawn only at widths up to 640 or from 800; widths in between have none.
        if (screenWidth <= 640)
            bar(620, 636, 470);
        else if (screenWidth >= 800)
            bar(780, 796, screenHeight - 10);
        GfxSetBlendMode(kBlendNone, 255);
        ScreenPresent();
        // A quit from the pump leaves at once, without restoring the font size.
        if (!WaitPageAdvance(runtime)) return;
    } while (next < count);
    FontSetDefaultSize(runtime.systemState.defaultFontSize);
}

void ShowVariableView(Runtime& runtime, int32_t reset) {
    if (!runtime.TestPlayFlag) return;
    textLog = runtime.testPlayTools.textLog;
    int32_t& offset = runtime.testPlayTools.VariableViewOffset;
    // Any `reset` other than 1 keeps the horizontal shift from the last time the viewer was shown.
    if (reset == 1) offset = 0;
    Database& system = *runtime.links.SysDataBase;
    VariableStore& store = runtime.variableStore;
    const int screenHeight = runtime.DisplayHeight;
    auto countOf = [&](int32_t type) { return std::max(0, system.GetDataCount(type)); };
    int32_t sets = 0;
    // Sets are counted only up to the first empty one; later sets are not listed.
    while (sets < kVariableSetCount && !store.variableSet(sets).empty())
        ++sets;
    for (;;) {
        int x = 0;
        int y = 0;
        SetViewerFont();
        Darken(runtime);
        // With no main interpreter, the event, common and line all show as -1.
        const Interpreter* main = runtime.links.mainInterpreter ? runtime.links.mainInterpreter->Get() : nullptr;
        DrawText(x - offset, y, kWhite,
                 FormatWith64(Translate(kMsgPictureEvCommonLine), main ? main->eventId : -1,
                              main ? main->commonId : -1, main ? main->line : -1));
        y += 10;
        // The total covers every listed entry, so the page bar shows how far through the whole
        // list each page reaches.
        int32_t total = countOf(4) + countOf(6) + countOf(5);
        for (int32_t s = 0; s < sets; ++s)
            total += countOf(14 + s);
        int32_t shown = 0;
        int32_t pageFirst = 0;
        bool closing = false;
        // The bar covers the entries from this page's first to the last one drawn. `closing` is
        // set when the pump reports quit, and `entry` then answers false so every loop returns.
        auto endPage = [&] {
            GfxSetBlendMode(kBlendAlpha, 190);
            DrawPageBar(runtime, pageFirst, shown, total);
            GfxSetBlendMode(kBlendAlpha, 255);
            ScreenPresent();
            if (!WaitPageAdvance(runtime)) closing = true;
            pageFirst = shown;
        };
        // Headers wrap to a new 220-px column 8 px from the bottom; entries wrap 28 px from the
        // bottom.
        auto header = [&](const char* text) {
            if (y >= screenHeight - 8) {
                x += 220;
                y = 0;
            }
            DrawText(x - offset, y, kYellow, Translate(text));
            y += 10;
        };
        auto entry = [&](const std::string& text) {
            if (y >= screenHeight - 28) {
                x += 220;
                y = 0;
            }
            // A fourth column at x 660 does not fit, so the page is shown and the next one starts
            // at column 0 on a fresh darkening.
            if (x >= 660) {
                endPage();
                if (closing) return false;
                x = 0;
                Darken(runtime);
            }
            // Every column is drawn shifted left by `offset`.
            DrawText(x - offset, y, kWhite, text);
            y += 10;
            ++shown;
            return true;
        };
        header(kMsgDebugNormalVarHeader);
        for (int32_t s = 0; s < sets; ++s)
            for (int32_t i = 0; i < countOf(14 + s); ++i)
                if (!entry(FormatWith64(Translate(kMsgDebugNormalVarEntry), s, i,
                                        store.ReadInt(2000000 + s * 100000 + i),
                                        system.GetDataName(14 + s, i).c_str())))
                    return;
        header(kMsgDebugStringVarHeader);
        for (int32_t i = 0; i < countOf(4); ++i)
            if (!entry(FormatWith64(Translate(kMsgDebugStringVarEntry), i,
                                    store.ReadString(3000000 + i).substr(0, 32).c_str(),
                                    system.GetDataName(4, i).c_str())))
                return;
        header(kMsgDebugSystemVarHeader);
        for (int32_t i = 0; i < countOf(6); ++i)
            if (!entry(FormatWith64(Translate(kMsgDebugSystemVarEntry), i, store.ReadInt(9000000 + i),
                                    system.GetDataName(6, i).c_str())))
                return;
        header(kMsgDebugSystemStringHeader);
        for (int32_t i = 0; i < countOf(5); ++i)
            if (!entry(FormatWith64(Translate(kMsgDebugSystemStringEntry), i,
                                    store.ReadString(9900000 + i).substr(0, 32).c_str(),
                                    system.GetDataName(5, i).c_str())))
                return;
        // `x` starts again at 0 on each page, so the last column's x is 0, 220 or 440.
        const int lastX = x;
        endPage();
        if (closing) return;
        // Columns beyond the screen: the viewer runs again shifted left (the test uses the height, as it
        // always has).
        if (offset <= lastX - screenHeight) {
            offset = std::min(lastX + 6 * runtime.DrawTileSize * runtime.ScreenScale, offset + 660);
            continue;
        }
        break;
    }
    FontSetDefaultSize(runtime.systemState.defaultFontSize);
}

} // namespace tarn
