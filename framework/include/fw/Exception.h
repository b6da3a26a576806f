#pragma once
// The framework's general failure: a message and nothing else. Libraries derive their own kinds
// from it so that callers can tell a known failure from any other exception.
#include <stdexcept>
#include <string>

namespace ks::fw {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

} // namespace ks::fw
