// Small maps made in memory for the game world's tests and benchmarks, and a Runtime to stand them in.
#pragma once

#include <cstdint>
#include <vector>

#include "shell/runtime.h"
#include "support/report_recorder.h"

namespace tarn::test {

// A map event as a test places it: half-tile position and the flags collision reads.
struct SmallMapEvent {
    int32_t id = 0;
    int32_t x = 0; // half-tiles
    int32_t y = 0;
    bool graphic = true; // a sheet name; false: no graphic at all
    bool passThrough = false;
    bool tall = false;
};

// A W x H map: three layers filled with the empty tile (tileset index 0, open), loop flags, a passage
// flag and tag table that grows with every tile made, and events.
class SmallMap {
public:
    SmallMap(int32_t width, int32_t height);

    SmallMap& Loop(bool across, bool down);
    // A new plain tile with these passage flags and tag; the result is its stored cell value.
    int32_t Tile(int32_t flags, uint8_t tag = 0);
    // Cell (tileX, tileY) of a layer, in whole tiles, holds the stored value.
    SmallMap& Set(int layer, int32_t tileX, int32_t tileY, int32_t stored);
    SmallMap& Fill(int layer, int32_t stored);
    SmallMap& Event(const SmallMapEvent& event);

    // Makes `runtime` stand on this map (map 1); the runtime must be installed (events are placed).
    void Install(Runtime& runtime) const;

    int32_t width, height;
    bool loopAcross = false, loopDown = false;
    std::vector<int32_t> flags{0}; // index 0, the empty tile, is open
    std::vector<uint8_t> tags{0};
    std::vector<std::vector<int32_t>> cells[3]; // [layer][x][y]
    std::vector<SmallMapEvent> events;
};

// A fresh installed Runtime with recorded reports, at a tile size and frame-step factor, with the
// game options the world reads set in its "Game.dat" record, 1000 normal variables, and the map,
// event and main-interpreter links wired (the main interpreter a stand-in that tests set running).
class WorldFixture {
public:
    struct Options {
        int32_t tileSize = 32;
        int32_t frameStepFactor = 1;
        int8_t patternMode = 3;
        bool wholeTileSteps = false;
        bool tallCollision = false;
        bool eightDirections = true;
    };

    WorldFixture() : WorldFixture(Options{}) {}
    explicit WorldFixture(const Options& options);
    ~WorldFixture();
    WorldFixture(const WorldFixture&) = delete;
    WorldFixture& operator=(const WorldFixture&) = delete;

    MapState& map() { return runtime.mapState; }
    Hero& hero() { return runtime.hero; }
    // A map event of the current map by id.
    MapEvent& event(int32_t id);
    // A character of the current game's settings standing at (x, y), unit half-tiles.
    Character CharacterAt(int32_t x, int32_t y);

    // The main interpreter as the triggers see it: running or not.
    struct MainInterpreterState final : link::MainInterpreter {
        bool running = false;
        bool IsRunning() const override { return running; }
        const Interpreter* Get() const override { return nullptr; }
    };

    ReportRecorder recorder;
    // "SysDataBase" with 1000 normal variables.
    Database sysDataBase;
    MainInterpreterState mainInterpreter;
    Runtime runtime;

private:
    int32_t savedLanguage_;
};

} // namespace tarn::test
