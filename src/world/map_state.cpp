// MapState: construction, reset, taking a tileset's tables, loading a map and the per-frame update.
#include "world/map_state.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "data/error_report.h"
#include "data/script_arithmetic.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// "SysDataBase" type 0: the map list.
constexpr int32_t kMapListType = 0;
// Item numbers within one map's entry of the map list, read by Load and ApplySettings.
constexpr int32_t kItemFile = 0;
constexpr int32_t kItemBgm = 1;
constexpr int32_t kItemBgs = 2;
constexpr int32_t kItemLoop = 3;
constexpr int32_t kItemPanorama = 4;
constexpr int32_t kItemBgmFile = 5;
constexpr int32_t kItemBgsFile = 6;
constexpr int32_t kItemPanoramaText = 7;
// An item holding this value takes its sound or panorama from a file-name item instead of a
// number.
constexpr int32_t kFileSound = -3;
// PlayFile's answer for a reset request or a file that already plays (changed in place).
constexpr int32_t kPlayedInPlace = -10;

// The panorama of item 7: a file name, then the X speed, Y speed and scroll link, one per line.
void ApplyPanoramaText(std::string text, SystemState& state, GameSystem& game) {
    // With carriage returns removed, CRLF text splits at the line feeds alone.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    if (text.empty()) {
        state.panoramaFile.clear();
        state.panoramaScrollX = state.panoramaScrollY = state.panoramaScrollLink = 0;
    } else {
        std::vector<size_t> breaks;
        // At most three breaks are kept; anything after the fourth line is ignored. Example:
        // "sky\n2\n-1" gives breaks at 3 and 5, so the file is "sky", X is 2, Y is -1 and the link
        // is 0.
        for (size_t at = text.find('\n'); at != std::string::npos && breaks.size() < 3; at = text.find('\n', at + 1))
            breaks.push_back(at);
        // Text with no line break is taken whole as the file name.
        state.panoramaFile = text.substr(0, breaks.empty() ? std::string::npos : breaks[0]);
        // A missing line reads 0.
        auto line = [&](size_t k) { return k < breaks.size() ? std::atoi(text.c_str() + breaks[k] + 1) : 0; };
        state.panoramaScrollX = line(0);
        state.panoramaScrollY = line(1);
        state.panoramaScrollLink = line(2);
    }
    // An empty file name, for example from "\n3", clears the change flag again and sets the
    // panorama number to -1.
    game.panoramaChanged = 1;
    if (state.panoramaFile.empty()) {
        game.panoramaChanged = 0;
        state.panoramaNumber = -1;
    }
}

} // namespace

MapState::MapState() {
    Reset();
}

// Reset leaves the tileset, its tables, mapData, the loop flags, the scroll command fields and the
// tileset list as they are.
void MapState::Reset() {
    mapNumber = -1;
    ScrollX = ScrollY = 0;
    zoomTargetX = zoomStartX = zoomTargetY = zoomStartY = zoomX = zoomY = 0;
    zoomTargetPercent = zoomStartPercent = zoomPercent = 100;
    zoomTotal = zoomRemaining = 0;
    shakePowerX = shakeSpeedX = shakePowerY = shakeSpeedY = 0;
    shakeFramesX = shakeFramesY = shakeUnused = 0;
    shakeOffsetX = shakeOffsetY = shakeSignX = shakeSignY = 0;
    refreshPending = false;
    frameCounter = 0;
    events.clear();
    parallelCommons.clear();
    savedValues.clear();
}

bool MapState::ApplyTileset(int32_t number) {
    // Checked against the list before indexing, so a bad number changes nothing.
    if (number < 0 || number >= tilesets.GetCount()) return false;
    const TileSet& source = tilesets.sets[static_cast<size_t>(number)];
    TileSet::Assign(tileset, source);
    // Image 0 is the tileset picture and images 1 to 15 are the autotiles, so a source needs
    // kAutotileCount + 1 image names.
    tilesetImage = source.imageFiles[0];
    for (size_t i = 0; i < kAutotileCount; ++i)
        autotileImages[i] = source.imageFiles[i + 1];
    passageFlags.assign(source.flags.begin(), source.flags.end());
    // RestoreChipFlags returns to this copy after SetChipFlags has changed the live flags.
    loadedPassageFlags = passageFlags;
    tileTags = source.tags;
    return true;
}

bool MapState::Load(int32_t n) {
    Runtime& runtime = CurrentRuntime();
    const Database& system = *runtime.links.SysDataBase;
    // Set before the read, so a failed load still leaves mapNumber at n.
    mapNumber = n;
    const std::string fileName = system.ReadString(kMapListType, n, kItemFile);
    // On failure only the scene mode and the error flag change; the events and tables of the
    // previous map stay.
    if (!mapData.Load(runtime.GameDataFolder, fileName)) {
        runtime.gameSystem.sceneMode = -1;
        runtime.GameEndedByError = true;
        return false;
    }
    // With every table emptied, FlagsOf and TagOf read 0 for each tile.
    if (!ApplyTileset(mapData.header.tileSetNumber)) {
        // A tileset number beyond the list is damage: reported, and the map runs on an empty tileset.
        ReportError(Translate(kMsgTilesetDataReadFailed), fileName, "");
        TileSet::Assign(tileset, TileSet());
        tilesetImage.clear();
        autotileImages.fill(std::string());
        passageFlags.clear();
        loadedPassageFlags.clear();
        tileTags.clear();
    }
    ScrollX = ScrollY = 0;
    refreshPending = false;

    // The running events take the stored ones over: each keeps its own copy, and nothing reads the
    // file's list after this, so it is moved rather than copied.
    events.clear();
    events.reserve(mapData.events.size());
    for (MapEventData& stored : mapData.events)
        events.emplace_back(n, std::move(stored));
    // Dropping the moved-from entries leaves mapData holding only the header and layers.
    mapData.events.clear();

    // The parallel common events live across maps until the next reset.
    if (parallelCommons.empty()) {
        const CommonEventList& commons = runtime.commonEventList;
        for (int32_t k = 0; k < commons.size(); ++k) {
            // Only the low four bits select the kind, so trigger 0x12 counts as kind 2 and is
            // kept.
            const int32_t kind = commons[k].trigger & 0x0F;
            if (kind == 2 || kind == 3) parallelCommons.emplace_back(commons[k].number);
        }
    }

    // A scroll command left running on the old map is cancelled, and the speeds return to 4.
    scrollDirX = scrollDirY = 0;
    scrollRemainX = scrollRemainY = 0;
    scrollSpeedX = scrollSpeedY = 4;

    const int32_t items = system.GetItemCount(kMapListType);
    // Older map lists may lack these items: the panorama needs at least 5 items and its text needs
    // at least 8.
    if (items >= kItemPanorama + 1) {
        const int32_t v = system.ReadInt(kMapListType, n, kItemPanorama);
        // A value below -1 leaves the panorama number alone. A value of kFileSound then reads the
        // text, which can still set the number to -1 when no file name is given.
        if (v >= -1) runtime.systemState.panoramaNumber = v;
        if (v == kFileSound && items >= kItemPanoramaText + 1)
            ApplyPanoramaText(system.ReadString(kMapListType, n, kItemPanoramaText), runtime.systemState,
                              runtime.gameSystem);
    }

    // 1 loops horizontally, 2 vertically and 3 both; any other value loops neither way.
    const int32_t loop = system.ReadInt(kMapListType, n, kItemLoop);
    loopHorizontal = loop == 1 || loop == 3;
    loopVertical = loop == 2 || loop == 3;
    return true;
}

void MapState::ApplySettings() {
    Runtime& runtime = CurrentRuntime();
    link::SoundManager* sound = runtime.links.soundManager;
    // With no sound manager, nothing is played and no volume changes.
    if (!sound) return;
    const Database& system = *runtime.links.SysDataBase;
    SystemState& state = runtime.systemState;
    const int32_t items = system.GetItemCount(kMapListType);
    // Kind 0 is the BGM channel and kind 1 the BGS channel; the same steps run for each.
    for (int32_t kind = 0; kind <= 1; ++kind) {
        int32_t& baseVolume = kind == 0 ? runtime.BgmBaseVolume : runtime.BgsBaseVolume;
        const int32_t v = system.ReadInt(kMapListType, mapNumber, kind == 0 ? kItemBgm : kItemBgs);
        const int32_t fileItem = kind == 0 ? kItemBgmFile : kItemBgsFile;
        if (v == kFileSound && items >= fileItem + 1) {
            const int32_t k =
                sound->PlayFile(system.ReadString(kMapListType, mapNumber, fileItem), kind, 5, 0, 100, 100, 0);
            // For BGS, an in-place answer counts only when the kept BGS is itself a file sound;
            // otherwise Play is still called with the answer.
            const bool inPlace = k == kPlayedInPlace && (kind == 0 || state.keptBgs == kFileSound);
            if (!inPlace) sound->Play(kind, k, 5, 0);
            baseVolume = runtime.FilePlayVolume;
        } else if (v >= -1) {
            sound->Play(kind, v, 5, 0);
        }
        // The next volume update applies the target at once.
        link::SoundChannel channel = sound->Channel(kind);
        channel.fadeTotal = 1;
        channel.fadeLeft = 0;
        const int32_t master = kind == 0 ? state.bgmVolumeScale : state.bgsVolumeScale;
        // The channel volume is master * base / 100, computed in 64 bits; master 80 and base 50
        // give 40.
        channel.volume = static_cast<int32_t>(static_cast<int64_t>(master) * baseVolume / 100);
        sound->SetChannel(kind, channel);
        (kind == 0 ? state.bgmVolume : state.bgsVolume) = baseVolume;
    }
}

void MapState::RefreshEvents() {
    // With no map loaded nothing is refreshed, but the request is still cleared.
    if (mapNumber != -1) {
        for (MapEvent& event : events)
            event.Refresh();
        for (ParallelCommonRunner& runner : parallelCommons)
            runner.Refresh();
    }
    refreshPending = false;
}

void MapState::LeaveOldCommonEvents() {
    for (ParallelCommonRunner& runner : parallelCommons)
        runner.Restart();
    for (MapEvent& event : events)
        for (Interpreter& interpreter : event.ownInterpreter)
            interpreter.LeaveCommonEventLists();
}

void MapState::RefreshEventsIfRequested() {
    if (refreshPending) RefreshEvents();
}

void MapState::Update() {
    Runtime& runtime = CurrentRuntime();
    // The per-frame command count starts again at every map update.
    runtime.FrameCommandCounter = 0;
    // The refresh runs before the events' Update further down.
    if (refreshPending) RefreshEvents();

    if (scrollRemainX > 0) {
        // Each frame moves by at most the speed: 10 remaining at speed 4 moves 4, 4, then 2. Any
        // other direction code uses up the distance without moving.
        const int32_t step = std::min(scrollSpeedX, scrollRemainX);
        if (scrollDirX == 4) ScrollLeft(step);
        if (scrollDirX == 6) ScrollRight(step);
        // Computed in 64 bits and floored at 0.
        scrollRemainX = std::max<int64_t>(0, static_cast<int64_t>(scrollRemainX) - scrollSpeedX);
    }
    if (scrollRemainY > 0) {
        const int32_t step = std::min(scrollSpeedY, scrollRemainY);
        if (scrollDirY == 2) ScrollDown(step);
        if (scrollDirY == 8) ScrollUp(step);
        scrollRemainY = std::max<int64_t>(0, static_cast<int64_t>(scrollRemainY) - scrollSpeedY);
    }

    // The raw tile-size option byte, as stored, scales the shake (not the drawn tile size).
    UpdateShake();
    const int64_t option = runtime.TileSizeOption;
    // Offsets are in 1/2048 of a tile, so this is option * offset / 2048; option 32 with offset
    // 1024 gives 16 pixels.
    shakeX = static_cast<int32_t>(option * shakeOffsetX / 32 / 64);
    shakeY = static_cast<int32_t>(option * shakeOffsetY / 32 / 64);

    // ZoomBetween runs after the countdown step. At the last step only the start percent moves to
    // its target; the X and Y starts stay.
    if (zoomRemaining > 0) {
        --zoomRemaining;
        zoomX = ZoomBetween(zoomTargetX, zoomStartX);
        zoomY = ZoomBetween(zoomTargetY, zoomStartY);
        zoomPercent = ZoomBetween(zoomTargetPercent, zoomStartPercent);
        if (zoomRemaining == 0) zoomStartPercent = zoomTargetPercent;
    } else {
        zoomX = zoomTargetX;
        zoomY = zoomTargetY;
        zoomPercent = zoomTargetPercent;
    }

    // Events update after the scroll, shake and zoom of this frame are set.
    for (MapEvent& event : events)
        event.Update();

    // The counter wraps from kFrameCounterPeriod - 1 back to 0.
    frameCounter = (frameCounter + 1) % kFrameCounterPeriod;
}

// A linear search that returns the first event with that id.
MapEvent* MapState::FindEvent(int32_t eventId) {
    for (MapEvent& event : events)
        if (event.id == eventId) return &event;
    return nullptr;
}

// These index accessors do no bounds check: the index must lie in 0 to EventCount() - 1.
int32_t MapState::EventIdAt(int32_t index) const {
    return events[static_cast<size_t>(index)].id;
}

bool MapState::StartRequestedAt(int32_t index) const {
    return events[static_cast<size_t>(index)].startRequested;
}

int32_t MapState::EraseTimerAt(int32_t index) const {
    return events[static_cast<size_t>(index)].eraseTotal;
}

int32_t MapState::TriggerKindAt(int32_t index) const {
    return events[static_cast<size_t>(index)].trigger;
}

void MapState::ClearStartRequestAt(int32_t index) {
    events[static_cast<size_t>(index)].ClearStartRequest();
}

void MapState::FaceHeroForEventAt(int32_t index) {
    events[static_cast<size_t>(index)].FaceHeroForEvent();
}

const CommandList* MapState::ActiveCommandsAt(int32_t index) const {
    const MapEvent& event = events[static_cast<size_t>(index)];
    // Null when the event has no active page (activePage below 0).
    return event.activePage >= 0 ? event.commands : nullptr;
}

bool MapState::HasEvent(int32_t eventId) const {
    return std::any_of(events.begin(), events.end(), [&](const MapEvent& event) { return event.id == eventId; });
}

void MapState::RestoreDirection(int32_t eventId) {
    if (MapEvent* event = FindEvent(eventId)) event->RestoreDirection();
}

void MapState::BeginErase(int32_t eventId, int32_t frames) {
    if (MapEvent* event = FindEvent(eventId)) event->BeginErase(frames);
}

bool MapState::MovesByEventRoute(const link::Character& character) const {
    // Characters that are not of the Character type answer false.
    const auto* moving = dynamic_cast<const Character*>(&character);
    return moving && moving->forcedRoute;
}

bool MapState::AnyMovesByEventRoute() const {
    const Hero& hero = CurrentRuntime().hero;
    // The hero is checked first, then each party member, then the map events.
    if (hero.forcedRoute) return true;
    for (const Character& member : hero.party)
        if (member.forcedRoute) return true;
    return std::any_of(events.begin(), events.end(), [](const MapEvent& event) { return event.forcedRoute; });
}

} // namespace tarn
