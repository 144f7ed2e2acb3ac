// The character, shake, scroll and effect commands: the party's six places, the view and timed effects.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/script_arithmetic.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/interpreter.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// The number of places; the loops below run over places 1 to 6, and a place above this is rejected
// before any change.
constexpr int32_t kPlaces = 6;

// Place 1 is the hero, places 2 to 6 the party members; null for a member the party lacks.
Character* PlaceCharacter(Hero& hero, int32_t place) {
    if (place == 1) return &hero;
    // A place below 1 never reaches a member: place 0 gives -2, which turns into a huge size_t, so
    // the bound check below returns null.
    const size_t member = static_cast<size_t>(place - 2);
    return member < hero.party.size() ? &hero.party[member] : nullptr;
}

// An absent member reads as an empty graphic, so callers cannot tell a missing member from one
// with no graphic.
std::string PlaceGraphic(Hero& hero, int32_t place) {
    const Character* character = PlaceCharacter(hero, place);
    return character ? character->graphicName.str() : std::string();
}

// For an absent member this does nothing, so a graphic written there is lost.
void SetPlaceGraphic(Hero& hero, int32_t place, const std::string& name) {
    if (Character* character = PlaceCharacter(hero, place)) character->SetGraphic(name);
}

// The stored escape 01 02 01 becomes a backslash, then every run of backslashes one backslash (what
// replacing pairs from the start until none is left comes to).
std::string PlainBackslashes(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    // Near the end, compare takes a shorter piece, which never equals the three bytes, so no
    // escape is read past the end.
    for (size_t i = 0; i < name.size(); ++i) {
        const bool escape = name.compare(i, 3, "\x01\x02\x01") == 0;
        const char c = escape ? '\\' : name[i];
        if (escape) i += 2;
        // Checking the last output character collapses runs of any length: three backslashes in a
        // row give one, and an escape next to a backslash gives one.
        if (c == '\\' && !out.empty() && out.back() == '\\') continue;
        out += c;
    }
    return out;
}

// Saturates instead of wrapping, so a large scroll distance computed in 64 bits stays at the int32
// limit.
int32_t ToInt32(int64_t value) {
    return ClampTo(value, INT32_MIN, INT32_MAX);
}

} // namespace

bool Interpreter::CommandCharacterOperation() {
    Runtime& runtime = CurrentRuntime();
    Hero& hero = runtime.hero;
    SystemState& state = runtime.systemState;
    const EventCommand& command = *currentCommand;
    const uint32_t bits = static_cast<uint32_t>(CommandArg(command, 1));
    // Argument 1 is a flag word: operation in bits 0 to 3, sub-operation in bits 4 to 7; for
    // example 0x24 gives operation 4, sub 2, which gathers the party.
    const uint32_t operation = bits & 15, sub = (bits >> 4) & 15;

    // Every run first gives the members the hero's shadow number, and has them take it anew.
    for (Character& member : hero.party) {
        // Only the low byte of the hero's shadow number is stored; this runs even when the command
        // then fails on its place.
        member.SetPageExtraByte(static_cast<uint8_t>(state.heroShadow & 0xFF));
        member.loadedShadow = -1;
    }

    int32_t place = 0;
    // Only operations 0 to 2 take a place; operations 3 and 4 leave it 0.
    if (operation <= 2) {
        place = ReadIntVariable(CommandArg(command, 2));
        if (place < 1) {
            ReportError(Translate(kMsgCharacterOpBelowFirst), Translate(kMsgCharacterOpAtLeastFirst),
                        FormatErrorLocation());
            // The error still returns true, so the script goes on with its next command and no
            // place is changed.
            return true;
        }
        if (place > kPlaces) {
            ReportError(Translate(kMsgCharacterOpAboveSixth), Translate(kMsgCharacterOpAtMostSixth),
                        FormatErrorLocation());
            return true;
        }
    }
    std::string name;
    // Operations 1 to 3 take a name; bit 8 of the flag word picks a string variable over the
    // command's typed text.
    if (operation >= 1 && operation <= 3) {
        if (bits & 0x100) {
            const int32_t source = CommandArg(command, 3);
            name = ReadStringVariable(source);
            // Not a string variable itself: the string variable whose id it holds.
            if (name == "<<ERROR>>") name = ReadStringVariable(ReadIntVariable(source));
        } else {
            name = command.stringArgs.empty() ? std::string() : command.stringArgs[0];
        }
        // The name is cleaned whichever way it was read, so typed and variable names compare alike
        // in operation 3.
        name = PlainBackslashes(name);
    }

    switch (operation) {
    case 0:
        SetPlaceGraphic(hero, place, "");
        break;
    case 1:
        // Insert: shifts from place 6 down so each copy reads a place not yet overwritten; for
        // place 2 the order is 6←5, 5←4, 4←3, 3←2, then 2 gets the name, and place 6's old graphic
        // is lost.
        for (int32_t k = kPlaces; k > place; --k)
            SetPlaceGraphic(hero, k, PlaceGraphic(hero, k - 1));
        SetPlaceGraphic(hero, place, name);
        break;
    case 2:
        SetPlaceGraphic(hero, place, name);
        break;
    case 3:
        // Clears every place whose graphic equals the name, so duplicates all go.
        for (int32_t k = 1; k <= kPlaces; ++k)
            if (PlaceGraphic(hero, k) == name) SetPlaceGraphic(hero, k, "");
        break;
    case 4:
        switch (sub) {
        case 0: {
            // Compacts the non-empty graphics to the front in order: "", "A", "", "B" becomes "A",
            // "B" and four empty places; with none filled the places are left as they are.
            std::array<std::string, kPlaces> filled;
            size_t n = 0;
            for (int32_t k = 1; k <= kPlaces; ++k)
                if (!PlaceGraphic(hero, k).empty()) filled[n++] = PlaceGraphic(hero, k);
            if (n == 0) break;
            for (int32_t k = 1; k <= kPlaces; ++k)
                SetPlaceGraphic(hero, k, filled[static_cast<size_t>(k - 1)]);
            break;
        }
        case 1:
            for (int32_t k = 1; k <= kPlaces; ++k)
                SetPlaceGraphic(hero, k, "");
            break;
        case 2:
            hero.GatherParty();
            break;
        case 3:
        case 4:
            // `lockstep` and `lastHeroStep` are the followLastStep and lastStepDirection of the command.
            hero.lockstep = sub == 3;
            hero.lastHeroStep = 0;
            break;
        case 5:
        case 6:
            for (int32_t k = 1; k <= kPlaces; ++k)
                if (Character* character = PlaceCharacter(hero, k)) character->opacity = sub == 5 ? 0 : 255;
            break;
        case 7:
            // `characterCommandTexts` is the command's savedPartyGraphics.
            state.characterCommandTexts.clear();
            for (int32_t k = 1; k <= kPlaces; ++k)
                state.characterCommandTexts.push_back(PlaceGraphic(hero, k));
            break;
        case 8: {
            const std::vector<std::string>& saved = state.characterCommandTexts;
            for (int32_t k = 1; k <= kPlaces; ++k) {
                const size_t i = static_cast<size_t>(k - 1);
                // Saved entries short of six, as when sub 7 never ran, clear the remaining places.
                SetPlaceGraphic(hero, k, i < saved.size() ? saved[i] : std::string());
            }
            break;
        }
        case 9:
        case 10:
            state.partyFollows = sub == 9 ? 1 : 0;
            break;
        // Other sub-operations, and operations 5 to 15 below, change nothing beyond the shadow
        // reset above.
        default:
            break;
        }
        break;
    default:
        break;
    }
    return true;
}

bool Interpreter::CommandShakeScreen() {
    MapState& map = CurrentRuntime().mapState;
    const uint32_t bits = static_cast<uint32_t>(CommandArg(*currentCommand, 1));
    // Bits 8 to 11 choose the case: 0 or 1 starts a shake and is passed on, 2 stops it, 3 to 15 do
    // nothing.
    const int32_t channel = static_cast<int32_t>((bits >> 8) & 15);
    if (channel <= 1)
        map.StartShake(static_cast<int32_t>(bits & 15), static_cast<int32_t>((bits >> 4) & 15), channel,
                       ReadIntVariable(CommandArg(*currentCommand, 2)));
    else if (channel == 2)
        map.StopShake();
    return true;
}

bool Interpreter::CommandScrollScreen() {
    Runtime& runtime = CurrentRuntime();
    MapState& map = runtime.mapState;
    const EventCommand& command = *currentCommand;
    const uint32_t bits = static_cast<uint32_t>(CommandArg(command, 1));
    const uint32_t operation = bits & 15;
    const int32_t speed = static_cast<int32_t>((bits >> 4) & 15);
    const int64_t tile = runtime.DrawTileSize;
    if (operation == 0) {
        // With bit 9 clear each unit of x or y becomes 4 × tile scroll units, with it set 4 units;
        // for tile 16 and x = 3 that is 192 or 12, and the division is exact, so nothing is lost.
        const int64_t divisor = bits & 0x200 ? tile : 1;
        const int64_t x = ReadIntVariable(CommandArg(command, 2));
        const int64_t y = ReadIntVariable(CommandArg(command, 3));
        map.StartScroll(ToInt32(x * 2 * tile / divisor * 2), ToInt32(y * 2 * tile / divisor * 2), speed);
        // Bit 8 makes the interpreter wait for the scroll to end.
        waitScroll = (bits & 0x100) != 0;
    } else if (operation == 1) {
        // The scroll that puts the hero's tile in the middle of the screen; the limits count a screen of
        // 20 x 15 tiles whatever the game's screen is.
        const Hero& hero = runtime.hero;
        int64_t tx = 2 * tile * hero.x - 2 * (int64_t{runtime.GameScreenWidth} - tile);
        int64_t ty = 2 * tile * hero.y - 2 * (int64_t{runtime.GameScreenHeight} - tile);
        // Min before max, so a map narrower than 20 tiles, whose upper bound is negative, clamps
        // to 0; for tile 16 and width 50 the bound is 4 × 16 × 30 = 1920.
        if (!map.loopHorizontal) tx = std::max<int64_t>(0, std::min(tx, 4 * tile * (int64_t{map.Width()} - 20)));
        if (!map.loopVertical) ty = std::max<int64_t>(0, std::min(ty, 4 * tile * (int64_t{map.Height()} - 15)));
        // The scroll is started as the distance from the current scroll position, not as an
        // absolute target.
        map.StartScroll(ToInt32(tx - map.ScrollX), ToInt32(ty - map.ScrollY), speed);
        waitScroll = (bits & 0x100) != 0;
    } else if (operation == 2 || operation == 3) {
        // `scrollLock` is the command's scrollLocked.
        runtime.systemState.scrollLock = operation == 2 ? 1 : 0;
    }
    return true;
}

bool Interpreter::CommandEffect() {
    Runtime& runtime = CurrentRuntime();
    const EventCommand& command = *currentCommand;
    const uint32_t bits = static_cast<uint32_t>(CommandArg(command, 1));
    // The target is in bits 0 to 3 and the effect type in bits 4 to 7; frames and the three effect
    // values are read for every target.
    const uint32_t target = bits & 15, type = (bits >> 4) & 15;
    const int32_t frames = ReadIntVariable(CommandArg(command, 2));
    const int32_t e1 = ReadIntVariable(CommandArg(command, 5));
    const int32_t e2 = ReadIntVariable(CommandArg(command, 6));
    const int32_t e3 = ReadIntVariable(CommandArg(command, 7));
    if (target == 0) {
        const int32_t a = ReadIntVariable(CommandArg(command, 3));
        const int32_t b = ReadIntVariable(CommandArg(command, 4));
        // The two picture numbers may come in either order; min and max make them a range.
        runtime.pictureManager.SetEffect(std::min(a, b), std::max(a, b), static_cast<int32_t>(type), e1, e2, e3,
                                         frames);
    } else if (target == 1) {
        link::Character* character = ResolveCharacter(CommandArg(command, 3));
        if (!character) return true;
        // Each value is clamped to -100..100 and shifted to 0..200 so it fits one byte; -100, 0
        // and 150 give 0, 100 and 200, packed as 100 × 256 + 200 = 25800.
        const auto limited = [](int32_t v) { return std::clamp(v, -100, 100) + 100; };
        const int32_t packed = limited(e1) * 65536 + limited(e2) * 256 + limited(e3);
        switch (type) {
        case 0:
            character->SetColourEffect(packed, frames);
            break;
        case 1:
            character->SetShakeEffect(e1, e2, e3, frames);
            break;
        case 2:
        case 3:
            // Type 2 passes 0 and type 3 passes 1; types 4 to 15 do nothing.
            character->SetColourCycle(packed, static_cast<int32_t>(type) - 2, frames);
            break;
        default:
            break;
        }
    } else if (target == 2 && type == 0) {
        // Only type 0 of target 2 zooms the map; every other combination is ignored.
        runtime.mapState.StartZoom(e1, e2, e3, frames);
    }
    return true;
}

} // namespace tarn
