// Font handles, styles shared between handles, glyph metrics and atlas places, and text drawing.
#include "platform/text/font.h"

#include "platform/system/handle.h"
#include "platform/text/character_step.h"
#include "platform/text/code_page.h"
#include "platform/text/font_matcher.h"
#include "platform/text/font_rasterizer.h"
#include "platform/text/gfx_glyph_backend.h"
#include "platform/text/glyph_atlas.h"
#include "platform/text/glyph_draw_backend.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarn {

namespace {

constexpr int kMaxFontSize = 1000; // a glyph must fit an atlas page
// Upper bound for the edge width: when bit 0 of the font type asks for an edge, CreateFontToHandle
// clamps the requested edge size into 1..16.
constexpr int kMaxEdge = 16;
// Once the glyph cache holds this many entries, Glyph drops all of them at once; each glyph is
// then measured and rasterised again on next use.
constexpr size_t kMaxGlyphEntries = 200000;

// Offsets of one coverage image from the pen position, plus the image's place in the atlas; a slot
// whose page is negative did not fit.
struct AtlasPart {
    int left = 0;
    int top = 0;
    AtlasSlot slot;
    bool ink = false; // the part has pixels (a placed slot is then expected)
};

// The advance is measured as soon as the entry is made, while the fill and edge images are placed
// only when EnsurePart first needs one of them.
struct GlyphEntry {
    int advance = 0;
    bool imaged = false; // fill and edge parts were made at least once
    AtlasPart fill;
    AtlasPart edge;
};

// One record per distinct FontStyle. A record's index in State::styles is the style id kept by
// Font and packed into glyph keys, and records are only appended, so ids stay valid.
struct StyleRecord {
    FontStyle style;
    std::unique_ptr<FontRasterizer> rasterizer;
};

// The style is an index into State::styles; the size is the clamped value that FontGetSize
// returns.
struct Font {
    int style = 0;
    int size = 0;
};

// Settings behind FontDefaultHandle; dirty means the default font must be created again on the
// next request, and a charset of -1 means none was given.
struct DefaultFont {
    int size = 16;
    int thickness = 6;
    int type = kFontTypeMono;
    std::string face;
    int charset = -1;
    int handle = -1;
    bool dirty = true;
};

// Glyph keys hold the style id in their high 32 bits and the code point in the low 32, so each
// style caches its glyphs apart.
struct State {
    std::map<int, Font> fonts;
    HandleSlots handles{HandleKind::Font};
    std::vector<StyleRecord> styles;
    std::unordered_map<uint64_t, GlyphEntry> glyphs;
    GlyphAtlas atlas{1024, 4};
    GlyphDrawBackend* backend = nullptr;
    DefaultFont defaults;
    int cacheSize = 300;
    FontStats stats;
    AtlasSlot solid;                                // a small fully covered square for rectangles
    std::unordered_map<uint32_t, char32_t> decoded; // game-text characters already converted
    // The code page that the decoded cache was filled for.
    CodePage decodedPage = CodePage::Cp932;
};

// Kept for the whole process: fonts hold FreeType faces, which must not be released at exit after
// the face table is gone.
State& GetState() {
    static auto* state = new State;
    return *state;
}

// Game text to code points, one character (one or two bytes) at a time with a cache, since the
// renderer measures and draws character by character.
std::vector<char32_t> DecodeGameText(std::string_view text) {
    State& state = GetState();
    CodePage page = GameCodePage();
    // The same byte keys stand for other characters in another code page, so the cache is emptied
    // when the game's page changes.
    if (page != state.decodedPage) {
        state.decoded.clear();
        state.decodedPage = page;
    }
    std::vector<char32_t> out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        // Bytes below 0x80 are taken as their own code points, without conversion or caching.
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        size_t length = CharacterLength(text, i, LeadByteRuleForCodePage(page));
        // A two-byte character keys as lead << 8 | trail, so bytes 0x81 0x40 key as 0x8140. Single
        // bytes key below 0x100, and two-byte keys start at 0x8000 because the lead is at least
        // 0x80, so the two kinds never collide.
        uint32_t key = length == 2 ? (uint32_t(lead) << 8) | static_cast<unsigned char>(text[i + 1]) : lead;
        auto found = state.decoded.find(key);
        if (found == state.decoded.end()) {
            std::string utf8;
            // A sequence that fails to convert, or that converts to anything other than exactly
            // one code point, is cached as U+FFFD and never converted again.
            char32_t value = 0xFFFD;
            if (TryCodePageToUtf8(text.substr(i, length), page, utf8)) {
                auto points = DecodeUtf8(utf8);
                if (points.size() == 1) value = points[0];
            }
            found = state.decoded.emplace(key, value).first;
        }
        out.push_back(found->second);
        i += length;
    }
    return out;
}

// Equal styles share one rasterizer and one glyph cache. On a failed open nothing is added and -1
// is returned.
int StyleFor(const FontStyle& style) {
    State& state = GetState();
    for (size_t i = 0; i < state.styles.size(); ++i) {
        if (state.styles[i].style == style) return static_cast<int>(i);
    }
    auto rasterizer = FontRasterizer::Open(style);
    if (!rasterizer) return -1;
    state.styles.push_back({style, std::move(rasterizer)});
    return static_cast<int>(state.styles.size()) - 1;
}

const Font* FindFont(int handle) {
    auto& fonts = GetState().fonts;
    auto it = fonts.find(handle);
    return it == fonts.end() ? nullptr : &it->second;
}

// The entry is measured without images (the false argument). The cap is checked before the lookup,
// so the returned reference holds until a later call clears the map.
GlyphEntry& Glyph(int style, char32_t codePoint) {
    State& state = GetState();
    if (state.glyphs.size() >= kMaxGlyphEntries) state.glyphs.clear(); // a bound on hostile text
    uint64_t key = (uint64_t(uint32_t(style)) << 32) | codePoint;
    auto it = state.glyphs.find(key);
    if (it != state.glyphs.end()) return it->second;
    GlyphEntry entry;
    entry.advance = state.styles[static_cast<size_t>(style)].rasterizer->Rasterize(codePoint, false).advance;
    return state.glyphs.emplace(key, entry).first->second;
}

// Control characters are skipped by both drawing and measuring, so they take no advance.
bool IsControl(char32_t c) {
    return c < 0x20 || c == 0x7F;
}

// An empty image leaves ink false and the slot empty. A failed allocation leaves a negative page
// and writes nothing, so EnsurePart returns null for that part.
void Place(AtlasPart& part, const CoverageImage& image) {
    State& state = GetState();
    part.left = image.left;
    part.top = image.top;
    part.ink = !image.Empty();
    part.slot = AtlasSlot{};
    if (!part.ink) return;
    part.slot = state.atlas.Allocate(image.width, image.height);
    if (part.slot.page >= 0) state.atlas.Write(part.slot, image.pixels.data());
}

// The atlas place of one part of a glyph, rasterising the glyph again when its page was recycled.
// Null when the part has no ink or does not fit the atlas.
const AtlasPart* EnsurePart(GlyphEntry& entry, int style, char32_t codePoint, bool edge) {
    State& state = GetState();
    AtlasPart& part = edge ? entry.edge : entry.fill;
    AtlasPart& other = edge ? entry.fill : entry.edge;
    // Fast path: the glyph has been imaged and the part either has no ink or its slot was not
    // recycled.
    if (entry.imaged && (!part.ink || state.atlas.Valid(part.slot))) return part.ink ? &part : nullptr;
    RasterGlyph raster = state.styles[static_cast<size_t>(style)].rasterizer->Rasterize(codePoint, true);
    ++state.stats.glyphsRasterized;
    const CoverageImage& wanted = edge ? raster.edge : raster.fill;
    const CoverageImage& otherImage = edge ? raster.fill : raster.edge;
    // The other part first, so that placing it cannot recycle the page of the part wanted now.
    if (!entry.imaged || (other.ink && !state.atlas.Valid(other.slot))) Place(other, otherImage);
    Place(part, wanted);
    entry.imaged = true;
    // Null here only means nothing is drawn; the caller still moves the pen by the advance.
    return part.ink && part.slot.page >= 0 ? &part : nullptr;
}

// The back end set for the fonts, else the graphics kit's while it runs, else none.
GlyphDrawBackend* GlyphBackend() {
    State& state = GetState();
    return state.backend ? state.backend : DefaultGlyphBackend();
}

// Hands the changed area of the slot's page to the back end, then draws from it. A back end that lost
// its copy of the page (its images were all deleted, the device was lost) fails the draw: the whole
// page is handed over again and the draw tried once more.
bool DrawFromAtlas(const AtlasSlot& slot, const GlyphQuad& quad, uint32_t colour) {
    State& state = GetState();
    GlyphDrawBackend* backend = GlyphBackend();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // On the retry, marking the whole page changed makes the upload below cover all of it.
        if (attempt == 1) state.atlas.MarkPageChanged(slot.page);
        AtlasRect changed = state.atlas.TakeChanged(slot.page);
        if (!changed.Empty())
            backend->UpdatePage(slot.page, state.atlas.PageSize(), state.atlas.PagePixels(slot.page), changed.x,
                                changed.y, changed.width, changed.height);
        if (backend->DrawGlyph(slot.page, slot.x, slot.y, slot.width, slot.height, quad, colour)) return true;
    }
    return false;
}

// Placement of a text: (x, y) is where the text's point (centreX, centreY) lands after scaling,
// and the text turns about it.
struct Transform {
    // cosA and sinA hold the cosine and sine of the angle, worked out once per text.
    double x, y, zoomX, zoomY, centreX, centreY, cosA, sinA;
    // Example: centre (10, 0), zoom 2, angle 0, x = 100 maps local (10, 0) to 100 and local (15,
    // 0) to 110.
    void Apply(double localX, double localY, float& outX, float& outY) const {
        double dx = (localX - centreX) * zoomX;
        double dy = (localY - centreY) * zoomY;
        outX = static_cast<float>(x + dx * cosA - dy * sinA);
        outY = static_cast<float>(y + dx * sinA + dy * cosA);
    }
};

// Returns -1 for an unknown handle, a non-finite transform or any failed draw. It returns 0
// without drawing when there is no back end.
int DrawCodePoints(const std::vector<char32_t>& text, const Transform& transform, uint32_t colour, int handle,
                   uint32_t edgeColour) {
    State& state = GetState();
    const Font* font = FindFont(handle);
    if (!font) return -1;
    if (!GlyphBackend()) return 0;
    // A position, zoom or angle that is not a number would make quads of nothing.
    for (double value : {transform.x, transform.y, transform.zoomX, transform.zoomY, transform.centreX,
                         transform.centreY, transform.cosA, transform.sinA})
        if (!std::isfinite(value)) return -1;
    int style = font->style;
    // A style with an edge also runs pass 0, which draws only the edge images.
    bool hasEdge = state.styles[static_cast<size_t>(style)].style.edge > 0;
    state.atlas.BeginUse();
    bool ok = true;
    // All edges first, then all glyphs, so no edge covers a neighbouring glyph.
    for (int pass = hasEdge ? 0 : 1; pass < 2; ++pass) {
        bool edge = pass == 0;
        // The pen moves in unscaled local units; zoom and rotation come from the transform alone.
        double penX = 0;
        for (char32_t c : text) {
            if (IsControl(c)) continue;
            GlyphEntry& entry = Glyph(style, c);
            int advance = entry.advance;
            const AtlasPart* part = EnsurePart(entry, style, c, edge);
            if (part) {
                double left = penX + part->left;
                double top = part->top;
                double right = left + part->slot.width;
                double bottom = top + part->slot.height;
                GlyphQuad quad;
                transform.Apply(left, top, quad.x[0], quad.y[0]);
                transform.Apply(right, top, quad.x[1], quad.y[1]);
                transform.Apply(right, bottom, quad.x[2], quad.y[2]);
                transform.Apply(left, bottom, quad.x[3], quad.y[3]);
                ok &= DrawFromAtlas(part->slot, quad, edge ? edgeColour : colour);
                ++state.stats.glyphsDrawn;
            }
            // The advance is added even when nothing was drawn, so spaces and glyphs that did not
            // fit keep their spacing.
            penX += advance;
        }
    }
    // One failed glyph makes the result -1, but the glyphs after it are still drawn.
    return ok ? 0 : -1;
}

int MeasureCodePoints(const std::vector<char32_t>& text, int handle) {
    const Font* font = FindFont(handle);
    if (!font) return -1;
    // The sum is kept in 64 bits and clamped to INT_MAX, so a very long text cannot overflow.
    int64_t width = 0;
    for (char32_t c : text) {
        if (!IsControl(c)) width += Glyph(font->style, c).advance;
    }
    return static_cast<int>(std::min<int64_t>(width, INT_MAX));
}

Transform Plain(double x, double y, double zoomX = 1.0, double zoomY = 1.0) {
    // No centre and no rotation, so the local origin lands on (x, y).
    return {x, y, zoomX, zoomY, 0.0, 0.0, 1.0, 0.0};
}

std::string_view Prefix(std::string_view text, int byteCount) {
    // A negative count, or one not below the size, means the whole text; "abcdef" with 3 gives
    // "abc".
    if (byteCount >= 0 && static_cast<size_t>(byteCount) < text.size())
        return text.substr(0, static_cast<size_t>(byteCount));
    return text;
}

} // namespace

void SetGlyphDrawBackend(GlyphDrawBackend* backend) {
    State& state = GetState();
    state.backend = backend;
    // Every page is marked changed, so the new back end receives the whole atlas on its next
    // draws.
    state.atlas.MarkAllChanged();
}

GlyphDrawBackend* GetGlyphDrawBackend() {
    return GetState().backend;
}

int CreateFontToHandle(std::string_view face, int size, int thickness, int fontType, int charset, int edgeSize,
                       int italic, int reuseHandle) {
    State& state = GetState();
    // A size below 1 takes the default size, then any size is clamped into 1..1000. Any font-type
    // bit other than bit 0 turns on antialiasing, and bit 0 adds an edge, so type 3 gives both.
    if (size < 1) size = state.defaults.size;
    size = std::clamp(size, 1, kMaxFontSize);
    if (thickness < 0) thickness = state.defaults.thickness;
    std::string faceUtf8 = GameTextToUtf8(face.empty() ? std::string_view(state.defaults.face) : face);
    // An empty face uses the default face, and also the default charset unless a charset was
    // given.
    if (face.empty() && charset < 0) charset = state.defaults.charset;
    bool found = false;
    FontFaceFile file = FontResolveFace(faceUtf8, charset, &found);
    // A face that cannot be resolved fails before any style or handle is taken.
    if (!found || file.path.empty()) return -1;
    FontFaceFile fallback = FontResolveLanguageFace(FontLanguageForCharset(charset));
    FontStyle style;
    style.path = file.path;
    style.index = file.index;
    style.fallbackPath = fallback.path;
    style.fallbackIndex = fallback.index;
    style.size = size;
    style.thickness = std::min(thickness, 9);
    style.antialias = (fontType & ~1) != 0;
    style.edge = (fontType & 1) ? std::clamp(edgeSize, 1, kMaxEdge) : 0;
    style.italic = italic != 0;
    int styleId = StyleFor(style);
    if (styleId < 0) return -1;
    // The deleter is registered once, by a static initialiser, on the first font made.
    static const bool registered = (RegisterHandleDeleter(HandleKind::Font, FontDelete), true);
    (void)registered;
    int handle = reuseHandle;
    // reuseHandle keeps its number only while it names a live font; otherwise a new handle is
    // acquired. Either way the entry is overwritten.
    if (!state.fonts.count(handle)) handle = state.handles.Acquire();
    if (handle < 0) return -1;
    state.fonts[handle] = Font{styleId, size};
    return handle;
}

int FontDelete(int handle) {
    State& state = GetState();
    // An unknown handle returns -1 and releases nothing.
    if (!state.fonts.erase(handle)) return -1;
    state.handles.Release(handle);
    return 0;
}

int FontDeleteAll() {
    State& state = GetState();
    state.fonts.clear();
    state.handles.ReleaseAll();
    // Styles and cached glyphs stay; only the default handle is marked for rebuilding.
    state.defaults.dirty = true;
    return 0;
}

// The atlas is shared by all fonts and recycles least recently used pages, which serves the purpose
// of a per-font glyph count; the value is kept so that callers can set it as they always do.
int FontSetCacheSize(int glyphsPerFont) {
    GetState().cacheSize = std::max(1, glyphsPerFont);
    return 0;
}

bool FontIsLive(int handle) {
    return FindFont(handle) != nullptr;
}

int FontGetSize(int handle) {
    const Font* font = FindFont(handle);
    return font ? font->size : -1;
}

int FontGetAscent(int handle) {
    const Font* font = FindFont(handle);
    // The ascent comes from the style's rasterizer, so fonts sharing a style report the same
    // value.
    return font ? GetState().styles[static_cast<size_t>(font->style)].rasterizer->Ascent() : -1;
}

int FontMeasureText(std::string_view text, int byteCount, int handle, int) {
    return MeasureCodePoints(DecodeGameText(Prefix(text, byteCount)), handle);
}

int FontMeasureTextUtf8(std::string_view utf8, int handle) {
    return MeasureCodePoints(DecodeUtf8(utf8), handle);
}

int FontDrawText(int x, int y, std::string_view text, uint32_t colour, int handle, uint32_t edgeColour, int) {
    return DrawCodePoints(DecodeGameText(text), Plain(x, y), colour, handle, edgeColour);
}

int FontDrawTextScaled(double x, double y, double zoomX, double zoomY, std::string_view text, uint32_t colour,
                       int handle, uint32_t edgeColour, int) {
    return DrawCodePoints(DecodeGameText(text), Plain(x, y, zoomX, zoomY), colour, handle, edgeColour);
}

int FontDrawTextRotated(double x, double y, double zoomX, double zoomY, double centreX, double centreY, double angle,
                        uint32_t colour, int handle, uint32_t edgeColour, int, std::string_view text) {
    // At angle 0 local (0, 0) maps to x + centreX*zoomX - centreX*zoomX = x, so (x, y) places the
    // text's origin as Plain does, and rotation turns it about the centre point.
    Transform transform{x + centreX * zoomX, y + centreY * zoomY, zoomX, zoomY, centreX, centreY,
                        std::cos(angle),     std::sin(angle)};
    return DrawCodePoints(DecodeGameText(text), transform, colour, handle, edgeColour);
}

int FontDrawTextUtf8(double x, double y, std::string_view utf8, uint32_t colour, int handle, uint32_t edgeColour) {
    return DrawCodePoints(DecodeUtf8(utf8), Plain(x, y), colour, handle, edgeColour);
}

void FontSetDefaultSize(int size) {
    DefaultFont& d = GetState().defaults;
    // Sizes below 1 and unchanged sizes are ignored, so the default font is not rebuilt for
    // nothing.
    if (size < 1 || size == d.size) return;
    d.size = std::min(size, kMaxFontSize);
    d.dirty = true;
}

void FontSetDefaultThickness(int thickness) {
    DefaultFont& d = GetState().defaults;
    if (thickness < 0 || thickness == d.thickness) return;
    d.thickness = std::min(thickness, 9);
    d.dirty = true;
}

void FontSetDefaultFace(std::string_view face, int charset) {
    DefaultFont& d = GetState().defaults;
    // A new face always marks the default dirty, even when it equals the old one.
    d.face = std::string(face);
    d.charset = charset;
    d.dirty = true;
}

void FontSetDefaultType(int fontType) {
    DefaultFont& d = GetState().defaults;
    if (fontType == d.type) return;
    d.type = fontType;
    d.dirty = true;
}

int FontGetDefaultSize() {
    return GetState().defaults.size;
}
int FontGetDefaultType() {
    return GetState().defaults.type;
}

int FontDefaultHandle() {
    State& state = GetState();
    DefaultFont& d = state.defaults;
    // The font is kept while it is clean and still live; otherwise it is made again, reusing the
    // old handle number when that handle is still live.
    if (!d.dirty && FindFont(d.handle)) return d.handle;
    int made = CreateFontToHandle(d.face, d.size, d.thickness, d.type, d.charset, 1, 0, d.handle);
    d.handle = made;
    // A result of 0 or -1 leaves the default dirty, so the next call tries again.
    d.dirty = made <= 0;
    return made;
}

int FontDrawDefaultText(int x, int y, std::string_view text, uint32_t colour, uint32_t edgeColour) {
    return FontDrawText(x, y, text, colour, FontDefaultHandle(), edgeColour);
}

int FontMeasureDefaultText(std::string_view text, int byteCount) {
    return FontMeasureText(text, byteCount, FontDefaultHandle());
}

int FontDrawFormatted(int x, int y, uint32_t colour, const char* format, ...) {
    std::vector<char> buffer(256);
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf consumes args, so the copy is kept for a second pass when the text does
    // not fit the 256 bytes.
    va_copy(copy, args);
    int length = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    // The buffer is grown to length + 1 for the terminator; a negative length (format error)
    // returns -1 below.
    if (length >= static_cast<int>(buffer.size())) {
        buffer.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, copy);
    }
    va_end(copy);
    if (length < 0) return -1;
    return FontDrawDefaultText(x, y, std::string_view(buffer.data(), static_cast<size_t>(length)), colour);
}

int FontDrawSolidRect(double x, double y, double width, double height, uint32_t colour) {
    State& state = GetState();
    if (!GlyphBackend()) return 0;
    if (width <= 0 || height <= 0) return 0;
    state.atlas.BeginUse();
    // The 4x4 covered square is allocated once and made again whenever its page has been recycled.
    if (!state.atlas.Valid(state.solid)) {
        static const uint8_t kFull[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                          255, 255, 255, 255, 255, 255, 255, 255};
        state.solid = state.atlas.Allocate(4, 4);
        if (state.solid.page < 0) return -1;
        state.atlas.Write(state.solid, kFull);
    }
    float left = static_cast<float>(x), top = static_cast<float>(y);
    float right = static_cast<float>(x + width), bottom = static_cast<float>(y + height);
    GlyphQuad quad{{left, right, right, left}, {top, top, bottom, bottom}};
    // The inner texels only, so a linear filter never reaches the padding.
    AtlasSlot inner = state.solid;
    inner.x += 1;
    inner.y += 1;
    inner.width = inner.height = 2;
    return DrawFromAtlas(inner, quad, colour) ? 0 : -1;
}

void FontSetAtlasLimits(int pageSize, int maxPages) {
    State& state = GetState();
    // The new atlas invalidates every slot, so the solid square is reset and each glyph is marked
    // unimaged, which makes EnsurePart rasterise and place it again.
    state.atlas = GlyphAtlas(pageSize, maxPages);
    state.solid = AtlasSlot{};
    for (auto& [key, entry] : state.glyphs)
        entry.imaged = false;
}

FontStats FontGetStats() {
    State& state = GetState();
    FontStats stats = state.stats;
    // Atlas counts and the live font count are read at call time; the other counters accumulate in
    // state.stats.
    stats.recycledPages = state.atlas.RecycledPages();
    stats.atlasPages = state.atlas.PageCount();
    stats.liveFonts = static_cast<int>(state.fonts.size());
    return stats;
}

} // namespace tarn
