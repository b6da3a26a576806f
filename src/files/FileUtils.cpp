/*
 * Works on names alone and leaves the disk untouched. imageFileName relies on getNumberSuffix to
 * tell a counter from an ordinary name; randomString draws from one generator shared by the whole
 * process.
 */
#include "files/FileUtils.h"

#include <cctype>
#include <mutex>
#include <random>

namespace ks::utils {

namespace fs = std::filesystem;

int getNumberSuffix(const std::string& stem)
{
    const std::size_t n = stem.size();
    if (n <= 4)
        return -1;
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (!isDigit(stem[n - 1]) || !isDigit(stem[n - 2]))
        return -1;
    // The length check above keeps n - 5 from wrapping. In "a - 07" the separator is found at
    // index 1.
    if (stem.compare(n - 5, 3, " - ") != 0)
        return -1;
    return (stem[n - 2] - '0') * 10 + (stem[n - 1] - '0');
}

bool hasNumberSuffix(const std::string& stem)
{
    return getNumberSuffix(stem) >= 0;
}

fs::path imageFileName(const fs::path& path)
{
    const std::string stem = path.stem().string();
    const std::string ext = path.extension().string();
    const int k = getNumberSuffix(stem);
    // 100 would need a third digit, so "a - 99" becomes "a - 99 - 01".
    if (k < 0 || k == 99)
        return path.parent_path() / (stem + " - 01" + ext);
    const std::string digits{static_cast<char>('0' + (k + 1) / 10), static_cast<char>('0' + (k + 1) % 10)};
    return path.parent_path() / (stem.substr(0, stem.size() - 2) + digits + ext);
}

std::string randomString(std::size_t length)
{
    // Seeded once per process, so that two instances running at once name their temporary
    // folders differently.
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Both bounds are included, matching the 62 characters and leaving out the terminating zero.
    std::uniform_int_distribution<int> pick(0, 61);
    std::lock_guard lock(mutex);
    std::string text(length, '0');
    for (char& c : text)
        c = alphabet[pick(generator)];
    return text;
}

} // namespace ks::utils
