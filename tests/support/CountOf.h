#pragma once
#include <string>

namespace ks::test {

// How often `part` occurs in `text`, counting occurrences that do not overlap.
inline int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size()))
        ++n;
    return n;
}

} // namespace ks::test
