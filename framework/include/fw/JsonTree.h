#pragma once
// A JSON document as a tree of nodes that keep their values as text and their children in
// insertion order, over jsoncpp. Numbers are held as decimal text, true/false as "1"/"0".
// Strings are bytes: written and read back unchanged, NUL and invalid UTF-8 included. A value
// that is not finite is stored as null, so no document holds "nan" or "inf".
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ks::fw {

class JsonTree {
public:
    enum class NodeType { Null, Object, Array, Value };
    enum class ValueType { Null, String, Int, UInt, Double, Bool };

    struct Exception : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    struct ExcChildNotFound : Exception {
        using Exception::Exception;
    };
    struct ExcParse : Exception {
        using Exception::Exception;
    };

    JsonTree() = default;
    // Value nodes.
    JsonTree(const std::string& key, const std::string& value);
    JsonTree(const std::string& key, const char* value);
    JsonTree(const std::string& key, bool value);
    JsonTree(const std::string& key, int value);
    JsonTree(const std::string& key, unsigned value);
    JsonTree(const std::string& key, long long value);
    JsonTree(const std::string& key, unsigned long long value);
    JsonTree(const std::string& key, float value);
    JsonTree(const std::string& key, double value);

    // A real that every reader takes as one: the shortest text that reads back to the same
    // float, always with a fraction or an exponent ("2.0", "0.125", "1e-05").
    static JsonTree makeReal(const std::string& key, float value);
    static JsonTree makeNull(const std::string& key = "");
    static JsonTree makeObject(const std::string& key = "");
    static JsonTree makeArray(const std::string& key = "");
    // Throws ExcParse on malformed text and on nesting deeper than the reader's limit.
    static JsonTree parse(const std::string& text);
    // Throws ExcParse when the file cannot be read or parsed.
    static JsonTree load(const std::filesystem::path& file);

    const std::string& getKey() const { return key_; }
    void setKey(const std::string& key) { key_ = key; }
    NodeType getNodeType() const { return nodeType_; }
    ValueType getValueType() const { return valueType_; }
    bool isObject() const { return nodeType_ == NodeType::Object; }
    bool isArray() const { return nodeType_ == NodeType::Array; }
    bool isValue() const { return nodeType_ == NodeType::Value; }

    // The node's text (empty for null, arrays and objects).
    const std::string& getValue() const { return value_; }
    // Stream conversion of the text; text that does not parse gives a value-initialised T.
    template <typename T>
    T getValue() const;

    // `path` may be dotted ("a.b.c"); array children are found by their index text.
    bool hasChild(const std::string& path, bool caseInsensitive = false) const;
    const JsonTree& getChild(const std::string& path, bool caseInsensitive = false) const;
    JsonTree& getChild(const std::string& path, bool caseInsensitive = false);
    const JsonTree& getChild(size_t index) const;
    JsonTree& getChild(size_t index);
    template <typename T>
    T getValueForKey(const std::string& path) const { return getChild(path).getValue<T>(); }

    bool hasChildren() const { return !children_.empty(); }
    size_t getNumChildren() const { return children_.size(); }
    const std::vector<JsonTree>& getChildren() const { return children_; }
    std::vector<JsonTree>& getChildren() { return children_; }
    std::vector<JsonTree>::const_iterator begin() const { return children_.begin(); }
    std::vector<JsonTree>::const_iterator end() const { return children_.end(); }

    // Appends a child; a null node becomes an object (or an array when the child has no key).
    JsonTree& addChild(const JsonTree& child) { return addChild(JsonTree(child)); }
    // Takes the subtree over: building a tree from the leaves up then copies each node once.
    JsonTree& addChild(JsonTree&& child);
    JsonTree& pushBack(const JsonTree& child) { return addChild(child); }
    JsonTree& pushBack(JsonTree&& child) { return addChild(std::move(child)); }
    // Replaces the child with the same key, or appends it.
    JsonTree& setChild(const JsonTree& child);
    void removeChild(const std::string& key);
    void clear() { children_.clear(); }

    // Indented JSON text, members in insertion order.
    std::string serialize() const;
    // Writes through a temporary file renamed over the target; throws Exception on failure.
    void write(const std::filesystem::path& file) const;

private:
    const JsonTree* find(const std::string& path, bool caseInsensitive) const;
    void serializeTo(std::string& out, int depth, bool withKey) const;

    std::string key_;
    NodeType nodeType_ = NodeType::Null;
    ValueType valueType_ = ValueType::Null;
    std::string value_;
    std::vector<JsonTree> children_;
};

template <typename T>
T JsonTree::getValue() const
{
    if constexpr (std::is_same_v<T, std::string>) {
        return value_;
    } else if constexpr (std::is_same_v<T, bool>) {
        std::istringstream in(value_);
        long long v = 0;
        if (!(in >> v))
            return false;
        return v != 0;
    } else {
        std::istringstream in(value_);
        T v{};
        if (!(in >> v))
            return T{};
        return v;
    }
}

} // namespace ks::fw
