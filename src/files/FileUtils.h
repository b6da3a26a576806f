#pragma once
// File and path helpers of the project files: numbered variants of a picture's file name and
// random names for temporary folders. The choosers that ask the user are in gui/FileChoosers.h.
#include <cstddef>
#include <filesystem>
#include <string>

namespace ks::utils {

// The two-digit number of a stem ending in " - NN" (longer than four characters); -1 otherwise.
int getNumberSuffix(const std::string& stem);
bool hasNumberSuffix(const std::string& stem);

// The next name candidate in the same folder: "a - 07.png" gives "a - 08.png"; a stem without a
// counter, or with 99, gets " - 01" appended. No file-system access.
std::filesystem::path imageFileName(const std::filesystem::path& path);

// `length` characters of [0-9A-Za-z], different from run to run. Any thread.
std::string randomString(std::size_t length);

} // namespace ks::utils
