// JSON for the game builder and the dump tools, over nlohmann's ordered_json: the library parses, escapes
// and writes numbers; this file keeps the typed access and the layout of the written text.
#include "json.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace tarn::test {
namespace {

using Value = nlohmann::ordered_json;
using Type = Value::value_t;

// One shared null. A default or moved-from Json points here, so node_ is never null and no
// allocation is needed.
const Value& NullValue() {
    static const Value null;
    return null;
}

const char* KindName(Json::Kind kind) {
    switch (kind) {
    case Json::Kind::Null:
        return "null";
    case Json::Kind::Bool:
        return "a boolean";
    case Json::Kind::Int:
    case Json::Kind::Double:
        return "a number";
    case Json::Kind::String:
        return "a string";
    case Json::Kind::Array:
        return "an array";
    case Json::Kind::Object:
        return "an object";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

// The library's message without its "[json.exception.NAME.NUMBER] " tag.
std::string Untagged(const std::exception& e) {
    std::string what = e.what();
    const size_t tag = what.find("] ");
    // Strips the tag only when the message starts with it. For example,
    // "[json.exception.parse_error.101] parse error..." becomes "parse error...".
    if (what.rfind("[json.exception.", 0) == 0 && tag != std::string::npos) what.erase(0, tag + 2);
    return what;
}

[[noreturn]] void Expected(const char* what, Json::Kind found) {
    throw JsonError(std::string("JSON: expected ") + what + ", found " + KindName(found));
}

// A string or a number other than a plain integer, as the library writes it. Text that is not UTF-8 has
// no JSON form.
void AppendScalar(std::string& out, const Value& value) {
    // The library throws type_error when a string is not valid UTF-8; the error is passed on as
    // JsonError without its tag.
    try {
        out += value.dump();
    } catch (const Value::type_error& e) {
        throw JsonError("JSON: " + Untagged(e));
    }
}

bool IsContainer(const Value& value) {
    return value.is_array() || value.is_object();
}

// Integers are written with to_string, and strings and floats through the library. `depth` is the
// nesting level that sets the indentation of the lines opened inside.
void DumpTo(const Value& value, std::string& out, int indent, int depth) {
    // With a negative indent no line breaks are made, so the whole value stays on one line.
    auto newline = [&](int level) {
        if (indent < 0) return;
        out += '\n';
        out.append(static_cast<size_t>(level * indent), ' ');
    };
    switch (value.type()) {
    case Type::number_integer:
        out += std::to_string(value.get<int64_t>());
        break;
    case Type::number_unsigned:
        out += std::to_string(value.get<uint64_t>());
        break;
    case Type::array: {
        // Arrays of plain values stay on one line: argument lists and tile rows read better.
        bool flat = true;
        // Any nested array or object puts every item on its own line.
        for (const Value& item : value)
            if (IsContainer(item)) flat = false;
        out += '[';
        size_t i = 0;
        for (const Value& item : value) {
            // A flat array gets ", " even when indented, so [1,2,3] dumps as "[1, 2, 3]". A broken
            // array gets a bare comma before each line break.
            if (i++) out += flat || indent < 0 ? ", " : ",";
            if (!flat) newline(depth + 1);
            DumpTo(item, out, indent, depth + 1);
        }
        // An empty container closes on the same line, giving "[]" or "{}".
        if (!flat && !value.empty()) newline(depth);
        out += ']';
        break;
    }
    case Type::object: {
        out += '{';
        size_t i = 0;
        // Members are walked in insertion order, which ordered_json keeps.
        for (const auto& [key, member] : value.get_ref<const Value::object_t&>()) {
            if (i++) out += ',';
            newline(depth + 1);
            // The key goes through the library as a string value, so it is quoted and escaped like
            // any other string.
            AppendScalar(out, Value(key));
            out += indent < 0 ? ":" : ": ";
            DumpTo(member, out, indent, depth + 1);
        }
        if (!value.empty()) newline(depth);
        out += '}';
        break;
    }
    default:
        AppendScalar(out, value);
    }
}

} // namespace

// The lazily built element views of one value. `items` is filled for arrays and `members` for
// objects.
struct Json::Views {
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;
};

Json::Json() : node_(&NullValue()) {}
// Each scalar constructor owns a one-node tree, and node_ points into it.
Json::Json(bool value) : owned_(std::make_unique<Value>(value)), node_(owned_.get()) {}
Json::Json(int64_t value) : owned_(std::make_unique<Value>(value)), node_(owned_.get()) {}
Json::Json(double value) : owned_(std::make_unique<Value>(value)), node_(owned_.get()) {}
Json::Json(std::string value) : owned_(std::make_unique<Value>(std::move(value))), node_(owned_.get()) {}
Json::Json(Value&& value) : owned_(std::make_unique<Value>(std::move(value))), node_(owned_.get()) {}
// A view owns nothing; it borrows a node of another value's tree.
Json::Json(const Value* view) : node_(view) {}

// Copies the shown tree deeply, so a copy of a view owns its data.
Json::Json(const Json& other) : owned_(std::make_unique<Value>(*other.node_)), node_(owned_.get()) {}

// The element views move along: they point into the tree, which stays where it is.
Json::Json(Json&& other) noexcept
    : owned_(std::move(other.owned_)), node_(other.node_), views_(std::move(other.views_)) {
    // Leaves the source as a valid null instead of pointing at the moved tree.
    other.node_ = &NullValue();
}

Json& Json::operator=(const Json& other) {
    // Copies into a temporary and move-assigns it, which also drops this value's old element
    // views.
    if (this != &other) *this = Json(other);
    return *this;
}

Json& Json::operator=(Json&& other) noexcept {
    if (this == &other) return *this;
    owned_ = std::move(other.owned_);
    node_ = other.node_;
    views_ = std::move(other.views_);
    other.node_ = &NullValue();
    return *this;
}

Json::~Json() = default;

Json Json::Array() {
    return Json(Value::array());
}

Json Json::Object() {
    return Json(Value::object());
}

Json Json::Parse(const std::string& text) {
    try {
        // A document that fails to parse throws parse_error, which is caught below.
        return Json(Value::parse(text));
    } catch (const Value::parse_error& e) {
        // The library counts the bytes read, the faulty one included.
        throw JsonError("JSON: " + Untagged(e) + " (at offset " + std::to_string(e.byte ? e.byte - 1 : 0) + ")");
    }
}

Json::Kind Json::kind() const {
    switch (node_->type()) {
    case Type::boolean:
        return Kind::Bool;
    case Type::number_integer:
        return Kind::Int;
    case Type::number_unsigned:
        // Beyond the signed range only as a number, as a reader in 64 bits sees it.
        return node_->get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? Kind::Int
                                                                                                     : Kind::Double;
    case Type::number_float:
        return Kind::Double;
    case Type::string:
        return Kind::String;
    case Type::array:
        return Kind::Array;
    case Type::object:
        return Kind::Object;
    default:
        return Kind::Null;
    }
}

double Json::AsDouble() const {
    if (!IsNumber()) Expected("a number", kind());
    return node_->get<double>();
}

int64_t Json::AsInt() const {
    const Kind found = kind();
    if (found == Kind::Int) return node_->get<int64_t>();
    // Only true floats with no fraction convert: 3.0 gives 3, while 3.5 fails. The bound stays
    // below the int64 maximum (about 9.22e18), so the cast cannot overflow.
    if (found == Kind::Double && node_->is_number_float()) {
        const double value = node_->get<double>();
        if (std::floor(value) == value && std::fabs(value) < 9.2e18) return static_cast<int64_t>(value);
    }
    // Booleans read as 0 or 1.
    if (found == Kind::Bool) return node_->get<bool>() ? 1 : 0;
    Expected("an integer", found);
}

bool Json::AsBool() const {
    const Kind found = kind();
    if (found == Kind::Bool) return node_->get<bool>();
    // Any nonzero integer reads as true.
    if (found == Kind::Int) return AsInt() != 0;
    Expected("a boolean", found);
}

const std::string& Json::AsString() const {
    if (!node_->is_string()) Expected("a string", kind());
    return node_->get_ref<const std::string&>();
}

const Json::Views& Json::MadeViews() const {
    // Built once per tree state. Change() resets the views, because changing the tree can move the
    // nodes they point at.
    if (views_) return *views_;
    views_ = std::make_unique<Views>();
    // Scalars get an empty Views, so Get on a non-object finds nothing.
    if (node_->is_array()) {
        views_->items.reserve(node_->size());
        for (const Value& item : *node_)
            views_->items.push_back(Json(&item));
    } else if (node_->is_object()) {
        views_->members.reserve(node_->size());
        for (const auto& [key, member] : node_->get_ref<const Value::object_t&>())
            views_->members.emplace_back(key, Json(&member));
    }
    return *views_;
}

const std::vector<Json>& Json::Items() const {
    if (!node_->is_array()) Expected("an array", kind());
    return MadeViews().items;
}

const std::vector<std::pair<std::string, Json>>& Json::Members() const {
    if (!node_->is_object()) Expected("an object", kind());
    return MadeViews().members;
}

// A view first copies what it shows into a tree of its own, so the value it borrows from stays
// unchanged.
Value& Json::Change() {
    if (!owned_) {
        owned_ = std::make_unique<Value>(*node_);
        node_ = owned_.get();
    }
    views_.reset();
    return *owned_;
}

Value Json::Take() && {
    // An owned tree is moved out, leaving this value holding a moved-from tree; a view's node is
    // copied.
    return owned_ ? std::move(*owned_) : *node_;
}

void Json::Push(Json value) {
    // Null is accepted and turns into an empty array on the first push.
    if (!node_->is_null() && !node_->is_array()) throw JsonError("JSON: Push on a non-array");
    Value& node = Change();
    if (node.is_null()) node = Value::array();
    node.push_back(std::move(value).Take());
}

size_t Json::size() const {
    // Scalars report 0 rather than throwing.
    return node_->is_array() || node_->is_object() ? node_->size() : 0;
}

const Json& Json::operator[](size_t index) const {
    const auto& items = Items();
    // Items() throws first when the value is not an array.
    if (index >= items.size()) throw JsonError("JSON: index " + std::to_string(index) + " out of range");
    return items[index];
}

const Json* Json::Get(const std::string& key) const {
    if (!node_->is_object()) return nullptr;
    // A linear scan in member order. The returned pointer lives in views_ and stays valid until
    // the next Set or Push, or until this value goes.
    for (const auto& [name, value] : MadeViews().members)
        if (name == key) return &value;
    return nullptr;
}

void Json::Set(const std::string& key, Json value) {
    if (!node_->is_null() && !node_->is_object()) throw JsonError("JSON: Set on a non-object");
    Value& node = Change();
    if (node.is_null()) node = Value::object();
    // operator[] of ordered_json replaces an existing key in place, or appends a new one at the
    // end.
    node[key] = std::move(value).Take();
}

int64_t Json::IntOr(const std::string& key, int64_t fallback) const {
    const Json* value = Get(key);
    if (!value) return fallback;
    try {
        return value->AsInt();
    } catch (const JsonError& e) {
        throw JsonError(std::string(e.what()) + " (member \"" + key + "\")");
    }
}

std::string Json::StringOr(const std::string& key, const std::string& fallback) const {
    const Json* value = Get(key);
    if (!value) return fallback;
    try {
        return value->AsString();
    } catch (const JsonError& e) {
        throw JsonError(std::string(e.what()) + " (member \"" + key + "\")");
    }
}

bool Json::BoolOr(const std::string& key, bool fallback) const {
    const Json* value = Get(key);
    // Unlike IntOr and StringOr, a kind error here leaves without the member name.
    return value ? value->AsBool() : fallback;
}

std::string Json::Dump(int indent) const {
    std::string out;
    DumpTo(*node_, out, indent, 0);
    // Indented output ends with a newline; one-line output has none.
    if (indent >= 0) out += '\n';
    return out;
}

} // namespace tarn::test
