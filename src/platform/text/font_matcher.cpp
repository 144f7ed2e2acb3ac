// fontconfig-backed face lookup with our table of Windows faces, enumeration and private fonts.
#include "platform/text/font_matcher.h"

#include "platform/files/plain_file.h"
#include "platform/system/problem_line.h"
#include "platform/system/process.h"
#include "platform/text/character_step.h"
#include "platform/text/code_page.h"
#include "platform/text/utf8.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>

namespace tarn {

namespace {

constexpr int kNameSlot = 64;

// One installed face as the enumeration saw it.
struct Entry {
    FontFaceFile file;
    std::vector<std::string> families;   // every family name, UTF-8
    std::vector<std::string> normalized; // the same, normalized for comparison
    std::set<std::string> languages;     // of the languages we ask about, those it covers
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

// fontconfig's start (its configuration files and the cache of every font folder), run on a thread of its own.
struct WarmUp {
    std::thread thread;
    void Finish() {
        if (thread.joinable()) thread.join();
    }
    ~WarmUp() { Finish(); } // an exit during the start waits for it
};

struct State {
    WarmUp warmUp;                         // finished before any other use of fontconfig
    FcConfig* isolated = nullptr;          // set while tests pin their files
    std::vector<std::string> pinnedFiles;  // the pinned files, re-added after a private-font removal
    std::vector<std::string> privateFiles; // in the order added
    std::vector<Entry> entries;
    bool entriesValid = false;
    int generation = 1;
};

State& GetState() {
    static State state;
    return state;
}

FcConfig* Config() {
    State& state = GetState();
    state.warmUp.Finish();
    if (state.isolated) return state.isolated;
    FcInit();
    return FcConfigGetCurrent();
}

void Invalidate() {
    State& state = GetState();
    state.entriesValid = false;
    ++state.generation;
}

// Full-width ASCII becomes ASCII, blanks go, ASCII letters fold to lower case: "ＭＳ Ｐゴシック",
// "MS PGothic" and "ms pgothic" compare as their families do on Windows.
std::string Normalize(std::string_view utf8) {
    std::string out;
    for (char32_t c : DecodeUtf8(utf8)) {
        if (c >= 0xFF01 && c <= 0xFF5E) c = c - 0xFF01 + 0x21;
        if (c == ' ' || c == 0x3000 || c == '\t') continue;
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
        AppendUtf8(out, c);
    }
    return out;
}

const char* const kLanguages[] = {"ja", "ko", "zh-tw", "zh-cn", "en"};

void LoadEntries() {
    State& state = GetState();
    if (state.entriesValid) return;
    state.entries.clear();
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_LANG, FC_SCALABLE, nullptr);
    FcFontSet* set = FcFontList(Config(), pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcChar8* file = nullptr;
        FcBool scalable = FcTrue;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
        Entry entry;
        entry.file.path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(font, FC_INDEX, 0, &entry.file.index);
        FcChar8* family = nullptr;
        for (int k = 0; FcPatternGetString(font, FC_FAMILY, k, &family) == FcResultMatch; ++k) {
            entry.families.emplace_back(reinterpret_cast<const char*>(family));
            entry.normalized.push_back(Normalize(entry.families.back()));
        }
        if (entry.families.empty()) continue;
        entry.file.family = entry.families.front();
        FcPatternGetInteger(font, FC_WEIGHT, 0, &entry.weight);
        FcPatternGetInteger(font, FC_SLANT, 0, &entry.slant);
        FcLangSet* langs = nullptr;
        if (FcPatternGetLangSet(font, FC_LANG, 0, &langs) == FcResultMatch) {
            for (const char* language : kLanguages) {
                if (FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>(language)) == FcLangEqual)
                    entry.languages.insert(language);
            }
        }
        state.entries.push_back(std::move(entry));
    }
    if (set) FcFontSetDestroy(set);
    // A stable order, so that every choice below is the same on every run.
    std::sort(state.entries.begin(), state.entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.file.family, a.file.path, a.file.index) < std::tie(b.file.family, b.file.path, b.file.index);
    });
    state.entriesValid = true;
}

// How far a face is from the plain style: regular upright faces first.
int StyleDistance(const Entry& entry) {
    return std::abs(entry.weight - FC_WEIGHT_REGULAR) + (entry.slant == FC_SLANT_ROMAN ? 0 : 1000);
}

bool Covers(const Entry& entry, const std::string& language) {
    return language.empty() || entry.languages.count(language) > 0;
}

// The plainest face of the family named `normalized` that covers `language` (empty: any).
const Entry* FindFamily(const std::string& normalized, const std::string& language) {
    if (normalized.empty()) return nullptr;
    LoadEntries();
    const Entry* best = nullptr;
    for (const Entry& entry : GetState().entries) {
        if (std::find(entry.normalized.begin(), entry.normalized.end(), normalized) == entry.normalized.end()) continue;
        if (!Covers(entry, language)) continue;
        if (!best || StyleDistance(entry) < StyleDistance(*best)) best = &entry;
    }
    return best;
}

// Where a Windows face is missing, the installed faces that stand in for it, best first.
struct Alias {
    const char* language;
    std::vector<const char*> names;      // the Windows names, any spelling (normalized before use)
    std::vector<const char*> candidates; // families to try, in order
};

const std::vector<const char*> kGothic = {"IPAGothic",        "IPAexGothic", "IPAPGothic",
                                          "Noto Sans CJK JP", "VL Gothic",   "TakaoGothic"};
const std::vector<const char*> kPGothic = {"IPAPGothic",       "IPAexGothic", "IPAGothic",
                                           "Noto Sans CJK JP", "VL PGothic",  "TakaoPGothic"};

const std::vector<Alias>& Aliases() {
    static const std::vector<Alias> aliases = {
        {"ja", {"ＭＳ ゴシック", "MS Gothic", "Osaka－等幅"}, {}},
        {"ja",
         {"ＭＳ Ｐゴシック", "MS PGothic", "MS UI Gothic", "Meiryo", "Meiryo UI", "メイリオ", "Yu Gothic",
          "Yu Gothic UI", "游ゴシック", "Osaka"},
         {}},
        {"ja",
         {"ＭＳ 明朝", "MS Mincho"},
         {"IPAMincho", "IPAexMincho", "IPAPMincho", "Noto Serif CJK JP", "IPAGothic"}},
        {"ja",
         {"ＭＳ Ｐ明朝", "MS PMincho", "Yu Mincho", "游明朝"},
         {"IPAPMincho", "IPAexMincho", "IPAMincho", "Noto Serif CJK JP", "IPAPGothic"}},
        {"ko",
         {"Malgun Gothic", "맑은 고딕", "Gulim", "굴림", "Dotum", "돋움", "Batang", "바탕"},
         {"NanumGothic", "Noto Sans CJK KR", "UnDotum", "Baekmuk Gulim"}},
        {"zh-tw",
         {"Microsoft JhengHei", "微軟正黑體", "PMingLiu", "MingLiU", "新細明體", "細明體"},
         {"Noto Sans CJK TC", "AR PL UMing TW", "AR PL UKai TW", "WenQuanYi Zen Hei"}},
        {"zh-cn",
         {"Microsoft YaHei", "微软雅黑", "黑体", "SimHei", "KaiTi", "楷体", "SimSun", "宋体", "SimSun-ExtB", "中易宋体",
          "NSimSun", "新宋体"},
         {"Noto Sans CJK SC", "WenQuanYi Zen Hei", "AR PL UMing CN", "AR PL UKai CN"}},
        {"en",
         {"Arial", "Segoe UI", "Tahoma", "Verdana", "System", "MS Sans Serif"},
         {"Liberation Sans", "DejaVu Sans", "FreeSans"}},
        {"en", {"Times New Roman", "MS Serif", "Georgia"}, {"Liberation Serif", "DejaVu Serif", "FreeSerif"}},
        {"en", {"Courier New", "Consolas", "Courier"}, {"Liberation Mono", "DejaVu Sans Mono", "FreeMono"}},
    };
    return aliases;
}

// The first two rows name the gothic faces; their candidate lists are shared.
const std::vector<const char*>& Candidates(size_t row) {
    if (row == 0) return kGothic;
    if (row == 1) return kPGothic;
    return Aliases()[row].candidates;
}

// The alias row that names `normalized`, or -1.
int AliasRow(const std::string& normalized) {
    const auto& aliases = Aliases();
    for (size_t row = 0; row < aliases.size(); ++row) {
        for (const char* name : aliases[row].names) {
            if (Normalize(name) == normalized) return static_cast<int>(row);
        }
    }
    return -1;
}

std::string CodePageLanguage(CodePage codePage) {
    switch (codePage) {
    case CodePage::Cp949:
        return "ko";
    case CodePage::Cp950:
        return "zh-tw";
    case CodePage::Cp936:
        return "zh-cn";
    case CodePage::Cp1252:
        return "en";
    case CodePage::Cp932:
        break;
    }
    return "ja";
}

// The strict language of a kit character set for listings: Western sets ask for Latin coverage.
std::string ListingLanguage(int charset) {
    if (charset < 0) return "";
    if (charset >= 1 && charset <= 4) return FontLanguageForCharset(charset);
    return "en";
}

// Copies `name` (game code page) into a 64-byte slot, cut at a character boundary.
void WriteSlot(char* slot, const std::string& name) {
    size_t length = 0;
    LeadByteRule rule = LeadByteRuleForCodePage(GameCodePage());
    while (length < name.size()) {
        size_t step = CharacterLength(name, length, rule);
        if (length + step > kNameSlot - 1 || length + step > name.size()) break;
        length += step;
    }
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length), slot);
    std::fill(slot + length, slot + kNameSlot, '\0');
}

int WriteNames(char* buffer, int count, const std::vector<std::string>& utf8Names) {
    int total = 0;
    for (const std::string& name : utf8Names) {
        bool lossy = false;
        std::string bytes = Utf8ToGameText(name, &lossy);
        if (lossy || bytes.empty()) continue; // a name the game cannot spell cannot be asked for
        if (buffer && total < count) WriteSlot(buffer + static_cast<ptrdiff_t>(total) * kNameSlot, bytes);
        ++total;
    }
    return total;
}

// 0 when `path` names a plain file, opened without waiting; else the error of OpenPlainFile. fontconfig opens by path
// the files it is given, and a FIFO named like a font would hold that open for good.
int PlainFileError(const std::string& path) {
    int error = 0;
    if (const int fd = OpenPlainFile(path, O_RDONLY, &error); fd >= 0) ::close(fd);
    return error;
}

bool AddAppFile(const std::string& path) {
    return PlainFileError(path) == 0 &&
           FcConfigAppFontAddFile(Config(), reinterpret_cast<const FcChar8*>(path.c_str()));
}

// fontconfig can only drop all application fonts at once: drop them and add back those that stay.
void RebuildAppFonts() {
    State& state = GetState();
    FcConfigAppFontClear(Config());
    for (const std::string& path : state.pinnedFiles)
        AddAppFile(path);
    for (const std::string& path : state.privateFiles)
        AddAppFile(path);
    Invalidate();
}

} // namespace

std::string FontLanguageForCharset(int charset) {
    switch (charset) {
    case 1:
        return "ja";
    case 2:
        return "ko";
    case 3:
        return "zh-tw";
    case 4:
        return "zh-cn";
    default:
        return CodePageLanguage(GameCodePage());
    }
}

FontFaceFile FontResolveLanguageFace(const std::string& language) {
    LoadEntries();
    for (const Alias& alias : Aliases()) {
        if (language != alias.language) continue;
        size_t row = static_cast<size_t>(&alias - Aliases().data());
        for (const char* candidate : Candidates(row)) {
            if (const Entry* entry = FindFamily(Normalize(candidate), language)) return entry->file;
        }
    }
    const Entry* best = nullptr;
    for (const Entry& entry : GetState().entries) {
        if (!Covers(entry, language)) continue;
        if (!best || StyleDistance(entry) < StyleDistance(*best)) best = &entry;
    }
    return best ? best->file : FontFaceFile{};
}

FontFaceFile FontResolveFace(std::string_view faceUtf8, int charset, bool* found) {
    LoadEntries();
    if (found) *found = !GetState().entries.empty();
    std::string normalized = Normalize(faceUtf8);
    if (const Entry* entry = FindFamily(normalized, "")) return entry->file;
    std::string language = FontLanguageForCharset(charset);
    int row = AliasRow(normalized);
    if (row >= 0) {
        language = Aliases()[static_cast<size_t>(row)].language;
        for (const char* candidate : Candidates(static_cast<size_t>(row))) {
            if (const Entry* entry = FindFamily(Normalize(candidate), "")) return entry->file;
        }
    }
    FontFaceFile byLanguage = FontResolveLanguageFace(language);
    if (byLanguage.path.empty()) byLanguage = FontResolveLanguageFace(CodePageLanguage(GameCodePage()));
    if (!byLanguage.path.empty()) return byLanguage;
    const Entry* best = nullptr;
    for (const Entry& entry : GetState().entries) {
        if (!best || StyleDistance(entry) < StyleDistance(*best)) best = &entry;
    }
    return best ? best->file : FontFaceFile{};
}

// A Windows face our table maps counts as installed when a face it maps to is: games pick their
// face from a chain of such names, and the first of the chain is the one they show on Windows.
bool FontNameExists(std::string_view face, int charset) {
    if (FontListFamilyNames(nullptr, 0, face, charset) > 0) return true;
    int row = AliasRow(Normalize(GameTextToUtf8(face)));
    if (row < 0) return false;
    for (const char* candidate : Candidates(static_cast<size_t>(row))) {
        if (FindFamily(Normalize(candidate), ListingLanguage(charset))) return true;
    }
    return false;
}

int FontListNames(char* buffer, int count, int flag) {
    LoadEntries();
    std::set<std::string> seen;
    std::vector<std::string> names;
    for (const Entry& entry : GetState().entries) {
        size_t take = flag ? entry.families.size() : 1;
        for (size_t k = 0; k < take; ++k) {
            if (seen.insert(entry.normalized[k]).second) names.push_back(entry.families[k]);
        }
    }
    return WriteNames(buffer, count, names);
}

int FontListFamilyNames(char* buffer, int count, std::string_view face, int charset) {
    LoadEntries();
    std::string normalized = Normalize(GameTextToUtf8(face));
    if (normalized.empty()) return 0;
    std::string language = ListingLanguage(charset);
    std::set<std::string> seen;
    std::vector<std::string> names;
    for (const Entry& entry : GetState().entries) {
        if (std::find(entry.normalized.begin(), entry.normalized.end(), normalized) == entry.normalized.end()) continue;
        if (!Covers(entry, language)) continue;
        for (size_t k = 0; k < entry.families.size(); ++k) {
            if (seen.insert(entry.normalized[k]).second) names.push_back(entry.families[k]);
        }
    }
    return WriteNames(buffer, count, names);
}

bool FontAddPrivate(const std::string& path) {
    State& state = GetState();
    if (!AddAppFile(path)) return false;
    state.privateFiles.push_back(path);
    Invalidate();
    return true;
}

bool FontRemovePrivate(const std::string& path) {
    State& state = GetState();
    auto it = std::find(state.privateFiles.begin(), state.privateFiles.end(), path);
    if (it == state.privateFiles.end()) return false;
    state.privateFiles.erase(it);
    RebuildAppFonts();
    return true;
}

std::vector<std::string> FontAddPrivateFolder(const std::string& folder) {
    std::vector<std::string> added;
    std::error_code error;
    std::vector<std::filesystem::path> ttf, ttc;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        if (item.is_directory(error)) continue;
        std::string extension = item.path().extension().string();
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == ".ttf") ttf.push_back(item.path());
        if (extension == ".ttc") ttc.push_back(item.path());
    }
    std::sort(ttf.begin(), ttf.end());
    std::sort(ttc.begin(), ttc.end());
    for (const auto* list : {&ttf, &ttc}) {
        for (const auto& path : *list) {
            if (const int unopened = PlainFileError(path.string()); unopened != 0)
                PrintRealFileProblem(path, FileFailureReason(unopened) + "; it is left out");
            else if (FontAddPrivate(path.string()))
                added.push_back(path.string());
            else
                PrintRealFileProblem(path, "not a font that can be read; it is left out");
        }
    }
    return added;
}

void FontRemoveAllPrivate() {
    State& state = GetState();
    if (state.privateFiles.empty()) return;
    state.privateFiles.clear();
    RebuildAppFonts();
}

void FontUseOnlyFiles(const std::vector<std::string>& files) {
    State& state = GetState();
    state.warmUp.Finish();
    if (state.isolated) {
        FcConfigDestroy(state.isolated);
        state.isolated = nullptr;
    }
    state.pinnedFiles = files;
    if (!files.empty()) {
        state.isolated = FcConfigCreate();
        for (const std::string& path : files)
            AddAppFile(path);
    }
    for (const std::string& path : state.privateFiles)
        AddAppFile(path);
    Invalidate();
}

void FontStartWarmUp() {
    State& state = GetState();
    if (state.warmUp.thread.joinable()) return;
    try {
        state.warmUp.thread = std::thread([] { FcInit(); });
        WaitBeforeFork(&FontFinishWarmUp);
    } catch (const std::system_error&) {
        // No thread to spare: the first use of the fonts starts fontconfig itself.
    }
}

void FontFinishWarmUp() {
    GetState().warmUp.Finish();
}

int FontSetGeneration() {
    return GetState().generation;
}

} // namespace tarn
