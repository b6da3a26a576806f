#pragma once
// The whole of a file as bytes, for tests comparing what the program wrote; empty when missing.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ks::test {

inline std::string readFileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace ks::test
