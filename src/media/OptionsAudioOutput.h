#pragma once
// One choice of the audio output drop-down: a device, or "Use system setup" (follow the system's
// default output). A plain value; ordering compares names only, as the drop-down sorts them.
#include "fw/Audio.h"

#include <cstdint>
#include <string>

namespace ks {

class OptionsAudioOutput {
public:
    OptionsAudioOutput() = default;
    // Name, key and rate of the device, not following the system; a null device gives empty
    // texts and rate 0.
    explicit OptionsAudioOutput(const fw::audio::DeviceRef& device);

    const std::string& getName() const { return name; }
    const std::string& getKey() const { return key; }
    std::uint64_t getSampleRate() const { return sampleRate; }
    bool isSystemSetup() const { return useSystemSetup; }
    // The name with each run of non-ASCII bytes as "_".
    std::string getDisplayName() const;

    bool operator==(const OptionsAudioOutput& other) const;
    bool operator!=(const OptionsAudioOutput& other) const { return !(*this == other); }
    bool operator<(const OptionsAudioOutput& other) const { return name < other.name; }

    std::string name = "Use system setup";
    std::string key;
    std::uint64_t sampleRate = 0;
    bool useSystemSetup = true;
};

} // namespace ks
