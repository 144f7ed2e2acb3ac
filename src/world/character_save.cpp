// The character record of the save sections, and the hero-and-party section around it.
#include "save/save_fields.h"
#include "world/character.h"
#include "world/hero.h"

namespace tarn {

namespace {

// Move routes go through the shared route reader and writer, directed to the save buffer. A map file's
// over-long route is skipped and its reader goes on; the save writer never writes one, so in a save it
// is damage like any other count that cannot be.
constexpr int kSaveFlag = 1;

template <class IO> void Route(IO& io, auto& route) {
    if constexpr (IO::kReading) {
        if (io.Ok() && !ReadMoveRoute(route, kSaveFlag)) io.buffer().MarkShortRead();
    } else {
        WriteMoveRoute(route, kSaveFlag);
    }
}

// A count, then as many i32 values; a count that cannot fit is damage.
template <class IO> void IntList(IO& io, auto& list) {
    if constexpr (IO::kReading) {
        int32_t n = 0;
        if (!io.Ok() || !ReadSaveCount(io.buffer(), n, 4)) return;
        list.assign(static_cast<size_t>(n), 0);
        for (int32_t& value : list)
            io.I32(value);
    } else {
        io.I32(static_cast<int32_t>(list.size()));
        for (int32_t value : list)
            io.I32(value);
    }
}

// The record in file order (`frequency` before `animSpeed`). `C` is const for the writer.
template <class IO, class C> void CharacterFields(IO& io, C& c) {
    io.I32(c.id);
    io.I32(c.x);
    io.I32(c.y);
    io.I32(c.height);
    io.Bool(c.erased);
    io.I32(c.tileGraphic);
    if constexpr (IO::kReading) {
        // The name sets the graphic's kind.
        std::string name = c.graphicName.str();
        io.Text16(name);
        if (io.Ok()) c.SetGraphic(name);
    } else {
        io.Text16(c.graphicName.str());
    }
    io.I16(c.opacity);
    io.I16(c.blendMode);
    io.I16(c.direction);
    io.I16(c.pattern);
    io.Bool(c.forcedRoute);
    io.Bool(c.passThrough);
    Route(io, c.route);
    Route(io, c.savedRoute);
    io.I16(c.moveType);
    io.I16(c.moveSpeed);
    io.I16(c.frequency);
    io.I16(c.animSpeed);
    io.I16(c.routeIndex);
    io.I16(c.savedRouteIndex);
    io.Bool(c.directionFix);
    io.Bool(c.topLayer);
    io.Bool(c.facedHero);
    IntList(io, c.spareList);
    if (io.From(112)) {
        io.Bool(c.walkAnimation);
        io.Bool(c.stepAnimation);
    }
    if (io.From(115)) {
        io.I32(c.cycleColour);
        io.I32(c.cyclePeriod);
        io.I32(c.cyclePhase);
        io.I32(c.cycleMode);
    }
    if (io.From(120)) io.I32(c.stepSize);
}

} // namespace

bool Character::WriteSave(SaveBuffer& buffer) const {
    SaveFieldWriter writer(buffer);
    CharacterFields(writer, *this);
    return true;
}

bool Character::ReadSave(SaveBuffer& buffer) {
    SaveFieldReader reader(buffer);
    CharacterFields(reader, *this);
    if (!reader.Ok()) return false;
    StandOnPosition();
    return true;
}

bool Hero::WriteSave(SaveBuffer& buffer) const {
    Character::WriteSave(buffer);
    buffer.WriteI32(static_cast<int32_t>(party.size()));
    for (const Character& member : party)
        member.WriteSave(buffer);
    buffer.WriteU8(lockstep ? 1 : 0);
    buffer.WriteU8(movedThisFrame ? 1 : 0);
    SaveFieldWriter writer(buffer);
    IntList(writer, trail);
    return true;
}

bool Hero::ReadSave(SaveBuffer& buffer) {
    Character::ReadSave(buffer);
    const int32_t count = buffer.ReadI32();
    if (buffer.ShortRead()) return false;
    // The rest of the game counts on five members: any other count is a damaged file.
    if (count != kPartySize) {
        buffer.MarkShortRead();
        return false;
    }
    party.resize(kPartySize);
    for (Character& member : party)
        if (!member.ReadSave(buffer)) return false;
    SaveFieldReader reader(buffer);
    reader.Bool(lockstep);
    reader.Bool(movedThisFrame);
    IntList(reader, trail);
    return reader.Ok();
}

} // namespace tarn
