// A text kit that records the draws of rich text and the text-entry field (measuring and sizes go to the
// real kit), and a fixture with the builder's box font and a fresh Runtime.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "events/store_fixture.h"
#include "platform/text/font.h"
#include "platform/text/font_matcher.h"
#include "presentation/message_codes.h"
#include "presentation/rich_text.h"
#include "presentation/text_kit.h"
#include "support/font_file_writer.h"

namespace tarn::test {

struct KitCall {
    std::string op;   // "text", "scaled", "rotated", "image", "rotatedImage", "filter", "colors", "type", "entry"
    std::string text; // the glyphs drawn
    double x = 0, y = 0, x2 = 0, y2 = 0;
    uint32_t colour = 0, edgeColour = 0;
    int handle = 0;
    int value = 0;
    std::array<int64_t, 17> colours{};
};

inline KitCall MakeCall(std::string op, std::string text = {}, double x = 0, double y = 0, double x2 = 0, double y2 = 0,
                        uint32_t colour = 0, uint32_t edgeColour = 0, int handle = 0) {
    KitCall call;
    call.op = std::move(op);
    call.text = std::move(text);
    call.x = x;
    call.y = y;
    call.x2 = x2;
    call.y2 = y2;
    call.colour = colour;
    call.edgeColour = edgeColour;
    call.handle = handle;
    return call;
}

inline std::vector<KitCall>& RecordedKitCalls() {
    static std::vector<KitCall> calls;
    return calls;
}

// Answers -1 for draws of this text (a kit that cannot draw it).
inline std::string& FailingGlyphs() {
    static std::string glyphs;
    return glyphs;
}

inline const TextKit& RecordingTextKit() {
    static const TextKit kit{
        [](int x, int y, std::string_view text, uint32_t colour, int handle, uint32_t edge, int) {
            RecordedKitCalls().push_back(
                MakeCall("text", std::string(text), double(x), double(y), 0, 0, colour, edge, handle));
            return !FailingGlyphs().empty() && text == FailingGlyphs() ? -1 : 0;
        },
        [](double x, double y, double zx, double zy, std::string_view text, uint32_t colour, int handle, uint32_t edge,
           int) {
            RecordedKitCalls().push_back(MakeCall("scaled", std::string(text), x, y, zx, zy, colour, edge, handle));
            return 0;
        },
        [](double x, double y, double zx, double zy, double, double, double angle, uint32_t colour, int handle,
           uint32_t edge, int, std::string_view text) {
            KitCall call = MakeCall("rotated", std::string(text), x, y, zx, zy, colour, edge, handle);
            call.value = static_cast<int>(angle * 1000);
            RecordedKitCalls().push_back(call);
            return 0;
        },
        [](std::string_view text, int bytes, int handle, int vertical) {
            return FontMeasureText(text, bytes, handle, vertical);
        },
        [](int x1, int y1, int x2, int y2, int handle, int) {
            RecordedKitCalls().push_back(
                MakeCall("image", "", double(x1), double(y1), double(x2), double(y2), 0, 0, handle));
            return 0;
        },
        [](double x, double y, double, double, double sx, double sy, double, int handle, int, int, int) {
            RecordedKitCalls().push_back(MakeCall("rotatedImage", "", x, y, sx, sy, 0, 0, handle));
            return 0;
        },
        [](int handle, int* w, int* h) {
            // Fake images 900..999 are squares of (handle - 900) pixels.
            if (handle >= 900 && handle < 1000) {
                *w = *h = handle - 900;
                return 0;
            }
            return GfxGetSize(handle, w, h);
        },
        [](int mode) {
            KitCall call = MakeCall("filter");
            call.value = mode;
            RecordedKitCalls().push_back(call);
            return 0;
        },
        [](int type) {
            KitCall call = MakeCall("type");
            call.value = type;
            RecordedKitCalls().push_back(call);
        },
        [](const std::array<int64_t, 17>& colours) {
            KitCall call = MakeCall("colors");
            call.colours = colours;
            RecordedKitCalls().push_back(call);
        },
        [](int x, int y, int handle, int flag) {
            KitCall call = MakeCall("entry", "", double(x), double(y));
            call.handle = handle;
            call.value = flag;
            RecordedKitCalls().push_back(call);
            return 0;
        },
    };
    return kit;
}

// The font cache as the game's set-up would leave it for one anti-aliased face, without icons.
inline void PinFontCache(FontIconCache& cache, const std::string& face) {
    cache.faces.fill(face);
    cache.defaultFace = face;
    cache.charsets.fill(1);
    cache.plainFontType = kFontTypeAntialias;
    cache.edgeFontType = kFontTypeAntialiasEdge;
    cache.defaultAntiAlias = 1;
    cache.ResetFonts();
    cache.iconWidths.assign(10000, 0);
    cache.iconHeights.assign(10000, 0);
}

// A fresh Runtime (fake databases, recorded reports), the box font as the only font, text colour i of
// "SysDataBase" type 12 = (20 i, 0, 0) for i below 10 (15 colours; 13, the ruby's, is (0, 200, 0)), and
// the recording kit.
class RichTextFixture : public ::testing::Test {
protected:
    RichTextFixture() {
        boxPath = (fixture.recorder.folder() / "box.ttf").string();
        std::ofstream(boxPath, std::ios::binary) << WriteBoxFont("Tarn Box Face");
        FontUseOnlyFiles({boxPath});
        for (int32_t i = 0; i < 10; ++i)
            fixture.sysDataBase.WriteInt(12, i, 0, 20 * i);
        fixture.sysDataBase.SetDataCount(12, 15);
        fixture.sysDataBase.WriteInt(12, 13, 1, 200); // the ruby colour
        Runtime& rt = fixture.runtime;
        rt.gameBasicInfo.numbers[BehaviourVersion] = 10000;
        rt.systemState.defaultFontSize = 20;
        rt.systemState.lineSpacing = 10; // the ruby size
        PinFontCache(rt.fontIconCache, "Tarn Box Face");
        RecordedKitCalls().clear();
        FailingGlyphs().clear();
        SetTextKit(&RecordingTextKit());
    }
    ~RichTextFixture() override {
        SetTextKit(nullptr);
        FontDeleteAll();
        FontUseOnlyFiles({});
    }
    Runtime& rt() { return fixture.runtime; }
    // Expands `source`, measures it, then draws it with everything typed.
    RichText Show(const std::string& source, float x = 0, float y = 0) {
        RichText text(static_cast<int>(x), static_cast<int>(y));
        text.source = ExpandMessageCodes(source, -1, -1, 1, false);
        text.instant = true;
        text.Render(false, 1.0, 1.0, 0.0);
        RecordedKitCalls().clear();
        text.Render(true, 1.0, 1.0, 0.0);
        return text;
    }
    std::vector<KitCall> Calls(const std::string& op) const {
        std::vector<KitCall> out;
        for (const KitCall& call : RecordedKitCalls())
            if (call.op == op) out.push_back(call);
        return out;
    }
    // Slot, edge, anti-alias and pixel size of a font handle of the cache; -1s when it is none of them.
    std::array<int, 4> FontKey(int handle) const {
        const FontIconCache& cache = fixture.runtime.fontIconCache;
        for (int slot = 0; slot < FontIconCache::kSlots; ++slot)
            for (int edge = 0; edge < FontIconCache::kEdges; ++edge)
                for (int aa = 0; aa < 2; ++aa) {
                    const auto& list = cache.fontHandles[size_t(slot)][size_t(edge)][size_t(aa)];
                    for (size_t size = 0; size < list.size(); ++size)
                        if (list[size] == handle && handle > 0) return {slot, edge, aa, int(size)};
                }
        return {-1, -1, -1, -1};
    }

    StoreFixture fixture;
    std::string boxPath;
};

} // namespace tarn::test
