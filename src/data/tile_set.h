// Tilesets: TileSet, the TileSetList of "TileSetData.dat", its three format levels and the old-format conversion.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

class DataFileBuffer;

// The file versions: level 1 (0xCF) stores 8 image names and one-byte flags, level 2 (0xD0)
// 32-bit flags, level 3 (0xD1) also 16 image names. The level is passed to the record reader
// rather than kept process-wide, so two lists can be read independently.
enum class TileSetFormat : int { Level1 = 1, Level2 = 2, Level3 = 3 };
constexpr uint8_t TileSetVersionByte(TileSetFormat level) {
    return static_cast<uint8_t>(0xCE + static_cast<int>(level));
}

struct TileSet {
    static constexpr size_t kImageCount = 16;
    static constexpr size_t kStringCapacity = 1024; // bytes per stored string, its zero included
    static constexpr uint8_t kSeparator = 0xFF;

    TileSet();

    std::string name;
    std::array<std::string, kImageCount> imageFiles; // 0 the plain chips, 1..15 the autotiles
    std::vector<uint8_t> tags;
    std::vector<uint32_t> flags;

    static void Assign(TileSet& destination, const TileSet& source) { destination = source; }

    // One record at the cursor by `level`. Below level 3 the lists are converted to the level-3
    // layout (8 entries inserted at index 8; flags with 0x10 or 0x100 gain 0x200). False on
    // damage (short read, negative count, a count larger than the bytes left, an over-long name).
    bool Read(DataFileBuffer& cursor, TileSetFormat level);

    bool operator==(const TileSet&) const = default;
};

class TileSetList {
public:
    static constexpr uint8_t kEndMarker = 0xCF;

    TileSetList() : sets(1) {}

    int32_t GetCount() const { return static_cast<int32_t>(sets.size()); }

    // Reads `name` under `gameDataFolder`. True when the file was read to its end marker. A
    // missing file or an unknown version byte fails quietly; a wrong end marker shows a box.
    bool Load(const std::string& gameDataFolder, const std::string& name = "BasicData/TileSetData.dat");
    // The loader on a whole image that `cursor` already holds (released afterwards); `reportName`
    // names the file in a checksum failure.
    bool LoadFromCursor(DataFileBuffer& cursor, const std::string& reportName);

    // The level of the file read last (3 before any).
    TileSetFormat lastFormat = TileSetFormat::Level3;

    std::vector<TileSet> sets;
};

} // namespace tarn
