#pragma once
// Audio tests: a device list of the test's own through the framework's seam, SDL's audio driver
// chosen per test (restored afterwards), and the hub driven frame by frame.
#include "media/MediaPlayback.h"
#include "media/StoredBufferList.h"

#include "fw/Audio.h"

#include "support/Waiting.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ks::test {

// Sets an environment variable while it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Holds every music decoding once it has come to `percent` of the rate it decodes (see
// StoredBufferList::holdAtPercentForTests), for as long as it lives; set(-1) lets it go on.
class HoldDecodingAt {
public:
    explicit HoldDecodingAt(int percent) { set(percent); }
    ~HoldDecodingAt() { set(-1); }
    HoldDecodingAt(const HoldDecodingAt&) = delete;
    HoldDecodingAt& operator=(const HoldDecodingAt&) = delete;
    void set(int percent) { StoredBufferList::holdAtPercentForTests = percent; }
};

inline bool hasAudioDriver(const std::string& name)
{
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i)
        if (name == SDL_GetAudioDriver(i))
            return true;
    return false;
}

inline void useDevices(std::vector<fw::audio::DeviceSpec> devices, const std::string& defaultKey)
{
    fw::audio::testing::setOutputDevices(std::move(devices), defaultKey);
}

// Runs the hub's frames until `condition` holds (false after `limit`).
inline bool updateUntil(MediaPlayback& hub, const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    return waitFor(
        [&] {
            hub.update();
            return condition();
        },
        limit);
}

// Interleaved stereo floats the disk driver wrote from `fromFrame` on.
inline std::vector<float> readDiskOutput(const std::filesystem::path& file, std::size_t fromFrame = 0)
{
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(fromFrame * 2 * sizeof(float)));
    std::vector<float> samples;
    float value = 0.0f;
    while (in.read(reinterpret_cast<char*>(&value), sizeof(value)))
        samples.push_back(value);
    return samples;
}

inline std::size_t diskFrames(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : static_cast<std::size_t>(size / (2 * sizeof(float)));
}

} // namespace ks::test
