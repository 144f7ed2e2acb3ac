// Stand-ins for the databases, the map, the sound, the input and the window that the variable store calls.
#pragma once

#include <array>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "data/database.h"
#include "events/store_links.h"

namespace tarn::test {

// A database of `typeCount` types with `dataCount` data each: items 0..9 integers, 10..19 strings.
inline Database MakeDatabase(int32_t kind, int32_t typeCount, int32_t dataCount) {
    // Every type gets the same 20 item codes, built as kind * 1000 + slot. For example, the third
    // string item of any type is kItemKindString * 1000 + 2. Data counts are set per type only
    // after the codes exist.
    Database database;
    database.kind = kind;
    database.types.assign(static_cast<size_t>(typeCount), DatabaseType{});
    for (DatabaseType& type : database.types) {
        // Clearing first guarantees exactly 20 codes per type, whatever a default DatabaseType
        // already holds.
        type.itemCodes.clear();
        for (int32_t slot = 0; slot < 10; ++slot)
            type.itemCodes.push_back(kItemKindInt * 1000 + slot);
        for (int32_t slot = 0; slot < 10; ++slot)
            type.itemCodes.push_back(kItemKindString * 1000 + slot);
    }
    for (int32_t type = 0; type < typeCount; ++type)
        database.SetDataCount(type, dataCount);
    return database;
}

// Each override reads or writes one public field with no checks, so a test sets a field directly
// and sees exactly what the store wrote.
class FakeCharacter final : public link::Character {
public:
    int32_t x = 0, y = 0, height = 0, direction = 2;
    bool hasExtraByte = true;
    uint8_t extraByte = 0;
    bool eightDirections = false;
    bool betweenTiles = false;
    std::string graphic;

    int32_t PositionX() const override { return x; }
    int32_t PositionY() const override { return y; }
    void SetPositionX(int32_t v) override { x = v; }
    void SetPositionY(int32_t v) override { y = v; }
    int32_t Height() const override { return height; }
    void SetHeight(int32_t v) override { height = v; }
    bool HasPageExtraByte() const override { return hasExtraByte; }
    uint8_t PageExtraByte() const override { return extraByte; }
    void SetPageExtraByte(uint8_t v) override { extraByte = v; }
    int32_t Direction() const override { return direction; }
    void SetDirection(int32_t v) override { direction = v; }
    bool HasEightDirections() const override { return eightDirections; }
    std::string GraphicName() const override { return graphic; }
    void SetGraphic(const std::string& name) override { graphic = name; }
    bool IsBetweenTiles() override { return betweenTiles; }

    // These fields feed getters only, so the store can read them but never change them.
    int32_t id = 0, screenX = 0, screenY = 0, drawX = 0, drawY = 0, tileTag = 0, activePage = -1, trigger = 0;
    std::vector<int32_t> pageBytes;
    int32_t pattern = 0;
    bool moving = false, tall = false, erased = false, freeOfEvents = true;
    int32_t Id() const override { return id; }
    // With loop set, 1000 is added so a test can tell which form was asked for: screenX 5 reads as
    // 1005 with loop and as 5 without.
    int32_t ScreenX(bool loop) const override { return loop ? screenX + 1000 : screenX; }
    int32_t ScreenY(bool loop) const override { return loop ? screenY + 1000 : screenY; }
    int32_t DrawX() const override { return drawX; }
    int32_t DrawY() const override { return drawY; }
    int32_t TileTag() const override { return tileTag; }
    int32_t ActivePage() const override { return activePage; }
    int32_t ActiveTriggerKind() const override { return trigger; }
    // The size_t cast turns a negative k into a huge index, so both negative and past-end indexes
    // answer -1. With pageBytes {4, 9}: k 1 gives 9, while k 2 and k -1 give -1.
    int32_t PageExtraByteAt(int32_t k) const override {
        return static_cast<size_t>(k) < pageBytes.size() ? pageBytes[static_cast<size_t>(k)] : -1;
    }
    int32_t AnimationPattern() const override { return pattern; }
    bool IsMoving() const override { return moving; }
    bool HasTallCollision() const override { return tall; }
    bool IsErasedOrFading() const override { return erased; }
    // The coordinates are ignored; every cell answers the same flag.
    bool IsFreeOfEventsAt(int32_t, int32_t) const override { return freeOfEvents; }
};

class FakeMapState final : public link::MapState {
public:
    int32_t mapNumber = 1;
    int32_t width = 50, height = 40;
    bool loopX = false, loopY = false;
    int32_t scrollX = 0, scrollY = 0;
    // std::map keeps events in ascending number order, which EventAt's indexes follow. Pointers
    // handed out stay valid until that entry is erased.
    std::map<int32_t, FakeCharacter> events;
    FakeCharacter hero;
    // GetPartyMember(k) reads party[k - 1], so k must lie in 1..PartyMemberCount().
    std::vector<FakeCharacter> party; // members 1..n

    int32_t CurrentMapNumber() const override { return mapNumber; }
    int32_t Width() const override { return width; }
    int32_t Height() const override { return height; }
    bool LoopsHorizontally() const override { return loopX; }
    bool LoopsVertically() const override { return loopY; }
    int32_t ScrollX() const override { return scrollX; }
    int32_t ScrollY() const override { return scrollY; }
    void SetScrollX(int32_t v) override { scrollX = v; }
    void SetScrollY(int32_t v) override { scrollY = v; }
    // An unknown event number gives nullptr rather than inserting an entry.
    link::Character* FindEvent(int32_t number) override {
        auto found = events.find(number);
        return found == events.end() ? nullptr : &found->second;
    }
    link::Character* GetHero() override { return &hero; }
    int32_t PartyMemberCount() const override { return static_cast<int32_t>(party.size()); }
    link::Character* GetPartyMember(int32_t k) override { return &party[static_cast<size_t>(k - 1)]; }

    // Cells by (x, y, layer) in half tiles; tags by tile number; blocked cells.
    std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> tiles;
    std::map<int32_t, int32_t> tagOfTile;
    std::set<std::pair<int32_t, int32_t>> blocked;
    int32_t EventCount() const override { return static_cast<int32_t>(events.size()); }
    // The index counts positions in number order, not event numbers: with events 3 and 8, index 1
    // is event 8. The index must be below EventCount().
    link::Character* EventAt(int32_t index) override {
        auto it = events.begin();
        std::advance(it, index);
        return &it->second;
    }
    // A cell with no entry reads as tile 0.
    int32_t TileAt(int32_t x, int32_t y, int32_t layer) const override {
        auto found = tiles.find({x, y, layer});
        return found == tiles.end() ? 0 : found->second;
    }
    // This takes two lookups, first the tile number at the cell and then that number's tag. A tile
    // with no tag entry gives 0.
    int32_t LayerTileTagAt(int32_t x, int32_t y, int32_t layer) const override {
        auto found = tagOfTile.find(TileAt(x, y, layer));
        return found == tagOfTile.end() ? 0 : found->second;
    }
    // Layers are checked from 2 down to 0, and the first nonzero tag wins. If layer 2 has tag 0
    // and layer 1 has tag 5, the result is 5.
    int32_t TileTagAt(int32_t x, int32_t y) const override {
        for (int32_t layer = 2; layer >= 0; --layer)
            if (const int32_t tag = LayerTileTagAt(x, y, layer)) return tag;
        return 0;
    }
    // Both passability queries read the same blocked set, so blocking one cell fails both.
    bool IsTilePassable(int32_t x, int32_t y) const override { return !blocked.count({x, y}); }
    bool IsCellPassable(int32_t x, int32_t y) const override { return !blocked.count({x, y}); }
};

class FakeSoundManager final : public link::SoundManager {
public:
    link::SoundChannel bgm, bgs;
    bool midi = false;
    std::vector<double> midiTempos;
    std::vector<std::pair<int32_t, int32_t>> frequencies; // (frequency, handle)
    int32_t baseFrequency = 44100;

    // Kind 0 selects bgm, and every other kind, such as 1 or 5, selects bgs. Channel returns a
    // copy, so changes reach the fake only through SetChannel.
    link::SoundChannel Channel(int32_t kind) const override { return kind == 0 ? bgm : bgs; }
    void SetChannel(int32_t kind, const link::SoundChannel& channel) override { (kind == 0 ? bgm : bgs) = channel; }
    bool BgmPlaysThroughMidi() const override { return midi; }
    // Each call is kept in order, so tests can count calls and read every factor.
    void SetMidiMasterTempo(double factor) override { midiTempos.push_back(factor); }
    int32_t BaseFrequency(int32_t) const override { return baseFrequency; }
    void SndSetFrequency(int32_t frequency, int32_t handle) override { frequencies.emplace_back(frequency, handle); }

    // Recorded plays: "Play kind number fade start" and "PlayFile kind text". PlayFile answers
    // `fileAnswer` and stores its volume where `filePlayVolume` points (the Runtime's FilePlayVolume).
    std::vector<std::string> plays;
    int32_t fileAnswer = 50;
    int32_t* filePlayVolume = nullptr;
    void Play(int32_t kind, int32_t number, int32_t fade, int32_t startMs) override {
        plays.push_back("Play " + std::to_string(kind) + " " + std::to_string(number) + " " + std::to_string(fade) +
                        " " + std::to_string(startMs));
    }
    int32_t PlayFile(const std::string& text, int32_t kind, int32_t, int32_t, int32_t volume, int32_t,
                     int32_t) override {
        plays.push_back("PlayFile " + std::to_string(kind) + " " + text);
        // The volume is written only when filePlayVolume has been pointed somewhere; by default
        // nothing is stored.
        if (filePlayVolume) *filePlayVolume = volume;
        return fileAnswer;
    }
    // Recorded `PlayIfAssigned` calls: the numbers played (the real manager skips -1 and names without files).
    std::vector<int32_t> assignedPlays;
    void PlayIfAssigned(int32_t, int32_t number, int32_t, int32_t) override { assignedPlays.push_back(number); }
    // Both channels start with number -1. Indexes must be 0 or 1, since std::array's operator[]
    // does no checking.
    std::array<int32_t, 2> number{-1, -1}, positionMs{}, lengthMs{};
    int32_t CurrentNumber(int32_t channel) const override { return number[static_cast<size_t>(channel)]; }
    int32_t PositionMs(int32_t channel) const override { return positionMs[static_cast<size_t>(channel)]; }
    int32_t LengthMs(int32_t channel) const override { return lengthMs[static_cast<size_t>(channel)]; }
};

class FakeWindow final : public link::GameWindow {
public:
    bool active = true;
    // Each window call appends to its vector in call order, so a test compares the whole sequence
    // at once.
    std::vector<bool> cursorShown;
    std::vector<std::pair<int32_t, int32_t>> mouseMoves;
    int32_t hardwareAccel = 1;
    std::vector<int32_t> confineCalls;

    bool WinIsActive() const override { return active; }
    void WinShowCursor(bool shown) override { cursorShown.push_back(shown); }
    void InputSetMousePos(int32_t x, int32_t y) override { mouseMoves.emplace_back(x, y); }
    int32_t ScreenGetHardwareAccel() const override { return hardwareAccel; }
    void ConfineCursor(int32_t mode) override { confineCalls.push_back(mode); }
};

class FakeDownloadJob final : public link::DownloadJob {
public:
    int stops = 0;
    bool busy = false;
    // Start succeeds only while busy is false and never sets busy itself. A test sets busy to
    // mimic a running job.
    bool Start(const std::string&, const std::string&, bool, int32_t, int32_t) override { return !busy; }
    bool IsBusy() const override { return busy; }
    void Poll() override {}
    // Stop counts its calls and clears busy, so a second stop in a row still counts but finds
    // nothing running.
    void Stop() override {
        ++stops;
        busy = false;
    }
};

// A fixed moment in a zone a whole number of hours east of UTC, with daylight saving on or off.
class FakeCalendarClock final : public CalendarClock {
public:
    int64_t now = 0;
    int32_t zoneHours = 0;
    bool daylightSaving = false;

    int64_t Now() const override { return now; }
    // The offset is widened to 64 bits before multiplying; zoneHours 9 adds 32400 seconds. The
    // daylight flag is only reported and never shifts the time.
    CalendarTime Local(int64_t seconds) const override {
        CalendarTime time = Utc(seconds + int64_t{zoneHours} * 3600);
        time.daylightSaving = daylightSaving;
        return time;
    }
    CalendarTime Utc(int64_t seconds) const override {
        // Days to a civil date in the proleptic Gregorian calendar.
        int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
        // Floor division keeps rest in 0..86399 even before 1970. For example, seconds -1 gives
        // days -1 and rest 86399, which is 23:59:59.
        const int64_t rest = seconds - days * 86400;
        // Day 0 moves from 1970-01-01 to 0000-03-01, so each computed year starts in March and its
        // leap day falls at the end.
        days += 719468;
        // An era is a 400-year block of 146097 days. Floor division puts negative day counts into
        // the era before.
        const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
        const int64_t dayOfEra = days - era * 146097;
        // The three corrections remove leap days before dividing by 365, giving yearOfEra in
        // 0..399.
        const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        // mp counts months from March (0) to February (11), using 153 days per five months.
        const int64_t mp = (5 * dayOfYear + 2) / 153;
        const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
        const int64_t month = mp < 10 ? mp + 3 : mp - 9;
        // January and February belong to the next calendar year. Tracing seconds 0: days 719468,
        // era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, mp 10, day 1, month 1, year 1970.
        const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
        // Hour, minute and second come from rest. UTC times always report daylight saving as
        // false.
        return {static_cast<int32_t>(year),
                static_cast<int32_t>(month),
                static_cast<int32_t>(day),
                static_cast<int32_t>(rest / 3600),
                static_cast<int32_t>(rest % 3600 / 60),
                static_cast<int32_t>(rest % 60),
                false};
    }
};

} // namespace tarn::test
