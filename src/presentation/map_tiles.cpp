// The three tile passes of the map view: plain tiles, autotiles from quarter pieces, the loop wrap, the
// screen scale and the zoom, and the same passes drawn from the map-setting list's whole images.
#include <algorithm>

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/graphics/gfx.h"
#include "presentation/map_view.h"
#include "presentation/map_zoom.h"
#include "shell/program.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

constexpr int64_t kAutotileUnit = 100000;
constexpr int64_t kLastAutotileValue = 1699999;
// How far the map-setting range may reach beyond the screen: a hostile zoom centre cannot make a pass walk
// billions of cells.
constexpr int64_t kPreSplitReach = 512;

// Cell (column, row) of a layer, the map coordinates wrapped by floor modulo (the same as the original's
// one-hundred-widths form wherever that one stays inside the layer). False when the map (or a damaged
// record's layer) has no such cell.
bool ReadCell(const MapState& map, int32_t layer, int64_t mx, int64_t my, int32_t& v) {
    const auto& columns = map.mapData.layers[static_cast<size_t>(layer)];
    const int64_t col = FloorMod(mx, map.Width()), row = FloorMod(my, map.Height());
    if (map.Width() <= 0 || map.Height() <= 0 || static_cast<uint64_t>(col) >= columns.size()) return false;
    const auto& cells = columns[static_cast<size_t>(col)];
    if (static_cast<uint64_t>(row) >= cells.size()) return false;
    v = cells[static_cast<size_t>(row)];
    return true;
}

[[noreturn]] void StopOnNegativeCell(int32_t v, int32_t layer, int64_t mx, int64_t my) {
    ReportError(Translate(kMsgErrorTitle), Translate(kMsgMapUsesMissingTile),
                FormatText(Translate(kMsgTilePositionDetail), v, layer + 1, ClampToInt(mx), ClampToInt(my)));
    Shutdown(1);
}

bool InsideMap(int64_t v, int32_t span) {
    return v >= 0 && v < span;
}

// What a pass makes of one layer of a cell: nothing (the next layer is tried), the end of the cell (a
// layer of a later pass covers what lies above it), or a drawn layer.
enum class CellStep { Skip, Stop, Drawn };

struct CellRange {
    int64_t rowBegin, rowEnd, colBegin, colEnd;
};

// The walk both tile passes share: the rows of the pass (pass 1 only the row that `row` names), the visible
// columns, the loop wrap, and the drawn-layer grid, which keeps each cell from drawing a layer twice. `step`
// gets (layer, value, map x, map y, screen x, screen y) for each layer not yet drawn.
template <typename Step>
void WalkCells(const MapState& map, int32_t pass, int32_t row, CellRange range, int64_t t, int64_t sx, int64_t sy,
               DrawnLayerGrid& drawnLayers, Step step) {
    int64_t rowFirst = range.rowBegin, rowLast = range.rowEnd - 1;
    if (pass == 1) {
        const int64_t r = int64_t{row} - sy / t;
        if (r > range.rowEnd) return;
        if (!map.loopVertical && !InsideMap(row, map.Height())) return;
        rowFirst = rowLast = r;
    }
    for (int64_t r = rowFirst; r <= rowLast; ++r) {
        const int64_t my = sy / t + r;
        if (!map.loopVertical && !InsideMap(my, map.Height())) continue;
        const int64_t py = r * t - sy % t;
        for (int64_t c = range.colBegin; c < range.colEnd; ++c) {
            const int64_t mx = sx / t + c;
            if (!map.loopHorizontal && !InsideMap(mx, map.Width())) continue;
            int32_t* drawn = drawnLayers.At(static_cast<int32_t>(r), static_cast<int32_t>(c));
            if (!drawn) continue;
            const int64_t px = c * t - sx % t;
            for (int32_t layer = *drawn + 1; layer <= 2; ++layer) {
                int32_t v = 0;
                if (!ReadCell(map, layer, mx, my, v)) continue;
                const CellStep result = step(layer, v, mx, my, px, py);
                if (result == CellStep::Stop) break;
                if (result == CellStep::Drawn) *drawn = layer;
            }
        }
    }
}

} // namespace

void MapView::BeginPass(int32_t pass, const MapState& map, const TileRange& range) {
    if (pass == 0) {
        viewScrollX = ClampToInt(int64_t{viewScrollX} - map.shakeX);
        viewScrollY = ClampToInt(int64_t{viewScrollY} - map.shakeY);
    }
    animationCounter = map.frameCounter / 20;
    GfxSetBlendMode(kBlendNone, 255);
    if (pass == 0) drawnLayers.Reset(range.rowBegin, range.rowEnd, range.colBegin, range.colEnd);
}

void MapView::DrawPiece(int handle, int64_t x, int64_t y, int64_t w, int64_t h, const MapState& map) const {
    if (handle == -1) return;
    const Runtime& runtime = CurrentRuntime();
    const int64_t s = runtime.ScreenScale;
    const int64_t zoom = map.zoomPercent;
    if (s == 1 && zoom == 100) {
        GfxDrawImage(ClampToInt(x), ClampToInt(y), handle, 1);
        return;
    }
    const int64_t cx = int64_t{map.zoomX} * s, cy = int64_t{map.zoomY} * s;
    GfxDrawImageStretched(ClampToInt(ZoomAbout(x * s, cx, zoom)), ClampToInt(ZoomAbout(y * s, cy, zoom)),
                          ClampToInt(ZoomAbout((x + w) * s, cx, zoom)), ClampToInt(ZoomAbout((y + h) * s, cy, zoom)),
                          handle, 1);
}

void MapView::DrawTiles(int32_t pass, int32_t row) {
    Runtime& runtime = CurrentRuntime();
    if (runtime.systemState.tileDrawMode == 1) {
        DrawTilesPreSplit(pass, row);
        return;
    }
    const MapState& map = runtime.mapState;
    if (map.mapNumber < 0) return;
    if (map.tilesetImage != tilesetImageName) BuildTilePriorities();
    if (tilesetImage == -1) return;
    const int32_t t = runtime.DrawTileSize;
    if (t <= 0) return;
    const TileRange visible = VisibleTileRange(runtime.GameScreenWidth, runtime.GameScreenHeight, t);
    // Pass 1 may name the row above the range and the row just below it.
    BeginPass(pass, map, {visible.rowBegin - 1, visible.rowEnd + 1, visible.colBegin, visible.colEnd});

    const GraphicCache& cache = runtime.graphicCache;
    // Entry 0 is the whole image: the pieces are entries 1 .. count - 1.
    const int32_t tilePieces = cache.PieceCount(tilesetImage) - 1;
    const int64_t half = t / 2;
    WalkCells(map, pass, row, {visible.rowBegin, visible.rowEnd, visible.colBegin, visible.colEnd}, t, viewScrollX,
              viewScrollY, drawnLayers, [&](int32_t layer, int32_t v, int64_t mx, int64_t my, int64_t px, int64_t py) {
                  if (v < 0) StopOnNegativeCell(v, layer, mx, my);
                  if (v >= kAutotileUnit) {
                      const int64_t n = v / kAutotileUnit;
                      if (v > kLastAutotileValue) return CellStep::Skip;
                      if (PriorityOf(n - 1) > pass) return CellStep::Stop;
                      const size_t slot = static_cast<size_t>(n - 2);
                      if (n == 1 || !autotilePresent[slot] || autotileFrames[slot] <= 0) return CellStep::Skip;
                      const int64_t frames = autotileFrames[slot];
                      const int64_t f = FloorMod(animationCounter, frames);
                      const int64_t w = v % kAutotileUnit;
                      const int64_t patterns[4] = {w / 1000, (v % 1000) / 100, (v % 100) / 10, v % 10};
                      const int64_t pieces[4] = {
                          1 + 4 * patterns[0] * frames + 2 * f, 2 + 4 * patterns[1] * frames + 2 * f,
                          1 + (4 * patterns[2] + 2) * frames + 2 * f, 2 + (4 * patterns[3] + 2) * frames + 2 * f};
                      for (int q = 0; q < 4; ++q) {
                          const int32_t image = autotileImages[slot];
                          if (pieces[q] >= cache.PieceCount(image)) continue; // not in the image
                          DrawPiece(cache.Handle(image, static_cast<int32_t>(pieces[q])), px + (q % 2) * half,
                                    py + (q / 2) * half, half, half, map);
                      }
                      return CellStep::Drawn;
                  }
                  if (v >= tilePieces) return CellStep::Skip;
                  if (PriorityOf(int64_t{v} + 16) > pass) return CellStep::Stop;
                  DrawPiece(cache.Handle(tilesetImage, v + 1), px, py, t, t, map);
                  return CellStep::Drawn;
              });
}

void MapView::DrawTilesPreSplit(int32_t pass, int32_t row) {
    Runtime& runtime = CurrentRuntime();
    const MapState& map = runtime.mapState;
    if (map.mapNumber < 0) return;
    const int64_t t = runtime.DrawTileSize;
    const int64_t s = runtime.ScreenScale;
    const int64_t zoom = map.zoomPercent, cx = map.zoomX, cy = map.zoomY;
    const int64_t w = runtime.GameScreenWidth, h = runtime.GameScreenHeight;
    const int64_t zoomedTile = t * zoom / 100;
    // A zoom that makes a zero divisor draws nothing.
    if (t <= 0 || s <= 0 || zoom == 0 || zoomedTile == 0) return;
    const int64_t screenCols = w / t + 1, screenRows = h / t + 1;
    const int64_t colBegin = std::clamp<int64_t>(((zoom - 100) * cx / s / 100) / zoomedTile - 5, -kPreSplitReach,
                                                 screenCols + kPreSplitReach);
    const int64_t colEnd =
        std::clamp<int64_t>(((w - cx) * 100 / zoom / s) / t + 1, -kPreSplitReach, screenCols + kPreSplitReach);
    const int64_t rowBegin = std::clamp<int64_t>(((zoom - 100) * cy / s / 100) / zoomedTile - 9, -kPreSplitReach,
                                                 screenRows + kPreSplitReach);
    const int64_t rowEnd =
        std::clamp<int64_t>(((h - cy) * 100 / zoom / s) / t, -kPreSplitReach, screenRows + kPreSplitReach);
    // The grid covers the whole range (and pass 1's row just below it), so the cells above and left of the
    // screen keep their drawn layer across the passes like any other.
    BeginPass(pass, map,
              {static_cast<int32_t>(rowBegin), static_cast<int32_t>(std::max(rowBegin, rowEnd + 1)),
               static_cast<int32_t>(colBegin), static_cast<int32_t>(std::max(colBegin, colEnd))});

    const SystemState& state = runtime.systemState;
    WalkCells(map, pass, row, {rowBegin, rowEnd, colBegin, colEnd}, t, viewScrollX, viewScrollY, drawnLayers,
              [&](int32_t, int32_t v, int64_t, int64_t, int64_t px, int64_t py) {
                  if (v == kAutotileUnit || v < 0) return CellStep::Skip;
                  // The list index games were made against: autotiles by their number, plain tiles from 15 on.
                  const int64_t index = v >= kAutotileUnit ? v / kAutotileUnit : int64_t{v} + 15;
                  if (static_cast<uint64_t>(index) >= mapSettingHandles.size()) return CellStep::Skip;
                  const int handle = mapSettingHandles[static_cast<size_t>(index)];
                  if (handle == 0) return CellStep::Skip;
                  if (PriorityOf(index + 1) > pass) return CellStep::Stop;
                  const size_t i = static_cast<size_t>(index);
                  const int64_t offset = i < state.mapSettingOffsets.size() ? state.mapSettingOffsets[i] : 0;
                  const int64_t size = i < state.mapSettingSizes.size() ? state.mapSettingSizes[i] : 0;
                  const int64_t ox = offset / 10000, oy = offset % 10000;
                  const int64_t iw = size / 10000, ih = size % 10000;
                  if (s == 1 && zoom == 100) {
                      GfxDrawImage(ClampToInt(px + ox), ClampToInt(py + oy), handle, 1);
                  } else {
                      const int64_t zcx = cx * s, zcy = cy * s;
                      GfxDrawImageStretched(ClampToInt(ZoomAbout(px * s + ox, zcx, zoom)),
                                            ClampToInt(ZoomAbout(py * s + oy, zcy, zoom)),
                                            ClampToInt(ZoomAbout((px + iw) * s + ox, zcx, zoom)),
                                            ClampToInt(ZoomAbout((py + ih) * s + oy, zcy, zoom)), handle, 1);
                  }
                  return CellStep::Drawn;
              });
}

} // namespace tarn
