#pragma once
// JSON reads with a default: a missing key gives the default, text that does not parse converts
// leniently (0, false), and only an exception raised while converting is logged, with a short
// excerpt of the tree (a whole project would flood the log).
#include "fw/JsonTree.h"
#include "fw/Log.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <string>
#include <typeinfo>

namespace ks::utils {

inline std::string demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

// The tree's JSON text with each run of white space made one blank, cut to `maxLength` bytes
// followed by "..." when longer.
inline std::string jsonExcerpt(const fw::JsonTree& tree, size_t maxLength = 160)
{
    std::string text = tree.serialize();
    std::string out;
    out.reserve(std::min(text.size(), maxLength + 3));
    bool blank = false;
    for (char c : text) {
        bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (space && blank)
            continue;
        blank = space;
        out += space ? ' ' : c;
        if (out.size() > maxLength) {
            out.resize(maxLength);
            return out + "...";
        }
    }
    return out;
}

template <typename T>
T safeGet(const fw::JsonTree& tree, const std::string& key, T defaultValue)
{
    if (!tree.hasChild(key))
        return defaultValue;
    try {
        return tree.getChild(key).getValue<T>();
    } catch (const std::exception& e) {
        // Short of memory even the log entry may fail; nothing may leave this function.
        try {
            KS_LOG_E("Failed to read atribute in " << jsonExcerpt(tree) << ", exception type: "
                                                   << demangle(typeid(e).name()) << ", what: " << e.what());
        } catch (...) {
        }
        return defaultValue;
    }
}

// A literal default reads as text.
inline std::string safeGet(const fw::JsonTree& tree, const std::string& key, const char* defaultValue)
{
    return safeGet<std::string>(tree, key, std::string(defaultValue));
}

} // namespace ks::utils
