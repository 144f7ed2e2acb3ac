// Variable references in words: the long and the short description of a VariableId, and the event-code predicate.
#include "events/variable_describers.h"

#include "data/character_set.h"
#include "data/error_location.h"
#include "data/script_arithmetic.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/database_codes.h"

namespace tarn {

namespace {

// The first `limit` bytes of `text`, never splitting a double-byte character.
std::string CutToBytes(const std::string& text, size_t limit) {
    // Advances one character at a time, taking two bytes when the current byte is a lead byte
    // under the active rule, and stops before any character that would cross `limit`. For example,
    // with limit 30 and a double-byte character starting at byte 29, the result is 29 bytes long.
    size_t end = 0;
    while (end < text.size()) {
        const size_t step = IsLeadByte(static_cast<unsigned char>(text[end]), CurrentLeadByteRule()) ? 2 : 1;
        if (end + step > limit) break;
        end += step;
    }
    // A lead byte as the last byte can push `end` one past the string's size, so the length is
    // clamped before taking the substring.
    return text.substr(0, std::min(end, text.size()));
}

// The self-variable name of `slot` of common event `number`; empty when there is none.
std::string SelfVariableName(const CommonEventList* list, int32_t number, int32_t slot) {
    // A null list, an unknown event number, a negative slot or a slot past the stored names all
    // give an empty name, which callers treat as unnamed.
    const CommonEvent* event = list ? list->Find(number) : nullptr;
    if (!event || slot < 0 || static_cast<size_t>(slot) >= event->selfVariableNames.size()) return {};
    return event->selfVariableNames[static_cast<size_t>(slot)];
}

// Character fields 0 to 3 alternate X, Y, X, Y, so the parity of the field digit picks the axis.
const char* Axis(int32_t k) {
    return k % 2 == 0 ? "X" : "Y";
}

// A database cell id: which database (0 user, 1 variable, 2 system, -1 none) and its numbers.
struct CellParts {
    int which = -1;
    int32_t type = 0, data = 0, item = 0;
};
// Ids in [1000000000, 1100000000) are user cells, [1100000000, 1200000000) are variable cells and
// [1300000000, 1400000000) are system cells; anything else keeps which at -1. For example,
// 1002050307 decodes to user, type 2, data 503, item 7. Each base is a multiple of 1000000, so `id
// % 1000000` leaves exactly the data and item digits.
CellParts DecodeCell(int32_t id) {
    static constexpr int32_t kBases[] = {1000000000, 1100000000, 1300000000};
    CellParts parts;
    for (int which = 0; which < 3; ++which) {
        if (id >= kBases[which] && id < kBases[which] + 100000000) {
            parts.which = which;
            parts.type = (id - kBases[which]) / 1000000;
            parts.data = (id % 1000000) / 100;
            parts.item = id % 100;
        }
    }
    return parts;
}

// The four character fields of a map event, the hero, a party member or the running character.
struct CharacterTexts {
    // Each member is a translation key that is looked up only when a field is described. Position
    // formats take the axis and the units, and the others take at most the character number.
    const char *position, *height, *shadow, *direction, *image;
};

// `k` is the field digit. Fields 0 to 3 are positions, with 0 and 1 in map units and 2 and 3 in
// precise units. Fields 4, 5, 6 and 9 are height, shadow, direction and image, and every other
// digit returns `kept` unchanged. When `numbered` is set, the character number is passed as the
// first format argument.
std::string DescribeCharacterField(const CharacterTexts& texts, bool numbered, int32_t number, int32_t k,
                                   const char* mapUnits, const char* preciseUnits, const std::string& kept) {
    const char* units = Translate(k < 2 ? mapUnits : preciseUnits);
    auto one = [&](const char* format) {
        return numbered ? FormatWithInt(Translate(format), number) : std::string(Translate(format));
    };
    switch (k) {
    case 0:
    case 1:
    case 2:
    case 3:
        return numbered ? FormatText(Translate(texts.position), number, Axis(k), units)
                        : FormatText(Translate(texts.position), Axis(k), units);
    case 4:
        return one(texts.height);
    case 5:
        return one(texts.shadow);
    case 6:
        return one(texts.direction);
    case 9:
        return one(texts.image);
    default:
        return kept;
    }
}

// The character rows of both forms, from 9100000 to below 9200000; `kept` outside them or for fields 7, 8.
std::string DescribeCharacter(int32_t id, bool shortForm, const std::string& kept) {
    const int32_t k = id % 10;
    const char* mapUnits = shortForm ? kMsgShortMapUnits : kMsgDescMapUnits;
    const char* preciseUnits = shortForm ? kMsgShortPreciseUnits : kMsgDescPreciseUnits;
    // Map events occupy ten ids each. For example, 9100123 gives event 12 and field 3, which is
    // the Y position in precise units.
    if (id >= 9100000 && id < 9180000) {
        const CharacterTexts texts =
            shortForm ? CharacterTexts{kMsgShortEvPosition, kMsgShortEvHeight, kMsgShortEvShadow, kMsgShortEvDirection,
                                       kMsgShortEvCharImage}
                      : CharacterTexts{kMsgDescEventPosition, kMsgDescEventHeight, kMsgDescEventShadow,
                                       kMsgDescEventDirection, kMsgDescEventCharImage};
        return DescribeCharacterField(texts, true, (id % 9100000) / 10, k, mapUnits, preciseUnits, kept);
    }
    // The hero has a single block of ten ids and is described without a number.
    if (id >= 9180000 && id < 9180010) {
        const CharacterTexts texts{kMsgDescHeroPosition, shortForm ? kMsgShortHeroHeight : kMsgDescHeroHeight,
                                   kMsgDescHeroShadow, kMsgDescHeroDirection,
                                   shortForm ? kMsgShortHeroCharImage : kMsgDescHeroCharImage};
        return DescribeCharacterField(texts, false, 0, k, mapUnits, preciseUnits, kept);
    }
    // Party members count from 1: 9180024 gives member 2 and field 4, which is height.
    if (id >= 9180010 && id < 9180060) {
        const CharacterTexts texts{kMsgDescMemberPosition, shortForm ? kMsgShortMemberHeight : kMsgDescMemberHeight,
                                   kMsgDescMemberShadow, kMsgDescMemberDirection,
                                   shortForm ? kMsgShortMemberCharImage : kMsgDescMemberCharImage};
        return DescribeCharacterField(texts, true, (id - 9180000) / 10, k, mapUnits, preciseUnits, kept);
    }
    // The running character, like the hero, carries no number in its description.
    if (id >= 9190000 && id < 9200000) {
        const CharacterTexts texts =
            shortForm ? CharacterTexts{kMsgShortThisEvPosition, kMsgShortThisEvHeight, kMsgShortThisEvShadow,
                                       kMsgShortThisEvDirection, kMsgShortThisEvCharImage}
                      : CharacterTexts{kMsgDescThisCharPosition, kMsgDescThisCharHeight, kMsgDescThisCharShadow,
                                       kMsgDescThisCharDirection, kMsgDescThisCharCharImage};
        return DescribeCharacterField(texts, false, 0, k, mapUnits, preciseUnits, kept);
    }
    return kept;
}

bool IsCharacterId(int32_t id) {
    // The gap from 9180060 to 9189999 is excluded, so those ids fall through to the later branches
    // of both describers.
    return id >= 9100000 && id < 9200000 && !(id >= 9180060 && id < 9190000);
}

} // namespace

std::string DescribeVariableId(int32_t rawId, const Database& user, const Database& system, const Database& variable,
                               bool literal, int32_t commonNumber, const CommonEventList* commonEvents) {
    // Clamping bounds the id before it is printed or split into digits.
    const int32_t id = ClampTo(rawId, -2000000000, 2000000000);
    // This stays the result for any id that matches no branch below, such as the gap in the
    // character range.
    std::string text = Translate(kMsgDescNotAssignable);
    const std::string prefix = std::to_string(id) + " = ";
    // Negative ids count as plain integers here too, and `literal` forces this form whatever the
    // id.
    if (id < 1000000 || literal)
        return prefix + FormatText(Translate(kMsgDescPlainInteger),
                                   Translate(literal ? kMsgDescNoVariableRead : kMsgDescLiteralRange));
    const CellParts cell = DecodeCell(id);
    // Map event self variables are the event number times 10 plus a slot digit: 1000123 is event
    // 12, slot 3.
    if (id >= 1000000 && id < 1100000) {
        text = FormatText(Translate(kMsgDescEvSelf), (id % 1000000) / 10, id % 10);
    } else if (id >= 1100000 && id < 1100010) {
        text = FormatWithInt(Translate(kMsgDescThisEvSelf), id % 10);
    } else if (id >= 1600000 && id < 1600100) {
        const int32_t slot = id % 100;
        const std::string name = SelfVariableName(commonEvents, commonNumber, slot);
        // Inside a map event there is no common event to name, so a fixed text replaces the slot
        // description.
        if (commonNumber == kDescribeInMapEvent)
            text = Translate(kMsgDescThisCommonSelfOnMapEv);
        else if (commonNumber == kDescribeNoCommonEvent || name.empty())
            text = FormatWithInt(Translate(kMsgDescThisCommonSelf), slot);
        else
            text = FormatText(Translate(kMsgDescThisCommonSelfNamed), slot, name.c_str());
    } else if (id >= 15000000 && id < 16000000) {
        // The number is laid out as 15000000 + event*100 + slot: 15001205 is common event 12, slot
        // 5.
        const int32_t number = (id % 15000000) / 100, slot = id % 100;
        const std::string name = SelfVariableName(commonEvents, number, slot);
        if (commonNumber == kDescribeInMapEvent)
            text = Translate(kMsgDescCommonSelfOnMapEv);
        else if (commonNumber == kDescribeNoCommonEvent || name.empty())
            text = FormatText(Translate(kMsgDescCommonSelf), number, slot);
        else
            text = FormatText(Translate(kMsgDescCommonSelfNamed), number, slot, name.c_str());
    } else if (id >= 2000000 && id < 3000000) {
        // The hundred-thousands digit selects the set. Set 0 is the normal variables, named from
        // system type 14; set n is a spare set named from system type 14+n. For example, 2312345
        // is set 3, variable 12345, named from type 17.
        const int32_t set = (id % 2000000) / 100000;
        if (set == 0)
            text = FormatText(Translate(kMsgDescNormalVariable), id % 1000000,
                              system.GetDataName(14, id % 2000000, 0).c_str());
        else
            text = FormatText(Translate(kMsgDescSpareVariable), set, id % 100000,
                              system.GetDataName(14 + set, id % 100000, 0).c_str());
    } else if (id >= 3000000 && id < 4000000) {
        text =
            FormatText(Translate(kMsgDescStringVariable), id % 1000000, system.GetDataName(4, id % 3000000, 0).c_str());
    } else if (id >= 8000000 && id < 9000000) {
        text = FormatWithInt(Translate(kMsgDescRandom), id % 8000000);
    } else if (id >= 9000000 && id < 9100000) {
        text = FormatText(Translate(kMsgDescSystemValue), id % 1000000, system.GetDataName(6, id % 9000000, 0).c_str());
    } else if (IsCharacterId(id)) {
        // Passing `text` lets fields 7 and 8 keep the not-assignable wording.
        text = DescribeCharacter(id, false, text);
    } else if (id >= 9900000 && id < 10000000) {
        text = FormatText(Translate(kMsgDescSystemString), id % 100000, system.GetDataName(5, id % 100000, 0).c_str());
    } else if (cell.which >= 0) {
        const Database& database = cell.which == 0 ? user : cell.which == 1 ? variable : system;
        // The order of the formats matches the `which` codes 0, 1 and 2 from DecodeCell.
        static constexpr const char* kFormats[] = {kMsgDescUserDbCell, kMsgDescChangeableDbCell, kMsgDescSystemDbCell};
        text = FormatText(Translate(kFormats[cell.which]), cell.type, database.GetTypeName(cell.type).c_str(),
                          cell.data, CutToBytes(database.GetDataName(cell.type, cell.data, 0), 30).c_str(), cell.item,
                          database.GetItemName(cell.type, cell.item).c_str());
        // Codes in the text are expanded only after the names have been inserted, with the cell's
        // item as context.
        text = ExpandDatabaseCodes(text, user, system, variable, cell.item);
        // A suffix is added only for integer and string items; any other kind leaves the text
        // without one.
        const int32_t kind = database.GetItemKind(cell.type, cell.item);
        if (kind == kItemKindInt) text = FormatText(Translate(kMsgDescVariableSuffix), text.c_str());
        if (kind == kItemKindString) text = FormatText(Translate(kMsgDescTextSuffix), text.c_str());
    }
    return prefix + text;
}

std::string DescribeVariableIdShort(int32_t rawId, const Database& user, const Database& system,
                                    const Database& variable, int32_t expectedKind, int32_t commonNumber,
                                    const CommonEventList* commonEvents) {
    const int32_t id = ClampTo(rawId, -2000000000, 2000000000);
    // The start text is what remains when the id's category does not suit the expected kind. 0
    // expects an integer, 1 expects a string, and any other value takes the no-such-variable text.
    const char* start = expectedKind == 0   ? kMsgVarNotInteger
                        : expectedKind == 1 ? kMsgVarNotString
                                            : kMsgVarNoSuchVariable;
    std::string text = FormatWithInt(Translate(start), id);
    // With a kind other than 0 or 1 both flags are true, so every category is described.
    const bool numbers = expectedKind != 1, strings = expectedKind != 0;
    const CellParts cell = DecodeCell(id);
    auto name40 = [](const std::string& name) { return CutToBytes(name, 40); };
    if (id < 1000000) {
        if (numbers) text = std::to_string(id);
    } else if (id < 1100000) {
        if (numbers) text = FormatText(Translate(kMsgShortEvSelf), (id % 1000000) / 10, id % 10);
    } else if (id >= 1100000 && id < 1100010) {
        if (numbers) text = FormatWithInt(Translate(kMsgDescThisEvSelf), id % 10);
    } else if (id >= 1600000 && id < 1600100) {
        const int32_t slot = id % 100;
        const std::string name = name40(SelfVariableName(commonEvents, commonNumber, slot));
        if (commonNumber == kDescribeInMapEvent)
            text = Translate(kMsgShortCommonSelfOnMapEv);
        else if (commonNumber == kDescribeNoCommonEvent || name.empty())
            text = FormatWithInt("CSelf%d", slot);
        else
            text = FormatText("CSelf%d[%s]", slot, name.c_str());
    } else if (id >= 15000000 && id < 16000000) {
        const int32_t number = (id % 15000000) / 100, slot = id % 100;
        const std::string name = name40(SelfVariableName(commonEvents, number, slot));
        // Unlike the long form, this branch has no special text for the map-event context.
        if (commonNumber == kDescribeNoCommonEvent || name.empty())
            text = FormatText(Translate(kMsgDescCommonSelf), number, slot);
        else
            text = FormatText(Translate(kMsgShortCommonSelf), number, slot, name.c_str());
    } else if (id >= 2000000 && id < 3000000) {
        const int32_t set = (id % 2000000) / 100000;
        if (numbers && set == 0)
            text = FormatText("V%d[%s]", id % 1000000, name40(system.GetDataName(14, id % 2000000, 0)).c_str());
        else if (numbers)
            text = FormatText("V%d-%d[%s]", set, id % 100000,
                              name40(system.GetDataName(14 + set, id % 100000, 0)).c_str());
    } else if (id >= 3000000 && id < 4000000) {
        if (strings) text = FormatText("S%d[%s]", id % 1000000, name40(system.GetDataName(4, id % 3000000, 0)).c_str());
    } else if (id >= 8000000 && id < 9000000) {
        if (numbers) text = FormatWithInt(Translate(kMsgShortRandom), id % 8000000);
    } else if (id >= 9000000 && id < 9100000) {
        if (numbers)
            text = FormatText("Sys%d:%s", id % 1000000, name40(system.GetDataName(6, id % 9000000, 0)).c_str());
    } else if (IsCharacterId(id)) {
        if (numbers) text = DescribeCharacter(id, true, text);
    } else if (id >= 9900000 && id < 10000000) {
        // The system string name is inserted without the 40-byte cut used elsewhere.
        if (strings) text = FormatText("SysS%d[%s]", id % 100000, system.GetDataName(5, id % 100000, 0).c_str());
    } else if (cell.which >= 0) {
        const Database& database = cell.which == 0 ? user : cell.which == 1 ? variable : system;
        static constexpr const char* kFormats[] = {kMsgShortUserDbCell, kMsgShortChangeableDbCell,
                                                   kMsgShortSystemDbCell};
        text = FormatText(Translate(kFormats[cell.which]), cell.type, cell.data, cell.item,
                          CutToBytes(database.GetDataName(cell.type, cell.data, 0), 30).c_str(),
                          CutToBytes(database.GetItemName(cell.type, cell.item), 30).c_str());
    }
    // `id % 100` serves as the item for every category; for database cells it equals the decoded
    // item.
    return ExpandDatabaseCodes(text, user, system, variable, id % 100);
}

// Returns false for the listed codes and for every code from 400 to 499, and true for all others,
// including negative codes.
bool EventCodePredicate(int32_t code) {
    switch (code) {
    case 0:
    case 104:
    case 105:
    case 107:
    case 161:
    case 162:
    case 170:
    case 171:
    case 172:
    case 174:
    case 202:
        return false;
    default:
        return code < 400 || code > 499;
    }
}

} // namespace tarn
