#pragma once
// Small PCM WAV files written by tests: music that decodes, and music whose header opens but
// whose samples no resampler takes (more channels than it mixes).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace ks::test {

// `seconds` of a quiet 16-bit PCM signal with the given rate and channel count.
inline std::filesystem::path writeWav(const std::filesystem::path& file, std::uint32_t rate, std::uint16_t channels,
                                      double seconds = 1.0)
{
    const auto put = [](std::string& s, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const std::uint32_t frames = static_cast<std::uint32_t>(rate * seconds);
    std::string data;
    for (std::uint32_t f = 0; f < frames; ++f)
        for (std::uint16_t c = 0; c < channels; ++c)
            put(data, (f % 64) * 16, 2);
    std::string s = "RIFF";
    put(s, static_cast<std::uint32_t>(36 + data.size()), 4);
    s += "WAVEfmt ";
    put(s, 16, 4);
    put(s, 1, 2);
    put(s, channels, 2);
    put(s, rate, 4);
    put(s, rate * channels * 2u, 4);
    put(s, channels * 2u, 2);
    put(s, 16, 2);
    s += "data";
    put(s, static_cast<std::uint32_t>(data.size()), 4);
    s += data;
    std::ofstream(file, std::ios::binary) << s;
    return file;
}

// Opens as audio, fails once decoded: 65 channels.
inline std::filesystem::path writeUndecodableWav(const std::filesystem::path& file)
{
    return writeWav(file, 8000, 65, 0.5);
}

} // namespace ks::test
