// FontIconCache: font set-up with the default face chain, font handles on demand, and the text icons.
#include "presentation/font_icon_cache.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "data/character_set.h"
#include "data/database.h"
#include "data/error_report.h"
#include "data/game_basic_info.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/files/file_stream.h"
#include "platform/graphics/gfx.h"
#include "platform/system/handle.h"
#include "platform/text/code_page.h"
#include "platform/text/font.h"
#include "platform/text/font_matcher.h"
#include "presentation/graphic_cache.h"
#include "presentation/message_codes.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// The default face chains by character-set byte; names in UTF-8, turned into the set's code page.
struct FaceChain {
    // The font character set passed on, which is not always the byte that chose the chain.
    int charset;
    std::vector<const char*> names;
};

// Bytes 2 to 7 each give a character set and faces to try in order; any other byte gives set 1 and
// no faces.
FaceChain ChainFor(int b) {
    switch (b) {
    case 2:
        return {2, {"Malgun Gothic", "Batang", "Gulim", "Malgun Gothic"}};
    case 3:
        return {3, {"Microsoft JhengHei", "微軟正黑體", "PMingLiu", "新細明體", "Microsoft JhengHei"}};
    case 4:
        return {4,
                {"Microsoft YaHei", "黑体", "SimHei", "KaiTi", "楷体", "SimSun", "宋体", "SimSun-ExtB", "中易宋体",
                 "Microsoft YaHei"}};
    case 5:
        return {0, {"Arial", "Segoe UI", "Times New Roman", "MS Serif", "System", "Arial"}};
    case 6:
        return {5, {"Segoe UI", "Times New Roman", "MS Serif", "Arial"}};
    case 7:
        return {6, {"Segoe UI", "Times New Roman", "MS Serif", "Arial"}};
    default:
        return {1, {}};
    }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // Compares byte by byte through tolower on unsigned char, so only single-byte letters fold.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether `name` is "icon", one to `maxDigits` characters and ".png" (any case); the characters are
// given back.
bool MatchesIconName(const std::string& name, size_t maxDigits, std::string& digits) {
    // Needs at least 9 characters: the 4-character prefix, the 4-character extension and one in
    // between. Characters between are not checked to be digits.
    if (name.size() < 9 || !EqualsIgnoringCase(std::string_view(name).substr(0, 4), "icon") ||
        !EqualsIgnoringCase(std::string_view(name).substr(name.size() - 4), ".png"))
        return false;
    digits = name.substr(4, name.size() - 8);
    return !digits.empty() && digits.size() <= maxDigits;
}

} // namespace

std::vector<std::pair<std::string, int32_t>> MatchIconFiles(std::vector<std::string> names) {
    // Names are sorted first. Up-to-3-character numbers come first, then 4-character ones of 1000
    // or more; so "icon0012.png" is dropped, while "icon012.png" gives 12.
    std::sort(names.begin(), names.end());
    std::vector<std::pair<std::string, int32_t>> found;
    std::string digits;
    for (const std::string& name : names)
        if (MatchesIconName(name, 3, digits)) found.emplace_back(name, ReadDecimal(digits, 0));
    for (const std::string& name : names)
        if (MatchesIconName(name, 4, digits) && ReadDecimal(digits, 0) >= 1000)
            found.emplace_back(name, ReadDecimal(digits, 0));
    return found;
}

void FontIconCache::Setup() {
    const GameBasicInfo& info = CurrentRuntime().gameBasicInfo;
    for (size_t slot = 0; slot < faces.size(); ++slot)
        faces[slot] = info.string(GameFontName0 + static_cast<int>(slot));
    FontSetDefaultSize(10);
    FontSetDefaultThickness(5);
    const int b = info.option(CharacterSet);
    int c = 0;
    // Bytes of 8 or more keep the current default face and use set 0.
    if (b < 8) {
        const FaceChain chain = ChainFor(b);
        c = chain.charset;
        std::vector<std::string> names;
        // Bytes 0 and 1 try the translated default name, then one fixed face; other bytes convert
        // the chain's UTF-8 names into the set's code page.
        if (b <= 1) {
            names = {Translate(kMsgDefaultFontName), "Meiryo UI"};
        } else {
            const CodePage codePage = CodePageForCharacterSet(b);
            for (const char* name : chain.names)
                names.push_back(Utf8ToCodePage(name, codePage));
        }
        // Each further name replaces the current one only while the current one is not installed.
        defaultFace = names.front();
        // When no name is installed, the last one is kept.
        for (size_t k = 1; k < names.size(); ++k)
            if (!FontNameExists(defaultFace, -1)) defaultFace = names[k];
    }
    FontSetDefaultFace(defaultFace, c);
    for (std::string& face : faces)
        if (face.empty()) face = defaultFace;
    // -1 marks a slot whose set is not yet chosen; ResetFonts drops any handles made with the old
    // faces.
    charsets.fill(-1);
    ResetFonts();
    fontPercent = 100;
    // Smoothing 0 is antialiased, 1 is mono, 2 is mono at 200 percent; other values keep the
    // previous types, and 2 keeps the previous default antialias.
    switch (info.option(FontSmoothing)) {
    case 0:
        plainFontType = kFontTypeAntialias;
        edgeFontType = kFontTypeAntialiasEdge;
        defaultAntiAlias = 1;
        break;
    case 1:
        plainFontType = kFontTypeMono;
        edgeFontType = kFontTypeMonoEdge;
        defaultAntiAlias = 0;
        break;
    case 2:
        plainFontType = kFontTypeMono;
        edgeFontType = kFontTypeMonoEdge;
        fontPercent = 200;
        break;
    default:
        break;
    }
    // A buffer of 64-byte name slots, at least 5, sized by the count the first listing call
    // returns.
    const int count = std::max(5, FontListNames(nullptr, 0, 1));
    std::vector<char> buffer(static_cast<size_t>(count) * 64);
    auto listed = [&](const std::string& face, int charset) {
        const int found = std::min(count, FontListFamilyNames(buffer.data(), count, face, charset));
        for (int k = 0; k < found; ++k) {
            const char* name = buffer.data() + static_cast<size_t>(k) * 64;
            if (!*name) break;
            // Names are compared exactly, case included, reading at most 64 bytes without needing
            // a terminator.
            if (std::string_view(name, strnlen(name, 64)) == face) return true;
        }
        return false;
    };
    // A face listed under set 0 gets 0; being listed under c overrides that, an installed but
    // unlisted face gets c, and any slot still unset ends with c.
    for (size_t slot = 0; slot < faces.size(); ++slot)
        if (listed(faces[slot], 0)) charsets[slot] = 0;
    for (size_t slot = 0; slot < faces.size(); ++slot) {
        if (listed(faces[slot], c)) charsets[slot] = c;
        if (charsets[slot] == -1 && FontNameExists(faces[slot], -1)) charsets[slot] = c;
    }
    for (int32_t& charset : charsets)
        if (charset == -1) charset = c;
}

int FontIconCache::GetFont(int32_t slot, int32_t size, int32_t weight, int32_t edge, int32_t antiAlias) {
    // Every character asks: a font already made is answered at once (nothing below would change).
    if (createdCount <= 35 && antiAlias >= 0 && antiAlias <= 1)
        if (const int made = Handle(slot, edge, antiAlias, std::min(size, kMaxSize)); made != 0) return made;
    FontSetCacheSize(300);
    size = std::clamp(size, 0, kMaxSize);
    slot = std::clamp(slot, 0, kSlots - 1);
    edge = std::clamp(edge, 0, kEdges - 1);
    int32_t plain = plainFontType, edged = edgeFontType;
    // 0 and 1 force the mono or antialiased types; any other value keeps the types from Setup and
    // files the handle under the default antialias index.
    if (antiAlias == 0) {
        plain = kFontTypeMono;
        edged = kFontTypeMonoEdge;
    } else if (antiAlias == 1) {
        plain = kFontTypeAntialias;
        edged = kFontTypeAntialiasEdge;
    } else {
        antiAlias = defaultAntiAlias != 0 ? 1 : 0;
    }
    // The kit allows 40 fonts: at most 36 exist.
    if (createdCount > 35) ResetFonts();
    std::vector<int>& list =
        fontHandles[static_cast<size_t>(slot)][static_cast<size_t>(edge)][static_cast<size_t>(antiAlias)];
    // Lists grow on demand to hold index `size`.
    if (list.size() < static_cast<size_t>(size) + 1) list.resize(static_cast<size_t>(size) + 1, 0);
    int& entry = list[static_cast<size_t>(size)];
    if (entry != 0) return entry;
    // Slots above 3 use face 3's name and set.
    const size_t faceSlot = static_cast<size_t>(std::min(slot, 3));
    const int type = edge >= 1 ? edged : plain;
    auto create = [&] {
        return CreateFontToHandle(faces[faceSlot], size, weight, type, charsets[faceSlot], edge, 0, -1);
    };
    int handle = create();
    // On failure all fonts are dropped and creation is retried; if that fails too, the error is
    // reported, the face falls back to the default and a last try is made, whose result is stored
    // even if it failed.
    if (handle <= 0) {
        ResetFonts();
        handle = create();
        if (handle <= 0) {
            ReportError(faces[faceSlot], "This font was not generable.", "");
            faces[faceSlot] = defaultFace;
            handle = create();
        }
    }
    // The reset above emptied the lists: the entry is looked up again.
    std::vector<int>& again =
        fontHandles[static_cast<size_t>(slot)][static_cast<size_t>(edge)][static_cast<size_t>(antiAlias)];
    if (again.size() < static_cast<size_t>(size) + 1) again.resize(static_cast<size_t>(size) + 1, 0);
    again[static_cast<size_t>(size)] = handle;
    ++createdCount;
    return handle;
}

int FontIconCache::Handle(int32_t slot, int32_t edge, int32_t antiAlias, int32_t size) const {
    // Any out-of-range argument reads as "not made" (0).
    if (slot < 0 || slot >= kSlots || edge < 0 || edge >= kEdges || antiAlias < 0 || antiAlias > 1 || size < 0)
        return 0;
    const std::vector<int>& list =
        fontHandles[static_cast<size_t>(slot)][static_cast<size_t>(edge)][static_cast<size_t>(antiAlias)];
    return static_cast<size_t>(size) < list.size() ? list[static_cast<size_t>(size)] : 0;
}

// Each list is refilled with 500 zeros, so sizes up to 499 need no growth.
void FontIconCache::ResetFonts() {
    FontDeleteAll();
    createdCount = 0;
    for (auto& bySlot : fontHandles)
        for (auto& byEdge : bySlot)
            for (std::vector<int>& list : byEdge)
                list.assign(500, 0);
}

void FontIconCache::ReleaseIcons() {
    // Only positive handles are deleted; empty and failed slots hold 0.
    for (int handle : iconHandles)
        if (handle > 0) HandleDelete(handle);
    iconHandles.clear();
}

int FontIconCache::IconHandle(int32_t n) const {
    // Numbers outside 0..9999 or never loaded give 0, and a negative stored value also reads as 0.
    if (n < 0 || n > 9999 || static_cast<size_t>(n) >= iconHandles.size()) return 0;
    return std::max(0, iconHandles[static_cast<size_t>(n)]);
}

void FontIconCache::LoadIcons() {
    // Fonts are reset together with the icons.
    ResetFonts();
    ReleaseIcons();
    // Widths and heights cover every number 0..9999 at once; handles grow only to the highest
    // number loaded.
    iconWidths.assign(10000, 0);
    iconHeights.assign(10000, 0);
    const std::string folder = DataFolder + "BasicData/";
    std::vector<std::pair<std::string, int32_t>> icons;
    // The list file is read whole through the file layer (it may lie in an archive).
    const std::string listPath = folder + "EncodedIconList.xxxxx";
    if (FileHandle file = FileOpenRead(listPath)) {
        std::string bytes;
        char chunk[4096];
        for (int64_t got; (got = FileRead(chunk, sizeof chunk, file)) > 0;)
            bytes.append(chunk, static_cast<size_t>(got));
        FileClose(file);
        size_t start = 0;
        while (start < bytes.size()) {
            size_t end = bytes.find('\n', start);
            if (end == std::string::npos) end = bytes.size();
            // Lines are cut at 511 characters and carriage returns removed, so CRLF and LF files
            // read alike.
            std::string line = bytes.substr(start, std::min<size_t>(end - start, 511));
            start = end + 1;
            line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
            if (line.empty()) continue;
            // The number is read from the four characters after the first four; a line of 4
            // characters or fewer reads an empty string.
            icons.emplace_back(line, ReadDecimal(line.size() > 4 ? line.substr(4, 4) : std::string(), 0));
        }
    } else {
        std::vector<std::string> names;
        FileFindResult result;
        if (FileHandle search = FileFindFirst(folder + "*", &result)) {
            do {
                // Directories are skipped; the search goes on while FileFindNext returns 0.
                if (!result.directory) names.push_back(result.name);
            } while (FileFindNext(search, &result) == 0);
            FileFindClose(search);
        }
        icons = MatchIconFiles(std::move(names));
    }
    const std::string prefix = "BasicData/";
    for (const auto& [name, number] : icons) {
        // Numbers outside 0..9999 have no slot and are skipped.
        if (number < 0 || number > 9999) continue;
        const int handle = LoadDividedGraphic(prefix + name, 1, 1, nullptr, true);
        // A failed load leaves the slot at 0.
        if (handle == -1) continue;
        const size_t at = static_cast<size_t>(number);
        if (iconHandles.size() <= at) iconHandles.resize(at + 1, 0);
        // A repeated number replaces the earlier handle, deleting it first, so the later entry
        // wins.
        if (iconHandles[at] > 0) HandleDelete(iconHandles[at]);
        iconHandles[at] = handle;
        int w = 0, h = 0;
        GfxGetSize(handle, &w, &h);
        iconWidths[at] = w;
        iconHeights[at] = h;
    }
}

} // namespace tarn
