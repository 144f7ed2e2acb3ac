// Fuzz target: a map and its tileset made from the input (cells of three layers, priorities, loop flags,
// tile size, both tile-draw modes), with characters, scroll, shake, zoom, screen scale, panorama and fog,
// drawn for a few frames through the map scene on the recording graphics kit. Sizes are bounded so that one
// input stays quick: at most 12 x 10 cells, 8 events, 4 frames.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/database.h"
#include "game_data_fuzz_setup.h"
#include "memory_files.h"
#include "platform/files/game_folder.h"
#include "platform/graphics/gfx.h"
#include "platform/graphics/gfx_record.h"
#include "platform/graphics/screen.h"
#include "platform/system/window.h"
#include "shell/runtime.h"
#include "world/map_scene.h"

namespace {

using namespace tarn;

// Gives out the input's bytes in order; once they run out every Byte is 0, so even an empty input
// builds a whole scene, from zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool More() const { return position_ < size_; }
    uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
    // Mostly small values, sometimes any 32-bit one.
    int32_t Int() {
        const uint8_t kind = Byte();
        // Kinds 0..199 give -100..99 (kind 37 gives -63); kinds 200..255 read four more bytes,
        // high first, so 00 00 01 02 gives 258. An exhausted input gives -100.
        if (kind < 200) return static_cast<int32_t>(kind) - 100;
        int32_t value = 0;
        for (int k = 0; k < 4; ++k)
            value = static_cast<int32_t>(static_cast<uint32_t>(value) << 8 | Byte());
        return value;
    }
    // N comes from the array's type, so the index is always in range; a zero byte picks the first
    // name.
    template <size_t N> const char* Pick(const char* const (&names)[N]) { return names[Byte() % N]; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// Images of every role, some of them too small for it (a 1 x 1 tileset, a 4 x 4 autotile).
void WriteImages(const std::filesystem::path& data) {
    struct Image {
        const char* name;
        int width, height;
    };
    const Image images[] = {{"tiles.png", 256, 64},  {"tiles16.png", 128, 32}, {"dot.png", 1, 1},
                            {"water.png", 96, 160},  {"road.png", 64, 160},    {"tiny.png", 4, 4},
                            {"hero.png", 144, 128},  {"stepT.png", 96, 128},   {"walkTX.png", 288, 128},
                            {"sign$.png", 30, 20},   {"shadow.png", 96, 32},   {"pano.png", 80, 60},
                            {"fog.png", 40, 30}};
    for (const Image& image : images) {
        std::vector<uint8_t> pixels(static_cast<size_t>(image.width * image.height * 4));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i * 13);
        const int handle = GfxCreateFromPixels(image.width, image.height, pixels.data());
        // Each image is written once as a real PNG in the scratch Data folder, then served from
        // memory under its "Data/" name.
        GfxSavePng(handle, 0, 0, image.width, image.height, (data / image.name).string(), 1);
        fuzz::MemoryFiles::PutFile(std::string("Data/") + image.name, data / image.name);
    }
    // The files are all that is needed; the kit's handles from the loop are dropped.
    GfxDeleteAllImages();
}

// Made once and kept for the whole process: TheWorld never deletes it.
struct World {
    Runtime runtime;
    Database system;
    std::unique_ptr<MapScene> scene;
};

// The graphics kit on the recording back end.
void StartKit() {
    // The back end and mode are set before SysInitialize. The fuzz step calls this again when an
    // exit has shut the kit down.
    ScreenSetBackendKind(GraphicsBackendKind::Recording);
    ScreenSetMode(64, 48, 32, 60);
    SysInitialize();
}

World& TheWorld() {
    static World* world = [] {
        // QuietOnce comes first: it sets the game folder's base to the scratch folder that Base()
        // reads below. StartKit comes before WriteImages, whose Gfx calls need the kit.
        fuzz::QuietOnce();
        StartKit();
        auto* made = new World();
        InstallRuntime(&made->runtime);
        // The scratch game folder's "Data" folder: where the graphics cache looks for plain names.
        const std::filesystem::path data = GameFolderResolver().Base() / "Data";
        std::filesystem::create_directories(data);
        fuzz::MemoryFiles::Install();
        WriteImages(data);
        // The shadow list (type 9) and a panorama and fog list (type 13) by number.
        made->system.kind = kDatabaseKindSystem;
        // Fourteen types, so that type 13 is a valid index.
        made->system.types.assign(14, DatabaseType{});
        made->system.types[9].itemCodes = {kItemKindString * 1000};
        // Entries 0 and 1, with only entry 1 named, so entry 0's name is left unset.
        made->system.SetDataCount(9, 2);
        made->system.WriteString(9, 1, 0, "shadow.png");
        made->system.types[13].itemCodes = {kItemKindString * 1000, kItemKindInt * 1000, kItemKindInt * 1000 + 1};
        // Entry 1 names an image that exists; entry 2 names one that has no file.
        made->system.SetDataCount(13, 3);
        made->system.WriteString(13, 1, 0, "pano.png");
        made->system.WriteString(13, 2, 0, "missing.png");
        made->runtime.links.SysDataBase = &made->system;
        made->runtime.links.mapState = &made->runtime.mapStateLink;
        made->runtime.links.eventWorld = &made->runtime.mapState;
        made->runtime.gameSystem.sceneMode = 1;
        // The scene is built only after the links above are in place.
        made->scene = std::make_unique<MapScene>(made->runtime);
        return made;
    }();
    return *world;
}

// Six kinds of cell, chosen by one byte.
int32_t CellValue(Input& in) {
    switch (in.Byte() % 6) {
    case 0:
        return in.Byte() % 40; // a plain tile, some past the tileset
    case 1:
    case 2: {
        // An autotile with four quarter patterns (0..4 each, sometimes more).
        int32_t v = (1 + in.Byte() % 17) * 100000;
        for (int32_t unit : {1000, 100, 10, 1})
            v += (in.Byte() % 6) * unit;
        return v;
    }
    case 3:
        return 100000; // the empty autotile
    case 4:
        // The condition's byte is read first: 0 then 7 gives -8, so a negative cell lies in
        // -256..-1; otherwise the cell is 0..255.
        return in.Byte() == 0 ? -1 - in.Byte() : in.Byte(); // now and then a negative cell: reported, then exit
    default:
        return in.Int();
    }
}

void BuildMap(World& world, Input& in) {
    Runtime& runtime = world.runtime;
    MapState& map = runtime.mapState;
    map.Reset();
    map.mapNumber = in.Byte() % 8 == 0 ? -1 : 1;
    // Width 0..12 and height 0..10, so a map with no cells is also tried.
    const int32_t width = in.Byte() % 13, height = in.Byte() % 11;
    map.mapData.header.width = width;
    map.mapData.header.height = height;
    for (auto& layer : map.mapData.layers) {
        // A damaged record's layer may be shorter than the header says.
        const int32_t columns = in.Byte() % 16 == 0 ? width / 2 : width;
        // Every cell starts as 100000, the empty autotile; then each cell has an even chance of a
        // new value.
        layer.assign(static_cast<size_t>(columns), std::vector<int32_t>(static_cast<size_t>(height), 100000));
        for (auto& column : layer)
            for (int32_t& cell : column)
                if (in.Byte() % 2) cell = CellValue(in);
    }
    map.loopHorizontal = in.Byte() & 1;
    map.loopVertical = in.Byte() & 1;
    // 0..39 flags, whatever the size of the tileset, so high tiles can be left with no flag or
    // tag.
    const size_t flagCount = in.Byte() % 40;
    map.passageFlags.assign(flagCount, 0);
    for (int32_t& flag : map.passageFlags)
        flag = in.Byte() % 4 == 0 ? in.Int() : (in.Byte() & 1 ? 0x10 : 0) | (in.Byte() & 1 ? 0x100 : 0);
    // The loaded copy matches the flags as set here.
    map.loadedPassageFlags = map.passageFlags;
    map.tileTags.assign(flagCount, 0);
    for (uint8_t& tag : map.tileTags)
        tag = in.Byte();
    // A missing file and an empty name are tried as well as real images.
    static const char* const kTilesets[] = {"tiles.png", "tiles16.png", "dot.png", "missing.png", ""};
    static const char* const kAutotiles[] = {"water.png", "road.png", "tiny.png", "missing.png", ""};
    map.tilesetImage = in.Pick(kTilesets);
    for (std::string& name : map.autotileImages)
        name = in.Byte() % 3 ? in.Pick(kAutotiles) : "";
    map.ScrollX = in.Int();
    map.ScrollY = in.Int();
    map.shakeX = in.Int();
    map.shakeY = in.Int();
    // One input in four sets zoom; otherwise the values left by Reset stay.
    if (in.Byte() % 4 == 0) {
        map.zoomPercent = in.Int();
        map.zoomX = in.Int();
        map.zoomY = in.Int();
    }
    map.frameCounter = in.Int();
}

void PlaceCharacter(Character& c, Input& in, int32_t t) {
    static const char* const kSheets[] = {"hero.png", "stepT.png", "walkTX.png", "sign$.png", "tiny.png",
                                          "missing.png", ""};
    c.SetGraphic(in.Pick(kSheets));
    // x is -4..25 and y is -4..19: negative and past the 12 x 10 map.
    c.x = in.Byte() % 30 - 4;
    c.y = in.Byte() % 24 - 4;
    // With t = 32 and x = 3, pixelX is 192 plus 0..15.
    c.pixelX = 2 * t * c.x + in.Byte() % 16;
    c.pixelY = 2 * t * c.y;
    // One character in six draws a tile (0..39); the others use -1.
    c.tileGraphic = in.Byte() % 6 == 0 ? in.Byte() % 40 : -1;
    c.direction = static_cast<int16_t>(in.Byte() % 10);
    c.pattern = static_cast<int16_t>(in.Byte() % 5);
    // Any 32-bit value, cut to 16 bits.
    c.opacity = static_cast<int16_t>(in.Int());
    c.blendMode = static_cast<int16_t>(in.Byte() % 5);
    c.passThrough = in.Byte() & 1;
    c.topLayer = in.Byte() & 1;
    c.betweenTiles = in.Byte() & 1;
    c.eightDirGraphics = in.Byte() & 1;
    c.height = in.Int();
    c.jumpRemaining = in.Byte() % 4 == 0 ? in.Byte() % 8 : 0;
    c.extraBytes[0] = static_cast<uint8_t>(in.Byte() % 3);
    // One character in four gets a tint and a colour cycle.
    if (in.Byte() % 4 == 0) {
        c.tintColour = in.Int();
        c.tintRemaining = in.Byte() % 5;
        c.cyclePeriod = in.Byte() % 3;
        c.cycleColour = in.Int();
    }
}

void BuildScene(World& world, Input& in) {
    Runtime& runtime = world.runtime;
    // Besides the usual sizes, these include 1, 0, a negative size and an odd one.
    static const int32_t kTileSizes[] = {32, 16, 40, 8, 1, 0, -16, 33};
    runtime.DrawTileSize = kTileSizes[in.Byte() % 8];
    runtime.ScreenScale = 1 + in.Byte() % 2;
    // Widths 16, 32, 48 or 64; heights 16, 28, 40 or 52.
    runtime.GameScreenWidth = static_cast<int16_t>(16 + in.Byte() % 4 * 16);
    runtime.GameScreenHeight = static_cast<int16_t>(16 + in.Byte() % 4 * 12);
    // For example 48 at scale 2 gives 96.
    runtime.DisplayWidth = runtime.GameScreenWidth * runtime.ScreenScale;
    runtime.gameBasicInfo.options[CharacterShadows] = in.Byte() & 1;
    runtime.gameBasicInfo.options[AnimationPatterns] = static_cast<int8_t>(in.Byte() % 6 - 1);
    BuildMap(world, in);

    SystemState& state = runtime.systemState;
    state.tileDrawMode = in.Byte() % 4 == 0 ? 1 : 0;
    // Both lists are emptied so that mode 0 keeps none from the last input.
    state.mapSettingImages.clear();
    state.mapSettingOffsets.clear();
    if (state.tileDrawMode == 1) {
        static const char* const kWhole[] = {"tiles.png", "dot.png", "hero.png", "missing.png", ""};
        // Up to 23 pairs of image and offset.
        const size_t count = in.Byte() % 24;
        for (size_t i = 0; i < count; ++i) {
            state.mapSettingImages.emplace_back(in.Pick(kWhole));
            state.mapSettingOffsets.push_back(in.Int());
        }
    }
    state.characterDrawOffset = in.Int();
    static const char* const kLayerTexts[] = {"pano.png", "fog.png\n3\n-2\n1", "pano.png\n99999\n-99999\n5000",
                                              "fog.png\r\n1", "missing.png", ""};
    // Numbers -2..1; the texts include names followed by extra lines, with CRLF and with large
    // values.
    state.panoramaNumber = in.Byte() % 4 - 2;
    state.panoramaFile = in.Pick(kLayerTexts);
    state.panoramaScrollX = in.Int();
    state.panoramaScrollY = in.Int();
    state.panoramaScrollLink = in.Int();
    runtime.gameSystem.panoramaChanged = in.Byte() & 1;
    state.fogNumber = in.Byte() % 4 - 2;
    state.fogFile = in.Pick(kLayerTexts);
    state.fogScrollX = in.Int();
    state.fogScrollY = in.Int();
    state.fogBlend = in.Byte() % 6 - 1;
    state.fogOpacity = in.Int();
    runtime.gameSystem.fogChanged = in.Byte() & 1;

    const int32_t t = runtime.DrawTileSize;
    MapState& map = runtime.mapState;
    const size_t events = in.Byte() % 9;
    map.events.clear();
    map.events.reserve(events);
    for (size_t i = 0; i < events; ++i) {
        // Events get the ids 0, 1, 2 … in order.
        MapEvent& event = map.events.emplace_back(map.mapNumber, MapEventData(static_cast<int32_t>(i)));
        PlaceCharacter(event, in, t);
    }
    Hero& hero = runtime.hero;
    // Assigning a fresh Hero clears whatever the last input left.
    hero.Assign(Hero());
    PlaceCharacter(hero, in, t);
    const size_t followers = in.Byte() % 3;
    // At most two followers, and never more than the party holds.
    for (size_t i = 0; i < followers && i < hero.party.size(); ++i)
        PlaceCharacter(hero.party[i], in, t);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first call; every later input reuses the same world.
    World& world = TheWorld();
    // A report may have ended the game (scene -1) during the last input.
    world.runtime.gameSystem.sceneMode = 1;
    Input in(data, size);
    try {
        BuildScene(world, in);
        MapScene& scene = *world.scene;
        // Sprites are rebuilt for the new scene before the frames are drawn.
        scene.RebuildSprites();
        for (int frame = 0; frame < 4; ++frame) {
            scene.UpdateScrollLayers();
            scene.TakeViewScroll();
            // Only this frame's recorded draw calls are kept.
            GfxClearRecordedCalls();
            scene.DrawMapScene();
            // The addition is done on unsigned values, so it wraps instead of overflowing;
            // INT32_MAX + 20 becomes INT32_MIN + 19.
            world.runtime.mapState.frameCounter =
                static_cast<int32_t>(static_cast<uint32_t>(world.runtime.mapState.frameCounter) + 20);
            MapState& map = world.runtime.mapState;
            // Once the input runs out, Int gives -100, so each later frame scrolls by -100.
            map.ScrollX = static_cast<int32_t>(static_cast<uint32_t>(map.ScrollX) + static_cast<uint32_t>(in.Int()));
            map.ScrollY = static_cast<int32_t>(static_cast<uint32_t>(map.ScrollY) + static_cast<uint32_t>(in.Int()));
        }
    } catch (const ExitRequested&) {
        // The exit (a negative cell stops the game) shut the kit down: it starts again, as the player's
        // next run would, instead of leaving every later input to draw without a back end.
        StartKit();
    }
    // The next input starts from released graphics, as after a reset.
    world.runtime.graphicCache.ReleaseAllGraphics();
    GfxDeleteAllImages();
    GfxClearRecordedCalls();
    // Clears the runtime's own debug log; ForgetReports then clears the scratch log and the stored
    // context's copy.
    world.runtime.DebugLogText.clear();
    fuzz::ForgetReports();
    return 0;
}
