// A JSON value for the game builder and the dump tools: nlohmann's ordered_json under a small interface
// that hands out plain pointers and lists of its elements.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tarn::test {

struct JsonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One JSON value. Numbers keep their integer value when they are written without fraction or
// exponent; object members keep their order of insertion so that dumps read in file order.
//
// A value owns its tree. The elements that Get, operator[], Items and Members hand out are views into
// that tree, kept by the value until it changes (Set, Push) or goes; a copy of a view owns a copy.
class Json {
public:
    enum class Kind { Null, Bool, Int, Double, String, Array, Object };

    Json();
    Json(std::nullptr_t) : Json() {}
    Json(bool value);
    Json(int value) : Json(static_cast<int64_t>(value)) {}
    Json(int64_t value);
    Json(uint32_t value) : Json(static_cast<int64_t>(value)) {}
    Json(double value);
    Json(const char* value) : Json(std::string(value)) {}
    Json(std::string value);
    Json(const Json& other);
    Json(Json&& other) noexcept;
    Json& operator=(const Json& other);
    Json& operator=(Json&& other) noexcept;
    ~Json();

    static Json Array();
    static Json Object();
    static Json Parse(const std::string& text); // throws JsonError with the offset of the fault

    Kind kind() const;
    bool IsNull() const { return kind() == Kind::Null; }
    bool IsString() const { return kind() == Kind::String; }
    bool IsArray() const { return kind() == Kind::Array; }
    bool IsObject() const { return kind() == Kind::Object; }
    bool IsNumber() const { return kind() == Kind::Int || kind() == Kind::Double; }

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
    explicit Json(nlohmann::ordered_json&& value);
    explicit Json(const nlohmann::ordered_json* view);
    // The value to store in another tree: moved out when owned, copied from a view.
    nlohmann::ordered_json Take() &&;
    // Makes this value own its tree (a view copies what it shows), ready for a change; the element
    // views made so far go.
    nlohmann::ordered_json& Change();

    struct Views;
    const Views& MadeViews() const;

    std::unique_ptr<nlohmann::ordered_json> owned_; // null in a view
    const nlohmann::ordered_json* node_ = nullptr;  // owned_ or a node of another value's tree
    mutable std::unique_ptr<Views> views_;          // made on the first look inside
};

} // namespace tarn::test
