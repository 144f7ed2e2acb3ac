// Writing the variable store as JSON for headless runs.
#include "shell/variable_dump.h"

#include <cstdio>

#include "events/variable_id.h"
#include "events/variable_store.h"

namespace tarn {

namespace {

// The highest system value number the store serves.
constexpr int32_t kLastSystemValue = 121;

class JsonObjectWriter {
public:
    explicit JsonObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
    void Key(int32_t id) {
        out_ += first_ ? "\"" : ", \"";
        first_ = false;
        out_ += std::to_string(id);
        out_ += "\": ";
    }
    void Int(int32_t id, int32_t value) {
        Key(id);
        out_ += std::to_string(value);
    }
    void Hex(int32_t id, const std::string& bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        Key(id);
        out_ += "{\"hex\": \"";
        for (unsigned char c : bytes) {
            out_ += kDigits[c >> 4];
            out_ += kDigits[c & 15];
        }
        out_ += "\"}";
    }
    void Close() { out_ += '}'; }

private:
    std::string& out_;
    bool first_ = true;
};

} // namespace

std::string FormatVariableDump(VariableStore& store) {
    std::string out = "{\"ints\": ";
    JsonObjectWriter ints(out);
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
    ints.Close();
    out += ", \"strings\": ";
    JsonObjectWriter strings(out);
    const auto& texts = store.stringVariables();
    for (size_t i = 0; i < texts.size(); ++i)
        strings.Hex(kStringVariableBase + static_cast<int32_t>(i), texts[i]);
    const auto& commonTexts = store.commonSelfStrings();
    for (size_t event = 0; event < commonTexts.size(); ++event)
        for (size_t k = 0; k < commonTexts[event].size(); ++k)
            strings.Hex(kCommonSelfBase + static_cast<int32_t>(event) * 100 + 5 + static_cast<int32_t>(k),
                        commonTexts[event][k]);
    strings.Close();
    out += "}\n";
    return out;
}

bool WriteVariableDump(VariableStore& store, const std::string& path) {
    const std::string text = FormatVariableDump(store);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

} // namespace tarn
