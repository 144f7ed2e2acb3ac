// Maps: MapHeader and MapData (layers and stored events), the map-file reader and writer, and the event slots.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/map_event_data.h"

namespace tarn {

class DataFileBuffer;

struct MapHeader {
    static constexpr size_t kMaxNameBytes = 511; // stored length at most 512

    MapHeader();

    std::string name; // the translation of "なし" by default
    int32_t tileSetNumber = 0;
    int32_t width = 20;
    int32_t height = 15;
    int32_t eventCount = 0;

    void Assign(const MapHeader& other) { *this = other; }
    bool Read(DataFileBuffer& cursor);
    bool Write(DataFileBuffer& cursor) const;
    bool operator==(const MapHeader&) const = default;
};

class MapData {
public:
    static constexpr int32_t kEventIdLimit = 5120;
    static constexpr int32_t kNewCellTile = 100000;
    static constexpr int32_t kFormatNumber = 100;
    static constexpr uint8_t kStartByte = 0x65;
    static constexpr uint8_t kEndByte = 0x66;
    static constexpr size_t kHeadSize = 20;

    MapData();

    // Reads `fileName` under `gameDataFolder`. False, after its message box, when the file is
    // missing, unnamed or damaged.
    bool Load(const std::string& gameDataFolder, const std::string& fileName);
    // The reader on a whole image that `cursor` already holds (released afterwards). `fileName`
    // names the map in the damage message; `reportPath` is the file renamed on a checksum failure.
    bool LoadFromCursor(DataFileBuffer& cursor, const std::string& fileName, const std::string& reportPath);

    // The plain map file's image (the player never writes maps: the game builder stores it); empty when the record
    // does not fit its stored form.
    std::vector<uint8_t> SaveImage() const;

    bool ResizeLayers(bool all, int32_t oldWidth, int32_t oldHeight);
    int32_t FindEventIndex(int32_t id) const;

    // Event slots.
    int32_t AddEventAt(int32_t x, int32_t y);
    bool RemoveEvent(int32_t id);
    int32_t CopyEvent(int32_t id, int32_t x, int32_t y);
    int32_t InsertEvent(const MapEventData& event, int32_t x, int32_t y);

    // Cell (layer, x, y); the caller keeps to the header's size.
    int32_t& Cell(int layer, int32_t x, int32_t y) {
        return layers[static_cast<size_t>(layer)][static_cast<size_t>(x)][static_cast<size_t>(y)];
    }
    int32_t Cell(int layer, int32_t x, int32_t y) const {
        return layers[static_cast<size_t>(layer)][static_cast<size_t>(x)][static_cast<size_t>(y)];
    }

    std::array<uint8_t, kEventIdLimit> eventIdTable{};
    MapHeader header;
    // Three layers of width columns of height tile numbers: layers[layer][x][y].
    std::array<std::vector<std::vector<int32_t>>, 3> layers;
    std::vector<MapEventData> events; // ascending by id
    int32_t formatNumber = kFormatNumber;

private:
    void Clear();
    // The layers at the header's (checked) size with their cells unset, for the reader to fill.
    void SizeLayersForReading();
    size_t LowestFreeIdPosition(int32_t& id) const;
    int32_t InsertAtFreeId(MapEventData event, int32_t x, int32_t y);
    bool WriteBody(DataFileBuffer& cursor) const;
};

} // namespace tarn
