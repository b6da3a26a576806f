#pragma once
// What the fuzz targets share: a check that stops the run with the broken expectation named, and
// scratch files for the readers that take a path.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace ks::fuzz {

// Aborts with `what` on stderr when `condition` is false: libFuzzer keeps the input as a finding.
void check(bool condition, const char* what);

// A folder of this process, made once and emptied at exit.
const std::filesystem::path& scratchDir();
// Writes `size` bytes to `name` in the scratch folder and returns its path.
std::filesystem::path writeScratch(const std::string& name, const uint8_t* data, size_t size);
std::string readFile(const std::filesystem::path& file);

} // namespace ks::fuzz
