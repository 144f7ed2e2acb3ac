// TrueType writer: head, hhea, maxp, OS-independent cmap (format 4), hmtx, loca, glyf, name, post.
#include "support/font_file_writer.h"

#include <cstdint>
#include <map>
#include <vector>

namespace tarn::test {

namespace {

// Accumulates integers big-endian, the byte order TrueType uses; U8 keeps only the low byte of its
// argument.
struct Bytes {
    std::string data;
    void U8(unsigned v) { data += static_cast<char>(v & 0xFF); }
    void U16(unsigned v) {
        U8(v >> 8);
        U8(v);
    }
    // Stores the two's complement in 16 bits, so -100 becomes 0xFF9C.
    void S16(int v) { U16(static_cast<unsigned>(v) & 0xFFFF); }
    void U32(uint32_t v) {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    void Tag(const char* tag) { data.append(tag, 4); }
    void Pad4() {
        while (data.size() % 4)
            U8(0);
    }
};

// Sums the table as big-endian 32-bit words, with the last word zero-padded, wrapping modulo 2^32.
uint32_t Checksum(const std::string& table) {
    uint32_t sum = 0;
    for (size_t i = 0; i < table.size(); i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < table.size() ? static_cast<unsigned char>(table[i + k]) : 0u);
        sum += word;
    }
    return sum;
}

// One closed rectangle, clockwise as TrueType wants outer contours.
std::string BoxGlyph(int left, int bottom, int right, int top) {
    // Glyph header: one contour and the bounding box, followed by the end point of the contour and
    // an empty instruction list.
    Bytes g;
    g.S16(1); // one contour
    g.S16(left);
    g.S16(bottom);
    g.S16(right);
    g.S16(top);
    g.U16(3); // last point of the contour
    g.U16(0); // no instructions
    for (int i = 0; i < 4; ++i)
        g.U8(0x01); // on-curve points, coordinates as 16-bit deltas
    // The points run left-bottom, left-top, right-top, right-bottom, which is clockwise with y
    // pointing up.
    int xs[4] = {left, left, right, right};
    int ys[4] = {bottom, top, top, bottom};
    // Coordinates are deltas from the previous point, starting at 0: the xs 50, 50, 450, 450 are
    // written as 50, 0, 400, 0.
    int previous = 0;
    for (int x : xs) {
        g.S16(x - previous);
        previous = x;
    }
    previous = 0;
    for (int y : ys) {
        g.S16(y - previous);
        previous = y;
    }
    // Short loca offsets count 2-byte words, so every glyph needs an even length; a box comes out
    // at 34 bytes.
    if (g.data.size() % 2) g.U8(0);
    return g.data;
}

// Big-endian UTF-16 for ASCII text: a zero high byte, then the character.
std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += '\0';
        out += c;
    }
    return out;
}

} // namespace

std::string WriteBoxFont(const std::string& family) {
    // Glyphs: 0 .notdef, 1 space, 2..4 A..C, 5 あ.
    std::vector<std::string> glyphs = {"",
                                       "",
                                       BoxGlyph(50, 0, 450, 700),
                                       BoxGlyph(50, 0, 450, 700),
                                       BoxGlyph(50, 0, 450, 700),
                                       BoxGlyph(50, -100, 950, 750)};
    // Advance widths indexed by glyph, matching the glyph list above.
    std::vector<int> advances = {500, 500, 500, 500, 500, 1000};
    const unsigned glyphCount = static_cast<unsigned>(glyphs.size());
    std::map<std::string, std::string> tables;

    Bytes glyf, loca;
    for (const std::string& glyph : glyphs) {
        // Short loca stores offset / 2. The empty glyphs 0 and 1 share offset 0, which means no
        // outline; glyph 3 starts at 17, and the closing entry is 68.
        loca.U16(static_cast<unsigned>(glyf.data.size() / 2));
        glyf.data += glyph;
    }
    loca.U16(static_cast<unsigned>(glyf.data.size() / 2));
    tables["glyf"] = glyf.data;
    tables["loca"] = loca.data;

    Bytes head;
    head.U32(0x00010000);
    head.U32(0x00010000);
    // Zero while the table checksums are taken; it is patched after the whole file exists.
    head.U32(0); // checksum adjustment, set below
    head.U32(0x5F0F3CF5);
    head.U16(0x000B);
    head.U16(1000);
    for (int i = 0; i < 4; ++i)
        head.U32(0); // created, modified
    head.S16(0);
    // The font box, -100 to 750 high and 0 to 950 wide, encloses the あ box.
    head.S16(-100);
    head.S16(950);
    head.S16(750);
    head.U16(0);
    head.U16(8);
    head.S16(2);
    // indexToLocFormat 0 matches the halved loca offsets written above.
    head.S16(0); // short loca offsets
    head.S16(0);
    tables["head"] = head.data;

    Bytes hhea;
    hhea.U32(0x00010000);
    hhea.S16(800);
    hhea.S16(-200);
    hhea.S16(0);
    hhea.U16(1000);
    hhea.S16(0);
    hhea.S16(0);
    hhea.S16(950);
    hhea.S16(1);
    hhea.S16(0);
    hhea.S16(0);
    for (int i = 0; i < 4; ++i)
        hhea.S16(0);
    hhea.S16(0);
    // numberOfHMetrics covers every glyph, so each hmtx entry holds a full advance/bearing pair.
    hhea.U16(glyphCount);
    tables["hhea"] = hhea.data;

    Bytes maxp;
    maxp.U32(0x00010000);
    maxp.U16(glyphCount);
    // maxPoints 4 and maxContours 1 follow from the single-box glyphs.
    maxp.U16(4);
    maxp.U16(1);
    maxp.U16(0);
    maxp.U16(0);
    maxp.U16(2);
    for (int i = 0; i < 8; ++i)
        maxp.U16(0);
    tables["maxp"] = maxp.data;

    Bytes hmtx;
    for (unsigned i = 0; i < glyphCount; ++i) {
        hmtx.U16(static_cast<unsigned>(advances[i]));
        // Left side bearing 50 matches the boxes' left edge; the empty glyphs get 0.
        hmtx.S16(i >= 2 ? 50 : 0);
    }
    tables["hmtx"] = hmtx.data;

    // cmap format 4: space, A..C, あ, and the closing segment.
    struct Segment {
        unsigned start, end, firstGlyph;
    } segments[] = {{0x20, 0x20, 1}, {0x41, 0x43, 2}, {0x3042, 0x3042, 5}, {0xFFFF, 0xFFFF, 0}};
    const unsigned segCount = 4;
    Bytes sub;
    sub.U16(4);
    // Length is a 14-byte header, a 2-byte pad and four arrays of segCount words: 16 + 8 * 4 = 48.
    sub.U16(16 + segCount * 8);
    sub.U16(0);
    sub.U16(segCount * 2);
    sub.U16(8); // search range: 2 * 2^floor(log2(4))
    sub.U16(2);
    sub.U16(0);
    for (const auto& s : segments)
        sub.U16(s.end);
    sub.U16(0);
    for (const auto& s : segments)
        sub.U16(s.start);
    for (const auto& s : segments)
        sub.U16(s.start == 0xFFFF ? 1 : (s.firstGlyph - s.start) & 0xFFFF);
    // A zero idRangeOffset makes the delta apply directly, with no glyph array.
    for (unsigned i = 0; i < segCount; ++i)
        sub.U16(0);
    Bytes cmap;
    cmap.U16(0);
    cmap.U16(1);
    cmap.U16(3);
    cmap.U16(1);
    // The subtable follows the 4-byte cmap header and its one 8-byte encoding record.
    cmap.U32(12);
    cmap.data += sub.data;
    tables["cmap"] = cmap.data;

    std::vector<std::pair<unsigned, std::string>> names = {
        {1, Utf16(family)}, {2, Utf16("Regular")}, {4, Utf16(family + " Regular")}, {6, Utf16("TarnBoxFont")}};
    Bytes name, strings;
    name.U16(0);
    name.U16(static_cast<unsigned>(names.size()));
    // String storage starts after the 6-byte header and 12 bytes per record.
    name.U16(static_cast<unsigned>(6 + names.size() * 12));
    for (const auto& [id, text] : names) {
        name.U16(3);
        name.U16(1);
        // Windows platform, Unicode BMP encoding, US English, as the Utf16 strings are written.
        name.U16(0x409);
        name.U16(id);
        name.U16(static_cast<unsigned>(text.size()));
        name.U16(static_cast<unsigned>(strings.data.size()));
        strings.data += text;
    }
    tables["name"] = name.data + strings.data;

    Bytes post;
    post.U32(0x00030000);
    post.U32(0);
    post.S16(-100);
    post.S16(50);
    for (int i = 0; i < 5; ++i)
        post.U32(0);
    tables["post"] = post.data;

    // The file: offset table, table records in tag order, the tables 4-byte aligned.
    const unsigned count = static_cast<unsigned>(tables.size());
    Bytes file;
    file.U32(0x00010000);
    file.U16(count);
    // These search values hold for exactly nine tables: 16 * 8 = 128, log2 8 = 3, and rangeShift
    // 144 - 128 = 16.
    file.U16(128); // 16 * 2^floor(log2(9))
    file.U16(3);
    file.U16(count * 16 - 128);
    // The first table begins after the 12-byte offset table and nine 16-byte records, at 156,
    // already 4-aligned.
    uint32_t offset = 12 + 16 * count;
    std::string body;
    size_t headOffset = 0;
    // std::map visits the tags in ascending byte order, the order TrueType requires for table
    // records.
    for (const auto& [tag, table] : tables) {
        file.Tag(tag.c_str());
        file.U32(Checksum(table));
        file.U32(offset + static_cast<uint32_t>(body.size()));
        file.U32(static_cast<uint32_t>(table.size()));
        if (tag == "head") headOffset = offset + body.size();
        body += table;
        while (body.size() % 4)
            body += '\0';
    }
    file.data += body;
    // The whole-file sum, taken with the adjustment still zero, is subtracted from TrueType's
    // fixed constant and written big-endian into head bytes 8 to 11; head's own record checksum
    // keeps the zero-adjustment value.
    uint32_t adjustment = 0xB1B0AFBA - Checksum(file.data);
    for (int k = 0; k < 4; ++k)
        file.data[headOffset + 8 + static_cast<size_t>(k)] = static_cast<char>(adjustment >> (24 - 8 * k));
    return file.data;
}

} // namespace tarn::test
