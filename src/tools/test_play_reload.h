// The test-play data reload (F11 alone in test play): the reload screen, the reload itself, and the step
// that keeps anything from running on in a replaced common-event list.
#pragma once

namespace tarn {

struct Runtime;

// `ReloadTestPlayData`: common events, the user and system databases, the tilesets, the sounds and the
// current map read again; the common events compiled again and the main interpreter started afresh; the
// map's scroll kept. Variables, the variable database, pictures and the hero stay.
void ReloadTestPlayData(Runtime& runtime);

// The reload screen: its notes drawn and presented, the reload, then `FreshStartFlag`.
void ShowReloadScreen(Runtime& runtime);

} // namespace tarn
