// The system state's save section: its rows in file order, each gated by the version that added it.
#include <cstring>

#include "platform/input/window_cursor.h"
#include "presentation/stored_byte_codes.h"
#include "save/save_fields.h"
#include "shell/runtime.h"
#include "shell/system_state.h"

namespace tarn {

namespace {

// A sound kept by number is resumed by number after a load; one registered at run time by file name
// has no lasting number, so it is stored as -3 and not resumed.
int32_t StoredSoundNumber(int32_t number, int32_t kind) {
    return number >= CurrentRuntime().gameSystem.soundListSizes[static_cast<size_t>(kind)] ? -3 : number;
}

// A count, then as many entries; the list grows to the count and never shrinks.
template <class IO, class List, class Entry> void GrowingList(IO& io, List& list, size_t minEntryBytes, Entry entry) {
    if constexpr (IO::kReading) {
        int32_t n = 0;
        if (!io.Ok() || !ReadSaveCount(io.buffer(), n, minEntryBytes)) return;
        if (list.size() < static_cast<size_t>(n)) list.resize(static_cast<size_t>(n));
        for (int32_t i = 0; i < n && io.Ok(); ++i)
            entry(list[static_cast<size_t>(i)]);
    } else {
        io.I32(static_cast<int32_t>(list.size()));
        for (const auto& value : list)
            entry(value);
    }
}

// Texts of files before 125 hold the older form of the stored codes.
template <class IO> void WidenedText16(IO& io, auto& text) {
    io.Text16(text);
    if constexpr (IO::kReading)
        if (io.Ok() && SaveFileVersion() < 125) text = WidenMessageCodes(std::move(text));
}

// The rows in file order. `S` is const for the writer.
template <class IO, class S> void SystemRows(IO& io, S& s) {
    io.U8(s.flagBytes[0]);
    io.U8(s.flagBytes[1]);
    io.I32(s.playSeconds);
    io.I32(s.savedValue);
    if constexpr (IO::kReading) {
        io.I32(s.keptBgm);
        io.I32(s.keptBgs);
        // A loaded game keeps the player's draw speed: rows 7 and 8 are read and dropped.
        int32_t dropped = 0;
        io.I32(dropped);
        io.I32(dropped);
    } else {
        io.I32(StoredSoundNumber(s.keptBgm, 0));
        io.I32(StoredSoundNumber(s.keptBgs, 1));
        uint32_t factorBits = 0;
        std::memcpy(&factorBits, &s.drawSpeedFactor, sizeof(factorBits));
        io.I32(static_cast<int32_t>(factorBits));
        io.I32(s.drawSpeedMode);
    }
    for (auto* field : {&s.faceNumber, &s.messageWindowX, &s.messageWindowY, &s.choiceWindowX, &s.choiceWindowY,
                        &s.choiceConfirmSe, &s.choiceCursorSe, &s.choiceCancelSe, &s.choiceStartPosition})
        io.I32(*field);
    for (auto& value : s.tone)
        io.I16(value);
    io.I16(s.toneFramesLeft);
    io.I16(s.toneFramesTotal);
    for (auto& value : s.flashColor)
        io.I16(value);
    io.I16(s.flashFramesLeft);
    io.I16(s.flashFramesTotal);
    for (auto* field : {&s.defaultFontSize, &s.panoramaNumber, &s.panoramaScrollX, &s.panoramaScrollY, &s.fogNumber,
                        &s.fogScrollX, &s.fogScrollY, &s.fogBlend, &s.fogOpacity})
        io.I32(*field);
    io.U8(s.moveDuringEvents);
    io.I16(s.heroShadow);
    io.I32(s.keyRepeatDelay);
    io.I32(s.keyRepeatInterval);
    for (auto* field : {&s.pauseCursorX, &s.pauseCursorOffsetY, &s.textEntryX, &s.textEntryY})
        io.I16(*field);
    io.I32(s.messageSpeed);
    io.I32(s.stringPictureSpeed);
    io.I32(s.messageWindowOption);
    io.U8(s.choiceWindowShown);
    if (SaveFileVersion() <= 96) {
        int32_t obsolete = 0;
        io.I32(obsolete);
    }
    io.I32(s.scrollLock);
    if (io.From(98)) {
        io.I32(s.textShadowOffset);
        io.I32(s.messageMouseInput);
    }
    if (io.From(100)) {
        io.I32(s.transitionDefaultImage);
        io.I32(s.transitionDefaultFrames);
        io.U8(s.transitionDefaultFlag);
        GrowingList(io, s.characterCommandTexts, 4, [&](auto& text) { io.Text32(text); });
        GrowingList(io, s.partyShadows, 4, [&](auto& value) { io.I32(value); });
        for (auto* field :
             {&s.choiceCursorBlend, &s.panoramaScrollLink, &s.fogScrollLink, &s.confirmKeyRepeat, &s.cancelKeyRepeat})
            io.I32(*field);
    }
    // The record keeps the three keys, then the three pad masks; the file pairs them per button.
    if (io.From(101))
        for (size_t button = 0; button < 3; ++button) {
            io.I32(s.keyConfig[button]);
            io.I32(s.keyConfig[button + 3]);
        }
    if (io.From(102)) io.I16(s.followerDistance);
    if (io.From(103)) {
        io.Text16(s.messagePrefix);
        io.Text16(s.messageSuffix);
    }
    if (io.From(104)) io.I32(s.frameCount);
    if (io.From(106)) {
        io.I32(s.bgmVolumeScale);
        io.I32(s.bgsVolumeScale);
        io.I32(s.seVolumeScale);
    }
    if (io.From(108)) {
        io.Text16(s.currentBgmFile);
        io.I32(s.bgmVolume);
        io.I32(s.bgmTempoRecord);
        io.I32(s.bgmLoopRecord);
        io.Text16(s.currentBgsFile);
        io.I32(s.bgsVolume);
        io.I32(s.bgsTempoRecord);
        io.I32(s.bgsLoopRecord);
    }
    if (io.From(109)) {
        WidenedText16(io, s.panoramaFile);
        WidenedText16(io, s.fogFile);
        io.U8(s.mouseCursorShown);
    }
    if (io.From(110)) io.U8(s.partyFollows);
    if (io.From(119))
        for (auto& text : s.spareSystemStrings)
            WidenedText16(io, text);
    if (io.From(121)) io.I32(s.characterDrawOffset);
    if (io.From(122)) io.I32(s.textEntryStyle);
    if (io.From(124)) io.I32(s.moveRouteAtOnce);
    if (io.From(126)) io.I32(s.lineSpacing);
    if (io.From(128)) io.I32(s.tileDrawMode);
}

} // namespace

bool SystemState::WriteSave(SaveBuffer& buffer) const {
    SaveFieldWriter writer(buffer);
    SystemRows(writer, *this);
    return true;
}

bool SystemState::ReadSave(SaveBuffer& buffer, bool live) {
    SaveFieldReader reader(buffer);
    SystemRows(reader, *this);
    if (!reader.Ok()) return false;
    // Only the running game's cursor follows the file: reading one value out of a slot must not touch it.
    if (live && SaveFileVersion() >= 109) WinShowCursor(mouseCursorShown);
    return true;
}

} // namespace tarn
