// Fan-out of SDL events: the message pump polls SDL and hands each event to every listener
// (window state, keyboard and mouse, text entry, pads).
#pragma once

#include <SDL.h>

#include <functional>

namespace tarn {

using SdlEventListener = std::function<void(const SDL_Event&)>;

// Registers a listener; returns an id for removal. Listeners run in registration order.
int AddSdlEventListener(SdlEventListener listener);
void RemoveSdlEventListener(int id);

// Hands one event to every listener (the pump calls this; tests call it with synthetic events).
void DispatchSdlEvent(const SDL_Event& event);

// Polls every pending SDL event and dispatches it. Returns the number of events handled.
int PumpSdlEvents();

} // namespace tarn
