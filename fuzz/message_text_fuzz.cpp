// Text from outside (downloads, files, text entry) through the message codes: tokenize, expand, widen,
// strip, and a measuring render of the result.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/character_set.h"
#include "game_data_fuzz_setup.h"
#include "memory_files.h"
#include "presentation/message_codes.h"
#include "presentation/rich_text.h"
#include "presentation/stored_byte_codes.h"
#include "presentation/text_kit.h"
#include "shell/runtime.h"

namespace {

// Measures without fonts: every byte is 7 pixels; draws do nothing.
const tarn::TextKit& MeasuringKit() {
    static const tarn::TextKit kit{
        [](int, int, std::string_view, uint32_t, int, uint32_t, int) { return 0; },
        [](double, double, double, double, std::string_view, uint32_t, int, uint32_t, int) { return 0; },
        [](double, double, double, double, double, double, double, uint32_t, int, uint32_t, int, std::string_view) {
            return 0;
        },
        [](std::string_view text, int bytes, int, int) { return 7 * (bytes < 0 ? int(text.size()) : bytes); },
        [](int, int, int, int, int, int) { return 0; },
        [](double, double, double, double, double, double, double, int, int, int, int) { return 0; },
        [](int, int* w, int* h) {
            *w = *h = 0;
            return -1;
        },
        [](int) { return 0; },
        [](int) {},
        [](const std::array<int64_t, 17>&) {},
        [](int, int, int, int) { return 0; },
    };
    return kit;
}

tarn::Runtime& FuzzRuntime() {
    static tarn::Runtime& runtime = []() -> tarn::Runtime& {
        tarn::fuzz::QuietOnce();
        // The images the codes name (icons) are missing, as before, but found missing by a look-up in
        // memory rather than a walk of the scratch folder.
        tarn::fuzz::MemoryFiles::Install();
        static tarn::Runtime instance;
        tarn::InstallRuntime(&instance);
        tarn::SetTextKit(&MeasuringKit());
        // Every font entry is taken as made, so the render never creates a font.
        for (auto& slot : instance.fontIconCache.fontHandles)
            for (auto& edge : slot)
                for (std::vector<int>& list : edge)
                    list.assign(501, 1);
        instance.fontIconCache.iconHandles.assign(10, 0);
        instance.fontIconCache.iconWidths.assign(10000, 0);
        instance.fontIconCache.iconHeights.assign(10000, 0);
        return instance;
    }();
    return runtime;
}

} // namespace

// Input: character set, switches (bit 0 values only, bit 1 screen scale 2, bit 2 choice mode), then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    tarn::Runtime& runtime = FuzzRuntime();
    tarn::SetCharacterSetIndex(data[0] % 8);
    const uint8_t flags = data[1];
    runtime.ScreenScale = flags & 2 ? 2 : 1;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    std::vector<int32_t> tokens, positions;
    tarn::TokenizeMessageCodes(text, tokens, positions, flags & 1);
    if (tokens.size() != positions.size()) std::abort();
    for (size_t k = 0; k < positions.size(); ++k)
        if (positions[k] < 0 || static_cast<size_t>(positions[k]) >= text.size() ||
            (k > 0 && positions[k] <= positions[k - 1]))
            std::abort();

    const std::string expanded = tarn::ExpandMessageCodes(text, -1, -1, 1, flags & 1);
    const std::string widened = tarn::WidenMessageCodes(text);
    const std::string stripped = tarn::StripMessageCodesToLine(expanded);
    const std::string unescaped = tarn::UnescapeBackslashCode(widened);
    if (unescaped.size() > widened.size()) std::abort();

    for (const std::string* source : {&expanded, &widened, &text}) {
        tarn::RichText rich;
        rich.reloadColours = false;
        rich.choiceMode = flags & 4;
        rich.source = *source;
        int32_t width = 0, height = 0;
        rich.Measure(width, height);
        rich.instant = true;
        rich.Render(true, 1.0, 1.0, 0.0);
        rich.AdvanceTyping();
    }
    runtime.DebugLogText.clear();
    tarn::fuzz::ForgetReports();
    return 0;
}
