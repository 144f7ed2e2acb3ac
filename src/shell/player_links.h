// The running player's own links for the variable store and the interpreters: the input state, the game
// window with its cursor, and the frame's input facts, each over the installed Runtime and the kit.
#pragma once

#include <cstdint>

#include "audio_input/key_config.h"

namespace tarn {

struct Runtime;
struct SystemState;

// The six `KeyConfig` values that `SystemState` keeps (system values 52..57), as the input kit takes them.
KeyConfig KeyConfigOf(const SystemState& state);
void StoreKeyConfig(const KeyConfig& config, SystemState& state);

// `GameSystem::ConfineCursor` on the kit: the mode (-1 keeps it) applied with the lock setting, the window
// mode and the screen of `runtime`.
void ConfineRuntimeCursor(Runtime& runtime, int32_t mode);

// Points `links.inputState`, `links.window` and `links.frameInput` of `runtime` at the player's own
// implementations (which serve whatever Runtime is installed). The start-up and every reset point call it.
void ConnectRuntimeLinks(Runtime& runtime);

} // namespace tarn
