#pragma once
// The media that tests/support/make-test-media made for this build, and MP4 copies whose
// headers misstate their length or whose data is blanked.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ks::test {

inline std::filesystem::path media(const std::string& name)
{
    return std::filesystem::path(KS_TEST_MEDIA_DIR) / name;
}

// A copy of the MP4 `source` at `target` whose movie, track and media headers give their
// duration times `multiplier` divided by `divisor` (0 gives 0), while the samples stay as they are.
inline void writeMp4Duration(const std::filesystem::path& source, const std::filesystem::path& target,
                             std::uint32_t multiplier, std::uint32_t divisor)
{
    std::ifstream in(source, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Version 0 boxes: the duration follows flags, two times and the time scale (or track id
    // and a reserved word in tkhd).
    const struct {
        const char* name;
        std::size_t offset;
    } boxes[] = {{"mvhd", 20}, {"mdhd", 20}, {"tkhd", 24}};
    for (const auto& box : boxes) {
        const auto at = std::search(bytes.begin(), bytes.end(), box.name, box.name + 4);
        if (at == bytes.end())
            continue;
        unsigned char* field = reinterpret_cast<unsigned char*>(&*at) + box.offset;
        std::uint32_t duration = (std::uint32_t(field[0]) << 24) | (std::uint32_t(field[1]) << 16) |
                                 (std::uint32_t(field[2]) << 8) | std::uint32_t(field[3]);
        duration = divisor ? static_cast<std::uint32_t>(std::uint64_t(duration) * multiplier / divisor) : 0;
        for (int i = 0; i < 4; ++i)
            field[i] = static_cast<unsigned char>(duration >> (24 - 8 * i));
    }
    std::ofstream(target, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A copy of the MP4 `source` at `target` with the payload of its media data box zeroed: the
// streams are all there, but no packet decodes to anything.
inline void writeBlankedMp4(const std::filesystem::path& source, const std::filesystem::path& target)
{
    std::ifstream in(source, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char name[] = "mdat";
    const auto at = std::search(bytes.begin(), bytes.end(), name, name + 4);
    if (at != bytes.end() && at - bytes.begin() >= 4) {
        const auto* size = reinterpret_cast<const unsigned char*>(&*at) - 4;
        const std::size_t length = (std::size_t(size[0]) << 24) | (std::size_t(size[1]) << 16) |
                                   (std::size_t(size[2]) << 8) | std::size_t(size[3]);
        const std::size_t begin = static_cast<std::size_t>(at - bytes.begin()) + 4;
        const std::size_t end = std::min(bytes.size(), begin - 8 + length);
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(begin), bytes.begin() + static_cast<std::ptrdiff_t>(end), 0);
    }
    std::ofstream(target, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace ks::test
