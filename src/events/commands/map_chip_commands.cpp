// Map-chip and tileset commands: movement during events, chip flags, tileset switch and the chip fill.
#include "events/commands/map_chip_commands.h"

#include <algorithm>

#include "data/text_utilities.h"
#include "events/interpreter.h"
#include "events/interpreter_links.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// A cell value at or above this unit is an autotile: the value divided by the unit gives the
// autotile number, and the remainder holds its four-digit corner code. For example, 404444 is
// autotile 4 with code 4444.
constexpr int32_t kAutotileUnit = 100000;
// The raw argument that restores every chip's flags instead of naming a chip.
constexpr int32_t kRestoreAllChips = -1000000;
constexpr int32_t kFirstVariableId = 1000000; // arguments from here on name variables

// Cells off the map count as the same autotile. For example, a = 3 matches values 300000..399999.
bool SameAutotile(const link::MapChips& map, int32_t layer, int64_t x, int64_t y, int64_t a) {
    if (x < 0 || y < 0 || x >= map.ChipMapWidth() || y >= map.ChipMapHeight()) return true;
    const int64_t v = map.Cell(layer, static_cast<int32_t>(x), static_cast<int32_t>(y));
    return a * kAutotileUnit <= v && v < (a + 1) * kAutotileUnit;
}

} // namespace

int32_t AutotileCornerDigit(bool vertical, bool horizontal, bool diagonal) {
    if (!vertical && !horizontal) return 0;
    if (vertical && !horizontal) return 1;
    if (!vertical) return 2;
    return diagonal ? 4 : 3;
}

// For example, with only the cell above the same (s[1]), the code is 1100: the top corners get 1
// and the bottom corners get 0. All nine true gives 4444.
int32_t AutotileCornerCode(const std::array<bool, 9>& s) {
    // s: 0 above-left, 1 above, 2 above-right, 3 left, 4 the cell, 5 right, 6 below-left, 7 below, 8 below-right.
    return 1000 * AutotileCornerDigit(s[1], s[3], s[0]) + 100 * AutotileCornerDigit(s[1], s[5], s[2]) +
           10 * AutotileCornerDigit(s[7], s[3], s[6]) + AutotileCornerDigit(s[7], s[5], s[8]);
}

// Chips below 16 become autotile chip + 1 with code 4444, for example 3 → 404444; other chips
// become chip − 16, for example 20 → 4. The width is clipped to the map, so x = 8, width 5 on a
// 10-wide map fills 2 columns. A zero or negative size fills nothing.
void FillMapChips(link::MapChips& map, int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height,
                  int32_t chip) {
    const int64_t mapW = map.ChipMapWidth(), mapH = map.ChipMapHeight();
    if (layer < 0 || layer > 2 || chip < 0 || chip >= map.ChipCount() || x < 0 || x >= mapW || y < 0 || y >= mapH)
        return;
    const int64_t w = std::min<int64_t>(width, mapW - x), h = std::min<int64_t>(height, mapH - y);
    const int32_t value = chip < 16 ? (chip + 1) * kAutotileUnit + 4444 : chip - 16;
    for (int64_t i = 0; i < w; ++i)
        for (int64_t j = 0; j < h; ++j)
            map.SetCell(layer, static_cast<int32_t>(x + i), static_cast<int32_t>(y + j), value);
    // The recompute block is the filled rectangle widened by one cell on each side, clipped to the
    // map. A negative size counts as zero there.
    const int64_t colEnd = std::min(mapW, x + std::max<int64_t>(w, 0) + 1);
    const int64_t rowEnd = std::min(mapH, y + std::max<int64_t>(h, 0) + 1);
    for (int64_t cx = std::max<int64_t>(x - 1, 0); cx < colEnd; ++cx) {
        for (int64_t cy = std::max<int64_t>(y - 1, 0); cy < rowEnd; ++cy) {
            // The cells strictly inside keep 4444.
            if (cx > x && cx < x + w - 1 && cy > y && cy < y + h - 1) continue;
            const int64_t a = map.Cell(layer, static_cast<int32_t>(cx), static_cast<int32_t>(cy)) / kAutotileUnit;
            // Values below 2 × unit keep their value: plain chips and autotile 1, the fill of chip
            // 0.
            if (a < 2) continue;
            std::array<bool, 9> same{};
            for (int k = 0; k < 9; ++k)
                same[static_cast<size_t>(k)] = SameAutotile(map, layer, cx + k % 3 - 1, cy + k / 3 - 1, a);
            map.SetCell(layer, static_cast<int32_t>(cx), static_cast<int32_t>(cy),
                        static_cast<int32_t>(a * kAutotileUnit + AutotileCornerCode(same)));
        }
    }
}

bool Interpreter::EnableMoveDuringEvent() {
    CurrentRuntime().systemState.moveDuringEvents = 1;
    return true;
}

bool Interpreter::DisableMoveDuringEvent() {
    CurrentRuntime().systemState.moveDuringEvents = 0;
    return true;
}

// A literal number below 1000000 goes through `ConvertChipNumber`, while a variable's value is
// used as it is. Chips outside the list are ignored. Tile priorities are marked dirty even with no
// map linked.
bool Interpreter::ChangeChipSetting() {
    Runtime& runtime = CurrentRuntime();
    const EventCommand& command = *currentCommand;
    const int32_t raw = CommandArg(command, 1);
    if (link::MapChips* map = runtime.links.mapChips) {
        if (raw == kRestoreAllChips) {
            map->RestoreChipFlags();
        } else {
            int32_t chip = ReadIntVariable(raw);
            if (raw < kFirstVariableId) chip = ConvertChipNumber(chip);
            if (chip >= 0 && chip < map->ChipCount())
                map->SetChipFlags(chip, static_cast<uint32_t>(CommandArg(command, 2)));
        }
    }
    runtime.gameSystem.tilePrioritiesDirty = 1;
    return true;
}

bool Interpreter::SwitchTileset() {
    Runtime& runtime = CurrentRuntime();
    const int32_t n = ReadIntVariable(CommandArg(*currentCommand, 1));
    link::MapChips* map = runtime.links.mapChips;
    // Event graphics and tile priorities are marked for reload only after a switch succeeds.
    if (!map || !map->SwitchTileset(n)) return true; // a number outside the list changes nothing
    runtime.gameSystem.reloadEventGraphics = 1;
    runtime.gameSystem.tilePrioritiesDirty = 1;
    return true;
}

// The command's layer counts from 1, so 1..3 become 0..2. The subtraction is done in 64 bits, and
// `FillMapChips` then rejects anything outside 0..2. Only a literal chip number is converted.
bool Interpreter::SetMapChips() {
    const EventCommand& command = *currentCommand;
    const int32_t layer = ReadIntVariable(CommandArg(command, 1));
    const int32_t x = ReadIntVariable(CommandArg(command, 2));
    const int32_t y = ReadIntVariable(CommandArg(command, 3));
    const int32_t width = ReadIntVariable(CommandArg(command, 4));
    const int32_t height = ReadIntVariable(CommandArg(command, 5));
    const int32_t raw = CommandArg(command, 6);
    int32_t chip = ReadIntVariable(raw);
    if (raw < kFirstVariableId) chip = ConvertChipNumber(chip);
    if (link::MapChips* map = CurrentRuntime().links.mapChips)
        FillMapChips(*map, static_cast<int32_t>(int64_t{layer} - 1), x, y, width, height, chip);
    return true;
}

} // namespace tarn
