// What the variable store and the system values call on the records of later subsystems.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

#include "data/move_route.h"

namespace tarn {

class Interpreter;
struct SystemState;

// The records named here are built in their own subsystems; these are only the operations that the
// store needs of them, in a namespace of their own so that the records' own classes keep their names.
namespace link {

// A character on the map: a map event, the hero or a party member.
class Character {
public:
    virtual ~Character() = default;
    virtual int32_t PositionX() const = 0; // half tiles
    virtual int32_t PositionY() const = 0;
    virtual void SetPositionX(int32_t halfTiles) = 0;
    virtual void SetPositionY(int32_t halfTiles) = 0;
    virtual int32_t Height() const = 0; // pixels
    virtual void SetHeight(int32_t pixels) = 0;
    // The first of the character's page extra bytes; false when it has none.
    virtual bool HasPageExtraByte() const = 0;
    virtual uint8_t PageExtraByte() const = 0;
    virtual void SetPageExtraByte(uint8_t value) = 0;
    virtual int32_t Direction() const = 0; // numpad digit
    virtual void SetDirection(int32_t direction) = 0;
    virtual bool HasEightDirections() const = 0;
    virtual std::string GraphicName() const = 0;
    virtual void SetGraphic(const std::string& name) = 0;
    // Also stores the answer in the character, as the record's own operation does.
    virtual bool IsBetweenTiles() = 0;
    // What the transfer and effect commands do to a character (the record's own operations).
    // `Character::PlaceAt`: x, y in tiles, or half-tiles when `unit` is not 0; outside the map reported.
    virtual void PlaceAt(int32_t, int32_t, int32_t) {}
    virtual void SetColourEffect(int32_t, int32_t) {}
    virtual void SetShakeEffect(int32_t, int32_t, int32_t, int32_t) {}
    virtual void SetColourCycle(int32_t, int32_t, int32_t) {}

    // What the variable operation plus reads of a character. The defaults stand until the world
    // records implement them (same signatures in the record override them).
    virtual int32_t Id() const { return 0; }          // map events: the event id; the hero -2; party -3 ...
    virtual int32_t ScreenX(bool) const { return 0; } // `Character::ScreenX`, game pixels
    virtual int32_t ScreenY(bool) const { return 0; } // `Character::ScreenY`
    virtual int32_t DrawX() const { return 0; }       // drawing position, quarter pixels
    virtual int32_t DrawY() const { return 0; }
    virtual int32_t TileTag() const { return 0; }                 // `Character::TileTag`: the tag under the character
    virtual int32_t ActivePage() const { return -1; }             // map events: the active page, -1 none; others -1
    virtual int32_t ActiveTriggerKind() const { return 0; }       // of the active page; 0 without one
    virtual int32_t PageExtraByteAt(int32_t) const { return -1; } // byte k of the active page's extra bytes, -1 none
    virtual int32_t AnimationPattern() const { return 0; }        // the pattern as the sprite shows it
    virtual bool IsMoving() const { return false; }               // `Character::IsMoving`
    virtual bool HasTallCollision() const { return false; }       // the whole tile is hit, not only its lower half
    virtual bool IsErasedOrFading() const { return false; }       // map events: erased or fading out
    // `Character::IsFreeOfEventsAt`: no map event blocks the half-tile cell (x, y) for this character.
    virtual bool IsFreeOfEventsAt(int32_t, int32_t) const { return true; }
    // The move-route command's two calls: the route given to the character (it runs its first step at
    // once), and one more run of its route.
    virtual void StartForcedRoute(MoveRoute) {}
    virtual void RunMoveRoute() {}
};

// The running map with its events, the hero and the party.
class MapState {
public:
    virtual ~MapState() = default;
    virtual int32_t CurrentMapNumber() const = 0; // -1 none loaded
    virtual int32_t Width() const = 0;            // tiles; 0 with no map
    virtual int32_t Height() const = 0;
    virtual bool LoopsHorizontally() const = 0;
    virtual bool LoopsVertically() const = 0;
    virtual int32_t ScrollX() const = 0; // quarter pixels
    virtual int32_t ScrollY() const = 0;
    virtual void SetScrollX(int32_t quarterPixels) = 0;
    virtual void SetScrollY(int32_t quarterPixels) = 0;
    // The running map event of that number on the current map, or null.
    virtual Character* FindEvent(int32_t number) = 0;
    virtual Character* GetHero() = 0;
    virtual int32_t PartyMemberCount() const = 0;
    virtual Character* GetPartyMember(int32_t k) = 0; // 1 .. PartyMemberCount()

    // What the variable operation plus reads of the map; cells in half tiles, wrapping as the map does.
    // The defaults answer an empty map, for fakes that do not need it.
    virtual int32_t EventCount() const { return 0; }
    virtual Character* EventAt(int32_t) { return nullptr; }                       // in the map's event list order
    virtual int32_t TileAt(int32_t, int32_t, int32_t) const { return -1; }        // `MapState::TileAt`, layer 0..2
    virtual int32_t TileTagAt(int32_t, int32_t) const { return 0; }               // `MapState::TileTagAt`
    virtual int32_t LayerTileTagAt(int32_t, int32_t, int32_t) const { return 0; } // the tag of one layer's tile
    virtual bool IsTilePassable(int32_t, int32_t) const { return false; } // `MapState::IsTilePassable`(x, y, 0, -1, 0)
    virtual bool IsCellPassable(int32_t, int32_t) const { return false; } // `MapState::IsCellPassable`
    // `Hero::GatherParty`: every party member onto the hero, the follower trail emptied.
    virtual void GatherParty() {}
};

// The BGM or BGS channel of the sound manager, as the volume and tempo values change it.
struct SoundChannel {
    int32_t volume = 100;
    std::array<int32_t, 2> fadeOrigin{}; // the fade-out volume, then the start volume
    int32_t fadeLeft = -1;               // below 0: no fade runs
    int32_t fadeTotal = -1;
    int32_t tempo = 100;
    int32_t handle = 0;
};

// The sound manager as the system values, the map, move routes, the windows and the save loader reach it.
// Kinds: 0 BGM, 1 BGS, 2 SE. The playback operations do nothing in a record without sound.
class SoundManager {
public:
    virtual ~SoundManager() = default;
    // kind 0 BGM, 1 BGS.
    virtual SoundChannel Channel(int32_t kind) const = 0;
    virtual void SetChannel(int32_t kind, const SoundChannel& channel) = 0;
    virtual bool BgmPlaysThroughMidi() const = 0;
    // Marks the MIDI tempo as set, then `MidiPlayer::SetMasterTempo`.
    virtual void SetMidiMasterTempo(double factor) = 0;
    virtual int32_t BaseFrequency(int32_t handle) const = 0;
    virtual void SndSetFrequency(int32_t frequency, int32_t handle) = 0;
    // The MIDI list id of the playing MIDI BGM.
    virtual int32_t MidiListId() const { return 0; }

    // `SoundManager::Play`: number -1 (or 65535) stops; the fade is a delay for SEs.
    virtual void Play(int32_t, int32_t, int32_t, int32_t) {}
    // `SoundManager::PlayFile`: registers a file; its number, -1 for no file, -10 when nothing more is to be done.
    virtual int32_t PlayFile(const std::string&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return -1; }
    // `SoundManager::PlayIfAssigned`: as Play, but an SE with a negative number or no file plays nothing.
    virtual void PlayIfAssigned(int32_t, int32_t, int32_t, int32_t) {}
    virtual bool ReleaseUnused(bool) { return true; }
    virtual void StopAllSe() {}
    // Empties the SE queue (the save loader).
    virtual void ClearSeQueue() {}

    // What the variable operation plus reads: channel 0 BGM, 1 BGS. The number playing (-1 none or
    // played by file name), its position and its length in milliseconds (MIDI music through the MIDI
    // player's status and file information).
    virtual int32_t CurrentNumber(int32_t channel) const = 0;
    virtual int32_t PositionMs(int32_t channel) const = 0;
    virtual int32_t LengthMs(int32_t channel) const = 0;
};

class InputState {
public:
    virtual ~InputState() = default;
    // `GetKeyBinding`, `SetKeyBinding` and `InputState::BindingName` on the key configuration of `target`: the
    // `SystemState` of the store that asks (the live one, or a save's). Button 0 confirm, 1 cancel, 2 sub; pad
    // false the keyboard.
    virtual int32_t GetKeyBinding(int32_t button, bool pad, const SystemState& target) const = 0;
    virtual void SetKeyBinding(int32_t value, int32_t button, bool pad, SystemState& target) = 0;
    virtual std::string BindingName(int32_t button, bool pad, const SystemState& target) const = 0;
    virtual int32_t MouseX() const = 0; // game pixels
    virtual int32_t MouseY() const = 0;
    // The last update's y in window client pixels, before clamping: below 0 over the title bar.
    virtual int32_t RawMouseY() const = 0;
    // Sets the mouse x (or y) and its second field after the kit moved the pointer.
    virtual void SetMouseX(int32_t x) = 0;
    virtual void SetMouseY(int32_t y) = 0;
};

// The one download at a time (test-play tools and download).
class DownloadJob {
public:
    virtual ~DownloadJob() = default;
    // `DownloadJob::Start`: false only while a job is busy. `waiter` is the handle of the interpreter whose
    // `downloadWait` the job holds at 1 until the end (-1 none).
    virtual bool Start(const std::string& url, const std::string& destination, bool noFileOutput, int32_t mode,
                       int32_t waiter) = 0;
    virtual bool IsBusy() const = 0;
    // `DownloadJob::Poll`: once per frame, from the frame body.
    virtual void Poll() = 0;
    virtual void Stop() = 0;
};

// The window, cursor and kit operations that system values call.
class GameWindow {
public:
    virtual ~GameWindow() = default;
    virtual bool WinIsActive() const = 0;
    virtual void WinShowCursor(bool shown) = 0;
    virtual void InputSetMousePos(int32_t x, int32_t y) = 0; // surface pixels
    virtual int32_t ScreenGetHardwareAccel() const = 0;
    // `GameSystem::ConfineCursor`: clamps the mode to 0..1 (-1 keeps it) and locks or frees the cursor.
    virtual void ConfineCursor(int32_t mode) = 0;
};

class MainInterpreter {
public:
    virtual ~MainInterpreter() = default;
    virtual bool IsRunning() const = 0;
    // The main interpreter itself, for what reads its chain (the variable operation plus).
    virtual const Interpreter* Get() const = 0;
};

} // namespace link

// Calendar time for the clock values; injectable so that a run can pin the time and the zone.
struct CalendarTime {
    int32_t year = 1970; // full year
    int32_t month = 1;   // 1..12
    int32_t day = 1;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    bool daylightSaving = false;
};

class CalendarClock {
public:
    virtual ~CalendarClock() = default;
    virtual int64_t Now() const = 0; // seconds since the epoch
    virtual CalendarTime Local(int64_t seconds) const = 0;
    virtual CalendarTime Utc(int64_t seconds) const = 0;
};

// time(), localtime_r and gmtime_r.
class SystemCalendarClock : public CalendarClock {
public:
    int64_t Now() const override;
    CalendarTime Local(int64_t seconds) const override;
    CalendarTime Utc(int64_t seconds) const override;
};

// A clock that stands still at `seconds` (TARN_CALENDAR_TIME): dates, save seeds and names repeat.
class FixedCalendarClock final : public SystemCalendarClock {
public:
    explicit FixedCalendarClock(int64_t seconds) : seconds_(seconds) {}
    int64_t Now() const override { return seconds_; }

private:
    int64_t seconds_;
};

} // namespace tarn
