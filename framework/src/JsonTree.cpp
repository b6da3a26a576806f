#include "fw/JsonTree.h"

#include "fw/SafeFile.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <cstdlib>
#include <iomanip>
#include <limits>

namespace ks::fw {
namespace {

// The shortest text of 6 or more significant digits that reads back to the same value.
// strtod and strtof never throw, so subnormals and the largest finite values are fine.
// Negative zero is written as 0: "-0" would read back as the integer 0 and be written
// differently the next time.
std::string doubleText(double v)
{
    if (v == 0)
        v = 0;
    for (int p = 6; p < std::numeric_limits<double>::max_digits10; ++p) {
        std::ostringstream t;
        t << std::setprecision(p) << v;
        if (std::strtod(t.str().c_str(), nullptr) == v)
            return t.str();
    }
    std::ostringstream os;
    os << std::setprecision(std::numeric_limits<double>::max_digits10) << v;
    return os.str();
}

std::string floatText(float v)
{
    if (v == 0)
        v = 0;
    for (int p = 6; p < std::numeric_limits<float>::max_digits10; ++p) {
        std::ostringstream t;
        t << std::setprecision(p) << v;
        if (std::strtof(t.str().c_str(), nullptr) == v)
            return t.str();
    }
    std::ostringstream os;
    os << std::setprecision(std::numeric_limits<float>::max_digits10) << v;
    return os.str();
}

// The shortest text that reads back to the same float, with a fraction or an exponent.
std::string realText(float v)
{
    std::string text = floatText(v);
    if (text.find_first_of(".eE") == std::string::npos)
        text += ".0";
    return text;
}

// Length of the valid UTF-8 sequence at `i` (no overlong forms, no surrogates, at most
// U+10FFFF), or 0 when the bytes there are not one.
size_t utf8Length(std::string_view s, size_t i)
{
    auto at = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    auto cont = [&](size_t k) { return (at(k) & 0xC0u) == 0x80u; };
    const unsigned c = at(0);
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned lo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned hi = c == 0xED ? 0x9F : 0xBF;
        return at(1) >= lo && at(1) <= hi && cont(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned lo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned hi = c == 0xF4 ? 0x8F : 0xBF;
        return at(1) >= lo && at(1) <= hi && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}

// JSON text of a string that reads back as the same bytes: NUL and other control characters
// are escaped, and each byte that is not part of valid UTF-8 (a Latin-1 folder name, say) is
// written as the lone low surrogate \udc80..\udcff, which `restoreBytes` turns back into it.
std::string jsonString(std::string_view s)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        if (const size_t n = utf8Length(s, i)) {
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        out += "\\udc";
        out += hex[c >> 4];
        out += hex[c & 0xF];
        ++i;
    }
    out += '"';
    return out;
}

// The reader turns \udc80..\udcff into the three bytes ED B2 80..ED B3 BF; give back the
// single byte they stand for.
std::string restoreBytes(std::string s)
{
    size_t pos = s.find('\xED');
    if (pos == std::string::npos)
        return s;
    std::string out;
    out.reserve(s.size());
    out.append(s, 0, pos);
    for (size_t i = pos; i < s.size();) {
        const auto b1 = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0u;
        const auto b2 = i + 2 < s.size() ? static_cast<unsigned char>(s[i + 2]) : 0u;
        if (static_cast<unsigned char>(s[i]) == 0xED && (b1 == 0xB2 || b1 == 0xB3) && (b2 & 0xC0u) == 0x80u) {
            out += static_cast<char>(0x80u | ((b1 & 1u) << 6) | (b2 & 0x3Fu));
            i += 3;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// A name with a byte that is no UTF-8 sorts in the reader by its written form (\udcXX), or by the
// byte itself in a file written elsewhere: order the members by the bytes they stand for, so a tree
// reads back in the order it was written. Of two names that come out the same, the later stays,
// as the reader keeps the later of a name given twice.
void orderRestoredNames(std::vector<JsonTree>& members)
{
    std::stable_sort(members.begin(), members.end(),
                     [](const JsonTree& a, const JsonTree& b) { return a.getKey() < b.getKey(); });
    std::vector<JsonTree> unique;
    unique.reserve(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        if (i + 1 < members.size() && members[i + 1].getKey() == members[i].getKey())
            continue;
        unique.push_back(std::move(members[i]));
    }
    members = std::move(unique);
}

JsonTree fromJson(const std::string& key, const Json::Value& v)
{
    switch (v.type()) {
    // Members and items in the value's own order (names sorted, indices rising), walked rather
    // than looked up one by one.
    case Json::objectValue: {
        JsonTree t = JsonTree::makeObject(key);
        auto& children = t.getChildren();
        children.reserve(v.size());
        bool restored = false;
        for (auto it = v.begin(); it != v.end(); ++it) {
            std::string name = it.name();
            restored = restored || name.find('\xED') != std::string::npos;
            children.push_back(fromJson(restoreBytes(std::move(name)), *it));
        }
        if (restored)
            orderRestoredNames(children);
        return t;
    }
    case Json::arrayValue: {
        JsonTree t = JsonTree::makeArray(key);
        t.getChildren().reserve(v.size());
        for (const Json::Value& item : v)
            t.addChild(fromJson("", item));
        return t;
    }
    case Json::stringValue: return JsonTree(key, restoreBytes(v.asString()));
    case Json::booleanValue: return JsonTree(key, v.asBool());
    case Json::intValue: return JsonTree(key, static_cast<long long>(v.asInt64()));
    case Json::uintValue: return JsonTree(key, static_cast<unsigned long long>(v.asUInt64()));
    case Json::realValue: return JsonTree(key, v.asDouble());
    case Json::nullValue:
    default: return JsonTree::makeNull(key);
    }
}

bool equalKeys(const std::string& a, const std::string& b, bool caseInsensitive)
{
    if (!caseInsensitive)
        return a == b;
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

JsonTree::JsonTree(const std::string& key, const std::string& value)
    : key_(key), nodeType_(NodeType::Value), valueType_(ValueType::String), value_(value) {}
JsonTree::JsonTree(const std::string& key, const char* value) : JsonTree(key, std::string(value)) {}
JsonTree::JsonTree(const std::string& key, bool value)
    : key_(key), nodeType_(NodeType::Value), valueType_(ValueType::Bool), value_(value ? "1" : "0") {}
JsonTree::JsonTree(const std::string& key, int value) : JsonTree(key, static_cast<long long>(value)) {}
JsonTree::JsonTree(const std::string& key, unsigned value) : JsonTree(key, static_cast<unsigned long long>(value)) {}
JsonTree::JsonTree(const std::string& key, long long value)
    : key_(key), nodeType_(NodeType::Value), valueType_(ValueType::Int), value_(std::to_string(value)) {}
JsonTree::JsonTree(const std::string& key, unsigned long long value)
    : key_(key), nodeType_(NodeType::Value), valueType_(ValueType::UInt), value_(std::to_string(value)) {}
JsonTree::JsonTree(const std::string& key, float value)
    : key_(key), nodeType_(NodeType::Value), valueType_(ValueType::Double), value_(floatText(value))
{
    // "nan" or "inf" would make the whole document unreadable: such a value is stored as null.
    if (!std::isfinite(value))
        *this = makeNull(key);
}
JsonTree::JsonTree(const std::string& key, double value)
    : key_(key), nodeType_(NodeType::Value), valueType_(ValueType::Double), value_(doubleText(value))
{
    if (!std::isfinite(value))
        *this = makeNull(key);
}

JsonTree JsonTree::makeReal(const std::string& key, float value)
{
    JsonTree node(key, value);
    if (node.isValue())
        node.value_ = realText(value);
    return node;
}

JsonTree JsonTree::makeNull(const std::string& key)
{
    JsonTree t;
    t.key_ = key;
    return t;
}

JsonTree JsonTree::makeObject(const std::string& key)
{
    JsonTree t;
    t.key_ = key;
    t.nodeType_ = NodeType::Object;
    return t;
}

JsonTree JsonTree::makeArray(const std::string& key)
{
    JsonTree t;
    t.key_ = key;
    t.nodeType_ = NodeType::Array;
    return t;
}

JsonTree JsonTree::parse(const std::string& text)
{
    // The settings are made once; every parse takes a reader of its own.
    static const Json::CharReaderBuilder builder = [] {
        Json::CharReaderBuilder settings;
        settings["collectComments"] = false;
        return settings;
    }();
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors))
            throw ExcParse("JSON parse error: " + errors);
    } catch (const Json::Exception& e) {
        // Nesting deeper than the reader's limit.
        throw ExcParse(std::string("JSON parse error: ") + e.what());
    }
    return fromJson("", root);
}

JsonTree JsonTree::load(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ExcParse("Cannot read " + file.string());
    std::ostringstream ss;
    ss << in.rdbuf();
    return parse(ss.str());
}

const JsonTree* JsonTree::find(const std::string& path, bool caseInsensitive) const
{
    const JsonTree* node = this;
    size_t pos = 0;
    while (node) {
        size_t dot = path.find('.', pos);
        std::string part = path.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        const JsonTree* next = nullptr;
        if (node->isArray()) {
            char* end = nullptr;
            unsigned long idx = std::strtoul(part.c_str(), &end, 10);
            if (!part.empty() && end && *end == '\0' && idx < node->children_.size())
                next = &node->children_[idx];
        }
        if (!next) {
            for (const auto& c : node->children_)
                if (equalKeys(c.key_, part, caseInsensitive)) {
                    next = &c;
                    break;
                }
        }
        node = next;
        if (dot == std::string::npos)
            break;
        pos = dot + 1;
    }
    return node;
}

bool JsonTree::hasChild(const std::string& path, bool caseInsensitive) const
{
    return find(path, caseInsensitive) != nullptr;
}

const JsonTree& JsonTree::getChild(const std::string& path, bool caseInsensitive) const
{
    const JsonTree* c = find(path, caseInsensitive);
    if (!c)
        throw ExcChildNotFound("Failed to find child: " + path);
    return *c;
}

JsonTree& JsonTree::getChild(const std::string& path, bool caseInsensitive)
{
    return const_cast<JsonTree&>(static_cast<const JsonTree*>(this)->getChild(path, caseInsensitive));
}

const JsonTree& JsonTree::getChild(size_t index) const
{
    if (index >= children_.size())
        throw ExcChildNotFound("Child index out of range: " + std::to_string(index));
    return children_[index];
}

JsonTree& JsonTree::getChild(size_t index)
{
    return const_cast<JsonTree&>(static_cast<const JsonTree*>(this)->getChild(index));
}

JsonTree& JsonTree::addChild(JsonTree&& child)
{
    if (nodeType_ == NodeType::Null || nodeType_ == NodeType::Value) {
        nodeType_ = child.key_.empty() ? NodeType::Array : NodeType::Object;
        valueType_ = ValueType::Null;
        value_.clear();
    }
    children_.push_back(std::move(child));
    return children_.back();
}

JsonTree& JsonTree::setChild(const JsonTree& child)
{
    for (auto& c : children_)
        if (c.key_ == child.key_) {
            c = child;
            return c;
        }
    return addChild(child);
}

void JsonTree::removeChild(const std::string& key)
{
    std::erase_if(children_, [&](const JsonTree& c) { return c.key_ == key; });
}

void JsonTree::serializeTo(std::string& out, int depth, bool withKey) const
{
    std::string indent(static_cast<size_t>(depth) * 3, ' ');
    out += indent;
    if (withKey)
        out += jsonString(key_) + " : ";
    switch (nodeType_) {
    case NodeType::Null: out += "null"; break;
    case NodeType::Value:
        switch (valueType_) {
        case ValueType::String: out += jsonString(value_); break;
        case ValueType::Bool: out += value_ == "1" ? "true" : "false"; break;
        case ValueType::Null: out += "null"; break;
        default: out += value_; break;
        }
        break;
    case NodeType::Object:
    case NodeType::Array: {
        bool obj = nodeType_ == NodeType::Object;
        if (children_.empty()) {
            out += obj ? "{}" : "[]";
            break;
        }
        out += obj ? "{\n" : "[\n";
        for (size_t i = 0; i < children_.size(); ++i) {
            children_[i].serializeTo(out, depth + 1, obj);
            out += i + 1 < children_.size() ? ",\n" : "\n";
        }
        out += indent + (obj ? "}" : "]");
        break;
    }
    }
}

std::string JsonTree::serialize() const
{
    std::string out;
    serializeTo(out, 0, false);
    out += "\n";
    return out;
}

void JsonTree::write(const std::filesystem::path& file) const
{
    if (!writeFileSafely(file, serialize()))
        throw Exception("Cannot write " + file.string());
}

} // namespace ks::fw
