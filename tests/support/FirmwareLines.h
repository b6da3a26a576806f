#pragma once
// Firmware files for the update tests: Intel HEX data lines of 16 bytes at rising addresses, each
// line told apart by its last byte, about 45 bytes a line as real firmware files hold them.
#include <cstdio>
#include <string>
#include <vector>

namespace ks::test {

inline std::vector<std::string> firmwareLines(size_t count, const char* data = "214601360121470136007EFE09D21901")
{
    std::vector<std::string> lines;
    for (size_t i = 0; i < count; ++i) {
        char line[80];
        std::snprintf(line, sizeof line, ":10%04zX00%s%02zX", i * 16, data, i % 256);
        lines.push_back(line);
    }
    return lines;
}

} // namespace ks::test
