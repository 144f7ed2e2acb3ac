// A small JSON value with a strict parser and a writer, for the game builder and the dump tool.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarn::test {

struct JsonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One JSON value. Numbers keep their integer value when they are written without fraction or
// exponent; object members keep their order of insertion so that dumps read in file order.
class Json {
public:
    enum class Kind { Null, Bool, Int, Double, String, Array, Object };

    Json() = default;
    Json(std::nullptr_t) {}
    Json(bool value) : kind_(Kind::Bool), bool_(value) {}
    Json(int value) : kind_(Kind::Int), int_(value) {}
    Json(int64_t value) : kind_(Kind::Int), int_(value) {}
    Json(uint32_t value) : kind_(Kind::Int), int_(value) {}
    Json(double value) : kind_(Kind::Double), double_(value) {}
    Json(const char* value) : kind_(Kind::String), string_(value) {}
    Json(std::string value) : kind_(Kind::String), string_(std::move(value)) {}

    static Json Array() { return Json(Kind::Array); }
    static Json Object() { return Json(Kind::Object); }
    static Json Parse(const std::string& text); // throws JsonError with the offset of the fault

    Kind kind() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::Null; }
    bool IsString() const { return kind_ == Kind::String; }
    bool IsArray() const { return kind_ == Kind::Array; }
    bool IsObject() const { return kind_ == Kind::Object; }
    bool IsNumber() const { return kind_ == Kind::Int || kind_ == Kind::Double; }

    // Typed access; throws JsonError naming the expected kind.
    int64_t AsInt() const;
    double AsDouble() const;
    bool AsBool() const;
    const std::string& AsString() const;
    const std::vector<Json>& Items() const;
    const std::vector<std::pair<std::string, Json>>& Members() const;

    // Arrays.
    void Push(Json value);
    size_t size() const;
    const Json& operator[](size_t index) const;

    // Objects: Get returns nullptr when absent; Set replaces or appends.
    const Json* Get(const std::string& key) const;
    bool Has(const std::string& key) const { return Get(key) != nullptr; }
    void Set(const std::string& key, Json value);
    // Member `key` as an integer / string / bool, or `fallback` when absent.
    int64_t IntOr(const std::string& key, int64_t fallback) const;
    std::string StringOr(const std::string& key, const std::string& fallback) const;
    bool BoolOr(const std::string& key, bool fallback) const;

    // Serialises with two-space indentation (indent < 0: on one line).
    std::string Dump(int indent = 2) const;

private:
    explicit Json(Kind kind) : kind_(kind) {}
    void DumpTo(std::string& out, int indent, int depth) const;

    Kind kind_ = Kind::Null;
    bool bool_ = false;
    int64_t int_ = 0;
    double double_ = 0;
    std::string string_;
    std::vector<Json> items_;
    std::vector<std::pair<std::string, Json>> members_;
};

} // namespace tarn::test
