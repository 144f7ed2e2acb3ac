// Writing the variable store as JSON for headless runs.
#include "shell/variable_dump.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "events/variable_id.h"
#include "events/variable_store.h"
#include "shell/run_probe.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

using Value = nlohmann::ordered_json;

// The highest system value number the store serves.
constexpr int32_t kLastSystemValue = 121;
// The system strings that exist; every other number reads empty.
constexpr std::array<int32_t, 33> kSystemStrings{1,  2,  3,  4,  5,  6,  10, 11, 12, 13, 14, 15, 20, 21, 25, 26, 27,
                                                 30, 31, 33, 34, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 51, 52};
constexpr int32_t kMapSelfSlots = 10;

// The ids of the running map's events, ascending; none while no map runs.
std::vector<int32_t> RunningMapEvents() {
    std::vector<int32_t> ids;
    const MapState& map = CurrentRuntime().mapState;
    if (map.mapNumber < 0) return ids;
    for (const MapEvent& event : map.events)
        if (event.id >= 0) ids.push_back(event.id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// An object's members in id order. Every id comes once, so they are appended without the search for
// an existing key that the library's own insertion makes (quadratic over a million variables).
class Members {
public:
    void Int(int32_t id, int32_t value) { object_.emplace_back(std::to_string(id), value); }
    void Hex(int32_t id, const std::string& bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string hex;
        hex.reserve(bytes.size() * 2);
        for (unsigned char c : bytes) {
            hex += kDigits[c >> 4];
            hex += kDigits[c & 15];
        }
        Value text = Value::object();
        text["hex"] = std::move(hex);
        object_.emplace_back(std::to_string(id), std::move(text));
    }
    Value Take() { return Value(std::move(object_)); }
    // Name and value pairs as they come.
    static Value Named(const std::vector<std::pair<std::string, std::string>>& pairs) {
        Value object = Value::object();
        for (const auto& [name, value] : pairs)
            object[name] = value;
        return object;
    }

private:
    Value::object_t object_;
};

} // namespace

std::string FormatVariableDump(VariableStore& store) {
    Members ints;
    for (int32_t event : RunningMapEvents())
        for (int32_t slot = 0; slot < kMapSelfSlots; ++slot) {
            const int32_t id = kSelfVariableBase + event * kMapSelfSlots + slot;
            ints.Int(id, store.ReadInt(id));
        }
    for (int32_t set = 0; set < kVariableSetCount; ++set) {
        const auto& values = store.variableSet(set);
        for (size_t i = 0; i < values.size(); ++i)
            ints.Int(kVariableSetBase + set * 100000 + static_cast<int32_t>(i), values[i]);
    }
    for (int32_t n = 0; n <= kLastSystemValue; ++n)
        ints.Int(kSystemValueBase + n, store.ReadSystemVariable(n));
    const auto& commonInts = store.commonSelfInts();
    for (size_t event = 0; event < commonInts.size(); ++event)
        for (int32_t slot = 0; slot < kCommonSelfSlots; ++slot)
            if (!IsCommonSelfStringSlot(slot))
                ints.Int(kCommonSelfBase + static_cast<int32_t>(event) * 100 + slot,
                         commonInts[event][static_cast<size_t>(slot)]);
    Members strings;
    const auto& texts = store.stringVariables();
    for (size_t i = 0; i < texts.size(); ++i)
        strings.Hex(kStringVariableBase + static_cast<int32_t>(i), texts[i]);
    for (int32_t n : kSystemStrings)
        strings.Hex(kSystemStringBase + n, store.ReadSystemString(n));
    const auto& commonTexts = store.commonSelfStrings();
    for (size_t event = 0; event < commonTexts.size(); ++event)
        for (size_t k = 0; k < commonTexts[event].size(); ++k)
            strings.Hex(kCommonSelfBase + static_cast<int32_t>(event) * 100 + 5 + static_cast<int32_t>(k),
                        commonTexts[event][k]);
    Value dump = Value::object();
    dump["ints"] = ints.Take();
    dump["strings"] = strings.Take();
    dump["kit"] = Members::Named(DescribeKitCursor());
    dump["links"] = Members::Named(DescribeRunningLinks(CurrentRuntime()));
    // One value a line, so that two dumps compare line by line.
    return dump.dump(1) + "\n";
}

bool WriteVariableDump(VariableStore& store, const std::string& path) {
    const std::string text = FormatVariableDump(store);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

} // namespace tarn
