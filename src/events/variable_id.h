// The VariableId address space: one decoder of the ranges that every variable access shares.
#pragma once

#include <cstdint>

namespace tarn {

inline constexpr int32_t kSelfVariableBase = 1000000;
inline constexpr int32_t kOldCommonSelfBase = 1500000;
inline constexpr int32_t kRunningCommonSelfBase = 1600000;
inline constexpr int32_t kVariableSetBase = 2000000;
inline constexpr int32_t kStringVariableBase = 3000000;
inline constexpr int32_t kStringVariableEnd = 4000000;
inline constexpr int32_t kRandomBase = 8000000;
inline constexpr int32_t kSystemValueBase = 9000000;
inline constexpr int32_t kEventInfoBase = 9100000;
inline constexpr int32_t kPartyInfoBase = 9180000;
inline constexpr int32_t kRunningEventInfoBase = 9190000;
inline constexpr int32_t kSystemStringBase = 9900000;
inline constexpr int32_t kCommonSelfBase = 15000000;
inline constexpr int32_t kDataBaseBase = 1000000000;
inline constexpr int32_t kCDataBaseBase = 1100000000;
inline constexpr int32_t kSysDataBaseBase = 1300000000;

inline constexpr int32_t kVariableSetCount = 10;
inline constexpr int32_t kCommonSelfSlots = 100;
inline constexpr int32_t kCommonSelfStrings = 5; // slots 5..9
inline constexpr char kErrorText[] = "<<ERROR>>";

enum class VariableRange : uint8_t {
    Literal,          // value = id
    MapSelf,          // a = event, b = slot
    OldCommonSelf,    // refused with a report
    RunningCommon,    // 1600000..1999999: nothing in the store (rebased by the interpreter)
    VariableSet,      // a = set, b = index
    StringVariable,   // a = index
    Random,           // a = n
    SystemValue,      // a = n
    EventInfo,        // a = event, b = field
    PartyInfo,        // a = member (0 the hero), b = field
    RunningEventInfo, // 9190000..9199999: nothing in the store
    SystemString,     // a = n
    CommonSelf,       // a = common event, b = slot
    DataBase,         // a = type, b = data, c = item
    CDataBase,
    SysDataBase,
    InvalidTarget, // 1200000000..1299999999 and 1400000000 up: writes are reported
    Nothing,       // any other id: reads 0, writes ignored
};

struct DecodedId {
    VariableRange range;
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
};

constexpr DecodedId DecodeDatabaseCell(VariableRange range, int32_t offset) {
    return {range, offset / 1000000, offset % 1000000 / 100, offset % 100};
}

// Range tests in ascending order, so the common ranges decode with a handful of compares.
constexpr DecodedId DecodeVariableId(int32_t id) {
    if (id < kSelfVariableBase) return {VariableRange::Literal, id};
    if (id < kVariableSetBase) {
        if (id < kOldCommonSelfBase) return {VariableRange::MapSelf, id % 100000 / 10, id % 10};
        if (id < kRunningCommonSelfBase) return {VariableRange::OldCommonSelf};
        return {VariableRange::RunningCommon, 0, id % 100};
    }
    if (id < kStringVariableBase) return {VariableRange::VariableSet, (id - kVariableSetBase) / 100000, id % 100000};
    if (id < kStringVariableEnd) return {VariableRange::StringVariable, id - kStringVariableBase};
    if (id < kRandomBase) return {VariableRange::Nothing};
    if (id < kSystemValueBase) return {VariableRange::Random, id - kRandomBase};
    if (id < kEventInfoBase) return {VariableRange::SystemValue, id - kSystemValueBase};
    if (id < kPartyInfoBase) return {VariableRange::EventInfo, (id - kEventInfoBase) / 10, id % 10};
    if (id < kRunningEventInfoBase) return {VariableRange::PartyInfo, (id - kPartyInfoBase) / 10, id % 10};
    if (id < 9200000) return {VariableRange::RunningEventInfo, 0, id % 10};
    if (id < kSystemStringBase) return {VariableRange::Nothing};
    if (id < 10000000) return {VariableRange::SystemString, id - kSystemStringBase};
    if (id < kCommonSelfBase) return {VariableRange::Nothing};
    if (id < 16000000) return {VariableRange::CommonSelf, (id - kCommonSelfBase) / 100, id % 100};
    if (id < kDataBaseBase) return {VariableRange::Nothing};
    if (id < kCDataBaseBase) return DecodeDatabaseCell(VariableRange::DataBase, id - kDataBaseBase);
    if (id < 1200000000) return DecodeDatabaseCell(VariableRange::CDataBase, id - kCDataBaseBase);
    if (id < kSysDataBaseBase) return {VariableRange::InvalidTarget};
    if (id < 1400000000) return DecodeDatabaseCell(VariableRange::SysDataBase, id - kSysDataBaseBase);
    return {VariableRange::InvalidTarget};
}

constexpr bool IsCommonSelfStringSlot(int32_t slot) {
    return slot >= 5 && slot <= 9;
}

} // namespace tarn
