// Pixel art drawn by code: every kind is a pure function of its entry, so a built game is the same on
// every machine. Shapes are kept simple (discs, rectangles, periodic noise); tiling images are periodic
// in their own size so that their seams do not show.
#include "drawn_images.h"

#include <algorithm>
#include <cmath>

namespace tarn::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Channels are doubles on 0..255, so shading and blending keep fractions until Canvas::Set rounds
// them. Alpha defaults to opaque.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 255;
};

// Unpacks 0xRRGGBBAA with red in the top byte: 0x11223344 gives r 0x11, g 0x22, b 0x33, a 0x44.
Rgba FromHex(uint32_t c) {
    return {double(c >> 24 & 0xFF), double(c >> 16 & 0xFF), double(c >> 8 & 0xFF), double(c & 0xFF)};
}

// Scales the colour channels and clamps them, leaving alpha alone: 220 times 1.2 gives 255, not
// 264.
Rgba Shade(Rgba c, double factor) {
    return {std::clamp(c.r * factor, 0.0, 255.0), std::clamp(c.g * factor, 0.0, 255.0),
            std::clamp(c.b * factor, 0.0, 255.0), c.a};
}

// Linear interpolation of all four channels with t clamped to 0..1: t 0.25 from 0 to 200 gives 50,
// and t 2 gives b.
Rgba Mix(Rgba a, Rgba b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba WithAlpha(Rgba c, double a) {
    c.a = a;
    return c;
}

// A drawing surface over TestImage with "over" blending.
struct Canvas {
    TestImage image;
    // The canvas starts fully transparent. Its pixels are 4 RGBA bytes each, and the pixel count
    // is computed in size_t so it is not limited by int range.
    Canvas(int w, int h) : image{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0)} {}
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < image.width && y < image.height; }
    // Unlike Set, Get does not check bounds. Blend calls it only after Inside, and Outline reads
    // only its own rectangle.
    Rgba Get(int x, int y) const {
        const uint8_t* p = image.at(x, y);
        return {double(p[0]), double(p[1]), double(p[2]), double(p[3])};
    }
    // Points outside the image are dropped silently, so shapes may overhang the edges freely. Each
    // channel is clamped and rounded to the nearest byte.
    void Set(int x, int y, Rgba c) {
        if (!Inside(x, y)) return;
        uint8_t* p = image.at(x, y);
        p[0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0, 255.0)));
        p[1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0, 255.0)));
        p[2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0, 255.0)));
        p[3] = static_cast<uint8_t>(std::lround(std::clamp(c.a, 0.0, 255.0)));
    }
    // "Over" blending with unpremultiplied alpha: the result's alpha is sa + da(1 - sa), and each
    // channel is weighted by its share. Alpha 51 white over opaque black gives alpha 255 and
    // channels 51. A fully transparent source changes nothing.
    void Blend(int x, int y, Rgba c) {
        if (!Inside(x, y) || c.a <= 0) return;
        const Rgba d = Get(x, y);
        const double sa = c.a / 255, da = d.a / 255, oa = sa + da * (1 - sa);
        if (oa <= 0) return;
        auto channel = [&](double s, double t) { return (s * sa + t * da * (1 - sa)) / oa; };
        Set(x, y, {channel(c.r, d.r), channel(c.g, d.g), channel(c.b, d.b), oa * 255});
    }
    // Rect blends rather than replaces, and a width or height of 0 or less draws nothing.
    void Rect(int x, int y, int w, int h, Rgba c) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                Blend(i, j, c);
    }
    // Each pixel's centre (i + 0.5) is tested against the normalised ellipse equation. The scan
    // box is widened by one pixel on every side so the truncated bounds never clip the rim.
    void Ellipse(double cx, double cy, double rx, double ry, Rgba c) {
        for (int j = static_cast<int>(cy - ry) - 1; j <= static_cast<int>(cy + ry) + 1; ++j)
            for (int i = static_cast<int>(cx - rx) - 1; i <= static_cast<int>(cx + rx) + 1; ++i) {
                const double dx = (i + 0.5 - cx) / rx, dy = (j + 0.5 - cy) / ry;
                if (dx * dx + dy * dy <= 1.0) Blend(i, j, c);
            }
    }
    // A one-pixel outline in `c` around everything opaque drawn so far (inside x0..x0+w, y0..y0+h).
    void Outline(int x0, int y0, int w, int h, Rgba c) {
        // The snapshot is taken first so that outline pixels set in this pass do not count as
        // solid for their neighbours, which would thicken the line.
        std::vector<bool> solid(static_cast<size_t>(w) * h);
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                solid[static_cast<size_t>(j) * w + i] = Get(x0 + i, y0 + j).a > 128;
        // Neighbours outside the rectangle count as empty, so a shape touching the frame edge gets
        // no outline past it.
        auto at = [&](int i, int j) { return i >= 0 && j >= 0 && i < w && j < h && solid[static_cast<size_t>(j) * w + i]; };
        // A pixel gets the outline only when it is not solid and one of its four edge neighbours
        // is. Diagonal contact alone draws nothing, and Set replaces the pixel.
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                if (!at(i, j) && (at(i - 1, j) || at(i + 1, j) || at(i, j - 1) || at(i, j + 1))) Set(x0 + i, y0 + j, c);
    }
};

// A deterministic integer mix of x, y and the seed through multiplications and xor-shifts,
// returning the low 32 bits. The same inputs always give the same value, so drawings repeat
// exactly.
uint32_t Hash(int64_t x, int64_t y, uint32_t seed) {
    uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
                 (uint64_t{seed} + 0x165667B19E3779F9ull);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return static_cast<uint32_t>(h);
}

// Dividing by 2^32 maps the hash into [0, 1), never reaching 1.
double Random01(int64_t x, int64_t y, uint32_t seed) {
    return Hash(x, y, seed) / 4294967296.0;
}

// Value noise on a lattice of `cells` x `cellsY` cells over a `w` x `h` area, periodic in both.
double PeriodicNoise(double x, double y, double w, double h, int cells, int cellsY, uint32_t seed) {
    // fx and fy are positions in lattice cells: x = w / 2 with 4 cells gives fx 2.
    const double fx = x / w * cells, fy = y / h * cellsY;
    const int64_t ix = static_cast<int64_t>(std::floor(fx)), iy = static_cast<int64_t>(std::floor(fy));
    const double tx = fx - ix, ty = fy - iy;
    auto corner = [&](int64_t i, int64_t j) {
        // Lattice indices wrap with a modulo that stays positive, so index `cells` maps to 0 and
        // -1 to cells - 1. The noise at x = w therefore equals the noise at x = 0, which hides
        // seams.
        return Random01(((i % cells) + cells) % cells, ((j % cellsY) + cellsY) % cellsY, seed);
    };
    // Smoothstep, 3t² - 2t³, has zero slope at the lattice points, so cells join without creases:
    // t 0.5 gives 0.5, and t 0.25 gives 0.15625.
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const double top = corner(ix, iy) + (corner(ix + 1, iy) - corner(ix, iy)) * sx;
    const double bottom = corner(ix, iy + 1) + (corner(ix + 1, iy + 1) - corner(ix, iy + 1)) * sx;
    // Bilinear blend of the four eased corners.
    return top + (bottom - top) * sy;
}

// Octaves of periodic noise, 0..1.
double Fractal(double x, double y, double w, double h, int cells, int octaves, uint32_t seed) {
    // Each octave doubles the cells and halves the amplitude. Dividing by the summed weights keeps
    // the result in 0..1: with two octaves the weights are 1 and 0.5, and the sum is divided by
    // 1.5.
    double sum = 0, weight = 0, amplitude = 1;
    for (int o = 0; o < octaves; ++o) {
        const int c = cells << o;
        // Rows follow the area's aspect so cells stay near square, with at least one row: 4 cells
        // over 640 x 480 give 3 rows.
        const int cy = std::max(1, static_cast<int>(std::lround(c * h / w)));
        // A different seed per octave keeps the octaves from being one pattern at several scales.
        sum += amplitude * PeriodicNoise(x, y, w, h, c, cy, seed + static_cast<uint32_t>(o) * 977);
        weight += amplitude;
        amplitude *= 0.5;
    }
    return sum / weight;
}

Rgba Palette(const Json& spec, const char* name, uint32_t fallback) {
    // Without a "palette" object the fallback is used. Otherwise the named entry is read from it
    // with the fallback as default.
    const Json* palette = spec.Get("palette");
    return FromHex(static_cast<uint32_t>(palette ? palette->IntOr(name, fallback) : fallback));
}

int Size(const Json& spec, const char* name, int64_t fallback, int64_t limit = 4096) {
    // Throws JsonError for any value below 1 or above `limit`. The default limit is 4096.
    const int64_t v = spec.IntOr(name, fallback);
    if (v < 1 || v > limit) throw JsonError(std::string("JSON: a drawn image's \"") + name + "\" is out of range");
    return static_cast<int>(v);
}

// ---- Map tiles -------------------------------------------------------------------------------------------

struct TileArt {
    // The spec is held by reference, so a TileArt must not outlive it. t is the tile size in
    // pixels, and the seed drives every hash and noise call.
    const Json& spec;
    int t;
    uint32_t seed;
    Rgba grass() const { return Palette(spec, "grass", 0x5DA445FF); }

    // Grass at map pixel (x, y) of a tile: tile-periodic, so neighbouring tiles and autotile shores match.
    Rgba GrassAt(int x, int y) const {
        // The noise period is one tile, so grass at x and at x + t matches. The autotile shore
        // calls this same function, so shores meet grass tiles seamlessly.
        const double n = Fractal(x, y, t, t, 2, 2, seed);
        Rgba c = Shade(grass(), 0.9 + 0.2 * n);
        // Blades are 3 x 4 pixel blocks, each hashed. About 12% are lightened except in their
        // bottom row, and about 8% are darkened in their lower half; the darkening is tested last,
        // so it wins.
        const int64_t bx = x / 3, by = y / 4;
        if (Random01(bx, by, seed + 7) < 0.12 && y % 4 != 3) c = Shade(grass(), 1.18);
        if (Random01(bx, by, seed + 8) < 0.08 && y % 4 >= 2) c = Shade(grass(), 0.78);
        return c;
    }
    void Grass(Canvas& c, int ox, int oy) const {
        for (int y = 0; y < t; ++y)
            for (int x = 0; x < t; ++x)
                c.Set(ox + x, oy + y, GrassAt(x, y));
    }
    // `spread` sets the noise range around the base: 0.2 gives factors from 0.9 to 1.1. Then 2 x 2
    // specks are darkened in about 5% of cases and lightened in about 4%, with the light test
    // last.
    void Speckled(Canvas& c, int ox, int oy, Rgba base, uint32_t s, double spread) const {
        for (int y = 0; y < t; ++y)
            for (int x = 0; x < t; ++x) {
                const double n = Fractal(x, y, t, t, 2, 2, s);
                Rgba p = Shade(base, 1 - spread / 2 + spread * n);
                if (Random01(x / 2, y / 2, s + 3) < 0.05) p = Shade(base, 0.75);
                if (Random01(x / 2, y / 2, s + 4) < 0.04) p = Shade(base, 1.2);
                c.Set(ox + x, oy + y, p);
            }
    }
    void Flowers(Canvas& c, int ox, int oy) const {
        Grass(c, ox, oy);
        const Rgba colours[3] = {Palette(spec, "flower1", 0xF5F0E6FF), Palette(spec, "flower2", 0xF2C94CFF),
                                 Palette(spec, "flower3", 0xE889B5FF)};
        for (int k = 0; k < 4; ++k) {
            // Hearts fall on pixels 3 to t - 4 from the tile's left and top edges, so the plus of
            // petals and the stem two pixels down stay inside the tile. Flower 3 reuses the first
            // colour.
            const int fx = 3 + static_cast<int>(Random01(k, 1, seed + 11) * (t - 6));
            const int fy = 3 + static_cast<int>(Random01(k, 2, seed + 11) * (t - 6));
            const Rgba petal = colours[k % 3];
            for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                c.Set(ox + fx + dx, oy + fy + dy, petal);
            c.Set(ox + fx, oy + fy, Palette(spec, "flowerHeart", 0xF0A020FF));
            c.Set(ox + fx, oy + fy + 2, Shade(grass(), 0.7));
        }
    }
    void Path(Canvas& c, int ox, int oy) const {
        Speckled(c, ox, oy, Palette(spec, "path", 0xC9A46BFF), seed + 21, 0.2);
        for (int k = 0; k < 5; ++k) {
            // Five pebbles at hashed points at least 2 pixels from the edges, blended over the
            // speckled ground.
            const double px = 2 + Random01(k, 3, seed + 22) * (t - 4), py = 2 + Random01(k, 4, seed + 22) * (t - 4);
            c.Ellipse(ox + px, oy + py, 1.6, 1.1, Palette(spec, "pebble", 0xA08A6AFF));
        }
    }
    // Cobbles: rounded stones in offset rows.
    void Stones(Canvas& c, int ox, int oy) const {
        const Rgba mortar = Palette(spec, "mortar", 0x6E6A66FF), stone = Palette(spec, "stone", 0xA9A49CFF);
        c.Rect(ox, oy, t, t, mortar);
        // Four rows of height t / 4 hold stones half a tile wide, and odd rows are shifted by a
        // quarter tile. k runs from -1 to 2 so the shifted rows still reach both edges, and the
        // overhang is clipped.
        const int rows = 4, h = t / rows;
        for (int r = 0; r < rows; ++r)
            for (int k = -1; k < 3; ++k) {
                const double w = t / 2.0;
                const double cx = k * w + (r % 2) * w / 2 + w / 2, cy = r * h + h / 2.0;
                const Rgba s = Shade(stone, 0.88 + 0.24 * Random01(k + 5, r, seed + 31));
                c.Ellipse(ox + cx, oy + cy, w / 2 - 1, h / 2.0 - 0.8, s);
                // A smaller, lighter ellipse up and to the left of each stone serves as its
                // highlight.
                c.Ellipse(ox + cx - 1.5, oy + cy - 1, w / 4, h / 5.0, Shade(s, 1.12));
            }
    }
    void Bricks(Canvas& c, int ox, int oy) const {
        const Rgba mortar = Palette(spec, "brickMortar", 0x4A3A36FF), brick = Palette(spec, "brick", 0x9C5B45FF);
        const int h = t / 4;
        for (int y = 0; y < t; ++y)
            for (int x = 0; x < t; ++x) {
                // Rows are t / 4 tall, and odd rows are shifted by a quarter tile. A joint falls
                // on a row's last line or where the shifted x is a multiple of t / 2. Each brick's
                // shade is hashed from its index within the row, and its top line is lightened.
                const int row = y / h, shift = (row % 2) * (t / 4);
                const bool joint = y % h == h - 1 || (x + shift) % (t / 2) == 0;
                const Rgba b = Shade(brick, 0.85 + 0.3 * Random01((x + shift) / (t / 2), row, seed + 41));
                c.Set(ox + x, oy + y, joint ? mortar : (y % h == 0 ? Shade(b, 1.12) : b));
            }
    }
    void Roof(Canvas& c, int ox, int oy) const {
        const Rgba roof = Palette(spec, "roof", 0xB44C3CFF);
        for (int y = 0; y < t; ++y)
            for (int x = 0; x < t; ++x) {
                const int row = y / (t / 4), shift = (row % 2) * (t / 8);
                // Shingles darken toward their top: the factor runs from 0.75 on a row's first
                // line to just under 1.1 on its last. Gaps fall every t / 4 pixels, and alternate
                // rows are shifted by t / 8.
                const double shade = 0.75 + 0.35 * ((y % (t / 4)) / double(t / 4));
                const bool gap = (x + shift) % (t / 4) == 0;
                c.Set(ox + x, oy + y, Shade(roof, gap ? 0.6 : shade));
            }
    }
    // A tree two tiles tall: `top` is the upper half of the crown, else the rest of it with the trunk.
    void Tree(Canvas& c, int ox, int oy, bool top) const {
        const Rgba leaf = Palette(spec, "leaf", 0x2F7A3AFF), bark = Palette(spec, "bark", 0x6B4A2EFF);
        // The crown is centred at (t / 2, 0.92t) in two-tile coordinates with radius t / 2, so it
        // straddles both tiles. The trunk tile draws the same shape offset by t, so the two halves
        // line up when stacked.
        const double cx = t / 2.0, cy = t * 0.92, r = t * 0.5;
        const int base = top ? 0 : t;
        for (int y = 0; y < t; ++y)
            for (int x = 0; x < t; ++x) {
                const double ty = y + base + 0.5, tx = x + 0.5;
                const double dx = (tx - cx) / r, dy = (ty - cy) / (r * 0.95);
                // The edge radius wobbles by up to 0.08 seven times around the circle, giving a
                // leafy outline.
                const double lump = 0.08 * std::sin(std::atan2(dy, dx) * 7);
                const double d = std::sqrt(dx * dx + dy * dy);
                if (d < 1.0 + lump) {
                    // Light comes from the upper left: the factor is 1.25 where dx·0.6 + dy·0.8 is
                    // -1 and 0.75 where it is +1.
                    const double light = 1.25 - 0.5 * (dx * 0.6 + dy * 0.8 + 1) / 2;
                    Rgba p = Shade(leaf, light + 0.15 * (Random01(x / 2, (y + base) / 2, seed + 51) - 0.5));
                    // The rim beyond 0.92 of the radius, plus the wobble, is darkened.
                    if (d > 0.92 + lump) p = Shade(leaf, 0.55);
                    c.Set(ox + x, oy + y, p);
                } else if (!top && std::abs(tx - cx) < t * 0.12 && ty > cy && ty < 2 * t - 3) {
                    const double edge = (tx - cx) / (t * 0.12);
                    c.Set(ox + x, oy + y, Shade(bark, 1.1 - 0.35 * (edge + 1) / 2 - (x % 3 == 0 ? 0.08 : 0)));
                } else if (!top && ty >= 2 * t - 5) {
                    const double ex = (tx - cx) / (t * 0.4), ey = (ty - (2 * t - 3)) / 2.5;
                    // Set replaces the pixel, so the foot shadow is stored as translucent black in
                    // the tile itself.
                    if (ex * ex + ey * ey < 1) c.Set(ox + x, oy + y, {0, 0, 0, 70});
                }
            }
    }
    // Rocks and bushes stand on a clear ground, to be set over any floor.
    void Rock(Canvas& c, int ox, int oy) const {
        // Other pixels stay transparent from the clear canvas, so the floor drawn under them on
        // the map shows through.
        const Rgba rock = Palette(spec, "rock", 0x8C8A86FF);
        // Later ellipses blend over earlier ones in order: the shadow, a darker body, the lit body
        // shifted up and left, then a highlight.
        c.Ellipse(ox + t / 2.0, oy + t * 0.8, t * 0.42, t * 0.14, {0, 0, 0, 70});
        c.Ellipse(ox + t / 2.0, oy + t * 0.55, t * 0.38, t * 0.3, Shade(rock, 0.7));
        c.Ellipse(ox + t / 2.0 - 1, oy + t * 0.52, t * 0.34, t * 0.26, rock);
        c.Ellipse(ox + t * 0.4, oy + t * 0.42, t * 0.14, t * 0.09, Shade(rock, 1.2));
    }
    void Bush(Canvas& c, int ox, int oy) const {
        const Rgba leaf = Palette(spec, "bushLeaf", 0x3C8C3CFF);
        c.Ellipse(ox + t / 2.0, oy + t * 0.82, t * 0.42, t * 0.12, {0, 0, 0, 70});
        // Three leaf balls, the middle one higher, each a little lighter than the one before.
        for (int k = 0; k < 3; ++k)
            c.Ellipse(ox + t * (0.3 + 0.2 * k), oy + t * (k == 1 ? 0.45 : 0.58), t * 0.22, t * 0.22,
                      Shade(leaf, 0.8 + 0.1 * k));
        // Three berries a quarter tile apart, the middle one a pixel lower.
        for (int k = 0; k < 3; ++k)
            c.Set(ox + t / 4 + k * t / 4, oy + t / 2 - 2 + k % 2, Palette(spec, "berry", 0xD9434EFF));
    }
    void Sign(Canvas& c, int ox, int oy) const {
        const Rgba wood = Palette(spec, "wood", 0xA0743EFF);
        // A post, a darker board frame, the board, then three grain lines alternately shorter.
        c.Rect(ox + t / 2 - 2, oy + t / 2, 4, t / 2 - 2, Shade(wood, 0.7));
        c.Rect(ox + 4, oy + 5, t - 8, t / 2 - 2, Shade(wood, 0.6));
        c.Rect(ox + 5, oy + 6, t - 10, t / 2 - 4, wood);
        for (int k = 0; k < 3; ++k)
            c.Rect(ox + 8, oy + 9 + 3 * k, t - 16 - 4 * (k % 2), 1, Shade(wood, 0.55));
    }
    // The island's edges over the sky: grass with a rounded lip on top; rock strata; a ragged underside.
    void EdgeTop(Canvas& c, int ox, int oy) const {
        for (int y = 0; y < t; ++y)
            for (int x = 0; x < t; ++x) {
                // The lip is a wavy line near 0.55t with two waves of 2 pixels across the tile, so
                // its period divides t and the tile repeats sideways. Pixels below it are grass, a
                // bright 2-pixel band marks the lip, and pixels above stay transparent.
                const double lip = t * 0.55 + 2.0 * std::sin(2 * kPi * x / t * 2);
                if (y >= lip + 2) c.Set(ox + x, oy + y, GrassAt(x, y));
                else if (y >= lip) c.Set(ox + x, oy + y, Shade(grass(), 1.25));
            }
    }
    void Cliff(Canvas& c, int ox, int oy, bool bottom) const {
        const Rgba earth = Palette(spec, "earth", 0x8A6446FF);
        for (int y = 0; y < t; ++y)
            for (int x = 0; x < t; ++x) {
                // The underside edge lies between 0.45t and 0.75t. Its noise varies along x only,
                // with the tile width as period.
                const double ragged = t * 0.45 + t * 0.3 * PeriodicNoise(x, 0, t, t, 4, 1, seed + 61);
                if (bottom && y > ragged) continue;
                // Three strata per tile height, warped by a sine of x whose period is the tile
                // width, so neighbouring tiles meet.
                const double band = std::sin((y + 2 * std::sin(2 * kPi * x / t)) / t * 2 * kPi * 3);
                Rgba p = Shade(earth, 0.85 + 0.12 * band + 0.1 * (Random01(x / 2, y, seed + 62) - 0.5));
                // The upper cliff's first three rows take a grass tint to join the grass above.
                if (!bottom && y < 3) p = Shade(grass(), 0.75 + 0.1 * y);
                // In the bottom tile, pixels below the ragged line were skipped and stay
                // transparent. The two pixels above that line are darkened as an edge.
                if (bottom && y > ragged - 2) p = Shade(earth, 0.6);
                c.Set(ox + x, oy + y, p);
            }
    }
    void Door(Canvas& c, int ox, int oy) const {
        Bricks(c, ox, oy);
        const Rgba wood = Palette(spec, "wood", 0xA0743EFF);
        // The door is drawn over a full brick tile: a dark frame, the wooden leaf, a centre seam,
        // and a 2 x 2 brass knob.
        c.Rect(ox + 5, oy + 4, t - 10, t - 4, Shade(wood, 0.5));
        c.Rect(ox + 7, oy + 6, t - 14, t - 6, wood);
        c.Rect(ox + t / 2, oy + 6, 1, t - 6, Shade(wood, 0.6));
        c.Rect(ox + t - 11, oy + t / 2, 2, 2, Palette(spec, "brass", 0xE8C04AFF));
    }
    void Stairs(Canvas& c, int ox, int oy) const {
        const Rgba stone = Palette(spec, "stone", 0xA9A49CFF);
        for (int y = 0; y < t; ++y)
            for (int x = 0; x < t; ++x) {
                // Four steps; each step's top two pixel rows are lit, and each lower step is 0.08
                // darker.
                const int step = y / (t / 4);
                const bool lip = y % (t / 4) < 2;
                c.Set(ox + x, oy + y, Shade(stone, (lip ? 1.15 : 0.75) - 0.08 * step));
            }
    }

    // Unknown names throw, while "empty" deliberately draws nothing and leaves its slot
    // transparent.
    void Draw(Canvas& c, const std::string& kind, int ox, int oy) const {
        if (kind == "grass") Grass(c, ox, oy);
        else if (kind == "flowers") Flowers(c, ox, oy);
        else if (kind == "path") Path(c, ox, oy);
        else if (kind == "sand") Speckled(c, ox, oy, Palette(spec, "sand", 0xE3CF96FF), seed + 71, 0.15);
        else if (kind == "stones") Stones(c, ox, oy);
        else if (kind == "bricks") Bricks(c, ox, oy);
        else if (kind == "roof") Roof(c, ox, oy);
        else if (kind == "treeTop") Tree(c, ox, oy, true);
        else if (kind == "treeTrunk") Tree(c, ox, oy, false);
        else if (kind == "rock") Rock(c, ox, oy);
        else if (kind == "bush") Bush(c, ox, oy);
        else if (kind == "sign") Sign(c, ox, oy);
        else if (kind == "edgeTop") EdgeTop(c, ox, oy);
        else if (kind == "cliff") Cliff(c, ox, oy, false);
        else if (kind == "cliffBottom") Cliff(c, ox, oy, true);
        else if (kind == "door") Door(c, ox, oy);
        else if (kind == "stairs") Stairs(c, ox, oy);
        else if (kind != "empty") throw JsonError("JSON: unknown tile \"" + kind + "\"");
    }
};

// Eight tiles across, as many rows as the list needs; "tiles" names each tile in order.
TestImage DrawTiles(const Json& spec) {
    const int t = Size(spec, "tile", 32, 256);
    const Json* tiles = spec.Get("tiles");
    if (!tiles || tiles->size() == 0) throw JsonError("JSON: a drawn tileset lists its \"tiles\"");
    // Rows are rounded up: 9 tiles take 2 rows and 8 take 1. Unused slots in the last row stay
    // transparent.
    const int rows = static_cast<int>((tiles->size() + 7) / 8);
    Canvas c(8 * t, rows * t);
    const TileArt art{spec, t, static_cast<uint32_t>(spec.IntOr("seed", 1))};
    for (size_t i = 0; i < tiles->size(); ++i)
        art.Draw(c, (*tiles)[i].AsString(), static_cast<int>(i % 8) * t, static_cast<int>(i / 8) * t);
    return c.image;
}

// ---- Autotiles ---------------------------------------------------------------------------------------------

// One column of five tile-sized blocks per frame. Block b holds every quarter as its corner digit b says:
// 0 no neighbour of the same kind above/below nor beside, 1 the vertical one only, 2 the horizontal one
// only, 3 both but not the diagonal, 4 all three. The shore is grass that matches the "grass" tile.
TestImage DrawAutotile(const Json& spec) {
    const int t = Size(spec, "tile", 32, 256);
    const int frames = Size(spec, "frames", 3, 16);
    const std::string style = spec.StringOr("style", "water");
    if (style != "water") throw JsonError("JSON: unknown autotile style \"" + style + "\"");
    const TileArt art{spec, t, static_cast<uint32_t>(spec.IntOr("seed", 1))};
    const Rgba water = Palette(spec, "water", 0x3D78C8FF), foam = Palette(spec, "foam", 0xD8ECF8FF);
    // e is the grass band's width and `round` the outer corners' radius: for t 32 these are 8 and
    // 4.
    const double e = t / 4.0, round = t / 8.0;
    Canvas c(frames * t, 5 * t);
    for (int block = 0; block < 5; ++block) {
        // From the block's corner digit: 1 means vertical only, 2 horizontal only, 3 both, and 4
        // both plus the diagonal.
        const bool vertical = block == 1 || block >= 3, horizontal = block >= 2, diagonal = block == 4;
        // Whether a point (distances to the quarter's horizontal-side and vertical-side edges) is water.
        auto wet = [&](double dh, double dv) {
            // With no neighbour on a side, a band of width e along that side stays grass.
            if (!horizontal && dh < e) return false;
            if (!vertical && dv < e) return false;
            if (!horizontal && !vertical && dh < e + round && dv < e + round)
                return std::hypot(e + round - dh, e + round - dv) <= round;
            // With both neighbours but no diagonal, a quarter disc of radius e at the very corner
            // stays grass, forming an inner corner.
            if (horizontal && vertical && !diagonal) return std::hypot(dh, dv) >= e;
            return true;
        };
        for (int f = 0; f < frames; ++f)
            for (int y = 0; y < t; ++y)
                for (int x = 0; x < t; ++x) {
                    // Each quarter measures distances from the tile's nearest edges, so one rule
                    // serves all four quarters. The +0.5 samples pixel centres: for t 32, x 31
                    // gives dh 0.5.
                    const double dh = (x < t / 2 ? x : t - 1 - x) + 0.5, dv = (y < t / 2 ? y : t - 1 - y) + 0.5;
                    Rgba p;
                    if (!wet(dh, dv)) {
                        p = art.GrassAt(x, y);
                        // Grass within 1.5 pixels of water, toward the tile's inside, is darkened
                        // as the bank's shadow.
                        if (wet(dh + 1.5, dv) || wet(dh, dv + 1.5)) p = Shade(p, 0.8); // the bank's shadow
                    } else if (!wet(dh - 1.5, dv) || !wet(dh, dv - 1.5) || !wet(dh - 1, dv - 1)) {
                        p = foam;
                    } else {
                        // The phase runs one full cycle over all frames, so the last frame leads
                        // back into the first.
                        const double phase = 2 * kPi * f / frames;
                        const double wave = std::sin(2 * kPi * (x + 2 * y) / t + phase) +
                                            0.6 * std::sin(2 * kPi * (2 * x - y) / t - phase);
                        p = Shade(water, 0.92 + 0.1 * Fractal(x, y, t, t, 2, 2, art.seed + 5));
                        // Crests above 1.2 are half mixed toward foam, and troughs below -1.2 are
                        // darkened.
                        if (wave > 1.2) p = Mix(p, foam, 0.45);
                        else if (wave < -1.2) p = Shade(p, 0.85);
                    }
                    // Frames run across and blocks down, so frame f of block b sits at (f·t, b·t).
                    c.Set(f * t + x, block * t + y, p);
                }
    }
    return c.image;
}

// ---- Characters and faces ------------------------------------------------------------------------------------

struct Look {
    Rgba skin, hair, shirt, pants, shoes, eyes, hat;
    // The hat colour always has a value, but a hat is drawn only when the palette names "hat".
    bool hasHat;
};

Look LookOf(const Json& spec) {
    const Json* palette = spec.Get("palette");
    return {Palette(spec, "skin", 0xF2C9A0FF),  Palette(spec, "hair", 0x6B3F22FF),
            Palette(spec, "shirt", 0x3E6FC2FF), Palette(spec, "pants", 0x3B3B52FF),
            Palette(spec, "shoes", 0x4A3020FF), Palette(spec, "eyes", 0x2A2030FF),
            Palette(spec, "hat", 0xC23B3BFF),   palette && palette->Has("hat")};
}

// One frame of a walking figure at (ox, oy), `fw` x `fh`, facing (fx, fy) (y down), walking step -1, 0 or 1.
void DrawFigure(Canvas& c, int ox, int oy, int fw, int fh, const Look& look, int fx, int fy, int step) {
    // Sizes scale with the frame: feet 2 pixels above its bottom, legs in the lowest fifth, and a
    // head of radius 0.3·fw. A walking step raises the body and head by one pixel.
    const double cx = ox + fw / 2.0;
    const double feet = oy + fh - 2;
    const double bob = step != 0 ? -1 : 0;
    const double legTop = feet - fh * 0.2, bodyTop = feet - fh * 0.45 + bob;
    const double headR = fw * 0.3, headY = bodyTop - headR * 0.75;
    // Only a pure left or right facing counts as a side view. Diagonals, up and down use the front
    // or back drawing.
    const bool side = fx != 0 && fy == 0;
    // Legs: apart front to back when seen from the side, one lifted when seen from the front.
    for (int leg = -1; leg <= 1; leg += 2) {
        double lx = cx + leg * fw * 0.1 - 2, lift = 0;
        // From the side, the legs spread along the facing in proportion to the step. From front or
        // back, the leg equal to the step lifts by 2 pixels, so step -1 lifts leg -1.
        if (side) lx = cx - 2 + leg * step * fx * fw * 0.12;
        else if (step == leg) lift = 2;
        const double length = feet - legTop - lift;
        c.Rect(static_cast<int>(lx), static_cast<int>(legTop), 4, static_cast<int>(length), look.pants);
        // The shoe is one pixel wider than the leg, and from the side that pixel points toward the
        // facing.
        c.Rect(static_cast<int>(lx) - (side ? (fx > 0 ? 0 : 1) : 0), static_cast<int>(feet - lift - 2), 5, 2,
               look.shoes);
    }
    // Arms swing against the legs.
    for (int arm = -1; arm <= 1; arm += 2) {
        const double swing = side ? -arm * step * 2 : (step == -arm ? 1.5 : 0);
        const double ax = side ? cx - 1.5 + arm * swing * 0.7 * fx : cx + arm * fw * 0.24 - 1.5;
        if (side && arm == fx) continue; // the far arm hides behind the body
        c.Rect(static_cast<int>(ax), static_cast<int>(bodyTop + 2 + swing * 0.3), 3, static_cast<int>(fh * 0.2),
               Shade(look.shirt, 0.85));
        c.Rect(static_cast<int>(ax), static_cast<int>(bodyTop + 2 + fh * 0.2 + swing * 0.3), 3, 2, look.skin);
    }
    // Body.
    const double bodyW = side ? fw * 0.32 : fw * 0.42;
    c.Rect(static_cast<int>(cx - bodyW / 2), static_cast<int>(bodyTop), static_cast<int>(bodyW),
           static_cast<int>(legTop - bodyTop + 1), look.shirt);
    c.Rect(static_cast<int>(cx - bodyW / 2), static_cast<int>(legTop - 2), static_cast<int>(bodyW), 2,
           Shade(look.pants, 0.8));
    if (side && fx < 0) {
        c.Rect(static_cast<int>(cx + bodyW / 2 - 2), static_cast<int>(bodyTop + 2), 3, static_cast<int>(fh * 0.2),
               Shade(look.shirt, 0.85));
    }
    // Head, hair and face.
    c.Ellipse(cx, headY, headR, headR * 0.95, look.skin);
    const Rgba hair = look.hair;
    // Facing straight up shows only hair over the head. Otherwise the hair cap shifts away from
    // the facing, side views add a lock, and the face is drawn only when fy is 0 or more, so
    // up-diagonals show none.
    if (fy < 0 && fx == 0) {
        c.Ellipse(cx, headY, headR + 0.5, headR, hair);
    } else {
        c.Ellipse(cx - fx * headR * 0.25, headY - headR * 0.35, headR + 0.5, headR * 0.7, hair);
        if (side) c.Ellipse(cx - fx * headR * 0.55, headY, headR * 0.5, headR * 0.8, hair);
        if (fy >= 0) {
            const double eyeY = headY + headR * 0.2;
            const double shift = fx * headR * 0.45;
            for (int eye = -1; eye <= 1; eye += 2) {
                // From the side, only the eye on the facing side is drawn.
                if (side && eye == -fx) continue;
                const double ex = cx + shift + eye * headR * 0.38 * (side ? 0.6 : 1);
                c.Rect(static_cast<int>(ex - 0.5), static_cast<int>(eyeY - 1), 2, 3, look.eyes);
            }
            // A two-pixel mouth below the eyes, moved toward the facing.
            c.Rect(static_cast<int>(cx + shift - (side ? 0 : 1) + fx * 2), static_cast<int>(eyeY + headR * 0.45), 2, 1,
                   Shade(look.skin, 0.75));
        }
    }
    if (look.hasHat) {
        // The hat is drawn last, over the hair: a darker brim, then the crown.
        c.Ellipse(cx, headY - headR * 0.55, headR * 1.25, headR * 0.3, Shade(look.hat, 0.8));
        c.Ellipse(cx, headY - headR * 0.8, headR * 0.75, headR * 0.5, look.hat);
    }
}

// Frames of `frame` [w, h] (default one tile wide and one and a half tall); rows face down, left, right and
// up; "patterns" columns per direction (the middle one standing); with "directions": 8 the diagonals
// (down-left, down-right, up-left, up-right) follow in the right half.
TestImage DrawCharacters(const Json& spec) {
    const int patterns = Size(spec, "patterns", 3, 16);
    // The direction count bypasses Size because only the two values 4 and 8 are accepted.
    const int directions = static_cast<int>(spec.IntOr("directions", 4));
    if (directions != 4 && directions != 8) throw JsonError("JSON: a character sheet has 4 or 8 directions");
    int fw = 32, fh = 48;
    if (const Json* frame = spec.Get("frame")) {
        if (frame->size() != 2) throw JsonError("JSON: a sheet's \"frame\" is [width, height]");
        fw = static_cast<int>((*frame)[0].AsInt());
        fh = static_cast<int>((*frame)[1].AsInt());
        if (fw < 8 || fh < 8 || fw > 512 || fh > 512) throw JsonError("JSON: a sheet's frame is 8..512 pixels");
    }
    const Look look = LookOf(spec);
    // Eight directions double the columns, putting the diagonal frames in columns `patterns`
    // through 2·patterns - 1.
    const int columns = patterns * (directions / 4);
    Canvas c(columns * fw, 4 * fh);
    // The rows face down, left, right and up for the straight frames, and down-left, down-right,
    // up-left and up-right for the diagonals.
    const int straight[4][2] = {{0, 1}, {-1, 0}, {1, 0}, {0, -1}};
    const int diagonal[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < columns; ++col) {
            const bool diag = col >= patterns;
            const int p = col % patterns;
            // The first column steps -1, the last +1, and the rest stand. With 3 patterns this
            // gives -1, 0, 1; with 2 it gives -1, 1; a single pattern always stands.
            const int step = patterns == 1 ? 0 : p == 0 ? -1 : p == patterns - 1 ? 1 : 0;
            const int* face = diag ? diagonal[row] : straight[row];
            DrawFigure(c, col * fw, row * fh, fw, fh, look, face[0], face[1], step);
            // Each frame is outlined on its own rectangle right after its figure, so the outline
            // hugs only that frame's figure.
            c.Outline(col * fw, row * fh, fw, fh, Palette(spec, "outline", 0x2A2230FF));
        }
    return c.image;
}

// A head-and-shoulders portrait, `size` square (default 96), in the sheet's palette.
TestImage DrawFace(const Json& spec) {
    const int s = Size(spec, "size", 96, 1024);
    const Look look = LookOf(spec);
    Canvas c(s, s);
    const double cx = s / 2.0;
    // The shoulders are an ellipse centred just below the bottom edge, so only its upper part
    // shows, from about 0.72s down.
    c.Ellipse(cx, s * 1.02, s * 0.42, s * 0.3, look.shirt);
    c.Rect(static_cast<int>(cx - s * 0.08), static_cast<int>(s * 0.62), static_cast<int>(s * 0.16),
           static_cast<int>(s * 0.14), Shade(look.skin, 0.9));
    c.Ellipse(cx, s * 0.47, s * 0.3, s * 0.31, look.skin);
    c.Ellipse(cx, s * 0.3, s * 0.33, s * 0.2, look.hair);
    c.Ellipse(cx - s * 0.26, s * 0.42, s * 0.08, s * 0.2, look.hair);
    c.Ellipse(cx + s * 0.26, s * 0.42, s * 0.08, s * 0.2, look.hair);
    for (int eye = -1; eye <= 1; eye += 2) {
        const double ex = cx + eye * s * 0.12, ey = s * 0.5;
        c.Ellipse(ex, ey, s * 0.05, s * 0.07, {255, 255, 255, 255});
        c.Ellipse(ex, ey + s * 0.01, s * 0.035, s * 0.055, look.eyes);
        c.Ellipse(ex - s * 0.012, ey - s * 0.02, s * 0.012, s * 0.012, {255, 255, 255, 255});
        // Cheeks are translucent pink, blended over the skin under each eye.
        c.Ellipse(ex + eye * s * 0.02, ey + s * 0.1, s * 0.04, s * 0.02, {240, 120, 120, 90});
    }
    // Seven pixels on a parabola whose ends rise by 9 x 0.0022s, about 2 pixels at size 96.
    for (int x = -3; x <= 3; ++x) // a smile
        c.Set(static_cast<int>(cx + x * s * 0.012), static_cast<int>(s * 0.66 - x * x * s * 0.0022),
              Shade(look.skin, 0.6));
    if (look.hasHat) {
        c.Ellipse(cx, s * 0.2, s * 0.4, s * 0.07, Shade(look.hat, 0.8));
        c.Ellipse(cx, s * 0.12, s * 0.24, s * 0.12, look.hat);
    }
    // The whole portrait is outlined in one pass after every shape is drawn.
    c.Outline(0, 0, s, s, Palette(spec, "outline", 0x2A2230FF));
    return c.image;
}

// The shadow sheet: `columns` (3) by four soft ellipses of `frame` [w, h] ([24, 12]), one per sheet frame.
TestImage DrawShadow(const Json& spec) {
    const int columns = Size(spec, "columns", 3, 64);
    // The frame size comes from the members "width" and "height", each with its own default and a
    // limit of 512.
    const int fw = Size(spec, "width", 24, 512), fh = Size(spec, "height", 12, 512);
    Canvas c(columns * fw, 4 * fh);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < columns; ++col)
            for (int y = 0; y < fh; ++y)
                for (int x = 0; x < fw; ++x) {
                    const double dx = (x + 0.5 - fw / 2.0) / (fw / 2.0), dy = (y + 0.5 - fh / 2.0) / (fh / 2.0);
                    const double d = dx * dx + dy * dy;
                    // Alpha is 110 wherever d is 0.6 or less and falls to 0 at the rim: d 0.8
                    // gives 55.
                    if (d < 1) c.Set(col * fw + x, row * fh + y, {0, 0, 0, 110 * std::min(1.0, (1 - d) * 2.5)});
                }
    return c.image;
}

// ---- Window pieces -------------------------------------------------------------------------------------------

// A rounded panel filling (x, y, w, h): translucent gradient inside, a light border.
void Panel(Canvas& c, int x0, int y0, int w, int h, Rgba top, Rgba bottom, Rgba border, double radius) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // dx and dy say how far the pixel centre lies inside a corner's rounding square. d is
            // then the depth inside the rounded edge, capped at `radius`.
            const double dx = std::max({radius - x - 0.5, x + 0.5 - (w - radius), 0.0});
            const double dy = std::max({radius - y - 0.5, y + 0.5 - (h - radius), 0.0});
            const double d = radius - std::hypot(dx, dy); // distance inside the rounded edge
            // Pixels beyond the rounded corners stay transparent.
            if (d < 0) continue;
            // From the rim inward: a dark pixel band, a lighter one, the border colour up to depth
            // 3, then the vertical gradient.
            Rgba p = d < 1 ? Shade(border, 0.45) : d < 3 ? border : Mix(top, bottom, y / double(h));
            if (d >= 1 && d < 2) p = Shade(border, 1.1);
            c.Set(x0 + x, y0 + y, p);
        }
}

// Three by three pieces (`size` square, default 48): the corners, edges and middle of a window frame.
TestImage DrawWindowSkin(const Json& spec) {
    const int s = Size(spec, "size", 48, 768);
    Canvas c(s, s);
    // A single panel of radius s / 6 (8 at size 48) covers the whole square, and the
    // three-by-three pieces are cut from it only by position.
    Panel(c, 0, 0, s, s, Palette(spec, "top", 0x2B4A9AE0), Palette(spec, "bottom", 0x122358F0),
          Palette(spec, "border", 0xE6ECFFFF), s / 6.0);
    return c.image;
}

// The choice cursor: "frames" blocks of three by three pieces stacked down (`size` square each), each a
// lighter or darker glow.
TestImage DrawCursor(const Json& spec) {
    const int s = Size(spec, "size", 24, 768), frames = Size(spec, "frames", 1, 32);
    Canvas c(s, s * frames);
    for (int f = 0; f < frames; ++f) {
        // The glow follows a cosine over the frames: 1 at frame 0, 0.5 halfway, and back to 1.
        const double glow = 0.75 + 0.25 * std::cos(2 * kPi * f / frames);
        // WithAlpha replaces the palette's alpha instead of scaling it.
        const Rgba fill = WithAlpha(Palette(spec, "fill", 0xFFFFFFFF), 90 * glow);
        Panel(c, 0, f * s, s, s, fill, fill, WithAlpha(Palette(spec, "border", 0xFFF4B0FF), 230 * glow), s / 5.0);
    }
    return c.image;
}

// The pause cursor: "frames" frames stacked down, a small arrow bobbing.
TestImage DrawPauseCursor(const Json& spec) {
    const int s = Size(spec, "size", 16, 256), frames = Size(spec, "frames", 4, 32);
    Canvas c(s, s * frames);
    const Rgba colour = Palette(spec, "colour", 0xFFE98AFF);
    for (int f = 0; f < frames; ++f) {
        // The arrow bobs by up to 2 pixels, rounded to whole pixels.
        const int bob = static_cast<int>(std::lround(2 * std::sin(2 * kPi * f / frames)));
        for (int row = 0; row < s / 2; ++row) {
            // A downward triangle that narrows by one pixel per side per row: for s 16, row 0 is
            // 16 wide and row 7 is 2. Each row is shaded a little darker than the one above.
            const int half = s / 2 - row - 1;
            c.Rect(s / 2 - half - 1, f * s + s / 4 + row + bob, 2 * half + 2, 1, Shade(colour, 1 - row * 0.04));
        }
        c.Outline(0, f * s, s, s, {60, 40, 10, 255});
    }
    return c.image;
}

// ---- Icons and picture shapes ---------------------------------------------------------------------------------

// A five-pointed star, point up, in -1..1.
bool InsideStar(double u, double v) {
    // Ten vertices alternate between radius 0.95 and 0.4, starting at the top, and are shifted
    // down 0.08.
    double px[10], py[10];
    for (int k = 0; k < 10; ++k) {
        const double a = -kPi / 2 + k * kPi / 5, r = k % 2 ? 0.4 : 0.95;
        px[k] = r * std::cos(a);
        py[k] = r * std::sin(a) + 0.08;
    }
    bool in = false;
    for (int i = 0, j = 9; i < 10; j = i++)
        if ((py[i] > v) != (py[j] > v) && u < (px[j] - px[i]) * (v - py[i]) / (py[j] - py[i]) + px[i]) in = !in;
    return in;
}

TestImage DrawIcon(const Json& spec) {
    const int s = Size(spec, "size", 24, 1024);
    const std::string shape = spec.StringOr("shape", "star");
    Canvas c(s, s);
    const double m = s / 2.0;
    // An unknown shape takes the star's default colour here and is rejected by the loop at its
    // first pixel.
    const Rgba colour = Palette(spec, "colour", shape == "heart"  ? 0xE0445AFF
                                                : shape == "coin" ? 0xF2C230FF
                                                : shape == "gem"  ? 0x46C8E0FF
                                                : shape == "leaf" ? 0x4FA84AFF
                                                                  : 0xFFD84AFF);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            // Pixel centres are mapped to -1..1 with (0, 0) at the middle.
            const double u = (x + 0.5 - m) / m, v = (y + 0.5 - m) / m; // -1..1
            bool in = false;
            // Light from the upper left: 1.5 at the top-left corner and 0.5 at the bottom-right,
            // with Shade clamping the overflow.
            double light = 1 - 0.25 * (u + v);
            if (shape == "heart") {
                // v is flipped so that up is positive in an implicit heart curve, then scaled and
                // shifted to fit the square.
                const double hx = u * 1.15, hy = -v * 1.15 + 0.25;
                const double q = hx * hx + hy * hy - 0.55;
                in = q * q * q - hx * hx * hy * hy * hy <= 0;
            } else if (shape == "coin") {
                in = u * u + v * v <= 0.8;
                // The outer ring of the coin is darkened as its rim.
                if (in && u * u + v * v > 0.55) light *= 0.8;
            } else if (shape == "gem") {
                in = std::abs(u) + std::abs(v - 0.1) * 1.1 <= 0.9 && v >= -0.5;
                // The gem's upper part is lightened as its top face.
                if (in && v < -0.15) light *= 1.25;
            } else if (shape == "leaf") {
                in = std::abs(u + v) < 0.5 * (1 - std::abs(u - v) / 1.6) && std::abs(u - v) < 1.6;
                // A darker midrib runs along the diagonal where u = -v.
                if (in && std::abs(u + v) < 0.06) light *= 0.7;
            } else if (shape == "star") {
                in = InsideStar(u, v);
            } else {
                throw JsonError("JSON: unknown icon shape \"" + shape + "\"");
            }
            if (in) c.Set(x, y, Shade(colour, light));
        }
    c.Outline(0, 0, s, s, Shade(colour, 0.35));
    return c.image;
}

// ---- Backdrops --------------------------------------------------------------------------------------------------

// A sky over far mountains and a sea of clouds, periodic across its width (a map that loops drifts past
// it sideways).
TestImage DrawPanorama(const Json& spec) {
    const int w = Size(spec, "width", 640), h = Size(spec, "height", 480);
    const uint32_t seed = static_cast<uint32_t>(spec.IntOr("seed", 3));
    const Rgba top = Palette(spec, "top", 0x3F74CCFF), horizon = Palette(spec, "horizon", 0xCFE6F6FF);
    const Rgba far = Palette(spec, "far", 0x9DB3D6FF), sea = Palette(spec, "sea", 0xB9CCE6FF);
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // u turns x into an angle over one full turn. Every sine of a whole multiple of u
            // therefore repeats exactly across the width, as the noise does, so the left and right
            // edges meet.
            const double v = double(y) / h, u = 2 * kPi * x / w;
            // The sky reaches the horizon colour at 0.62 of the height, eased by a power of 1.5.
            Rgba p = Mix(top, horizon, std::pow(std::min(1.0, v / 0.62), 1.5));
            const double cloud = Fractal(x, y, w, h, 4, 4, seed);
            // Clouds appear only in the upper 45%, strongest at the top and fading toward 0.45.
            if (v < 0.45 && cloud > 0.58) p = Mix(p, {255, 255, 255, 255}, (cloud - 0.58) * 3.5 * (1 - v / 0.45));
            const double ridge = h * (0.47 - 0.06 * std::sin(3 * u + 1) - 0.03 * std::sin(7 * u) - 0.015 * std::sin(13 * u));
            // Below the ridge, the mountains fade from `far` toward the horizon colour.
            if (y > ridge) p = Mix(far, horizon, (y - ridge) / (h * 0.62 - ridge + 1) * 0.8);
            const double shore = h * (0.63 + 0.02 * std::sin(5 * u) + 0.015 * std::sin(11 * u + 2));
            if (y > shore) {
                // Sampling y·2 over a 2h-high area keeps the period but doubles the rows the
                // aspect rule gives, so the cloud puffs come out flatter.
                const double puff = Fractal(x, y * 2.0, w, 2.0 * h, 6, 3, seed + 1);
                p = Mix(sea, {255, 255, 255, 255}, 0.25 + 0.9 * (puff - 0.3));
                // A 2-pixel white line marks where the cloud sea meets the mountains.
                if (y < shore + 2) p = {255, 255, 255, 255};
            }
            c.Set(x, y, p);
        }
    return c.image;
}

// Drifting mist: white with soft alpha, periodic both ways.
TestImage DrawFog(const Json& spec) {
    const int w = Size(spec, "width", 640), h = Size(spec, "height", 480);
    const uint32_t seed = static_cast<uint32_t>(spec.IntOr("seed", 5));
    const Rgba colour = Palette(spec, "colour", 0xF4F8FFFF);
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double n = Fractal(x, y, w, h, 3, 4, seed);
            // Alpha rises from 0 at noise 0.35 to 255 at about 0.8.
            c.Set(x, y, WithAlpha(colour, std::clamp((n - 0.35) * 2.2, 0.0, 1.0) * 255));
        }
    return c.image;
}

// The title backdrop: a dusk sky with stars, a moon, and hills with a lone tree.
TestImage DrawTitle(const Json& spec) {
    const int w = Size(spec, "width", 640), h = Size(spec, "height", 480);
    const uint32_t seed = static_cast<uint32_t>(spec.IntOr("seed", 9));
    const Rgba top = Palette(spec, "top", 0x141A3CFF), low = Palette(spec, "low", 0xE08A5AFF);
    const Rgba hill = Palette(spec, "hill", 0x1E2A2EFF), hill2 = Palette(spec, "hill2", 0x2C3F3AFF);
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Mix clamps t, so below 0.8 of the height the sky is the low colour alone.
            Rgba p = Mix(top, low, std::pow(y / (h * 0.8), 2.2));
            // About 0.25% of the pixels in the upper 55% become stars. Their brightness comes from
            // a second hash with x and y swapped.
            if (Random01(x, y, seed) < 0.0025 && y < h * 0.55) p = Mix(p, {255, 250, 230, 255}, 0.5 + 0.5 * Random01(y, x, seed));
            const double u = double(x) / w;
            const double far = h * (0.7 - 0.06 * std::sin(u * 7 + 1) - 0.03 * std::sin(u * 19));
            const double near = h * (0.8 - 0.08 * std::sin(u * 4 + 2.5) - 0.02 * std::sin(u * 23));
            // Far hills are mostly the hill2 colour; the near hill replaces everything below its
            // line.
            if (y > far) p = Mix(hill2, p, 0.15);
            if (y > near) p = hill;
            c.Set(x, y, p);
        }
    // A crescent: the moon's disc less a disc beside it.
    const double mx = w * 0.78, my = h * 0.2, mr = h * 0.06;
    // Pixels inside the moon's disc but outside a smaller disc shifted right and up form the
    // crescent.
    for (int y = static_cast<int>(my - mr); y <= static_cast<int>(my + mr); ++y)
        for (int x = static_cast<int>(mx - mr); x <= static_cast<int>(mx + mr); ++x)
            if (std::hypot(x + 0.5 - mx, y + 0.5 - my) <= mr &&
                std::hypot(x + 0.5 - mx - mr * 0.45, y + 0.5 - my + mr * 0.25) > mr * 0.85)
                c.Set(x, y, {250, 240, 210, 255});
    // A lone tree on the near hill.
    const double tx = w * 0.22, ty = h * (0.8 - 0.08 * std::sin(0.22 * 4 + 2.5) - 0.02 * std::sin(0.22 * 23));
    // ty repeats the near hill's formula at u = 0.22, so the tree stands on that hill's line at x
    // = 0.22w. Both formulas must change together.
    c.Rect(static_cast<int>(tx - 3), static_cast<int>(ty - h * 0.1), 6, static_cast<int>(h * 0.1) + 2, hill);
    for (int k = 0; k < 5; ++k)
        c.Ellipse(tx + (k - 2) * h * 0.025, ty - h * 0.13 - (k % 2) * h * 0.03, h * 0.05, h * 0.04, hill);
    return c.image;
}

} // namespace

TestImage DrawImage(const Json& spec) {
    // A missing "draw" member gives "", which matches no kind and throws.
    const std::string kind = spec.StringOr("draw", "");
    if (kind == "tiles") return DrawTiles(spec);
    if (kind == "autotile") return DrawAutotile(spec);
    if (kind == "characters") return DrawCharacters(spec);
    if (kind == "face") return DrawFace(spec);
    if (kind == "shadow") return DrawShadow(spec);
    if (kind == "windowSkin") return DrawWindowSkin(spec);
    if (kind == "cursor") return DrawCursor(spec);
    if (kind == "pause") return DrawPauseCursor(spec);
    if (kind == "icon") return DrawIcon(spec);
    if (kind == "panorama") return DrawPanorama(spec);
    if (kind == "fog") return DrawFog(spec);
    if (kind == "title") return DrawTitle(spec);
    throw JsonError("JSON: unknown drawn image \"" + kind + "\"");
}

} // namespace tarn::test
