// The transfer command: a map transfer requested for the hero, or another character placed at once, with an optional transition.
#include <cstdint>

#include "data/database.h"
#include "data/script_arithmetic.h"
#include "events/interpreter.h"
#include "events/screen_transition.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Raw values of integer 1 (not the character-id convention, which a variable's value uses).
constexpr int32_t kRawHero = -1;
constexpr int32_t kRawThisEvent = -2;
constexpr int32_t kRawStoredPlace = -10001;
constexpr int32_t kNobody = -1000;
constexpr int32_t kCharacterHero = -2;
constexpr int32_t kCharacterThisEvent = -1;
// "SysDataBase" type 7: the stored places (map, x, y in tiles).
constexpr int32_t kPlaceType = 7;

} // namespace

bool Interpreter::CommandTransfer() {
    Runtime& runtime = CurrentRuntime();
    GameSystem& game = runtime.gameSystem;
    const EventCommand& command = *currentCommand;
    const int32_t raw = CommandArg(command, 1);
    const bool hasOptions = command.intArgs.size() > 5;
    const int32_t options = hasOptions ? command.intArgs[5] : 0;
    const bool halfTiles = (options & 1) != 0;

    bool hero = raw == kRawHero || raw == kRawStoredPlace;
    bool throughVariable = false;
    int32_t who = kCharacterThisEvent;
    if (!hero && raw != kRawThisEvent) {
        who = ReadIntVariable(raw);
        if (who <= kNobody) return true;
        throughVariable = true;
        hero = who == kCharacterHero;
    }

    if (hero) {
        if (game.transferRequested || game.transitionRunning) return false;
        game.transferRequested = 1;
        if (raw == kRawStoredPlace) {
            // Each cell may itself name a variable.
            const Database* system = runtime.links.SysDataBase;
            const int32_t place = ReadIntVariable(CommandArg(command, 2));
            const auto cell = [&](int32_t item) {
                return ReadIntVariable(system ? system->ReadInt(kPlaceType, place, item) : 0);
            };
            game.transferMap = cell(0);
            game.transferX = WrapMul(2, cell(1));
            game.transferY = WrapMul(2, cell(2));
        } else {
            const link::MapState* map = runtime.links.mapState;
            const int32_t mapArg = CommandArg(command, 4);
            const bool stay = mapArg == -1 || throughVariable;
            game.transferMap = stay ? (map ? map->CurrentMapNumber() : -1) : ReadIntVariable(mapArg);
            const int32_t scale = hasOptions && halfTiles ? 1 : 2;
            game.transferX = WrapMul(scale, ReadIntVariable(CommandArg(command, 2)));
            game.transferY = WrapMul(scale, ReadIntVariable(CommandArg(command, 3)));
        }
        game.transferOption = runtime.hero.direction;
        // One frame's pause while the transfer is carried out.
        waitFrames = 1;
    } else {
        // `who` was read already: resolve it without reading it as a variable id again.
        link::Character* character = who < 1000000 ? ResolveCharacter(who) : nullptr;
        if (!character) return true;
        character->PlaceAt(ReadIntVariable(CommandArg(command, 2)), ReadIntVariable(CommandArg(command, 3)),
                           halfTiles ? 1 : 0);
    }

    const int32_t transition = hasOptions ? (options >> 4) & 15 : 0;
    if ((transition == 1 || transition == 2) && !game.textWindowOpen && !game.transitionRunning) {
        // With 2 the old screen first gives way to an empty one, then to the new map. The flag goes only
        // with a capture: set without one, no transition would ever clear it and the map would stay
        // hidden.
        if (transition == 2) game.transferTransition = 1;
        if (runtime.links.transitionScreen)
            runtime.links.transitionScreen->CaptureTransitionScreen(runtime.DisplayWidth, runtime.DisplayHeight);
        StartHeldTransition(runtime);
    }
    return true;
}

} // namespace tarn
