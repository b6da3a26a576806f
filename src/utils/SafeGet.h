#pragma once
// JSON reads with a default: a missing key gives the default, text that does not parse converts
// leniently (0, false), and only an exception raised while converting is logged.
#include "fw/JsonTree.h"
#include "fw/Log.h"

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

template <typename T>
T safeGet(const fw::JsonTree& tree, const std::string& key, T defaultValue)
{
    if (!tree.hasChild(key))
        return defaultValue;
    try {
        return tree.getChild(key).getValue<T>();
    } catch (const std::exception& e) {
        KS_LOG_E("Failed to read atribute in " << tree.serialize() << ", exception type: " << demangle(typeid(e).name())
                                               << ", what: " << e.what());
        return defaultValue;
    }
}

// A literal default reads as text.
inline std::string safeGet(const fw::JsonTree& tree, const std::string& key, const char* defaultValue)
{
    return safeGet<std::string>(tree, key, std::string(defaultValue));
}

} // namespace ks::utils
