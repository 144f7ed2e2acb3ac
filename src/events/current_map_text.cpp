// Message-code expansion on the map that runs now.
#include "events/current_map_text.h"

#include "events/interpreter.h"
#include "events/interpreter_links.h"
#include "shell/runtime.h"

namespace tarn {

// The live map's number wins over the interpreter's own mapId, which is used only when no map
// state is linked; with no message codes linked, the text comes back unexpanded.
std::string ExpandOnCurrentMap(const Interpreter& interpreter, const std::string& text, bool valuesOnly) {
    const Runtime& runtime = CurrentRuntime();
    link::MessageCodes* codes = runtime.links.messageCodes;
    const link::MapState* map = runtime.links.mapState;
    const int32_t currentMap = map ? map->CurrentMapNumber() : interpreter.mapId;
    return codes ? codes->Expand(text, interpreter.eventId, interpreter.commonId, currentMap, valuesOnly) : text;
}

} // namespace tarn
