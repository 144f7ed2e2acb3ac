// JSON parsing and writing for the game builder and the dump tool.
#include "json.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarn::test {
namespace {

class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    Json ParseDocument() {
        Json value = ParseValue(0);
        SkipSpace();
        if (pos_ != text_.size()) Fail("trailing characters");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw JsonError("JSON: " + what + " at offset " + std::to_string(pos_));
    }
    void SkipSpace() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    bool Consume(char c) {
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void Expect(char c) {
        if (!Consume(c)) Fail(std::string("expected '") + c + "'");
    }
    bool ConsumeWord(const char* word) {
        size_t n = std::char_traits<char>::length(word);
        if (text_.compare(pos_, n, word) == 0) {
            pos_ += n;
            return true;
        }
        return false;
    }

    Json ParseValue(int depth) {
        if (depth > 200) Fail("nesting too deep");
        SkipSpace();
        if (pos_ >= text_.size()) Fail("unexpected end");
        char c = text_[pos_];
        if (c == '{') return ParseObject(depth);
        if (c == '[') return ParseArray(depth);
        if (c == '"') return Json(ParseString());
        if (ConsumeWord("true")) return Json(true);
        if (ConsumeWord("false")) return Json(false);
        if (ConsumeWord("null")) return Json();
        return ParseNumber();
    }

    Json ParseObject(int depth) {
        ++pos_;
        Json object = Json::Object();
        if (Consume('}')) return object;
        do {
            SkipSpace();
            if (pos_ >= text_.size() || text_[pos_] != '"') Fail("expected a member name");
            std::string key = ParseString();
            Expect(':');
            object.Set(key, ParseValue(depth + 1));
        } while (Consume(','));
        Expect('}');
        return object;
    }

    Json ParseArray(int depth) {
        ++pos_;
        Json array = Json::Array();
        if (Consume(']')) return array;
        do {
            array.Push(ParseValue(depth + 1));
        } while (Consume(','));
        Expect(']');
        return array;
    }

    unsigned ParseHex4() {
        if (pos_ + 4 > text_.size()) Fail("short \\u escape");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= c - '0';
            else if (c >= 'a' && c <= 'f')
                value |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                value |= c - 'A' + 10;
            else
                Fail("bad \\u escape");
        }
        return value;
    }

    static void AppendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::string ParseString() {
        ++pos_; // opening quote
        std::string out;
        for (;;) {
            if (pos_ >= text_.size()) Fail("unterminated string");
            char c = text_[pos_++];
            if (c == '"') return out;
            if (static_cast<unsigned char>(c) < 0x20) Fail("control character in string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) Fail("unterminated escape");
            char e = text_[pos_++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned cp = ParseHex4();
                if (cp >= 0xD800 && cp < 0xDC00 && ConsumeWord("\\u")) {
                    unsigned low = ParseHex4();
                    if (low < 0xDC00 || low >= 0xE000) Fail("bad surrogate pair");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, cp);
                break;
            }
            default:
                Fail("bad escape");
            }
        }
    }

    Json ParseNumber() {
        size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        bool integral = true;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c >= '0' && c <= '9') {
                ++pos_;
            } else if (c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
                integral = false;
                ++pos_;
            } else {
                break;
            }
        }
        std::string token = text_.substr(start, pos_ - start);
        if (token.empty() || token == "-") Fail("expected a value");
        char* end = nullptr;
        if (integral) {
            errno = 0;
            long long value = std::strtoll(token.c_str(), &end, 10);
            if (errno == 0 && *end == '\0') return Json(static_cast<int64_t>(value));
        }
        double value = std::strtod(token.c_str(), &end);
        if (*end != '\0') Fail("bad number");
        return Json(value);
    }

    const std::string& text_;
    size_t pos_ = 0;
};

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
    return "?";
}

void AppendEscaped(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

} // namespace

Json Json::Parse(const std::string& text) {
    return Parser(text).ParseDocument();
}

double Json::AsDouble() const {
    if (kind_ == Kind::Double) return double_;
    if (kind_ == Kind::Int) return static_cast<double>(int_);
    throw JsonError(std::string("JSON: expected a number, found ") + KindName(kind_));
}

int64_t Json::AsInt() const {
    if (kind_ == Kind::Int) return int_;
    if (kind_ == Kind::Double && std::floor(double_) == double_ && std::fabs(double_) < 9.2e18)
        return static_cast<int64_t>(double_);
    if (kind_ == Kind::Bool) return bool_ ? 1 : 0;
    throw JsonError(std::string("JSON: expected an integer, found ") + KindName(kind_));
}

bool Json::AsBool() const {
    if (kind_ == Kind::Bool) return bool_;
    if (kind_ == Kind::Int) return int_ != 0;
    throw JsonError(std::string("JSON: expected a boolean, found ") + KindName(kind_));
}

const std::string& Json::AsString() const {
    if (kind_ != Kind::String) throw JsonError(std::string("JSON: expected a string, found ") + KindName(kind_));
    return string_;
}

const std::vector<Json>& Json::Items() const {
    if (kind_ != Kind::Array) throw JsonError(std::string("JSON: expected an array, found ") + KindName(kind_));
    return items_;
}

const std::vector<std::pair<std::string, Json>>& Json::Members() const {
    if (kind_ != Kind::Object) throw JsonError(std::string("JSON: expected an object, found ") + KindName(kind_));
    return members_;
}

void Json::Push(Json value) {
    if (kind_ == Kind::Null) kind_ = Kind::Array;
    if (kind_ != Kind::Array) throw JsonError("JSON: Push on a non-array");
    items_.push_back(std::move(value));
}

size_t Json::size() const {
    return kind_ == Kind::Array ? items_.size() : kind_ == Kind::Object ? members_.size() : 0;
}

const Json& Json::operator[](size_t index) const {
    const auto& items = Items();
    if (index >= items.size()) throw JsonError("JSON: index " + std::to_string(index) + " out of range");
    return items[index];
}

const Json* Json::Get(const std::string& key) const {
    if (kind_ != Kind::Object) return nullptr;
    for (const auto& [name, value] : members_)
        if (name == key) return &value;
    return nullptr;
}

void Json::Set(const std::string& key, Json value) {
    if (kind_ == Kind::Null) kind_ = Kind::Object;
    if (kind_ != Kind::Object) throw JsonError("JSON: Set on a non-object");
    for (auto& [name, existing] : members_) {
        if (name == key) {
            existing = std::move(value);
            return;
        }
    }
    members_.emplace_back(key, std::move(value));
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
    return value ? value->AsBool() : fallback;
}

std::string Json::Dump(int indent) const {
    std::string out;
    DumpTo(out, indent, 0);
    if (indent >= 0) out += '\n';
    return out;
}

void Json::DumpTo(std::string& out, int indent, int depth) const {
    auto newline = [&](int level) {
        if (indent < 0) return;
        out += '\n';
        out.append(static_cast<size_t>(level * indent), ' ');
    };
    switch (kind_) {
    case Kind::Null:
        out += "null";
        break;
    case Kind::Bool:
        out += bool_ ? "true" : "false";
        break;
    case Kind::Int:
        out += std::to_string(int_);
        break;
    case Kind::Double: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.17g", double_);
        out += buf;
        break;
    }
    case Kind::String:
        AppendEscaped(out, string_);
        break;
    case Kind::Array: {
        // Arrays of plain numbers stay on one line: argument lists and tile rows read better.
        bool flat = true;
        for (const auto& item : items_)
            if (item.kind_ == Kind::Array || item.kind_ == Kind::Object) flat = false;
        out += '[';
        for (size_t i = 0; i < items_.size(); ++i) {
            if (i) out += flat || indent < 0 ? ", " : ",";
            if (!flat) newline(depth + 1);
            items_[i].DumpTo(out, indent, depth + 1);
        }
        if (!flat && !items_.empty()) newline(depth);
        out += ']';
        break;
    }
    case Kind::Object: {
        out += '{';
        for (size_t i = 0; i < members_.size(); ++i) {
            if (i) out += ',';
            newline(depth + 1);
            AppendEscaped(out, members_[i].first);
            out += indent < 0 ? ":" : ": ";
            members_[i].second.DumpTo(out, indent, depth + 1);
        }
        if (!members_.empty()) newline(depth);
        out += '}';
        break;
    }
    }
}

} // namespace tarn::test
