// Event fan-out to listeners.
#include "platform/system/event_pump.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(EventPump, ListenersSeeEventsInOrderUntilRemoved) {
    std::vector<int> seen;
    // Each listener tags what it sees with 1000 or 2000 plus the event type. The expected list
    // shows both getting the first event in the order they were added, only b getting the second,
    // and nobody getting the third.
    int a = AddSdlEventListener([&](const SDL_Event& e) { seen.push_back(1000 + int(e.type)); });
    int b = AddSdlEventListener([&](const SDL_Event& e) { seen.push_back(2000 + int(e.type)); });
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    DispatchSdlEvent(event);
    RemoveSdlEventListener(a);
    DispatchSdlEvent(event);
    RemoveSdlEventListener(b);
    DispatchSdlEvent(event);
    std::vector<int> expected{1000 + SDL_KEYDOWN, 2000 + SDL_KEYDOWN, 2000 + SDL_KEYDOWN};
    EXPECT_EQ(seen, expected);
}

} // namespace
} // namespace tarn
