// MapView: the tileset and autotile images of the running map, the map-setting images, the priorities.
#include "presentation/map_view.h"

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/graphics/gfx.h"
#include "shell/runtime.h"

namespace tarn {

// Rows and columns come out as 0 when an end does not pass its begin, so a reversed range gives an
// empty grid. The vector only grows, and only its first rows × columns entries are reset to -1.
// For example, Reset(-1, 16, -1, 21) keeps 17 × 22 = 374 live cells.
void DrawnLayerGrid::Reset(int32_t rowBegin, int32_t rowEnd, int32_t colBegin, int32_t colEnd) {
    rowBegin_ = rowBegin;
    colBegin_ = colBegin;
    rows_ = rowEnd > rowBegin ? rowEnd - rowBegin : 0;
    cols_ = colEnd > colBegin ? colEnd - colBegin : 0;
    const size_t size = static_cast<size_t>(rows_) * static_cast<size_t>(cols_);
    if (cells_.size() < size) cells_.resize(size);
    std::fill(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(size), -1);
}

int32_t* DrawnLayerGrid::At(int32_t row, int32_t column) {
    // The offsets are taken in 64 bits so a row or column near the 32-bit limits cannot overflow
    // when rowBegin_ or colBegin_ is subtracted. Cells are stored row-major, so (r, c) sits at r ×
    // cols_ + c.
    const int64_t r = int64_t{row} - rowBegin_, c = int64_t{column} - colBegin_;
    if (r < 0 || r >= rows_ || c < 0 || c >= cols_) return nullptr;
    return &cells_[static_cast<size_t>(r * cols_ + c)];
}

TileRange VisibleTileRange(int32_t w, int32_t h, int32_t t) {
    // A tile size of 0 or less gives an empty range instead of dividing by zero.
    if (t <= 0) return {0, 0, 0, 0};
    // For h = 480 and t = 32: 15 + 0 + 1 = 16, and 480 + 32 − 512 = 0 adds nothing, so rows run -1
    // .. 15. For h = 500: 15 + 1 + 1 = 17, and 500 + 32 − 544 < 1, so the end stays 17.
    int32_t rowEnd = h / t + (h % t > 0 ? 1 : 0) + 1;
    if (h + 32 - t * rowEnd >= 1) ++rowEnd;
    // For w = 640 and t = 32: 20 + 1 = 21, and 640 + 32 − 672 = 0 adds nothing, so columns run -1
    // .. 20.
    int32_t colEnd = w / t + 1;
    if (w + 32 - t * colEnd >= 1) ++colEnd;
    return {-1, rowEnd, -1, colEnd};
}

int32_t MapView::PriorityOf(int64_t index) const {
    // The sign test comes before the unsigned comparison, so a negative index reads 0 instead of
    // wrapping to a huge size.
    return index >= 0 && static_cast<uint64_t>(index) < tilePriorities.size()
               ? tilePriorities[static_cast<size_t>(index)]
               : 0;
}

void MapView::Init() {
    tilesetImageName.clear();
    for (std::string& name : autotileImageNames)
        name.clear();
    tilesetImage = -1;
    autotileImages.fill(-1);
    autotileFrames.fill(0);
    autotilePresent.fill(0);
    // The table is zeroed at the map's size here. BuildTilePriorities then resizes it again, after
    // the graphics are loaded.
    tilePriorities.assign(CurrentRuntime().mapState.passageFlags.size(), 0);
    mapSettingHandles.clear();
    animationCounter = 0;
    viewScrollX = viewScrollY = 0;
    BuildTilePriorities();
}

void MapView::BuildTilePriorities() {
    // Graphics are loaded before the priorities on every call.
    LoadTileGraphics();
    const std::vector<int32_t>& flags = CurrentRuntime().mapState.passageFlags;
    tilePriorities.resize(flags.size());
    for (size_t i = 0; i < flags.size(); ++i)
        tilePriorities[i] = (flags[i] & 0x10) ? 2 : (flags[i] & 0x100) ? 1 : 0;
}

void MapView::LoadTileGraphics() {
    Runtime& runtime = CurrentRuntime();
    GraphicCache& cache = runtime.graphicCache;
    const MapState& map = runtime.mapState;
    SystemState& state = runtime.systemState;
    const int32_t t = runtime.DrawTileSize;
    // Mode 1 loads only the whole map-setting images, mode 0 loads only the tileset and autotiles,
    // and any other mode leaves every field as it was.
    if (state.tileDrawMode == 1) {
        const size_t count = state.mapSettingImages.size();
        // Both lists match the setting list's length, and an entry that is empty or fails to load
        // keeps handle 0 and size 0.
        mapSettingHandles.assign(count, 0);
        state.mapSettingSizes.assign(count, 0);
        for (size_t i = 0; i < count; ++i) {
            const std::string& name = state.mapSettingImages[i];
            if (name.empty() || !cache.LoadGraphic(name, 1, 1, 0)) continue;
            const int handle = cache.WholeImageHandle(name);
            if (handle == -1) continue;
            int w = 0, h = 0;
            GfxGetSize(handle, &w, &h);
            mapSettingHandles[i] = handle;
            // The size is packed as width × 10000 + height in 64 bits and then narrowed, so 640 ×
            // 480 stores 6400480.
            state.mapSettingSizes[i] = static_cast<int32_t>(int64_t{w} * 10000 + h);
        }
        return;
    }
    if (state.tileDrawMode != 0) return;

    tilesetImageName = map.tilesetImage;
    autotileImageNames = map.autotileImages;
    tilesetImage = -1;
    // The tileset is cut into t × t pieces. A width other than 8 tiles is reported, but the image
    // is kept.
    if (!tilesetImageName.empty() && cache.LoadGraphic(tilesetImageName, t, t, 1)) {
        tilesetImage = cache.ImageNumber(tilesetImageName);
        int w = 0, h = 0;
        GfxGetSize(cache.Handle(tilesetImage, 0), &w, &h);
        if (w != 8 * t)
            ReportError(FormatText(Translate(kMsgBaseTilesetWidthWrong), 8 * t, w), Translate(kMsgForcedEndRisk),
                        Translate(kMsgChooseTileFileAdvice));
    }
    for (size_t i = 0; i < kAutotileSlots; ++i) {
        const std::string& name = autotileImageNames[i];
        autotileImages[i] = -1;
        autotileFrames[i] = 0;
        // The present flag first follows the name and is cleared again below when loading fails.
        autotilePresent[i] = name.empty() ? 0 : 1;
        if (name.empty()) continue;
        // Autotiles are cut into half-tile pieces.
        if (!cache.LoadGraphic(name, t / 2, t / 2, 1)) {
            autotilePresent[i] = 0;
            continue;
        }
        autotileImages[i] = cache.ImageNumber(name);
        int w = 0, h = 0;
        GfxGetSize(cache.Handle(autotileImages[i], 0), &w, &h);
        // Frames are the width in whole tiles: 96 pixels at t = 32 gives 3. A tile size of 0 gives
        // 0 frames without dividing.
        autotileFrames[i] = t > 0 ? w / t : 0;
        // An autotile less than one tile wide or five tiles high is reported, but it is still
        // used.
        if (w < t || h < 5 * t)
            ReportError(FormatText(Translate(kMsgAutotileTooSmall), name.c_str(), w, h, t, 5 * t),
                        Translate(kMsgForcedEndRisk), Translate(kMsgChooseTileFileAdvice));
    }
}

} // namespace tarn
