// How the C heap serves this process: set once, as early as possible.
#pragma once

namespace tarn {

// Tunes the C library's heap for a game and its software GL driver (idempotent; a no-op where the C library
// has no such settings). Called first thing at start-up, and by the graphics start for processes that start
// the graphics alone.
void PrepareHeap();

} // namespace tarn
