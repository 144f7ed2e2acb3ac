// The window images of "SysDataBase" type 10: the pause cursor, the choice frame and the choice cursor.
#include <algorithm>
#include <string>

#include "data/database.h"
#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/graphics/gfx.h"
#include "platform/system/handle.h"
#include "presentation/graphic_cache.h"
#include "presentation/text_windows.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

constexpr int32_t kWindowImages = 10;

// Row `data` of type 10: the file name (item 0) and the frame count (item 1, at least 1). A database
// without the row (a game under construction) gives no image rather than a read report every reset.
struct WindowImageRow {
    std::string name;
    int32_t frames = 1;
};
// A missing database or row, an item 0 that is not a string, or an item 1 that is absent or not an
// int leaves the defaults: an empty name and 1 frame.
WindowImageRow ReadRow(int32_t data) {
    WindowImageRow row;
    const Database* system = CurrentRuntime().links.SysDataBase;
    if (!system || system->GetDataCount(kWindowImages) <= data) return row;
    if (system->GetItemKind(kWindowImages, 0) == kItemKindString) row.name = system->ReadString(kWindowImages, data, 0);
    if (system->GetItemCount(kWindowImages) > 1 && system->GetItemKind(kWindowImages, 1) == kItemKindInt)
        row.frames = std::max(1, system->ReadInt(kWindowImages, data, 1));
    return row;
}

} // namespace

// Also closes the window and clears its timers; the row's frame count is kept in cursorFrames
// while the image is loaded whole (1 x 1).
void MessageWindow::LoadSkin() {
    if (cursorImage != -1) HandleDelete(cursorImage);
    open = waiting = false;
    active = 0;
    openingDelay = 0;
    textTop = 0;
    const WindowImageRow row = ReadRow(0);
    cursorFrames = row.frames;
    cursorImage = LoadDividedGraphic(row.name, 1, 1, nullptr, false);
    cursorAvailable = cursorImage != -1;
    text.RequestColourReload();
    cursorWidth = cursorHeight = 0;
    // Without an image the size stays 0 x 0.
    if (cursorAvailable) GfxGetSize(cursorImage, &cursorWidth, &cursorHeight);
    cursorCounter = 0;
}

// Unlike LoadSkin, this loads nothing: cursorImage becomes -1 and no cursor is available until
// LoadSkin runs.
void MessageWindow::Release() {
    if (cursorImage != -1) HandleDelete(cursorImage);
    text = RichText();
    open = waiting = cursorAvailable = false;
    cursorImage = -1;
    cursorFrames = 1;
    cursorWidth = cursorHeight = cursorCounter = openingDelay = textTop = active = 0;
}

// ReleaseSkin runs first, while the piece lists still hold their handles; the fresh RichText needs
// choiceMode set again.
void ChoiceWindow::Release() {
    ReleaseSkin();
    text = RichText();
    text.choiceMode = true;
    frameShown = 0;
    open = skinLoaded = false;
    skinPieceWidth = skinPieceHeight = cursorPieceWidth = cursorPieceHeight = 0;
    cursorFrames = 1;
    cursorImage = -1;
    cursorCounter = fade = pulse = selection = active = openingDelay = 0;
    cursorAlpha = 255;
    x = y = width = height = 0;
}

void ChoiceWindow::LoadSkin() {
    ReleaseSkin();
    // The frame count is read first because it decides how the cursor image is cut.
    cursorFrames = ReadRow(2).frames;
    // The whole skin is entry 0 of skinPieces, so this handle is deleted with the pieces.
    const int skin = LoadDividedGraphic(ReadRow(1).name, 3, 3, &skinPieces, false);
    skinLoaded = skin != -1;
    skinPieceWidth = skinPieceHeight = 0;
    if (skinLoaded) {
        int w = 0, h = 0;
        GfxGetSize(skin, &w, &h);
        skinPieceWidth = w / 3;
        skinPieceHeight = h / 3;
    }
    // The cursor is cut into three columns and 3 rows per frame: a 96 x 192 cursor of 2 frames
    // gives 32 x 32 pieces.
    cursorImage = LoadDividedGraphic(ReadRow(2).name, 3, 3 * cursorFrames, &cursorPieces, false);
    cursorLoaded = cursorImage != -1;
    cursorPieceWidth = cursorPieceHeight = 0;
    if (cursorLoaded) {
        int w = 0, h = 0;
        GfxGetSize(cursorImage, &w, &h);
        cursorPieceWidth = w / 3;
        // The product is taken in 64 bits; a height shorter than 3 rows per frame gives 0 and the
        // report.
        cursorPieceHeight = static_cast<int32_t>(h / (3 * int64_t{cursorFrames}));
        if (cursorPieceHeight == 0)
            ReportError(Translate(kMsgWindowImageDataTwo), Translate(kMsgChoiceCursorRowsTooMany),
                        Translate(kMsgChoiceCursorRowsAdvice));
    }
}

void ChoiceWindow::ReleaseSkin() {
    // The whole cursor image is entry 0 of its list when the list was filled; delete it once.
    if (cursorLoaded) {
        // Deleted here only when the list does not begin with it, so it is never deleted twice.
        if (cursorPieces.empty() || cursorPieces.front() != cursorImage) HandleDelete(cursorImage);
        cursorLoaded = false;
    }
    for (std::vector<int>* list : {&skinPieces, &cursorPieces}) {
        for (int handle : *list)
            HandleDelete(handle);
        list->clear();
    }
}

} // namespace tarn
