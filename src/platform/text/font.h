// The kit's fonts: font handles made from a face name, size, thickness, type, character set and edge;
// measuring and drawing game text with them; the default font; the shared glyph atlas.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarn {

// Font types: 0 monochrome, 1 monochrome with edge, 0x22 anti-aliased, 0x23 anti-aliased with edge.
// Bit 0 asks for the edge; any other bit for anti-aliasing.
constexpr int kFontTypeMono = 0;
constexpr int kFontTypeMonoEdge = 1;
constexpr int kFontTypeAntialias = 0x22;
constexpr int kFontTypeAntialiasEdge = 0x23;

// Makes a font and returns its handle (> 0), or -1 when no face can be loaded. `face` is in the
// game's code page (empty: the default face); `size` is the cell height in pixels (below 1: the
// default size); thickness 0..9 (below 0: the default); `edgeSize` is the edge width of the edge
// types (below 1: 1). A live `reuseHandle` is remade in place and returned.
int CreateFontToHandle(std::string_view face, int size, int thickness, int fontType, int charset = -1,
                       int edgeSize = -1, int italic = 0, int reuseHandle = -1);
int FontDelete(int handle); // 0, or -1 for a handle that is not live
int FontDeleteAll();        // every font, the default font's included
int FontSetCacheSize(int glyphsPerFont);
bool FontIsLive(int handle);
int FontGetSize(int handle);   // the cell height, -1 for a bad handle
int FontGetAscent(int handle); // pixels from the cell top to the baseline, -1 for a bad handle

// Width in pixels of the first `byteCount` bytes of game text (below 0: all of it); -1 for a bad
// handle. `vertical` is accepted for the calls' shape; text is always laid out across.
int FontMeasureText(std::string_view text, int byteCount, int handle, int vertical = 0);
int FontMeasureTextUtf8(std::string_view utf8, int handle);

// Draw game text with its cell's top-left corner at (x, y): the edge (for the edge types) in
// `edgeColour` under the glyphs in `colour` (0xRRGGBB). 0 on success, -1 for a bad handle or a
// failed draw. Control characters take no room and draw nothing.
int FontDrawText(int x, int y, std::string_view text, uint32_t colour, int handle, uint32_t edgeColour = 0,
                 int vertical = 0);
int FontDrawTextScaled(double x, double y, double zoomX, double zoomY, std::string_view text, uint32_t colour,
                       int handle, uint32_t edgeColour = 0, int vertical = 0);
// Scaled by zoom and turned by `angle` radians (clockwise on screen) about the point (centreX,
// centreY) of the unscaled text; that point lies at (x + centreX * zoomX, y + centreY * zoomY).
int FontDrawTextRotated(double x, double y, double zoomX, double zoomY, double centreX, double centreY, double angle,
                        uint32_t colour, int handle, uint32_t edgeColour, int vertical, std::string_view text);
int FontDrawTextUtf8(double x, double y, std::string_view utf8, uint32_t colour, int handle, uint32_t edgeColour = 0);

// The default font, used by the default-text operations and the text-entry field: made on demand
// from the settings below (size 16, thickness 6, type 0, the default face, any character set).
void FontSetDefaultSize(int size);
void FontSetDefaultThickness(int thickness);
void FontSetDefaultFace(std::string_view face, int charset);
void FontSetDefaultType(int fontType);
int FontGetDefaultSize();
int FontGetDefaultType();
int FontDefaultHandle(); // -1 when it cannot be made
int FontDrawDefaultText(int x, int y, std::string_view text, uint32_t colour, uint32_t edgeColour = 0);
int FontMeasureDefaultText(std::string_view text, int byteCount);
int FontDrawFormatted(int x, int y, uint32_t colour, const char* format, ...) __attribute__((format(printf, 4, 5)));

// A filled rectangle in `colour` through the glyph back end (for the text-entry field's cursor,
// underline and backgrounds). 0 on success.
int FontDrawSolidRect(double x, double y, double width, double height, uint32_t colour);

// The glyph atlas: page size and page count (drops every cached glyph image).
void FontSetAtlasLimits(int pageSize, int maxPages);
struct FontStats {
    int64_t glyphsRasterized = 0; // glyph images made since the start
    int64_t glyphsDrawn = 0;      // glyph quads handed to the back end
    int recycledPages = 0;
    int atlasPages = 0;
    int liveFonts = 0; // font handles not yet deleted, the default font's included
};
FontStats FontGetStats();

} // namespace tarn
