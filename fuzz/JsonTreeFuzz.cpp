// Feeds arbitrary text to the JSON tree reader: it must never crash or throw anything but its
// parse error, whatever it accepts must be written as text that reads back to the same text, with
// each name once, and the values must come back the same (strings byte for byte, numbers as equal
// doubles).
#include "fw/JsonTree.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

using ks::fw::JsonTree;

namespace {

bool hasDuplicateKeys(const JsonTree& t)
{
    std::set<std::string> keys;
    for (const JsonTree& c : t) {
        if (t.isObject() && !keys.insert(c.getKey()).second)
            return true;
        if (hasDuplicateKeys(c))
            return true;
    }
    return false;
}

const JsonTree* findKey(const JsonTree& parent, const std::string& key)
{
    for (const JsonTree& c : parent)
        if (c.getKey() == key)
            return &c;
    return nullptr;
}

bool sameValues(const JsonTree& a, const JsonTree& b)
{
    if (a.getNodeType() != b.getNodeType() || a.getNumChildren() != b.getNumChildren())
        return false;
    if (a.isValue()) {
        const bool aText = a.getValueType() == JsonTree::ValueType::String;
        const bool bText = b.getValueType() == JsonTree::ValueType::String;
        if (aText || bText)
            return aText == bText && a.getValue() == b.getValue();
        return std::strtod(a.getValue().c_str(), nullptr) == std::strtod(b.getValue().c_str(), nullptr);
    }
    for (size_t i = 0; i < a.getNumChildren(); ++i) {
        const JsonTree& ca = a.getChild(i);
        const JsonTree* cb = a.isObject() ? findKey(b, ca.getKey()) : &b.getChild(i);
        if (!cb || !sameValues(ca, *cb))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    JsonTree first;
    try {
        first = JsonTree::parse(text);
    } catch (const JsonTree::ExcParse&) {
        return 0;
    }
    const std::string written = first.serialize();
    JsonTree second;
    try {
        second = JsonTree::parse(written);
    } catch (const JsonTree::ExcParse&) {
        std::abort();
    }
    // Two names that differ only in how a stray byte was given are one name once read.
    if (hasDuplicateKeys(first) || !sameValues(first, second))
        std::abort();
    // What is written reads back as the same text, in the same order.
    if (second.serialize() != written)
        std::abort();
    return 0;
}
