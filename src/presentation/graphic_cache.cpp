// GraphicCache: loading, cutting, reloading and releasing cached images; divided images; device restore.
#include "presentation/graphic_cache.h"

#include "data/database.h"
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/files/file_stream.h"
#include "platform/graphics/gfx.h"
#include "platform/system/handle.h"
#include "platform/system/problem_line.h"
#include "presentation/text_windows.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// The whole file through the file layer (archives too); false when it does not open.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
    const FileHandle file = FileOpenRead(path);
    if (!file) return false;
    bytes.clear();
    const int64_t size = FileGetSize(path);
    if (size > 0) bytes.reserve(static_cast<size_t>(size));
    char chunk[65536];
    for (int64_t got; (got = FileRead(chunk, sizeof chunk, file)) > 0;)
        bytes.append(chunk, static_cast<size_t>(got));
    FileClose(file);
    return true;
}

int CreateImage(const std::string& bytes) {
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return -1;
    return GfxCreateFromMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, 0, 1, 0);
}

// Appends the across x down pieces of `whole`, row by row. A split below 1 or pieces of 0 pixels add none:
// the list then holds the whole image only.
void AppendPieces(std::vector<int>& list, int whole, int32_t across, int32_t down) {
    int w = 0, h = 0;
    GfxGetSize(whole, &w, &h);
    if (across < 1 || down < 1 || w / across < 1 || h / down < 1) return;
    const int pw = w / across, ph = h / down;
    for (int32_t i = 0; i < down; ++i)
        for (int32_t j = 0; j < across; ++j)
            list.push_back(GfxDeriveImage(pw * j, ph * i, pw, ph, whole));
}

std::string ImagePath(const std::string& name) {
    return DataFolder + name;
}

} // namespace

bool GraphicCache::LoadGraphic(const std::string& name, int32_t a, int32_t b, int32_t mode) {
    if (nameIndex.count(name)) return true; // the first split stays
    if (name.empty()) return true;
    const std::string path = ImagePath(name);
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        ReportError(Translate(kMsgLoadGraphicMissing), FormatText(Translate(kMsgErrorFileMissing), path.c_str()),
                    Translate(kMsgFileReadErrorMayCrash));
        return false;
    }
    const int whole = CreateImage(bytes);
    if (whole == -1) {
        ReportError(Translate(kMsgAccessError), Translate(kMsgRunAsAdministratorHint), name);
        return false;
    }
    if (mode == 1) {
        int w = 0, h = 0;
        GfxGetSize(whole, &w, &h);
        // A piece size below 1 gives no pieces rather than a division by zero.
        a = a >= 1 ? w / a : 0;
        b = b >= 1 ? h / b : 0;
    }
    nameIndex[name] = static_cast<int32_t>(handles.size());
    piecesAcross.push_back(a);
    piecesDown.push_back(b);
    handles.push_back({whole});
    AppendPieces(handles.back(), whole, a, b);
    return true;
}

bool GraphicCache::ReLoadGraphic(int32_t mode) {
    for (const auto& [name, image] : nameIndex) {
        if (name.empty()) continue;
        const std::string path = ImagePath(name);
        std::string bytes;
        if (!ReadWholeFile(path, bytes)) {
            ReportError(FormatText(Translate(kMsgReLoadGraphicMissing), path.c_str(), name.c_str()),
                        Translate(kMsgFileReadError), "");
            return false;
        }
        std::vector<int>& list = handles[static_cast<size_t>(image)];
        if (mode == 1) {
            for (int handle : list)
                HandleDelete(handle);
            list.clear();
            // An image that no longer decodes keeps no handles (never a -1 entry).
            const int whole = CreateImage(bytes);
            if (whole == -1) continue;
            list.push_back(whole);
            AppendPieces(list, whole, piecesAcross[static_cast<size_t>(image)], piecesDown[static_cast<size_t>(image)]);
        } else if (!list.empty() && bytes.size() <= static_cast<size_t>(INT32_MAX)) {
            GfxRecreateFromMemory(bytes.data(), static_cast<int>(bytes.size()), list[0], nullptr, 0, 1, 0);
        }
    }
    return true;
}

bool GraphicCache::ReleaseAllGraphics() {
    for (const std::vector<int>& list : handles)
        for (int handle : list)
            HandleDelete(handle);
    nameIndex.clear();
    handles.clear();
    piecesAcross.clear();
    piecesDown.clear();
    return true;
}

int32_t GraphicCache::ImageNumber(const std::string& name) const {
    const auto found = nameIndex.find(name);
    return found == nameIndex.end() ? -1 : found->second;
}

int GraphicCache::Handle(int32_t image, int32_t entry) const {
    if (image < 0 || static_cast<size_t>(image) >= handles.size()) return -1;
    const std::vector<int>& list = handles[static_cast<size_t>(image)];
    if (entry < 0 || static_cast<size_t>(entry) >= list.size()) return -1;
    return list[static_cast<size_t>(entry)];
}

int GraphicCache::WholeImageHandle(const std::string& name) const {
    return Handle(ImageNumber(name), 0);
}

int32_t GraphicCache::PieceCount(int32_t image) const {
    if (image < 0 || static_cast<size_t>(image) >= handles.size()) return 0;
    return static_cast<int32_t>(handles[static_cast<size_t>(image)].size());
}

int LoadDividedGraphic(const std::string& name, int32_t nx, int32_t ny, std::vector<int>* pieces, bool quiet) {
    if (name.empty()) return -1;
    const std::string path = ImagePath(name);
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        if (!quiet)
            ReportError(FormatText(Translate(kMsgDividedFileMissing), path.c_str(), nx, ny),
                        Translate(kMsgFileReadError), "");
        return -1;
    }
    const int whole = CreateImage(bytes);
    // Window skins, cursors and text icons that cannot be decoded are left out, as missing ones are; outside
    // the reports above only this line says so.
    if (whole == -1) PrintFileProblem(path, "not an image that can be decoded; it is left out");
    if (pieces && whole != -1 && (nx > 1 || ny > 1)) {
        pieces->clear();
        pieces->push_back(whole);
        AppendPieces(*pieces, whole, nx, ny);
    }
    return whole;
}

namespace {

// Steps 7 and 8 of both restores: new screen buffers and the current rule image again. A common event
// that a script reserved is kept: a device loss or a window-mode change is no reason to drop it.
void RestoreScreenEffects(Runtime& runtime) {
    GameSystem& game = runtime.gameSystem;
    const int32_t reserved = game.reservedCommonEvent;
    game.CreateScreenBuffers();
    game.reservedCommonEvent = reserved;
    game.LoadTransitionGraphic(-2, 0, 0);
}

// Steps 2 and 3: the window skins, reloaded in place.
void ReloadWindowSkins(Runtime& runtime) {
    if (runtime.links.choiceWindow) runtime.links.choiceWindow->LoadSkin();
    if (runtime.links.messageWindow) runtime.links.messageWindow->LoadSkin();
}

} // namespace

// All eight steps in their order. The process's current folder is never changed, so no step sets it.
void OnGraphicsRestored() {
    Runtime& runtime = CurrentRuntime();
    ReloadWindowSkins(runtime);
    runtime.graphicCache.ReLoadGraphic(0);
    runtime.fontIconCache.LoadIcons();
    runtime.pictureManager.RePictureControl(0);
    RestoreScreenEffects(runtime);
}

void ReloadAllGraphics() {
    Runtime& runtime = CurrentRuntime();
    ReloadWindowSkins(runtime);
    runtime.graphicCache.ReLoadGraphic(1);
    runtime.fontIconCache.LoadIcons();
    runtime.pictureManager.RePictureControl(1);
    RestoreScreenEffects(runtime);
}

} // namespace tarn
