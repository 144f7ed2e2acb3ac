// MapState: the running map with its tileset tables, events, scroll, loop flags, shake and zoom.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/kept_storage.h"
#include "data/map_data.h"
#include "data/tile_set.h"
#include "events/interpreter_links.h"
#include "events/parallel_common_runner.h"
#include "world/map_event.h"

namespace tarn {

// One instance lives in the Runtime and is replaced by copy-assignment at every reset; a snapshot
// holds a copy. It owns everything it lists by value (events, runners, tables), so a copy shares
// nothing with its source.
//
// Cells: the layers of `mapData` hold stored tile numbers per whole tile; a half-tile cell (cx, cy)
// lies in tile (cx / 2, cy / 2). The tileset index of a stored number v is v + 16 below 100000 (plain
// tiles), else v / 100000 - 1 (autotiles); the per-index tables are `passageFlags` and `tileTags`.
//
// Events sit in `events` by value: every interpreter that runs an event's commands follows the
// event when the list is copied or moved (MapEvent's copies), and nothing else keeps a pointer to
// an event across frames. The interpreters' own state reaches the map through the Runtime's links.
// The main interpreter runs an event: triggers, routes and the hero's input wait for it.
bool MainInterpreterRuns();

class MapState final : public link::EventWorld, public link::MapChips {
public:
    static constexpr size_t kAutotileCount = 15;
    static constexpr int32_t kFrameCounterPeriod = 2400000;

    MapState();
    MapState(const MapState&) = default;
    MapState& operator=(const MapState&) = default;
    ~MapState() override = default;

    void Assign(const MapState& other) { *this = other; }
    // Back to no map: scroll, zoom, shake, the refresh request and the lists.
    void Reset();
    // Back to a fresh map state (as MapState() makes it), keeping the storage of the layers and the events for
    // the next ReadSave.
    void ResetKeepingStorage();

    // Loading and the per-frame update (map_state.cpp). Load returns false, with the game ended
    // (scene mode -1), when the map file cannot be read.
    bool Load(int32_t n);
    void ApplySettings();
    void RefreshEvents();
    void Update();
    // The CommonEventList is being replaced: the runners start over at line 0 of the new list, and
    // the map events' calls into common events are dropped; nothing runs on the old list's commands.
    void LeaveOldCommonEvents();

    // The map-state section (map_state_save.cpp), on the save buffer. `intoLive` (a live load) loads
    // the saved map's file first, so that the saved values overlay it, and warns about a map that now
    // holds fewer events than were saved.
    bool WriteSave(SaveBuffer& buffer) const;
    bool ReadSave(SaveBuffer& buffer, bool intoLive);

    // The view (map_view_motion.cpp): scroll in quarter pixels, shake channels, zoom.
    void CentreOn(int32_t x, int32_t y);
    void ScrollRight(int32_t d);
    void ScrollLeft(int32_t d);
    void ScrollDown(int32_t d);
    void ScrollUp(int32_t d);
    void StartScroll(int32_t dx, int32_t dy, int32_t speed);
    // Channel 0 is the vertical channel, 1 the horizontal one.
    void StartShake(int32_t power, int32_t speed, int32_t channel, int32_t frames);
    // The shake command's channel code 2: both channels end their frames; the offsets settle.
    void StopShake();
    void UpdateShake();
    void StartZoom(int32_t x, int32_t y, int32_t percent, int32_t frames);
    // The zoom value shown now between its start and target.
    int32_t ZoomBetween(int32_t target, int32_t start) const;

    // The running event with that id, or null.
    MapEvent* FindEvent(int32_t eventId);

    // link::EventWorld.
    void RefreshEventsIfRequested() override;
    void RequestEventRefresh() override { refreshPending = true; }
    int32_t EventCount() const override { return static_cast<int32_t>(events.size()); }
    int32_t EventIdAt(int32_t index) const override;
    bool StartRequestedAt(int32_t index) const override;
    int32_t EraseTimerAt(int32_t index) const override;
    int32_t TriggerKindAt(int32_t index) const override;
    void ClearStartRequestAt(int32_t index) override;
    void FaceHeroForEventAt(int32_t index) override;
    const CommandList* ActiveCommandsAt(int32_t index) const override;
    bool HasEvent(int32_t eventId) const override;
    void RestoreDirection(int32_t eventId) override;
    void BeginErase(int32_t eventId, int32_t frames) override;
    bool MovesByEventRoute(const link::Character& character) const override;
    bool AnyMovesByEventRoute() const override;
    bool IsScrolling() const override { return scrollRemainX > 0 || scrollRemainY > 0; }

    // link::MapChips (map_chips.cpp).
    int32_t ChipMapWidth() const override { return Width(); }
    int32_t ChipMapHeight() const override { return Height(); }
    int32_t ChipCount() const override { return static_cast<int32_t>(passageFlags.size()); }
    void SetChipFlags(int32_t chip, uint32_t flags) override;
    void RestoreChipFlags() override { passageFlags = loadedPassageFlags; }
    bool SwitchTileset(int32_t number) override { return ApplyTileset(number); }
    int32_t Cell(int32_t layer, int32_t x, int32_t y) const override;
    void SetCell(int32_t layer, int32_t x, int32_t y, int32_t value) override;

    int32_t Width() const { return mapData.header.width; }
    int32_t Height() const { return mapData.header.height; }

    // The tileset `number` of `tilesets` becomes the map's: its copy, image names, passage flags
    // (live and as loaded) and tags. False, changing nothing, when there is no such tileset.
    bool ApplyTileset(int32_t number);

    // Passability (passability.cpp). Coordinates are half-tiles.
    // x within 0 .. 2W - 2 unless looping across (the footprint's second column must fit), y within
    // 0 .. 2H - 1 unless looping down.
    bool InBounds(int32_t x, int32_t y) const;
    // The tileset index at the cell, wrapped into the map; -1 when the cell holds no tile.
    int32_t TileAt(int32_t x, int32_t y, int32_t layer) const;
    // May a character at (x, y) cross the tile edges in direction d with steps of stepSize? The
    // original's unused fourth argument is left out.
    bool IsTilePassable(int32_t x, int32_t y, int32_t d, int32_t stepSize) const;
    bool IsCellPassable(int32_t x, int32_t y) const;
    bool IsCounterAt(int32_t x, int32_t y) const;
    int32_t TileTagAt(int32_t x, int32_t y) const;
    // Whether a character at (x, y) stands with both feet cells on half-hide tiles (flag 0x40) of one
    // layer; false with no map.
    bool IsOnHalfHideTile(int32_t x, int32_t y) const;
    // TileAt from `layer` down, past the empty tile (index 0) while a layer below is left; `layer`
    // ends at the layer read.
    int32_t TileLookingThroughEmpty(int32_t x, int32_t y, int32_t& layer) const;
    // The table entries of a tileset index; an index outside the table (a damaged map's tile
    // numbers) reads 0.
    int32_t FlagsOf(int32_t index) const;
    int32_t TagOf(int32_t index) const;

    // Fields, in the record's order.
    TileSet tileset;
    MapData mapData; // the header and layers; its events move into `events` at the load
    int32_t mapNumber = -1; // -1: no map loaded
    int32_t ScrollX = 0;    // quarter pixels
    int32_t ScrollY = 0;
    int32_t scrollDirX = 0; // 4 left, 6 right
    int32_t scrollDirY = 0; // 2 down, 8 up
    int32_t scrollRemainX = 0;
    int32_t scrollRemainY = 0;
    int32_t scrollSpeedX = 4;
    int32_t scrollSpeedY = 4;
    std::string tilesetImage;
    std::array<std::string, kAutotileCount> autotileImages;
    bool refreshPending = false;
    std::vector<uint8_t> tileTags;
    std::vector<int32_t> passageFlags;
    std::vector<int32_t> loadedPassageFlags;
    std::vector<MapEvent> events;
    std::vector<ParallelCommonRunner> parallelCommons;
    int32_t frameCounter = 0;
    bool loopHorizontal = false;
    bool loopVertical = false;
    int32_t shakeX = 0; // pixels
    int32_t shakeY = 0;
    // The two shake channels; offsets in 1/2048 of a tile.
    int32_t shakePowerX = 0;
    int32_t shakeSpeedX = 0;
    int32_t shakePowerY = 0;
    int32_t shakeSpeedY = 0;
    int32_t shakeFramesX = 0;
    int32_t shakeFramesY = 0;
    int32_t shakeUnused = 0;
    int32_t shakeOffsetX = 0;
    int32_t shakeOffsetY = 0;
    int32_t shakeSignX = 0;
    int32_t shakeSignY = 0;
    std::vector<int32_t> savedValues;
    TileSetList tilesets;
    // The zoom; percents 100 = none.
    int32_t zoomTargetX = 0;
    int32_t zoomStartX = 0;
    int32_t zoomTargetY = 0;
    int32_t zoomStartY = 0;
    int32_t zoomTargetPercent = 100;
    int32_t zoomStartPercent = 100;
    int32_t zoomTotal = 0;
    int32_t zoomRemaining = 0;
    int32_t zoomX = 0;
    int32_t zoomY = 0;
    int32_t zoomPercent = 100;

private:
    // Layers and events kept from an earlier read, for ReadSave to fill in place.
    std::array<KeptStorage<std::vector<std::vector<int32_t>>>, 3> keptLayers_;
    KeptStorage<std::vector<MapEvent>> keptEvents_;
};

} // namespace tarn
