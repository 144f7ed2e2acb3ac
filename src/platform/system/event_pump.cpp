// SDL event fan-out to the kit's listeners.
#include "platform/system/event_pump.h"

#include <utility>
#include <vector>

namespace tarn {

namespace {
struct Entry {
    int id;
    SdlEventListener listener;
};
std::vector<Entry>& Listeners() {
    static std::vector<Entry> listeners;
    return listeners;
}
int gNextId = 1;
} // namespace

int AddSdlEventListener(SdlEventListener listener) {
    int id = gNextId++;
    Listeners().push_back({id, std::move(listener)});
    return id;
}

void RemoveSdlEventListener(int id) {
    auto& listeners = Listeners();
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
        if (it->id == id) {
            listeners.erase(it);
            return;
        }
    }
}

void DispatchSdlEvent(const SDL_Event& event) {
    // Copy: a listener may add or remove listeners while it runs.
    auto listeners = Listeners();
    for (auto& entry : listeners) entry.listener(event);
}

int PumpSdlEvents() {
    int count = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        DispatchSdlEvent(event);
        ++count;
    }
    return count;
}

} // namespace tarn
