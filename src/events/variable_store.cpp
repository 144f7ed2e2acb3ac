// VariableStore: decoding of every VariableId range, growth on write and the refusals with their reports.
#include "events/variable_store.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/random.h"
#include "data/text_utilities.h"
#include "data/translation.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// A translated report text filled with its numbers (and a game text), at any length.
template <class... Args> std::string Format(const char* format, Args... args) {
    // snprintf with a null buffer and size 0 only measures: it returns the length the text needs,
    // without the terminating zero, or a negative value on a format error. A failed or empty
    // result gives an empty string.
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0) return {};
    std::string text(static_cast<size_t>(length), '\0');
    // The buffer size passed is size() + 1, so the terminating zero lands in the string's own
    // terminator slot and the last character is not cut off.
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

void ReportAtLocation(const char* message) {
    // The translated message comes first, then the script location; there is no detail part.
    ReportError(Translate(message), FormatErrorLocation(), "");
}

// The refusal of a string write to an id that holds no string.
void ReportStringRefused(int32_t id, const std::string& text) {
    ReportError(Format(Translate(kMsgVariableIntoStringStorage), id, text.c_str()), FormatErrorLocation(), "");
}

// Saturates instead of wrapping. For example, 1500000000 * 2 = 3000000000 becomes 2147483647.
int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t CurrentMapNumber() {
    const link::MapState* map = CurrentRuntime().links.mapState;
    // Gives -1 when no map state is linked. ReadMapSelf and WriteMapSelf take that as "no map":
    // reads give 0 and writes are dropped.
    return map ? map->CurrentMapNumber() : -1;
}

// The database an id of a database range addresses; `given` stands in for "CDataBase" only.
Database* DatabaseFor(VariableRange range, Database* given) {
    RuntimeLinks& links = CurrentRuntime().links;
    // Only the three database ranges reach here, so every other range falls through to
    // "SysDataBase". A given copy replaces "CDataBase" alone; "DataBase" and "SysDataBase" always
    // come from the runtime links.
    switch (range) {
    case VariableRange::DataBase:
        return links.DataBase;
    case VariableRange::CDataBase:
        return given ? given : links.CDataBase;
    default:
        return links.SysDataBase;
    }
}

// Writing creates the data up to the one addressed.
void GrowType(Database& database, int32_t type, int32_t data) {
    // Grows only, never shrinks. A type with 5 data written at data 7 becomes 8 data long. A count
    // of -1 (no data) grows the same way.
    if (database.GetDataCount(type) <= data) database.SetDataCount(type, data + 1);
}

void ReportDatabaseRefusal(VariableRange range, int32_t id, bool stringWrite) {
    const char* message;
    switch (range) {
    case VariableRange::DataBase:
        message = stringWrite ? kMsgStringIntoUserDbVariable : kMsgStringVarIntoUserDbVariable;
        break;
    case VariableRange::CDataBase:
        message = stringWrite ? kMsgStringIntoChangeableDbVariable : kMsgStringVarIntoChangeableDbVariable;
        break;
    default:
        message = stringWrite ? kMsgStringIntoSystemDbVariable : kMsgStringVarIntoSystemDbVariable;
        break;
    }
    // The id goes into the detail text through the storage-location message, so the report names
    // the cell that was refused.
    ReportError(Translate(message), FormatErrorLocation(), FormatWithInt(Translate(kMsgStorageLocation), id));
}

// Writes one cell of a database range: the type grows to hold the data, then `write` stores into it;
// a database that is missing or refuses the cell is reported.
template <typename Write>
void WriteDatabaseCell(const DecodedId& decoded, Database* given, int32_t id, bool stringWrite, Write write) {
    Database* target = DatabaseFor(decoded.range, given);
    // The growth comes before the write so the addressed data exists when `write` runs. A missing
    // database skips both steps but is still reported. A `write` that returns false is reported
    // the same way.
    if (target) GrowType(*target, decoded.a, decoded.b);
    if (!target || !write(*target)) ReportDatabaseRefusal(decoded.range, id, stringWrite);
}

bool IsDatabaseRange(VariableRange range) {
    return range == VariableRange::DataBase || range == VariableRange::CDataBase || range == VariableRange::SysDataBase;
}

link::Character* FindCharacter(const DecodedId& decoded, bool& partyMissing) {
    partyMissing = false;
    link::MapState* map = CurrentRuntime().links.mapState;
    // An event is looked up by its number alone. For events, partyMissing stays false, so a
    // missing event reads as 0, not -1.
    if (decoded.range == VariableRange::EventInfo) return map ? map->FindEvent(decoded.a) : nullptr;
    link::Character* character = nullptr;
    // Member 0 is the hero, and members 1 to PartyMemberCount come from the party. Any other
    // number, or no map at all, sets partyMissing.
    if (map && decoded.a == 0)
        character = map->GetHero();
    else if (map && decoded.a <= map->PartyMemberCount())
        character = map->GetPartyMember(decoded.a);
    partyMissing = character == nullptr;
    return character;
}

} // namespace

VariableStore::VariableStore(SystemState* systemState, int32_t commonEventCount, const Database* sysDataBase)
    : systemState_(systemState) {
    // systemState_ is set before Resize runs, and Resize gives the lists their initial sizes.
    Resize(commonEventCount, sysDataBase);
}

VariableStore& VariableStore::operator=(const VariableStore& other) {
    // Self-assignment changes nothing, and the generation stays the same.
    if (this != &other) {
        selfVariables_ = other.selfVariables_;
        variableSets_ = other.variableSets_;
        stringVariables_ = other.stringVariables_;
        commonSelfInts_ = other.commonSelfInts_;
        commonSelfStrings_ = other.commonSelfStrings_;
        // systemState_ and keptTexts_ are not copied, so each store keeps its own link and its own
        // kept storage.
        staleSets_ = other.staleSets_;
        // Every list was replaced, so any address handed out by ResolvePointer may now dangle;
        // advancing the generation makes its holders resolve again.
        generation_.Advance();
    }
    return *this;
}

void VariableStore::Resize(int32_t commonEventCount, const Database* sysDataBase) {
    SizeLists(commonEventCount, sysDataBase, false);
}

void VariableStore::ResizeKeepingStorage(int32_t commonEventCount, const Database* sysDataBase) {
    // The old texts are moved into keptTexts_ before SizeLists clears the list. The moved-from
    // vector is then emptied by clear().
    keptTexts_.Keep(std::move(stringVariables_));
    SizeLists(commonEventCount, sysDataBase, true);
}

void VariableStore::SizeLists(int32_t commonEventCount, const Database* sysDataBase, bool leaveSetsStale) {
    // Map self variables and string variables start empty; writes grow them later.
    selfVariables_.clear();
    stringVariables_.clear();
    // A negative count gives no common events.
    const size_t commons = static_cast<size_t>(std::max(commonEventCount, 0));
    // Each common event gets 100 zeroed integers and five empty strings.
    commonSelfInts_.assign(commons, CommonInts{});
    commonSelfStrings_.assign(commons, std::vector<std::string>(kCommonSelfStrings));
    for (size_t set = 0; set < variableSets_.size(); ++set) {
        // A type without data (count -1) gives its set no entries; so does a "SysDataBase" of 15 types or fewer.
        const int32_t count = sysDataBase && sysDataBase->GetTypeCount() > 15
                                  ? std::max(sysDataBase->GetDataCount(14 + static_cast<int32_t>(set)), 0)
                                  : 0;
        // resize keeps the values the set already holds, and any new entries become zero. assign
        // zeroes the whole set.
        if (leaveSetsStale)
            variableSets_[set].resize(static_cast<size_t>(count));
        else
            variableSets_[set].assign(static_cast<size_t>(count), 0);
        staleSets_[set] = leaveSetsStale;
    }
    // Set vectors may have been reallocated, so addresses into them from ResolvePointer are no
    // longer valid.
    generation_.Advance();
}

void VariableStore::ClearStaleSets() {
    for (size_t set = 0; set < variableSets_.size(); ++set)
        if (staleSets_[set]) {
            // The generation does not advance here: fill neither reallocates nor changes sizes, so
            // resolved addresses stay valid.
            std::fill(variableSets_[set].begin(), variableSets_[set].end(), 0);
            staleSets_[set] = false;
        }
}

void VariableStore::AddCommonEvent() {
    // push_back may reallocate commonSelfInts_ and move every common event's array, hence the
    // generation step.
    commonSelfInts_.push_back(CommonInts{});
    commonSelfStrings_.emplace_back(kCommonSelfStrings);
    generation_.Advance();
}

bool VariableStore::IsLiveSystemState() const {
    // True only for the store linked to the runtime's own SystemState. A snapshot's store compares
    // false.
    return systemState_ == &CurrentRuntime().systemState;
}

bool VariableStore::IsIntegerId(int32_t id) const {
    const DecodedId decoded = DecodeVariableId(id);
    switch (decoded.range) {
    case VariableRange::RunningCommon:
        // Only ids 1600005 to 1600009 count as strings here, matching the string slots 5 to 9.
        return !(id >= kRunningCommonSelfBase + 5 && id <= kRunningCommonSelfBase + 9);
    case VariableRange::StringVariable:
    case VariableRange::SystemString:
        return false;
    case VariableRange::EventInfo:
    case VariableRange::PartyInfo:
    case VariableRange::RunningEventInfo:
        // Field 9 of an event or party member is its graphic name, which ReadString and
        // WriteString handle as text.
        return decoded.b != 9;
    case VariableRange::CommonSelf:
        return !IsCommonSelfStringSlot(decoded.b);
    case VariableRange::DataBase:
    case VariableRange::CDataBase:
    case VariableRange::SysDataBase: {
        // The item kind is taken from the live databases, looking up type a and item c. A missing
        // database gives false.
        const Database* database = DatabaseFor(decoded.range, nullptr);
        return database && database->GetItemKind(decoded.a, decoded.c) == kItemKindInt;
    }
    default:
        return true;
    }
}

int32_t VariableStore::ReadMapSelf(int32_t event, int32_t slot, int32_t mapOverride) const {
    const int32_t map = mapOverride >= 0 ? mapOverride : CurrentMapNumber();
    // A read never grows anything, and any index past a list's end gives 0. For example, id
    // 1000123 decodes to event 12, slot 3 on the current map.
    if (map < 0 || static_cast<size_t>(map) >= selfVariables_.size()) return 0;
    const auto& events = selfVariables_[static_cast<size_t>(map)];
    if (static_cast<size_t>(event) >= events.size()) return 0;
    const auto& slots = events[static_cast<size_t>(event)];
    return static_cast<size_t>(slot) < slots.size() ? slots[static_cast<size_t>(slot)] : 0;
}

void VariableStore::WriteMapSelf(int32_t event, int32_t slot, int32_t value, int32_t mapOverride) {
    const int32_t map = mapOverride >= 0 ? mapOverride : CurrentMapNumber();
    if (map < 0) return;
    // Each level grows just far enough to reach its index, and the new entries are zero. Writing
    // map 3, event 12, slot 3 into an empty store leaves 4 maps, 13 events on map 3 and 4 slots on
    // event 12.
    if (selfVariables_.size() <= static_cast<size_t>(map)) selfVariables_.resize(static_cast<size_t>(map) + 1);
    auto& events = selfVariables_[static_cast<size_t>(map)];
    if (events.size() <= static_cast<size_t>(event)) events.resize(static_cast<size_t>(event) + 1);
    auto& slots = events[static_cast<size_t>(event)];
    if (slots.size() <= static_cast<size_t>(slot)) slots.resize(static_cast<size_t>(slot) + 1);
    slots[static_cast<size_t>(slot)] = value;
}

int32_t VariableStore::ReadInt(int32_t id, int32_t /*mode*/, Database* database, int32_t mapOverride) {
    const DecodedId decoded = DecodeVariableId(id);
    switch (decoded.range) {
    case VariableRange::Literal:
        // A literal reads as its own value, so id 500 reads 500.
        return id;
    case VariableRange::MapSelf:
        return ReadMapSelf(decoded.a, decoded.b, mapOverride);
    case VariableRange::OldCommonSelf:
        ReportAtLocation(kMsgReadOldCommonSelfRange);
        return 0;
    case VariableRange::VariableSet: {
        // decoded.a is 0 to 9 for every id in this range, so it always indexes one of the ten
        // sets. For example, id 2100005 is set 1, index 5, and an index past the set's size reads
        // 0.
        const auto& set = variableSets_[static_cast<size_t>(decoded.a)];
        return static_cast<size_t>(decoded.b) < set.size() ? set[static_cast<size_t>(decoded.b)] : 0;
    }
    case VariableRange::StringVariable:
        ReportError(FormatWithInt(Translate(kMsgVariableCallIdInvalid), id), FormatErrorLocation(), "");
        // A string variable read as an integer is reported and gives -1, not 0.
        return -1;
    case VariableRange::Random:
        // The result lies in 0 to n, computed by unsigned modulo by n + 1. For example, id 8000006
        // gives a value from 0 to 6.
        return static_cast<int32_t>(static_cast<uint32_t>(NextRandom(RandomStep, 0)) %
                                    (static_cast<uint32_t>(decoded.a) + 1u));
    case VariableRange::SystemValue:
        return ReadSystemVariable(decoded.a);
    case VariableRange::EventInfo:
    case VariableRange::PartyInfo:
        return ReadCharacterInfo(decoded);
    case VariableRange::CommonSelf:
        // A string slot, or a common event past the list's end, reads 0 without a report.
        if (IsCommonSelfStringSlot(decoded.b) || static_cast<size_t>(decoded.a) >= commonSelfInts_.size()) return 0;
        return commonSelfInts_[static_cast<size_t>(decoded.a)][static_cast<size_t>(decoded.b)];
    case VariableRange::DataBase:
    case VariableRange::CDataBase:
    case VariableRange::SysDataBase: {
        Database* target = DatabaseFor(decoded.range, database);
        if (!target) return 0;
        // The live variable database grows on read as well; a given copy and the other two never do.
        if (decoded.range == VariableRange::CDataBase && !database) GrowType(*target, decoded.a, decoded.b);
        return target->ReadInt(decoded.a, decoded.b, decoded.c);
    }
    default:
        // Running-common ids, running-event info, system strings and the empty or invalid ranges
        // all read 0.
        return 0;
    }
}

void VariableStore::WriteInt(int32_t id, int32_t value, Database* database, int32_t mapOverride) {
    const DecodedId decoded = DecodeVariableId(id);
    switch (decoded.range) {
    case VariableRange::MapSelf:
        WriteMapSelf(decoded.a, decoded.b, value, mapOverride);
        return;
    case VariableRange::VariableSet: {
        auto& set = variableSets_[static_cast<size_t>(decoded.a)];
        // A write never grows a variable set; the set's size comes only from "SysDataBase" (see
        // SizeLists).
        if (static_cast<size_t>(decoded.b) < set.size()) {
            set[static_cast<size_t>(decoded.b)] = value;
            return;
        }
        // These two name the location first and the message second.
        const std::string detail = decoded.a == 0
                                       ? FormatWithInt(Translate(kMsgNormalVariableTooSmall), decoded.b + 1)
                                       : Format(Translate(kMsgSpareVariableTooSmall), decoded.a, decoded.b + 1);
        ReportError(FormatErrorLocation(), detail, IntToText(id));
        return;
    }
    case VariableRange::SystemValue:
        WriteSystemVariable(decoded.a, value);
        return;
    case VariableRange::EventInfo:
    case VariableRange::PartyInfo:
        WriteCharacterInfo(decoded, value);
        return;
    case VariableRange::CommonSelf:
        // A write to a string slot is reported. A common event past the list's end is dropped
        // silently, and unlike WriteString the list does not grow.
        if (IsCommonSelfStringSlot(decoded.b)) {
            ReportError(Translate(kMsgIntegerIntoCommonSelfString), FormatErrorLocation(), IntToText(id));
        } else if (static_cast<size_t>(decoded.a) < commonSelfInts_.size()) {
            commonSelfInts_[static_cast<size_t>(decoded.a)][static_cast<size_t>(decoded.b)] = value;
        }
        return;
    case VariableRange::DataBase:
    case VariableRange::CDataBase:
    case VariableRange::SysDataBase:
        WriteDatabaseCell(decoded, database, id, false,
                          [&](Database& target) { return target.WriteInt(decoded.a, decoded.b, decoded.c, value); });
        return;
    case VariableRange::InvalidTarget:
        // The report carries both the id and the value that was refused.
        ReportError(Format(Translate(kMsgStorageValueCannotAssign), id, value), FormatErrorLocation(), "");
        return;
    default:
        return; // literals, the refused old range and every read-only range
    }
}

std::string VariableStore::ReadString(int32_t id, int32_t /*mode*/, Database* database) {
    const DecodedId decoded = DecodeVariableId(id);
    switch (decoded.range) {
    case VariableRange::OldCommonSelf:
        ReportAtLocation(kMsgReadOldCommonSelfRange);
        return kErrorText;
    case VariableRange::StringVariable:
        // An index past the list's end reads an empty string, not the error text.
        return static_cast<size_t>(decoded.a) < stringVariables_.size()
                   ? stringVariables_[static_cast<size_t>(decoded.a)]
                   : std::string();
    case VariableRange::EventInfo:
    case VariableRange::PartyInfo: {
        bool partyMissing;
        // Only field 9, the graphic name, can be read as text; every other field gives the error
        // text.
        link::Character* character = decoded.b == 9 ? FindCharacter(decoded, partyMissing) : nullptr;
        return character ? character->GraphicName() : std::string(kErrorText);
    }
    case VariableRange::SystemString:
        return ReadSystemString(decoded.a);
    case VariableRange::CommonSelf: {
        // Slots 5 to 9 map to indexes 0 to 4. For example, id 15000307 is common event 3, slot 7,
        // index 2. A missing common event or a short list reads empty.
        if (!IsCommonSelfStringSlot(decoded.b)) return kErrorText;
        const size_t common = static_cast<size_t>(decoded.a);
        const size_t index = static_cast<size_t>(decoded.b - 5);
        if (common >= commonSelfStrings_.size() || index >= commonSelfStrings_[common].size()) return {};
        return commonSelfStrings_[common][index];
    }
    case VariableRange::DataBase:
    case VariableRange::CDataBase:
    case VariableRange::SysDataBase: {
        Database* target = DatabaseFor(decoded.range, database);
        if (!target) return kErrorText;
        if (decoded.range == VariableRange::CDataBase && !database) GrowType(*target, decoded.a, decoded.b);
        return target->ReadString(decoded.a, decoded.b, decoded.c);
    }
    default:
        // Literals, map self variables, variable sets, random and system values and the empty
        // ranges all read as the error text.
        return kErrorText;
    }
}

void VariableStore::WriteString(int32_t id, const std::string& text, Database* database) {
    const DecodedId decoded = DecodeVariableId(id);
    switch (decoded.range) {
    case VariableRange::OldCommonSelf:
        ReportAtLocation(kMsgStorageOldCommonSelfRange);
        return;
    case VariableRange::StringVariable:
        // The list grows to reach the index, and the texts in between become empty.
        if (stringVariables_.size() <= static_cast<size_t>(decoded.a))
            stringVariables_.resize(static_cast<size_t>(decoded.a) + 1);
        stringVariables_[static_cast<size_t>(decoded.a)] = text;
        return;
    case VariableRange::EventInfo:
    case VariableRange::PartyInfo: {
        bool partyMissing;
        // Only field 9 of an existing character takes text. Any other field or a missing character
        // drops the write without a report.
        link::Character* character = decoded.b == 9 ? FindCharacter(decoded, partyMissing) : nullptr;
        if (character) {
            character->SetGraphic(text);
            // The flag asks for event graphics to be reloaded after the graphic name changes.
            CurrentRuntime().gameSystem.reloadEventGraphics = 1;
        }
        return;
    }
    case VariableRange::SystemString:
        WriteSystemString(decoded.a, text);
        return;
    case VariableRange::CommonSelf: {
        if (!IsCommonSelfStringSlot(decoded.b)) {
            ReportError(Translate(kMsgStringIntoCommonSelfInteger), FormatErrorLocation(),
                        FormatWithInt(Translate(kMsgStorageLocation), id));
            return;
        }
        const size_t common = static_cast<size_t>(decoded.a);
        const size_t index = static_cast<size_t>(decoded.b - 5);
        // A common event past the end is created here with an empty list, and its list then grows
        // only to index + 1, not to all five strings. ReadString's index check covers such short
        // lists.
        if (commonSelfStrings_.size() <= common) commonSelfStrings_.resize(common + 1);
        auto& strings = commonSelfStrings_[common];
        if (strings.size() <= index) strings.resize(index + 1);
        strings[index] = text;
        return;
    }
    case VariableRange::DataBase:
    case VariableRange::CDataBase:
    case VariableRange::SysDataBase:
        WriteDatabaseCell(decoded, database, id, true,
                          [&](Database& target) { return target.WriteString(decoded.a, decoded.b, decoded.c, text); });
        return;
    default:
        // Every range without a string store reports the refusal together with the text.
        ReportStringRefused(id, text);
        return;
    }
}

int32_t* VariableStore::ResolvePointer(int32_t id, int32_t commonIndex, int32_t /*third*/) {
    const DecodedId decoded = DecodeVariableId(id);
    // For the database ranges the live database is used, never a given copy.
    if (IsDatabaseRange(decoded.range)) {
        // Always the live variable database: a pre-compiled command never runs on a snapshot.
        Database* database = DatabaseFor(decoded.range, nullptr);
        return database ? database->FindIntCell(decoded.a, decoded.b, decoded.c) : nullptr;
    }
    if (decoded.range == VariableRange::VariableSet) {
        // An index past the set's size gives null; sets are never grown for a pointer.
        auto& set = variableSets_[static_cast<size_t>(decoded.a)];
        return static_cast<size_t>(decoded.b) < set.size() ? &set[static_cast<size_t>(decoded.b)] : nullptr;
    }
    // Only ids 1600000 to 1600099 on an integer slot resolve here, and only when commonIndex is 0
    // or more. For example, id 1600012 with commonIndex 4 gives the address of
    // commonSelfInts_[4][12]. Map self variables and the CommonSelf range always give null.
    if (commonIndex < 0 || decoded.range != VariableRange::RunningCommon || id >= kRunningCommonSelfBase + 100 ||
        IsCommonSelfStringSlot(decoded.b))
        return nullptr;
    if (static_cast<size_t>(commonIndex) >= commonSelfInts_.size()) return nullptr;
    return &commonSelfInts_[static_cast<size_t>(commonIndex)][static_cast<size_t>(decoded.b)];
}

int32_t VariableStore::ReadCharacterInfo(const DecodedId& decoded) {
    bool partyMissing;
    const link::Character* character = FindCharacter(decoded, partyMissing);
    // A missing party member reads -1, while a missing event reads 0 (see FindCharacter).
    if (!character) return partyMissing ? -1 : 0;
    switch (decoded.b) {
    case 0:
        // Fields 0 and 1 halve the position, truncating toward zero: an X of 13 reads 6, and -3
        // reads -1.
        return character->PositionX() / 2;
    case 1:
        return character->PositionY() / 2;
    case 2:
        return character->PositionX();
    case 3:
        return character->PositionY();
    case 4:
        return character->Height();
    case 5:
        return character->HasPageExtraByte() ? character->PageExtraByte() : 0;
    case 6:
        return character->Direction();
    default:
        // Field 9 is text, and every field without a case reads 0.
        return 0;
    }
}

void VariableStore::WriteCharacterInfo(const DecodedId& decoded, int32_t value) {
    bool partyMissing;
    link::Character* character = FindCharacter(decoded, partyMissing);
    // Writes to a missing character are dropped without a report.
    if (!character) return;
    switch (decoded.b) {
    case 0:
        // The value is doubled to match the halving in ReadCharacterInfo, so writing 6 stores 12.
        // Doubling in 64 bits and clamping keeps large values from wrapping.
        character->SetPositionX(ClampToInt32(int64_t{value} * 2));
        return;
    case 1:
        character->SetPositionY(ClampToInt32(int64_t{value} * 2));
        return;
    case 2:
        character->SetPositionX(value);
        return;
    case 3:
        character->SetPositionY(value);
        return;
    case 4:
        character->SetHeight(value);
        return;
    case 5:
        // Only the low byte of the value is stored, and only when the character has that byte at
        // all.
        if (character->HasPageExtraByte()) character->SetPageExtraByte(static_cast<uint8_t>(value));
        // A party member's field 5 is mirrored into a system variable: 36 for the hero, 86 + a for
        // member a, so member 2 uses 88.
        if (decoded.range == VariableRange::PartyInfo) WriteSystemVariable(decoded.a == 0 ? 36 : 86 + decoded.a, value);
        return;
    case 6: {
        // The value is clamped to 1 to 9 first. An eight-direction character has 5 replaced by 2,
        // and any other character has every odd value replaced by 2. So 0 becomes 1 on an
        // eight-direction character and 2 otherwise.
        int32_t direction = std::clamp(value, 1, 9);
        if (character->HasEightDirections() ? direction == 5 : direction % 2 == 1) direction = 2;
        character->SetDirection(direction);
        return;
    }
    default:
        return;
    }
}

} // namespace tarn
