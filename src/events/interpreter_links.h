// What the interpreters call on the map, the screen and the message-text codes of later subsystems.
#pragma once

#include <cstdint>
#include <string>

#include "data/event_command.h"

namespace tarn::link {

class Character;

// The running map's events, as the interpreters pick, turn, erase and wait on them. Events are named
// by their place in the map's event list (index) for the pick, and by their id elsewhere.
class EventWorld {
public:
    virtual ~EventWorld() = default;
    // `MapState::RefreshEvents` when the event refresh request is set.
    virtual void RefreshEventsIfRequested() = 0;
    // Sets the map's event refresh request.
    virtual void RequestEventRefresh() = 0;

    virtual int32_t EventCount() const = 0;
    virtual int32_t EventIdAt(int32_t index) const = 0;
    virtual bool StartRequestedAt(int32_t index) const = 0;
    virtual int32_t EraseTimerAt(int32_t index) const = 0;  // -1: not fading out
    virtual int32_t TriggerKindAt(int32_t index) const = 0; // 1 autorun
    virtual void ClearStartRequestAt(int32_t index) = 0;
    virtual void FaceHeroForEventAt(int32_t index) = 0; // `MapEvent::FaceHeroForEvent`
    // The active page's command list, or null.
    virtual const CommandList* ActiveCommandsAt(int32_t index) const = 0;

    virtual bool HasEvent(int32_t id) const = 0;
    virtual void RestoreDirection(int32_t id) = 0;           // `MapEvent::RestoreDirection`
    virtual void BeginErase(int32_t id, int32_t frames) = 0; // `MapEvent::BeginErase`

    // The character follows a route that an event command gave it.
    virtual bool MovesByEventRoute(const Character& character) const = 0;
    // The hero, a party member or a map event does.
    virtual bool AnyMovesByEventRoute() const = 0;
    // Either remaining-scroll amount of the map is above 0.
    virtual bool IsScrolling() const = 0;
};

// The running map's chips, as the map-chip commands change them. Chips are tileset indexes (0..15 the
// autotile chips, 16 and up the plain chips); cells are the stored values of the three layers.
class MapChips {
public:
    virtual ~MapChips() = default;
    virtual int32_t ChipMapWidth() const = 0;
    virtual int32_t ChipMapHeight() const = 0;
    // The length of the chip-flag list.
    virtual int32_t ChipCount() const = 0;
    virtual void SetChipFlags(int32_t chip, uint32_t flags) = 0;
    // Every chip's flags back to those of the tileset as loaded or last switched.
    virtual void RestoreChipFlags() = 0;
    // The tileset `number` of the map's list becomes the map's (`MapState::ApplyTileset`); false, changing
    // nothing, for a number outside the list.
    virtual bool SwitchTileset(int32_t number) = 0;
    // Cells inside 0 .. width - 1, 0 .. height - 1 of layer 0..2; outside, Cell answers 0 and SetCell
    // does nothing.
    virtual int32_t Cell(int32_t layer, int32_t x, int32_t y) const = 0;
    virtual void SetCell(int32_t layer, int32_t x, int32_t y, int32_t value) = 0;
};

// The transition and frozen-still images (presentation), over the graphics kit.
class TransitionScreen {
public:
    virtual ~TransitionScreen() = default;
    // `LoadTransitionGraphic`.
    virtual void LoadTransitionGraphic(int32_t number, int32_t frames, bool wait) = 0;
    // `GfxCopyScreenRect` of the whole screen into the transition capture, or into the frozen still.
    virtual void CaptureTransitionScreen(int32_t width, int32_t height) = 0;
    virtual void CaptureFrozenStill(int32_t width, int32_t height) = 0;
};

// `ExpandMessageCodes` and the strippers, for the commands that expand or strip their texts (message-text codes).
class MessageCodes {
public:
    virtual ~MessageCodes() = default;
    virtual std::string Expand(const std::string& text, int32_t eventId, int32_t commonId, int32_t mapId,
                               bool valuesOnly) = 0;
    // The whole form, as the message command uses it: `wrap` puts `prefix` before and `suffix` after the
    // text (null counts as empty); `facePrefix` takes a leading "@number" line into system value 0. The
    // default only wraps, for fakes that only expand.
    virtual std::string Expand(const std::string& text, int32_t eventId, int32_t commonId, int32_t mapId,
                               bool valuesOnly, bool wrap, const std::string* prefix, const std::string* suffix,
                               bool /*facePrefix*/) {
        if (!wrap) return Expand(text, eventId, commonId, mapId, valuesOnly);
        return Expand((prefix ? *prefix : std::string()) + text + (suffix ? *suffix : std::string()), eventId, commonId,
                      mapId, valuesOnly);
    }
    // `StripMessageCodes`: an expanded text back to plain text (file names, addresses, plain lines).
    // The defaults keep the text as typed, for fakes that only expand.
    virtual std::string Strip(const std::string& text) { return text; }
    // `StripMessageCodesToLine`: the same, with line breaks written as a backslash and "n".
    virtual std::string StripToLine(const std::string& text) { return text; }
};

// The few input facts the frame run reads.
class FrameInput {
public:
    virtual ~FrameInput() = default;
    virtual bool EscapePressed() const = 0; // Escape went down in this frame
};

} // namespace tarn::link
