// The two wraps of map coordinates, kept apart on purpose: each caller uses the form the original uses.
#pragma once

#include <cstdint>

namespace tarn {

// ((v mod span) + span) mod span with the truncating remainder: always 0 .. span - 1. The tile
// look-up uses it. A span of 0 or less (no map) leaves v as it is.
constexpr int64_t WrapTwice(int64_t v, int64_t span) {
    if (span <= 0) return v;
    if (v >= 0 && v < span) return v; // on the map already: no division
    return ((v % span) + span) % span;
}

// (v + span) mod span with the truncating remainder: one map's width of tolerance, so a value below
// -span stays negative and matches no column. Collision tests use it. A span of 0 or less leaves v.
constexpr int64_t WrapOnce(int64_t v, int64_t span) {
    if (span <= 0) return v;
    if (v >= 0 && v < span) return v; // on the map already, as most positions are: no division
    return (v + span) % span;
}

// v mod span with the truncating remainder, defined for every span (0 gives 0).
constexpr int64_t TruncMod(int64_t v, int64_t span) {
    return span != 0 ? v % span : 0;
}

// own - target in half-tiles, taken the shorter way round on a looping axis of `span` half-tiles.
constexpr int64_t LoopOffset(int64_t own, int64_t target, bool loops, int64_t span) {
    int64_t d = own - target;
    if (loops && span > 0) {
        auto magnitude = [](int64_t v) { return v < 0 ? -v : v; };
        if (magnitude(d - span) < magnitude(d)) d -= span;
        if (magnitude(d + span) < magnitude(d)) d += span;
    }
    return d;
}

} // namespace tarn
