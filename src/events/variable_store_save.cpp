// The variable store's save section: seed, map self variables, variable sets, strings, common-event self variables.
#include <algorithm>

#include "data/random.h"
#include "data/record_io.h"
#include "events/variable_store.h"
#include "presentation/stored_byte_codes.h"
#include "save/save_format.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Texts of the store are written whole up to this many bytes; a longer one keeps its first bytes
// (cut without regard to characters, as older readers expect).
constexpr size_t kMaxStoredText = 32000;
// A common-event count beyond this is damage, not a game.
constexpr int32_t kMaxSavedCommons = 10000;
// An event's or a common event's slot count is one byte.
constexpr size_t kMaxSlotCount = 255;

// Files before 111 hold 16-bit lengths (the player writes the current version).
void WriteStoreText(SaveBuffer& buffer, const std::string& text) {
    const std::string_view view(text);
    const std::string_view stored = view.substr(0, std::min(view.find('\0'), kMaxStoredText));
    if (SaveFileVersion() < 111)
        WriteText16(buffer, stored);
    else
        WriteText32(buffer, stored);
}

// Files before 111 hold 16-bit lengths; files before 125 hold the older form of the stored codes. `version` is
// the file's.
bool ReadStoreText(SaveBuffer& buffer, std::string& out, int16_t version) {
    const bool read = version < 111 ? ReadText16(buffer, out) : ReadText32(buffer, out);
    if (read && version < 125) out = WidenMessageCodes(std::move(out));
    return read;
}

// A count whose negative value refuses the section without marking the file short.
bool ReadStoreCount(SaveBuffer& buffer, int32_t& count, size_t minEntryBytes) {
    return ReadSaveCount(buffer, count, minEntryBytes, false) && count >= 0;
}

// In one step: the values lie in the image as the store keeps them.
template <class Values> bool ReadInts(SaveBuffer& buffer, Values& values, size_t count) {
    return ReadI32Array(buffer, values.data(), count);
}

int32_t CommonEventCount() {
    return static_cast<int32_t>(CurrentRuntime().commonEventList.size());
}

} // namespace

bool VariableStore::WriteSave(SaveBuffer& buffer) const {
    buffer.WriteI32(NextRandom(RandomRead, 0));
    buffer.WriteI32(static_cast<int32_t>(selfVariables_.size()));
    for (const auto& events : selfVariables_) {
        buffer.WriteI32(static_cast<int32_t>(events.size()));
        for (const auto& slots : events) {
            const size_t n = std::min(slots.size(), kMaxSlotCount);
            buffer.WriteU8(static_cast<uint8_t>(n));
            for (size_t i = 0; i < n; ++i)
                buffer.WriteI32(slots[i]);
        }
    }
    buffer.WriteI32(kVariableSetCount);
    for (const auto& set : variableSets_) {
        buffer.WriteI32(static_cast<int32_t>(set.size()));
        for (int32_t value : set)
            buffer.WriteI32(value);
    }
    buffer.WriteI32(static_cast<int32_t>(stringVariables_.size()));
    for (const std::string& text : stringVariables_)
        WriteStoreText(buffer, text);
    buffer.WriteI32(static_cast<int32_t>(commonSelfInts_.size()));
    for (const CommonInts& values : commonSelfInts_) {
        buffer.WriteU8(static_cast<uint8_t>(values.size()));
        for (int32_t value : values)
            buffer.WriteI32(value);
    }
    buffer.WriteI32(static_cast<int32_t>(commonSelfStrings_.size()));
    for (const auto& strings : commonSelfStrings_) {
        const size_t n = std::min(strings.size(), kMaxSlotCount);
        buffer.WriteU8(static_cast<uint8_t>(n));
        for (size_t i = 0; i < n; ++i)
            WriteStoreText(buffer, strings[i]);
    }
    return true;
}

bool VariableStore::ReadSave(SaveBuffer& buffer, bool reseed) {
    // Every list may move: holders of resolved addresses resolve again, whatever the outcome.
    struct Moved {
        StorageGeneration& generation;
        ~Moved() { generation.Advance(); }
    } moved{generation_};

    const int16_t version = SaveFileVersion();
    const int32_t seed = buffer.ReadI32();
    if (buffer.ShortRead()) return false;
    if (reseed) NextRandom(RandomSet, seed);

    int32_t maps = 0;
    if (!ReadStoreCount(buffer, maps, 4)) return false;
    selfVariables_.resize(static_cast<size_t>(maps));
    for (auto& events : selfVariables_) {
        int32_t eventCount = 0;
        if (!ReadStoreCount(buffer, eventCount, 1)) return false;
        events.resize(static_cast<size_t>(eventCount));
        for (auto& slots : events) {
            slots.resize(buffer.ReadU8());
            if (!ReadInts(buffer, slots, slots.size())) return false;
        }
    }

    // The store keeps its ten sets: a set the file lacks is cleared, a set beyond them is skipped.
    int32_t sets = 0;
    if (!ReadStoreCount(buffer, sets, 4)) return false;
    for (int32_t s = 0; s < sets; ++s) {
        int32_t n = 0;
        if (!ReadStoreCount(buffer, n, 4)) return false;
        if (s >= kVariableSetCount) {
            if (!buffer.Skip(static_cast<size_t>(n) * 4)) return false;
            continue;
        }
        std::vector<int32_t>& set = variableSets_[static_cast<size_t>(s)];
        if (set.size() < static_cast<size_t>(n)) set.resize(static_cast<size_t>(n));
        if (!ReadInts(buffer, set, static_cast<size_t>(n))) return false;
        std::fill(set.begin() + n, set.end(), 0);
        staleSets_[static_cast<size_t>(s)] = false;
    }
    for (int32_t s = std::max(sets, 0); s < kVariableSetCount; ++s) {
        std::fill(variableSets_[static_cast<size_t>(s)].begin(), variableSets_[static_cast<size_t>(s)].end(), 0);
        staleSets_[static_cast<size_t>(s)] = false;
    }

    int32_t strings = 0;
    if (!ReadStoreCount(buffer, strings, version < 111 ? 2 : 4)) return false;
    if (stringVariables_.size() < static_cast<size_t>(strings)) {
        // Texts kept from an earlier read are filled in place: emptied first, they are what fresh ones would be.
        if (stringVariables_.empty()) {
            keptTexts_.GiveTo(stringVariables_);
            for (std::string& text : stringVariables_)
                text.clear();
        }
        stringVariables_.resize(static_cast<size_t>(strings));
    }
    for (int32_t i = 0; i < strings; ++i)
        if (!ReadStoreText(buffer, stringVariables_[static_cast<size_t>(i)], version)) return false;
    std::fill(stringVariables_.begin() + strings, stringVariables_.end(), std::string());

    // Common events added since the save get fresh slots.
    const int32_t commons = CommonEventCount();
    int32_t intCommons = 0;
    if (!ReadStoreCount(buffer, intCommons, 1) || intCommons > kMaxSavedCommons) return false;
    if (intCommons < commons) {
        const size_t kept = std::min(commonSelfInts_.size(), static_cast<size_t>(intCommons));
        commonSelfInts_.resize(kept);
        commonSelfInts_.resize(static_cast<size_t>(commons), CommonInts{});
    } else {
        commonSelfInts_.resize(static_cast<size_t>(intCommons));
    }
    for (int32_t c = 0; c < intCommons; ++c) {
        // Each common event has its fixed slots: a shorter list clears the rest, a longer one is cut.
        CommonInts& values = commonSelfInts_[static_cast<size_t>(c)];
        values.fill(0);
        const size_t n = buffer.ReadU8();
        for (size_t i = 0; i < n; ++i) {
            const int32_t value = buffer.ReadI32();
            if (i < values.size()) values[i] = value;
        }
        if (buffer.ShortRead()) return false;
    }

    int32_t stringCommons = 0;
    if (!ReadStoreCount(buffer, stringCommons, 1) || stringCommons > kMaxSavedCommons) return false;
    if (stringCommons < commons) {
        const size_t kept = std::min(commonSelfStrings_.size(), static_cast<size_t>(stringCommons));
        commonSelfStrings_.resize(kept);
        commonSelfStrings_.resize(static_cast<size_t>(commons), std::vector<std::string>(kCommonSelfStrings));
    } else {
        commonSelfStrings_.resize(static_cast<size_t>(stringCommons));
    }
    for (int32_t c = 0; c < stringCommons; ++c) {
        std::vector<std::string>& texts = commonSelfStrings_[static_cast<size_t>(c)];
        texts.assign(buffer.ReadU8(), std::string());
        for (std::string& text : texts)
            if (!ReadStoreText(buffer, text, version)) return false;
        if (buffer.ShortRead()) return false;
    }
    return true;
}

} // namespace tarn
