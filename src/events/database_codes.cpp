// Database codes in names and descriptions: the item-number marker and the cell codes.
#include "events/database_codes.h"

#include <string_view>

#include "data/script_arithmetic.h"
#include "data/text_utilities.h"

namespace tarn {

namespace {

constexpr std::string_view kItemMarker = "\\d[";
// Bounds of the cell-code expansion: a name that holds its own code grows the text on every pass.
constexpr int kMaxReplacements = 1000;
constexpr size_t kMaxExpandedSize = 64 * 1024;

// One item-number marker replaced; false when the text holds none.
bool RewriteOneItemMarker(std::string& text, int32_t offset) {
    const size_t at = text.find(kItemMarker);
    if (at == std::string::npos) return false;
    const size_t close = text.find(']', at + kItemMarker.size());
    if (close == std::string::npos) {
        // Left to us: only the backslash and the "d" go, so the rest of the text stays intact.
        text.erase(at, 2);
        return true;
    }
    const size_t start = at + kItemMarker.size();
    const int32_t number = WrapAdd(TextToInt(std::string_view(text).substr(start, close - start)), offset);
    text.replace(at, close + 1 - at, IntToText(number));
    return true;
}

// The number in `text` from `from` up to `stop`; npos in `end` when `stop` does not follow.
int32_t NumberUpTo(const std::string& text, size_t from, char stop, size_t& end) {
    end = text.find(stop, from);
    return end == std::string::npos ? 0 : TextToInt(std::string_view(text).substr(from, end - from));
}

} // namespace

std::string RewriteItemNumberCodes(std::string text, int32_t offset) {
    while (RewriteOneItemMarker(text, offset)) {
    }
    return text;
}

std::string ExpandDatabaseCodes(const std::string& input, const Database& user, const Database& system,
                                const Database& variable, int32_t offset) {
    std::string text = input;
    static constexpr struct {
        std::string_view code;
        int which; // 0 user, 1 variable, 2 system
    } kCodes[] = {{"\\udb[", 0}, {"\\cdb[", 1}, {"\\sdb[", 2}};
    size_t search = 0;
    int replacements = 0;
    while (search < text.size() && replacements < kMaxReplacements && text.size() <= kMaxExpandedSize) {
        if (RewriteOneItemMarker(text, offset)) {
            ++replacements;
            continue;
        }
        size_t p = std::string::npos;
        const Database* database = nullptr;
        for (const auto& code : kCodes) {
            p = text.find(code.code, search);
            if (p != std::string::npos) {
                database = code.which == 0 ? &user : code.which == 1 ? &variable : &system;
                break;
            }
        }
        if (p == std::string::npos) break;
        search = p + 1;
        size_t typeEnd = 0, dataEnd = 0, itemEnd = 0;
        const int32_t type = NumberUpTo(text, p + 5, ':', typeEnd);
        if (typeEnd == std::string::npos) continue;
        const size_t secondColon = text.find(':', typeEnd + 1);
        const size_t close = text.find(']', typeEnd + 1);
        std::string result;
        size_t codeEnd = 0;
        if (secondColon != std::string::npos) {
            const int32_t data = NumberUpTo(text, typeEnd + 1, ':', dataEnd);
            const int32_t item = NumberUpTo(text, dataEnd + 1, ']', itemEnd);
            if (itemEnd == std::string::npos) continue;
            result = database->ReadString(type, data, item);
            if (result == "<<ERROR>>") result = IntToText(database->ReadInt(type, data, item));
            codeEnd = itemEnd;
        } else {
            if (close == std::string::npos) continue;
            const int32_t data = NumberUpTo(text, typeEnd + 1, ']', dataEnd);
            result = database->GetDataName(type, data, 0);
            codeEnd = dataEnd;
        }
        text.replace(p, codeEnd + 1 - p, result);
        ++replacements;
    }
    return text;
}

} // namespace tarn
