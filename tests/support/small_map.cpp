// Small maps made in memory and the Runtime fixture that the game world's tests stand them in.
#include "support/small_map.h"

#include <stdexcept>

#include "data/language.h"
#include "events/store_fakes.h"

namespace tarn::test {

namespace {
constexpr int32_t kEmptyCell = 100000; // autotile 1: tileset index 0
constexpr int32_t kParked = -100000;   // far outside any test map: overlaps nothing
} // namespace

// Cells are indexed [layer][x][y]. Each layer gets `width` columns of `height` empty cells.
SmallMap::SmallMap(int32_t mapWidth, int32_t mapHeight) : width(mapWidth), height(mapHeight) {
    for (auto& layer : cells)
        layer.assign(static_cast<size_t>(width), std::vector<int32_t>(static_cast<size_t>(height), kEmptyCell));
}

SmallMap& SmallMap::Loop(bool across, bool down) {
    loopAcross = across;
    loopDown = down;
    return *this;
}

// The first call pads both tables to 16 entries, with the autotile slots zeroed, before appending.
// The result counts plain tiles from 0. The first tile returns 0 with its flags at index 16, the
// second returns 1 at index 17.
int32_t SmallMap::Tile(int32_t tileFlags, uint8_t tag) {
    // Plain tiles start at tileset index 16; indexes 0..15 are the autotile slots.
    if (flags.size() < 16) {
        flags.resize(16, 0);
        tags.resize(16, 0);
    }
    flags.push_back(tileFlags);
    tags.push_back(tag);
    return static_cast<int32_t>(flags.size()) - 1 - 16;
}

// The x and y indexes go through at(), so a cell off the map throws std::out_of_range. The layer
// index is not checked.
SmallMap& SmallMap::Set(int layer, int32_t tileX, int32_t tileY, int32_t stored) {
    cells[layer].at(static_cast<size_t>(tileX)).at(static_cast<size_t>(tileY)) = stored;
    return *this;
}

SmallMap& SmallMap::Fill(int layer, int32_t stored) {
    for (auto& column : cells[layer])
        for (int32_t& cell : column)
            cell = stored;
    return *this;
}

SmallMap& SmallMap::Event(const SmallMapEvent& event) {
    events.push_back(event);
    return *this;
}

void SmallMap::Install(Runtime& runtime) const {
    MapState& map = runtime.mapState;
    // Reset clears the old map first. The same flag table is stored both as the current and the
    // loaded passage flags.
    map.Reset();
    map.mapNumber = 1;
    map.mapData.header.width = width;
    map.mapData.header.height = height;
    for (int layer = 0; layer < 3; ++layer)
        map.mapData.layers[static_cast<size_t>(layer)] = cells[layer];
    map.loopHorizontal = loopAcross;
    map.loopVertical = loopDown;
    map.passageFlags = flags;
    map.loadedPassageFlags = flags;
    map.tileTags = tags;
    map.events.clear();
    // The capacity is reserved up front, so the emplace_back calls never reallocate while events
    // are being built.
    map.events.reserve(events.size());
    for (const SmallMapEvent& spec : events) {
        MapEventData stored(spec.id);
        MapEvent& event = map.events.emplace_back(map.mapNumber, stored);
        event.x = spec.x;
        event.y = spec.y;
        // The half-tile position is scaled by twice the tile size. For example, tile size 32 and x
        // = 3 give 192.
        event.pixelX = 2 * runtime.DrawTileSize * spec.x;
        event.pixelY = 2 * runtime.DrawTileSize * spec.y;
        event.SetGraphic(spec.graphic ? "event.png" : "");
        event.passThrough = spec.passThrough;
        event.tall = spec.tall;
    }
    Hero& hero = runtime.hero;
    // The hero is parked far outside the map, so collision tests meet only the placed events.
    hero.x = hero.y = kParked;
    hero.pixelX = 2 * runtime.DrawTileSize * hero.x;
    hero.pixelY = 2 * runtime.DrawTileSize * hero.y;
}

// The language index is saved before it is forced to 0, and the destructor puts it back. The tile
// size goes both into the runtime's fields and into the Game.dat options the world reads.
WorldFixture::WorldFixture(const Options& options) : savedLanguage_(LanguageIndex) {
    LanguageIndex = 0;
    runtime.DrawTileSize = options.tileSize;
    runtime.FrameStepFactor = options.frameStepFactor;
    GameBasicInfo& info = runtime.gameBasicInfo;
    info.options[TileSize] = static_cast<int8_t>(options.tileSize);
    info.options[AnimationPatterns] = options.patternMode;
    info.options[WholeTileSteps] = options.wholeTileSteps ? 1 : 0;
    info.options[TallCollision] = options.tallCollision ? 1 : 0;
    info.options[SheetDirections] = options.eightDirections ? 8 : 4;
    runtime.TileSizeOption = static_cast<int8_t>(options.tileSize);
    // Variables for page conditions: 1000 normal variables and the map events' self variables.
    sysDataBase = MakeDatabase(kDatabaseKindSystem, 25, 10);
    sysDataBase.SetDataCount(14, 1000);
    runtime.links.SysDataBase = &sysDataBase;
    // No common events are sized, only the variable sets of SysDataBase.
    runtime.variableStore.Resize(0, &sysDataBase);
    runtime.links.mapState = &runtime.mapStateLink;
    runtime.links.eventWorld = &runtime.mapState;
    runtime.links.mainInterpreter = &mainInterpreter;
    runtime.gameSystem.sceneMode = 1; // the game runs
    InstallRuntime(&runtime);
    // The hero is reset to a default Hero after the runtime is installed.
    runtime.hero.Assign(Hero());
}

WorldFixture::~WorldFixture() {
    InstallRuntime(nullptr);
    LanguageIndex = savedLanguage_;
}

// The search is linear over the current map's events. The first event with the id wins, and a
// missing id throws std::out_of_range.
MapEvent& WorldFixture::event(int32_t id) {
    for (MapEvent& event : runtime.mapState.events)
        if (event.id == id) return event;
    throw std::out_of_range("no such event on the test map");
}

// The character always has id 1000, with its pixel position scaled as in SmallMap::Install.
Character WorldFixture::CharacterAt(int32_t x, int32_t y) {
    Character character;
    character.id = 1000;
    character.x = x;
    character.y = y;
    character.pixelX = 2 * runtime.DrawTileSize * x;
    character.pixelY = 2 * runtime.DrawTileSize * y;
    return character;
}

} // namespace tarn::test
