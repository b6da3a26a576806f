#include "fw/JsonTree.h"

#include "fw/SafeFile.h"

#include <json/json.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <cstdlib>
#include <iomanip>
#include <limits>

namespace ks::fw {
namespace {

std::string doubleText(double v)
{
    std::ostringstream os;
    os << std::setprecision(std::numeric_limits<double>::max_digits10) << v;
    // Prefer the shortest text that reads back to the same value.
    for (int p = 6; p < std::numeric_limits<double>::max_digits10; ++p) {
        std::ostringstream t;
        t << std::setprecision(p) << v;
        if (std::stod(t.str()) == v)
            return t.str();
    }
    return os.str();
}

// The shortest text that reads back to the same float, with a fraction or an exponent.
std::string realText(float v)
{
    std::string text;
    for (int p = 6; p <= std::numeric_limits<float>::max_digits10; ++p) {
        std::ostringstream t;
        t << std::setprecision(p) << v;
        text = t.str();
        if (std::strtof(text.c_str(), nullptr) == v)
            break;
    }
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

JsonTree fromJson(const std::string& key, const Json::Value& v)
{
    switch (v.type()) {
    case Json::objectValue: {
        JsonTree t = JsonTree::makeObject(key);
        for (const auto& name : v.getMemberNames())
            t.addChild(fromJson(name, v[name]));
        return t;
    }
    case Json::arrayValue: {
        JsonTree t = JsonTree::makeArray(key);
        for (Json::ArrayIndex i = 0; i < v.size(); ++i)
            t.addChild(fromJson("", v[i]));
        return t;
    }
    case Json::stringValue: return JsonTree(key, v.asString());
    case Json::booleanValue: return JsonTree(key, v.asBool());
    case Json::intValue: return JsonTree(key, static_cast<long long>(v.asInt64()));
    case Json::uintValue: return JsonTree(key, static_cast<unsigned long long>(v.asUInt64()));
    case Json::realValue: return JsonTree(key, v.asDouble());
    case Json::nullValue:
    default: {
        JsonTree t;
        t.setKey(key);
        return t;
    }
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
    : key_(key), nodeType_(NodeType::Value), valueType_(ValueType::Double)
{
    std::ostringstream os;
    os << std::setprecision(std::numeric_limits<float>::max_digits10) << value;
    for (int p = 6; p < std::numeric_limits<float>::max_digits10; ++p) {
        std::ostringstream t;
        t << std::setprecision(p) << value;
        if (std::stof(t.str()) == value) {
            value_ = t.str();
            return;
        }
    }
    value_ = os.str();
}
JsonTree::JsonTree(const std::string& key, double value)
    : key_(key), nodeType_(NodeType::Value), valueType_(ValueType::Double), value_(doubleText(value)) {}

JsonTree JsonTree::makeReal(const std::string& key, float value)
{
    JsonTree node(key, value);
    node.value_ = realText(value);
    return node;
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
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors))
        throw ExcParse("JSON parse error: " + errors);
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

JsonTree& JsonTree::addChild(const JsonTree& child)
{
    if (nodeType_ == NodeType::Null || nodeType_ == NodeType::Value) {
        nodeType_ = child.key_.empty() ? NodeType::Array : NodeType::Object;
        valueType_ = ValueType::Null;
        value_.clear();
    }
    children_.push_back(child);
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
        out += Json::valueToQuotedString(key_.c_str()) + " : ";
    switch (nodeType_) {
    case NodeType::Null: out += "null"; break;
    case NodeType::Value:
        switch (valueType_) {
        case ValueType::String: out += Json::valueToQuotedString(value_.c_str()); break;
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
