// RichText::Render: the layout walk over an expanded text, its control sequences, glyphs, icons, inline
// images and ruby, drawing through the text kit table or measuring the lines.
#include <algorithm>
#include <cmath>

#include "data/character_set.h"
#include "data/error_report.h"
#include "presentation/message_codes.h"
#include "presentation/rich_text.h"
#include "presentation/stored_byte_codes.h"
#include "presentation/text_kit.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Truncates toward zero, saturating out-of-range values at the int32 limits.
int32_t Trunc(double value) {
    if (!(value > -2147483648.0)) return INT32_MIN; // NaN too
    if (value >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// One render's working values and the settings it reads, with the walk's operations.
class Renderer {
public:
    // A Renderer lives for one Render call. Alignment, spacing, antialias, image percent and
    // instant mode start at their defaults each time, while pen, line and typing state live in the
    // RichText.
    Renderer(RichText& rich, bool draw, double zoomX, double zoomY, double angle)
        : r_(rich), rt_(CurrentRuntime()), kit_(CurrentTextKit()), cache_(rt_.fontIconCache), draw_(draw),
          zoomX_(zoomX), zoomY_(zoomY), angle_(angle) {}

    void Run();

private:
    // The byte length of the character at `at` (the game's code-page step), never past the text.
    size_t Step(size_t at) const {
        const std::string& text = r_.text;
        // A lead byte that is the last byte of the text counts as one byte, so the scan never
        // steps past the end.
        if (at + 1 < text.size() && IsLeadByte(static_cast<unsigned char>(text[at]), rule_)) return 2;
        return 1;
    }
    bool HasBytes(size_t count) const { return static_cast<size_t>(r_.scanPos) + count <= r_.text.size(); }
    int32_t Digits(int count) const { return ReadCodeDigits(r_.text, static_cast<size_t>(r_.scanPos), count); }
    // Skipped bytes are bytes the typing count does not pay for; Run adds skippedBytes to typed
    // when deciding how far to draw.
    void Pass(int count, bool skipped = true) {
        r_.scanPos += count;
        if (skipped) r_.skippedBytes += count;
    }

    bool ControlSequence(size_t prev);
    void TextCharacter(std::string_view ch);
    void EndLine();
    void PlaceImage(int handle, int32_t w, int32_t h, bool unsmoothed);
    void Ruby();
    void AfterPenCode() {
        // Up to behaviour version 202, pen codes count as items, which lets EndLine advance the
        // pen on a line holding only pen moves. A measuring render records the line after the
        // move.
        if (version_ <= 202) ++itemCount_;
        if (!draw_) r_.RecordLine(lineHeight_);
    }

    int32_t AlignOffset() const {
        if (static_cast<size_t>(r_.line) >= r_.lineRawWidths.size() || r_.line < 0) return 0;
        return Trunc((r_.maxRawLineWidth - r_.lineRawWidths[static_cast<size_t>(r_.line)]) * align_ * zoomX_ / 2.0);
    }
    int FontHandle(int32_t size) {
        // The cache is asked for the pixel size, so s_ 4 turns size 24 into 48.
        const int32_t pixel = size * s_ / 2;
        return cache_.GetFont(r_.fontSlot, pixel, r_.FontWeight(), r_.edge, aa_);
    }
    // Draws one glyph run at pen (px, py) where py already holds the vertical placement; shadow first.
    void DrawGlyphs(std::string_view glyphs, int handle, double px, double py, int32_t size, ColorValue fill);
    int DrawOne(std::string_view glyphs, int handle, double x, double y, ColorValue fill, ColorValue edge);
    int32_t MeasureGlyphs(std::string_view glyphs, int handle) const {
        return kit_.FontMeasureText(glyphs, static_cast<int>(glyphs.size()), handle, 0);
    }
    bool Visible(double left, double top, int32_t w, int32_t h) const {
        // In 64 bits: a glyph zoomed to the int range's end still has a margin added.
        const int64_t scale = rt_.ScreenScale;
        const int64_t tile2 = 2 * int64_t{rt_.DrawTileSize};
        return left > static_cast<double>(-(Trunc(w * zoomX_) + tile2) * scale) &&
               left < static_cast<double>(rt_.GameScreenWidth * scale) &&
               top > static_cast<double>(-(Trunc(h * zoomY_) + tile2) * scale) &&
               top < static_cast<double>(rt_.GameScreenHeight * scale);
    }

    RichText& r_;
    Runtime& rt_;
    const TextKit& kit_;
    FontIconCache& cache_;
    bool draw_;
    double zoomX_, zoomY_, angle_;
    LeadByteRule rule_ = CurrentLeadByteRule();
    int32_t version_ = 0;
    int32_t lineHeight_ = 0;
    int32_t spacing_ = 0;
    int32_t aa_ = 0;
    int32_t byteNarrowing_ = 0;
    bool hasLineSpacing_ = false;
    int32_t lineSpacing_ = 0;
    int32_t align_ = 0;
    bool instantOn_ = false;
    int32_t itemCount_ = 0;
    int32_t imagePercent_ = 100;
    // s_ scales layout and font sizes, and t_ scales the placement inside a line and half-size
    // images. Run sets both on every render.
    int32_t s_ = 2;
    int32_t t_ = 2;
};

void Renderer::Run() {
    // An empty source draws and measures nothing and leaves the line lists as they are.
    if (r_.source.empty()) return;
    // A new source or an emptied text restarts layout and typing; otherwise typing progress
    // carries over between renders.
    if (r_.source != r_.laidOutSource || r_.text.empty()) r_.Restart();
    const GameBasicInfo& info = rt_.gameBasicInfo;
    version_ = info.number(BehaviourVersion);
    // Before behaviour version 230, rotation is ignored.
    if (version_ < 230) angle_ = 0;
    zoomX_ *= cache_.fontPercent / 100.0;
    zoomY_ *= cache_.fontPercent / 100.0;
    // A colour reload also sizes each of slot 0's font handle lists to 80 entries. It rebuilds the
    // palette from the system database's type 12, one colour per data entry, with negative
    // channels raised to 0.
    if (r_.reloadColours) {
        r_.reloadColours = false;
        for (int edge = 0; edge <= 1; ++edge)
            for (std::vector<int>& list : cache_.fontHandles[0][static_cast<size_t>(edge)])
                list.resize(80, 0);
        r_.colours.clear();
        if (const Database* system = rt_.links.SysDataBase) {
            const int32_t count = system->GetDataCount(12);
            for (int32_t i = 0; i < count; ++i)
                r_.colours.push_back(GfxMakeColor(std::max(0, system->ReadInt(12, i, 0)),
                                                  std::max(0, system->ReadInt(12, i, 1)),
                                                  std::max(0, system->ReadInt(12, i, 2))));
        }
    }
    // Every render restarts layout from the first byte with colour 0, slot 0, no edge, the default
    // font size, and the default edge and shadow colours.
    r_.scanPos = r_.colour = r_.fontSlot = r_.edge = 0;
    r_.fontSize = r_.AdjustFontSize(rt_.systemState.defaultFontSize);
    r_.edgeColour = r_.shadowColour = -1;
    r_.penX = r_.penY = r_.line = 0;
    r_.skippedBytes = 0;
    cache_.GetFont(0, r_.fontSize, 5, 0, -1);
    aa_ = cache_.defaultAntiAlias;
    byteNarrowing_ = info.option(TextLayoutValue1);
    // Screen scale 2 gives s_ 4. At a font percent of 200 both values halve, giving 2. The floor
    // of 1 covers scale 0.
    s_ = 2 * rt_.ScreenScale;
    t_ = rt_.gameSystem.oldDataTextMode ? 2 : 2 * rt_.ScreenScale;
    if (cache_.fontPercent == 200) {
        s_ /= 2;
        t_ /= 2;
    }
    s_ = std::max(1, s_);
    t_ = std::max(1, t_);
    // RecordLine divides by layoutScale, turning these pen units back into game pixels.
    r_.layoutScale = s_;
    const bool codePageStep = info.option(CharacterSet) >= 6;
    if (codePageStep) rule_ = LeadByteRuleForCodePage(GameCodePage());

    while (static_cast<size_t>(r_.scanPos) < r_.text.size()) {
        // A running pause holds the walk just before its stop position.
        if (r_.pauseFrames > 0 && r_.pauseStopPos - 1 <= r_.scanPos) return;
        const size_t prev = static_cast<size_t>(r_.scanPos);
        r_.scanPos += static_cast<int32_t>(Step(prev));
        // Instant text pulls the typed count along with the scan, so later drawing renders keep
        // showing it.
        if (draw_ && instantOn_) r_.typed = std::max(r_.typed, static_cast<double>(r_.scanPos - r_.skippedBytes));
        // Drawing stops at the first character ending past the typed count: typed 5.7 with 3
        // skipped bytes draws characters ending at byte 8 or before. A measuring render walks the
        // whole text.
        if (draw_ && !instantOn_ && r_.scanPos > std::trunc(r_.typed) + r_.skippedBytes) return;
        // While waiting for a key, nothing past the wait position is laid out.
        if (r_.paused && r_.keyWaitPos < r_.scanPos) return;
        if (r_.text[prev] == '\x01') {
            // A cut-off control sequence ends this render.
            if (!ControlSequence(prev)) return;
        } else {
            TextCharacter(std::string_view(r_.text).substr(prev, static_cast<size_t>(r_.scanPos) - prev));
        }
    }
}

// False when the sequence is cut short by the end of the text: the render ends there.
bool Renderer::ControlSequence(size_t prev) {
    // A sequence is the 0x01 byte, a length byte and an op byte, followed by the op's payload; the
    // three header bytes are counted as skipped.
    if (prev + 3 > r_.text.size()) return false;
    r_.scanPos = static_cast<int32_t>(prev + 3);
    r_.skippedBytes += 3;
    const int op = static_cast<unsigned char>(r_.text[prev + 2]);
    const int length = static_cast<unsigned char>(r_.text[prev + 1]);
    auto need = [&](size_t count) { return HasBytes(count); };
    const int32_t percent = std::max(1, cache_.fontPercent);
    // Pen values are stored offset by 5000 and scaled back by the font percent: 5010 moves 10 at
    // 100% and 5 at 200%.
    auto penValue = [&] { return static_cast<int32_t>((int64_t{Digits(2)} - 5000) * 100 / percent); };
    switch (op) {
    case 1:
        TextCharacter("\\");
        break;
    case 2:
        if (!need(4)) return false;
        // With an empty palette the index becomes -1, which Colour draws as black.
        r_.colour = std::min(Digits(3), static_cast<int32_t>(r_.colours.size()) - 1);
        Pass(4);
        break;
    case 3: {
        // The expansion writes length 5 (two digits); length 4 carries one.
        const int digits = length == 4 ? 1 : 2;
        if (!need(static_cast<size_t>(digits) + 1)) return false;
        r_.fontSize = r_.AdjustFontSize(Digits(digits));
        lineHeight_ = std::max(lineHeight_, r_.fontSize);
        Pass(digits + 1);
        break;
    }
    case 4:
        if (!need(3)) return false;
        // This sets the line height outright, unlike a size change, which only raises it.
        lineHeight_ = Digits(2);
        Pass(3);
        break;
    case 5:
        r_.edge = 1;
        break;
    case 6:
        r_.edge = 0;
        break;
    case 7:
        if (!need(1)) return false;
        // The byte stores spacing plus 120. Spacing is taken off each advance as spacing * s_ / 2,
        // so byte 125 at s_ 2 narrows each character by 5.
        spacing_ = static_cast<unsigned char>(r_.text[static_cast<size_t>(r_.scanPos)]) - 120;
        Pass(1);
        break;
    case 9:
        Ruby();
        break;
    case 11:
        instantOn_ = false;
        break;
    case 12: {
        if (!need(4)) return false;
        int32_t value = Digits(3);
        // Values 0 and 65535 fall back to the system's string-picture speed. Only a drawing render
        // changes the speed.
        if (value == 0 || value == 65535) value = rt_.systemState.stringPictureSpeed;
        value = std::max(1, value);
        if (draw_) r_.speed = value;
        ++itemCount_;
        Pass(4);
        break;
    }
    case 14:
        // A pause is armed once per position for 16 frames. It holds Run from just after this code
        // until the frames run out.
        if (draw_ && r_.pauseStopPos < r_.scanPos) {
            r_.pauseStopPos = r_.scanPos + 1;
            r_.pauseFrames = 16;
        }
        break;
    case 15:
        // Choice windows never wait for a key. Otherwise the wait is set once per position, and
        // Run stops laying out past it.
        if (draw_ && r_.keyWaitPos < r_.scanPos && !r_.choiceMode) {
            r_.keyWaitPos = r_.scanPos;
            r_.paused = true;
        }
        break;
    case 16:
        if (draw_) r_.closeWhenShown = true;
        break;
    case 17:
        if (!need(2)) return false;
        r_.fontSlot = std::clamp(Digits(1), 0, 3);
        Pass(2);
        break;
    case 18:
        if (!need(2)) return false;
        hasLineSpacing_ = true;
        // The value is stored plus 1000, and EndLine uses it in place of the layout option's
        // spacing.
        lineSpacing_ = Digits(2) - 1000;
        Pass(2);
        break;
    case 19:
    case 20:
    case 21:
        // Ops 19, 20 and 21 give alignments 0, 1 and 2 for AlignOffset.
        align_ = op - 19;
        break;
    case 22:
    case 31: {
        if (!need(3)) return false;
        const int32_t n = Digits(3);
        Pass(3, false); // the icon's digits count as typed bytes
        const int handle = cache_.IconHandle(n);
        // A missing icon still consumes its digits and draws nothing.
        if (handle <= 0) break;
        const size_t at = static_cast<size_t>(n);
        // Sizes outside the cache's lists are 0, and both scale by the current image percent.
        const int32_t w = at < cache_.iconWidths.size() ? cache_.iconWidths[at] * imagePercent_ / 100 : 0;
        const int32_t h = at < cache_.iconHeights.size() ? cache_.iconHeights[at] * imagePercent_ / 100 : 0;
        // Op 31 draws with filtering off.
        PlaceImage(handle, w, h, op == 31);
        break;
    }
    case 23:
    case 34: {
        // The name and its "]" count as typed bytes.
        std::string name;
        while (static_cast<size_t>(r_.scanPos) < r_.text.size()) {
            const size_t at = static_cast<size_t>(r_.scanPos);
            const size_t step = Step(at);
            r_.scanPos += static_cast<int32_t>(step);
            if (step == 1 && r_.text[at] == ']') break;
            if (step == 1 && r_.text[at] == '\0')
                name += '\\';
            else
                name.append(r_.text, at, step);
        }
        // An empty name, as in a code closed at once, places nothing.
        if (name.empty()) break;
        // The image is loaded under its name with message codes removed.
        name = StripMessageCodes(std::move(name));
        rt_.graphicCache.LoadGraphic(name, 1, 1, 0);
        const int handle = rt_.graphicCache.WholeImageHandle(name);
        if (handle <= 0) break;
        int w = 0, h = 0;
        kit_.GfxGetSize(handle, &w, &h);
        PlaceImage(handle, w * imagePercent_ / 100, h * imagePercent_ / 100, op == 34);
        break;
    }
    case 24:
    case 25:
    case 28:
    case 29:
    case 30:
        if (!need(3)) return false;
        if (op == 24)
            r_.penX += penValue();
        else if (op == 25)
            r_.penY += penValue();
        else if (op == 30)
            r_.penY = penValue();
        else
            r_.penX = penValue();
        // Setting y at behaviour version 220 or later also clears the line height, so the next
        // line's height starts over.
        if (op == 30 && version_ >= 220) lineHeight_ = 0;
        Pass(3);
        AfterPenCode();
        break;
    case 26:
        aa_ = 1;
        break;
    case 27:
        aa_ = 0;
        break;
    case 32:
        instantOn_ = true;
        break;
    case 33:
        if (!need(3)) return false;
        // Digits 0 give -1, the same value as when no edge colour is set.
        r_.edgeColour = Digits(3) - 1;
        Pass(3);
        break;
    case 35:
        if (!need(3)) return false;
        // The font table holds edge widths 0..5.
        r_.edge = std::clamp(Digits(2), 0, FontIconCache::kEdges - 1);
        Pass(3);
        break;
    case 36:
        if (!need(3)) return false;
        r_.shadowColour = Digits(3) - 1;
        Pass(3);
        break;
    case 37:
        if (!need(3)) return false;
        imagePercent_ = Digits(3);
        Pass(3);
        break;
    default: // 8, 10, 13 and unknown ops: the length byte and op are laid out as a character
        TextCharacter(std::string_view(r_.text).substr(prev + 1, 2));
        break;
    }
    return true;
}

int Renderer::DrawOne(std::string_view glyphs, int handle, double x, double y, ColorValue fill, ColorValue edge) {
    // A rotation goes through the rotated call, unit zoom through the integer call at truncated
    // positions, and any other zoom through the scaled call. DrawGlyphs treats a result of -1 as a
    // failed draw.
    if (angle_ != 0) {
        return kit_.FontDrawTextRotated(x, y, zoomX_, zoomY_, 0.0, 0.0, angle_, fill, handle, edge, 0, glyphs);
    }
    if (zoomX_ == 1.0 && zoomY_ == 1.0) return kit_.FontDrawText(Trunc(x), Trunc(y), glyphs, fill, handle, edge, 0);
    return kit_.FontDrawTextScaled(x, y, zoomX_, zoomY_, glyphs, fill, handle, edge, 0);
}

// (px, py): the pen position of the glyphs inside the text, py with its placement in the line.
void Renderer::DrawGlyphs(std::string_view glyphs, int handle, double px, double py, int32_t size, ColorValue fill) {
    // The alignment offset is added after zoom, in screen pixels.
    const int32_t a = AlignOffset();
    double x, y;
    // A rotated run turns its offset from the text's origin (x, y) by the angle, and is drawn with
    // no visibility test.
    if (angle_ != 0) {
        const double lx = a + px * zoomX_, ly = py * zoomY_;
        x = r_.x + lx * std::cos(angle_) - ly * std::sin(angle_);
        y = r_.y + lx * std::sin(angle_) + ly * std::cos(angle_);
    } else {
        x = r_.x + a + Trunc(px * zoomX_);
        y = r_.y + py * zoomY_;
        // The test's top is penY + lineHeight - size: the glyph's top when it sits on the line's
        // bottom, with the caller's placement taken back out.
        const double top = r_.y + Trunc((py - (lineHeight_ - size) * t_ / 2 + lineHeight_ - size) * zoomY_);
        if (!Visible(x, top, size, size)) return;
    }
    const int32_t shadow = rt_.systemState.textShadowOffset;
    int result = 0;
    // A nonzero shadow offset first draws the run shifted by that offset, using the shadow colour
    // for both fill and edge.
    if (shadow != 0) {
        const ColorValue colour = r_.Colour(r_.shadowColour);
        result = DrawOne(glyphs, handle, x + shadow, y + shadow, colour, colour);
    }
    // A failure of either draw is reported once per text; only Restart clears drawFailureReported.
    if (DrawOne(glyphs, handle, x, y, fill, r_.Colour(r_.edgeColour)) == -1 || result == -1) {
        if (!r_.drawFailureReported) ReportError("Can't Draw Message.", r_.source, std::string(glyphs));
        r_.drawFailureReported = true;
    }
}

void Renderer::TextCharacter(std::string_view ch) {
    // A newline ends the line. A carriage return takes no space and is not counted as an item.
    if (ch.size() == 1 && ch[0] == '\n') {
        EndLine();
        return;
    }
    if (ch.size() == 1 && ch[0] == '\r') return;
    // Each character raises the line height to the current size, so the tallest character decides
    // the line.
    lineHeight_ = std::max(lineHeight_, r_.fontSize);
    const int handle = FontHandle(r_.fontSize);
    ++itemCount_;
    // The glyph sits at the line's bottom: (lineHeight - size) * t_ / 2 lowers a smaller glyph,
    // for example by 8 * 2 / 2 = 8 for size 16 in a 24 line at t_ 2.
    if (draw_)
        DrawGlyphs(ch, handle, r_.penX, r_.penY + (lineHeight_ - r_.fontSize) * t_ / 2, r_.fontSize,
                   r_.Colour(r_.colour));
    const int32_t bytes = static_cast<int32_t>(ch.size());
    // The advance is the measured width, plus 2 for a space drawn with an edge, less spacing * s_
    // / 2 and bytes * byteNarrowing * s_ / 4 in integer steps. Width 24, a 2-byte character,
    // narrowing 2 and s_ 2 give 24 - 2 = 22.
    r_.penX += MeasureGlyphs(ch, handle) + (r_.edge != 0 && ch == " " ? 2 : 0) - spacing_ * s_ / 2 -
               ((bytes * byteNarrowing_ * s_) / 2) / 2;
    if (!draw_) {
        r_.RecordLine(lineHeight_);
        // In a choice window the height list is resized to the choice count, at least 1, after
        // every character, which can cut or pad it.
        if (r_.choiceMode) r_.lineHeights.resize(static_cast<size_t>(std::max(1, rt_.gameSystem.choiceCount)), 0);
    }
}

void Renderer::EndLine() {
    // The pen moves down from behaviour version 203 on, or earlier once the render has counted an
    // item; itemCount_ is not reset per line.
    r_.penX = 0;
    if (version_ > 202 || itemCount_ > 0) {
        // From version 203 on, an empty line outside a choice window still takes the font size's
        // height.
        if (!r_.choiceMode && lineHeight_ == 0 && version_ > 202) lineHeight_ = r_.fontSize;
        r_.penY += lineHeight_ * s_ / 2;
    }
    // Line spacing is given for a 32-pixel tile and scaled to the tile size, capped at 32. Spacing
    // 8 at tile 16 and s_ 2 adds (8 * 16 / 32) * 2 / 2 = 4.
    const int32_t tile = std::min<int32_t>(rt_.gameBasicInfo.option(TileSize), 32);
    const size_t line = static_cast<size_t>(std::max(r_.line, 0));
    if (r_.choiceMode && r_.lineHeights.size() < line + 1) r_.lineHeights.resize(line + 1, 0);
    // Spacing is added only after a line whose recorded height is nonzero.
    if (line < r_.lineHeights.size() && r_.lineHeights[line] != 0) {
        if (hasLineSpacing_) {
            r_.penY += ((lineSpacing_ * s_ / 2) * tile) / 32;
        } else {
            const int32_t b = rt_.gameBasicInfo.option(r_.choiceMode ? TextLayoutValue3 : TextLayoutValue2);
            r_.penY += ((b * tile) / 32) * s_ / 2;
        }
    }
    ++r_.line;
    // A new line starts at the font size's height, or at 0 in a choice window, where the content
    // sets it.
    lineHeight_ = r_.choiceMode ? 0 : r_.fontSize;
    if (r_.lineHeights.size() < line + 2) r_.lineHeights.resize(line + 2, 0);
    // A measuring render gives the next line the font size in pen units until its characters
    // record their own height.
    if (!draw_) r_.lineHeights[line + 1] = r_.fontSize * s_ / 2;
}

void Renderer::PlaceImage(int handle, int32_t w, int32_t h, bool unsmoothed) {
    // An inline image raises the line height to its own height and sits on the line's bottom.
    lineHeight_ = std::max(lineHeight_, h);
    const bool halfFonts = cache_.fontPercent == 200;
    const int32_t scale = std::max(1, rt_.ScreenScale);
    if (draw_) {
        // Unsmoothed images draw with filter mode 0, and the smoothing setting is restored
        // afterwards.
        if (unsmoothed) kit_.GfxSetFilterMode(0);
        const int32_t a = AlignOffset();
        const double x = r_.x, y = r_.y, penX = r_.penX, penY = r_.penY;
        if (angle_ == 0) {
            if (Visible(x + Trunc(penX * zoomX_), y + Trunc((penY + lineHeight_ - h) * zoomY_), w, h)) {
                if (!halfFonts) {
                    const int32_t e = s_ == 4 ? h : 0;
                    kit_.GfxDrawImageStretched(Trunc(x + a + Trunc(penX * zoomX_)),
                                               Trunc(y + Trunc((penY + lineHeight_ - h) * zoomY_)),
                                               Trunc(x + a + Trunc((penX + w * s_ / 2) * zoomX_)),
                                               Trunc(y + Trunc((penY + lineHeight_ + e) * zoomY_)), handle, 1);
                } else {
                    kit_.GfxDrawImageStretched(Trunc(x + a + penX * zoomX_),
                                               Trunc(y + (penY + (lineHeight_ - 2 * h / t_) * t_ / 2) * zoomY_),
                                               Trunc(x + a + (penX + w * t_ / scale) * zoomX_),
                                               Trunc(y + (penY + lineHeight_ * t_ / 2) * zoomY_), handle, 1);
                }
            }
        } else {
            const double lx = a + penX * zoomX_;
            const double ly =
                halfFonts ? (penY + (lineHeight_ - 2 * h / t_) * t_ / 2) * zoomY_ : (penY + lineHeight_ - h) * zoomY_;
            kit_.GfxDrawImageRotatedXY(x + lx * std::cos(angle_) - ly * std::sin(angle_),
                                       y + lx * std::sin(angle_) + ly * std::cos(angle_), 0.0, 0.0, scale * zoomX_,
                                       scale * zoomY_, angle_, handle, 1, 0, 0);
        }
        if (unsmoothed) kit_.GfxSetFilterMode(rt_.SmoothingSetting);
    }
    // 2 / scale is integer division: scale 1 doubles w, scale 2 keeps it, and larger scales make
    // it 0.
    if (halfFonts) w *= 2 / scale;
    // The image advances the pen like a character, less the spacing.
    r_.penX += w * s_ / 2 - spacing_ * s_ / 2;
    ++itemCount_;
    if (!draw_) r_.RecordLine(lineHeight_);
}

void Renderer::Ruby() {
    // A ruby group reads base characters up to ',' and ruby characters up to ']', with each stop
    // byte included in the scan.
    lineHeight_ = std::max(lineHeight_, r_.fontSize);
    if (!draw_) r_.RecordLine(lineHeight_);
    const int32_t baseSize = r_.fontSize;
    const int32_t savedColour = r_.colour;
    const int32_t baseX = r_.penX;
    const std::string& text = r_.text;
    // Reads characters up to `stop` (or the end); a zero byte counts as a backslash.
    auto readUntil = [&](char stop, std::vector<std::string>& characters) {
        int32_t bytes = 0;
        while (static_cast<size_t>(r_.scanPos) < text.size()) {
            const size_t at = static_cast<size_t>(r_.scanPos);
            const size_t step = Step(at);
            r_.scanPos += static_cast<int32_t>(step);
            bytes += static_cast<int32_t>(step);
            if (step == 1 && text[at] == stop) break;
            characters.push_back(step == 1 && text[at] == '\0' ? std::string("\\") : text.substr(at, step));
        }
        return bytes;
    };
    std::vector<std::string> base, ruby;
    const int32_t baseBytes = readUntil(',', base);
    const int baseHandle = FontHandle(r_.fontSize);
    for (const std::string& ch : base) {
        if (draw_)
            DrawGlyphs(ch, baseHandle, r_.penX, r_.penY + (lineHeight_ - r_.fontSize) * t_ / 2, r_.fontSize,
                       r_.Colour(r_.colour));
        const int32_t width = MeasureGlyphs(ch, baseHandle);
        // Base characters advance like text but never by a negative amount, and the extra 2 for an
        // edged space does not apply.
        r_.penX += std::max(0, width - spacing_ * s_ / 2 - static_cast<int32_t>(ch.size()) * byteNarrowing_ * s_ / 4);
    }
    r_.fontSize = std::max(1, rt_.systemState.lineSpacing); // system value 23: the ruby size, at least 1
    readUntil(']', ruby);
    const int32_t n = static_cast<int32_t>(ruby.size());
    if (draw_ && n > 0) {
        const int handle = FontHandle(r_.fontSize);
        std::string whole;
        for (const std::string& ch : ruby)
            whole += ch;
        const int32_t wide = r_.penX - baseX;
        const int32_t rubyWidth = MeasureGlyphs(whole, handle);
        // The ruby is drawn one ruby line above the base glyphs.
        const double top = r_.penY + (lineHeight_ - baseSize) - r_.fontSize * s_ / 2;
        const int32_t savedLineHeight = lineHeight_;
        lineHeight_ = r_.fontSize; // the ruby's own top: no placement inside the line
        // Ruby wider than its base is drawn as one run centred over it. Otherwise each ruby
        // character is centred in an equal share: base width 48 and 2 characters give slots at 0
        // and 24, each 24 wide.
        if (rubyWidth > wide) {
            DrawGlyphs(whole, handle, (baseX + r_.penX) / 2 - rubyWidth / 2, top, r_.fontSize, r_.Colour(13));
        } else {
            for (int32_t i = 0; i < n; ++i) {
                const std::string& ch = ruby[static_cast<size_t>(i)];
                const int32_t width = MeasureGlyphs(ch, handle);
                DrawGlyphs(ch, handle, baseX + Trunc(static_cast<double>(wide) * i / n) + (wide / n - width) / 2, top,
                           r_.fontSize, r_.Colour(13));
            }
        }
        lineHeight_ = savedLineHeight;
    }
    // On a drawing render the ruby group counts as typed at once: typed is raised to the scan
    // position less the base bytes, and those bytes come off the skipped count.
    if (draw_) {
        r_.typed = std::max(r_.typed, static_cast<double>(r_.scanPos - baseBytes));
        r_.skippedBytes -= baseBytes;
    }
    // The colour and size in force before the group are restored.
    r_.colour = savedColour;
    r_.fontSize = baseSize;
    ++itemCount_;
    if (!draw_) r_.RecordLine(lineHeight_);
}

} // namespace

void RichText::Render(bool draw, double zoomX, double zoomY, double angle) {
    // Each call builds a fresh Renderer, so per-render settings start over while the RichText
    // keeps its layout and typing state.
    Renderer(*this, draw, zoomX, zoomY, angle).Run();
}

} // namespace tarn
