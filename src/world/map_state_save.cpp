// The map-state section: map number, scroll, cells, tileset names and flags, event characters, zoom.
#include <algorithm>

#include "data/error_report.h"
#include "data/record_io.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "save/save_format.h"
#include "world/map_state.h"

namespace tarn {

namespace {

// The fewest bytes a saved character record takes (fixed fields and two empty routes), so that a
// hostile event count cannot size the list beyond what the file holds.
constexpr size_t kMinCharacterRecordBytes = 60;

void ReportFewerEvents() {
    ReportError(Translate(kMsgMapEventCountShrank), Translate(kMsgMapReloadAdvice), Translate(kMsgMapEventIdShiftRisk));
}

} // namespace

bool MapState::WriteSave(SaveBuffer& buffer) const {
    // The fields as a file of SaveFileVersion() holds them (the player writes the current version).
    const int16_t version = SaveFileVersion();
    buffer.WriteI32(mapNumber);
    buffer.WriteI32(ScrollX);
    buffer.WriteI32(ScrollY);
    if (version >= 105) {
        const int32_t width = std::max(Width(), 0);
        const int32_t height = std::max(Height(), 0);
        buffer.WriteI32(width);
        buffer.WriteI32(height);
        // Layer, column, row; a cell the layers do not hold (no map yet) is written as 0.
        for (const auto& layer : mapData.layers)
            for (int32_t x = 0; x < width; ++x)
                for (int32_t y = 0; y < height; ++y) {
                    const bool held =
                        static_cast<size_t>(x) < layer.size() && static_cast<size_t>(y) < layer[x].size();
                    buffer.WriteI32(held ? layer[static_cast<size_t>(x)][static_cast<size_t>(y)] : 0);
                }
    }
    WriteText32(buffer, tilesetImage);
    const size_t autotiles = version >= 115 ? kAutotileCount : 7;
    for (size_t i = 0; i < autotiles; ++i)
        WriteText32(buffer, autotileImages[i]);
    buffer.WriteI32(static_cast<int32_t>(passageFlags.size()));
    for (int32_t flags : passageFlags) {
        if (version >= 100)
            buffer.WriteI32(flags);
        else
            buffer.WriteU8(static_cast<uint8_t>(flags));
    }
    buffer.WriteI32(static_cast<int32_t>(events.size()));
    for (const MapEvent& event : events)
        event.WriteSave(buffer);
    if (version >= 114)
        for (int32_t value : {zoomTargetX, zoomStartX, zoomTargetY, zoomStartY, zoomTargetPercent, zoomStartPercent,
                              zoomTotal, zoomRemaining, zoomX, zoomY, zoomPercent})
            buffer.WriteI32(value);
    // A list that is always empty.
    buffer.WriteI32(0);
    return true;
}

void MapState::ResetKeepingStorage() {
    for (size_t i = 0; i < mapData.layers.size(); ++i)
        keptLayers_[i].Keep(std::move(mapData.layers[i]));
    keptEvents_.Keep(std::move(events));
    Assign(MapState());
}

bool MapState::ReadSave(SaveBuffer& buffer, bool intoLive) {
    const int16_t version = SaveFileVersion();
    const int32_t number = buffer.ReadI32();
    if (buffer.ShortRead()) return false;
    mapNumber = number;
    // The map file gives what the section does not hold. A game saved before any map was entered
    // has no map to load.
    if (intoLive && number >= 0) Load(number);
    ScrollX = buffer.ReadI32();
    ScrollY = buffer.ReadI32();
    if (buffer.ShortRead()) return false;

    if (version >= 105) {
        const int32_t width = buffer.ReadI32();
        const int32_t height = buffer.ReadI32();
        if (buffer.ShortRead()) return false;
        // An empty map is 0 by 0; one empty side with a huge other would still cost the other's
        // memory per layer, though it holds no cell.
        if (width < 0 || height < 0 || (width == 0) != (height == 0) ||
            12 * static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > buffer.Remaining()) {
            buffer.MarkShortRead();
            return false;
        }
        mapData.header.width = width;
        mapData.header.height = height;
        // Each column in one step; the size was checked against the bytes left above, so every column is
        // overwritten whole, also one kept from an earlier read.
        for (size_t i = 0; i < mapData.layers.size(); ++i) {
            auto& layer = mapData.layers[i];
            if (layer.empty()) keptLayers_[i].GiveTo(layer);
            layer.resize(static_cast<size_t>(width));
            for (auto& column : layer) {
                column.resize(static_cast<size_t>(height));
                ReadI32Array(buffer, column.data(), column.size());
            }
        }
    }

    if (!ReadText32(buffer, tilesetImage)) return false;
    const size_t autotiles = version >= 115 ? kAutotileCount : 7;
    for (size_t i = 0; i < autotiles; ++i)
        if (!ReadText32(buffer, autotileImages[i])) return false;

    int32_t flagCount = 0;
    if (!ReadSaveCount(buffer, flagCount, version >= 100 ? 4 : 1)) return false;
    passageFlags.resize(static_cast<size_t>(flagCount));
    for (int32_t& flags : passageFlags) {
        // Older files hold one byte per flag set, which replaces only its lowest byte.
        if (version >= 100)
            flags = buffer.ReadI32();
        else
            flags = static_cast<int32_t>((static_cast<uint32_t>(flags) & ~0xFFu) | buffer.ReadU8());
    }

    int32_t eventCount = 0;
    if (!ReadSaveCount(buffer, eventCount, kMinCharacterRecordBytes)) return false;
    if (events.size() < static_cast<size_t>(eventCount)) {
        if (intoLive) ReportFewerEvents();
        // Events kept from an earlier read become copies of a new blank one, which reuse their storage.
        if (events.empty()) {
            keptEvents_.GiveTo(events);
            if (events.size() > static_cast<size_t>(eventCount))
                events.erase(events.begin() + eventCount, events.end());
            if (!events.empty()) {
                const MapEvent blank(mapNumber, MapEventData());
                for (MapEvent& event : events)
                    event = blank;
            }
        }
        events.reserve(static_cast<size_t>(eventCount)); // the count was checked against the bytes left
        while (events.size() < static_cast<size_t>(eventCount))
            events.emplace_back(mapNumber, MapEventData());
    }
    // Events beyond the saved ones keep what the map file gave them.
    for (int32_t i = 0; i < eventCount; ++i)
        if (!events[static_cast<size_t>(i)].ReadSave(buffer)) return false;

    if (version >= 114)
        for (int32_t* field : {&zoomTargetX, &zoomStartX, &zoomTargetY, &zoomStartY, &zoomTargetPercent,
                               &zoomStartPercent, &zoomTotal, &zoomRemaining, &zoomX, &zoomY, &zoomPercent}) {
            const int32_t value = buffer.ReadI32();
            if (buffer.ShortRead()) return false;
            *field = value;
        }

    // The always-empty list: its values have no place and are dropped.
    int32_t spare = 0;
    if (!ReadSaveCount(buffer, spare, 4) || !buffer.Skip(static_cast<size_t>(spare) * 4)) return false;

    // Older files take the tileset and its flags from the tileset list after all.
    if (version < 115) ApplyTileset(mapData.header.tileSetNumber);
    return true;
}

} // namespace tarn
