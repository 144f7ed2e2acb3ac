// The draw order of the map scene: sort depth, bucket fill and the merge with the tile-row markers.
#include "presentation/draw_order.h"

#include <algorithm>

#include "presentation/map_zoom.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Quarter pixels to pixels, rounded up.
int64_t CeilQuarterOf(int64_t v) {
    // Rounds up in both signs, because integer division truncates toward zero: 5 gives 2 and -5
    // gives -1.
    return v >= 0 ? (v + 3) / 4 : v / 4;
}

// The last bucket the merge walks: min(N, (H div T + 30) * T div band height).
int64_t MergeLimit(int64_t n, int64_t bandHeight) {
    const Runtime& runtime = CurrentRuntime();
    const int64_t t = runtime.DrawTileSize > 0 ? runtime.DrawTileSize : 32;
    // Example: screen height 480, tile 32, band 8 gives (15 + 30) * 32 / 8 = 180, capped at N.
    return std::min(n, (runtime.GameScreenHeight / t + 30) * t / bandHeight);
}

} // namespace

int32_t ComputeSortDepth(const Character& character, bool wrap) {
    const Runtime& runtime = CurrentRuntime();
    const MapState& map = runtime.mapState;
    const int64_t t = runtime.DrawTileSize;
    // The feet's offset from the scroll, in quarter pixels converted to pixels, plus one tile, so
    // d is the bottom of the character's tile.
    int64_t d = CeilQuarterOf(int64_t{character.pixelY} - map.ScrollY) + t;
    const int64_t span = int64_t{map.Height()} * t;
    if (map.loopVertical && span > 0) {
        // The original adds a map height while d < 0; one step of whole heights gives the same.
        if (wrap && d < 0) d += (-d + span - 1) / span * span;
        // This brings d into 1..span; a depth of exactly 0 becomes span.
        if (d > span) d -= span;
        if (d <= 0) d += span;
    }
    // The shake offset is added after the wrap, and the sum is clamped into int range.
    return ClampToInt(d + character.shakeOffsetY);
}

TileRowPhase ComputeTileRowPhase(int32_t sy, int32_t tileSize, int32_t bandHeight) {
    const int32_t t = tileSize > 0 ? tileSize : 32;
    const bool large = t == 32 || t == 40;
    TileRowPhase phase{0, 0};
    // Example with t 32: sy 40 leaves rem 8, not above 16, so off -8 then {1, 24}; sy 0 gives sub
    // 0 and, for large tiles, {2, 32}.
    if (sy >= 0) {
        const int32_t rem = sy % t;
        if (rem > t / 2) {
            phase = {1, t - rem};
            if (t / 2 != 0 && sy % (t / 2) != 0) phase.sub = 0;
            if (large && rem > 3 * t / 4) phase = {2, phase.off + t};
        } else {
            phase.off = -rem;
            if (rem != 0) {
                phase = {1, phase.off + t};
            } else {
                phase.sub = 0;
                if (large) phase = {2, phase.off + t};
            }
        }
    } else {
        // The remainder is taken of -sy in 64 bits, so the most negative int does not overflow.
        const int32_t rem = static_cast<int32_t>(-int64_t{sy} % t);
        if (rem >= t / 2) {
            phase = {1, rem};
        } else {
            phase = {0, rem};
            if (large) {
                phase = {2, rem + t};
                const int32_t halfBand = bandHeight / 2;
                if (halfBand > 0 && rem >= t / halfBand) phase.sub = 3;
            }
        }
    }
    return phase;
}

void DrawOrderBuckets::Init(int32_t tileSizeByte, int32_t drawTileSize) {
    // Example: byte 32 gives band 8 and 4 bands per tile, byte 40 gives 10 and 4, byte 16 gives 8
    // and 2.
    bandHeight = tileSizeByte == 40 ? 10 : 8;
    bandsPerTile = tileSizeByte / bandHeight;
    if (bandsPerTile < 1) {
        bandHeight = drawTileSize == 40 ? 10 : 8;
        bandsPerTile = std::max(1, drawTileSize / bandHeight);
    }
    for (auto& list : lists)
        list.clear();
    for (auto& count : counts)
        count.clear();
    cursorBucket = cursorIndex = cursorList = bucketCount = 0;
}

void DrawOrderBuckets::Append(int32_t list, int64_t bucket, int32_t id) {
    auto& buckets = lists[static_cast<size_t>(list)];
    // Buckets past the merge's limit are never walked: they are not kept either.
    if (bucket < 0 || static_cast<uint64_t>(bucket) >= buckets.size()) return;
    buckets[static_cast<size_t>(bucket)].push_back(id);
    // counts tracks each bucket's size; the merge reads counts, not the vector sizes.
    ++counts[static_cast<size_t>(list)][static_cast<size_t>(bucket)];
}

void DrawOrderBuckets::BuildRowBuckets() {
    const Runtime& runtime = CurrentRuntime();
    const MapState& map = runtime.mapState;
    const Hero& hero = runtime.hero;
    const int64_t t = runtime.DrawTileSize > 0 ? runtime.DrawTileSize : 32;
    const int64_t p = bandsPerTile, band = bandHeight;
    cursorBucket = cursorIndex = cursorList = 0;
    const int64_t screenRows = runtime.GameScreenHeight / t + 2;
    // N is map rows times bands per tile, with two extra tiles of bands when the map is no taller
    // than the screen. Example: 20 rows, p 4 and a 15-row screen give 80.
    int64_t n = int64_t{std::max(0, map.Height())} * p;
    if (map.Height() <= runtime.GameScreenHeight / t) n += 2 * p;
    n = std::clamp<int64_t>(n, 1, INT32_MAX);
    bucketCount = static_cast<int32_t>(n);
    // Only buckets 0..limit are kept; the lists keep their capacity between frames, while counts
    // are refilled with zeros.
    const size_t kept = static_cast<size_t>(MergeLimit(n, band) + 1);
    for (size_t k = 0; k < 3; ++k) {
        if (lists[k].size() < kept) lists[k].resize(kept);
        for (size_t b = 0; b < kept; ++b)
            lists[k][b].clear();
        counts[k].assign(kept, 0);
    }

    // The highest bucket a character may take: its frame height in tiles plus the screen rows, in
    // bands.
    const auto upper = [&](const Character& c) { return (c.frameHeight / t + screenRows) * p; };
    for (int sweep = 0; sweep < 3; ++sweep) {
        for (size_t i = 0; i < map.events.size(); ++i) {
            const Character& event = map.events[i];
            // Pass-through events go to list 0, ordinary ones to 1 and top-layer ones to 2; each
            // list stays in event-index order.
            const int sweepOf = event.topLayer ? 2 : event.passThrough ? 0 : 1;
            if (sweepOf != sweep) continue;
            // The +1 at the append gives an event in band -1 bucket 0; anything lower is skipped.
            const int64_t b = int64_t{ComputeSortDepth(event, true)} / band % n;
            if (b < -1 || b > upper(event)) continue;
            Append(sweep, b + 1, static_cast<int32_t>(i));
        }
    }
    const int32_t k = hero.topLayer ? 2 : hero.passThrough ? 0 : 1;
    // Party slots 4 down to 0 and then the hero all go into one list chosen by the hero's flags;
    // depths below 0 are clamped to band 0.
    for (int32_t i = 4; i >= 0; --i) {
        if (static_cast<size_t>(i) >= hero.party.size()) continue;
        const Character& member = hero.party[static_cast<size_t>(i)];
        const int64_t b = std::max<int64_t>(0, ComputeSortDepth(member, true) / band) % n;
        if (b > upper(member)) continue;
        Append(k, b + 1, kDrawFirstParty - i);
    }
    const int64_t b = std::max<int64_t>(0, ComputeSortDepth(hero, true) / band) % n;
    // The hero is never culled by the upper bound.
    Append(k, b + 1, kDrawHero);
}

int32_t DrawOrderBuckets::NextDrawItem(int32_t sy) {
    // The walk stops at the merge limit or at the last stored bucket, whichever comes first.
    const int64_t lim = std::min<int64_t>(MergeLimit(bucketCount, bandHeight),
                                          static_cast<int64_t>(lists[0].size()) - 1);
    if (lim < 0) return kDrawEnd;
    const int64_t t = CurrentRuntime().DrawTileSize > 0 ? CurrentRuntime().DrawTileSize : 32;
    for (;;) {
        // After a list's last bucket the walk restarts at bucket 0 of the next list; the end of
        // list 2 ends the merge.
        if (cursorBucket > lim) {
            if (cursorList == 2) return kDrawEnd;
            ++cursorList;
            cursorBucket = cursorIndex = 0;
        }
        const size_t list = static_cast<size_t>(cursorList), bucket = static_cast<size_t>(cursorBucket);
        if (cursorIndex < counts[list][bucket]) return lists[list][bucket][static_cast<size_t>(cursorIndex++)];
        ++cursorBucket;
        cursorIndex = 0;
        // Markers come only between buckets of list 1, at bucket indexes whose remainder by
        // bandsPerTile equals the phase's sub.
        if (cursorBucket > lim || cursorList != 1) continue;
        const TileRowPhase phase = ComputeTileRowPhase(sy, static_cast<int32_t>(t), bandHeight);
        if (cursorBucket % bandsPerTile == phase.sub)
            return ClampToInt(-1000 - cursorBucket / bandsPerTile - (int64_t{sy} + phase.off) / t + 2);
    }
}

} // namespace tarn
