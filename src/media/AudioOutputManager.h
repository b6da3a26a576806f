#pragma once
// Follows the computer's audio outputs and the user's choice among them. Every frame it polls the
// device list, tells its owner which sample rates to decode in advance, and routes the audio
// (through the output-selected callback) when the chosen device or, following the system setup,
// the default device changes. Main thread only; the choice is not saved.
#include "media/OptionsAudioOutput.h"

#include "fw/Audio.h"

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

namespace ks {

class AudioOutputManager {
public:
    using OutputSelected = std::function<void(const fw::audio::DeviceRef&)>;
    using SampleRatesNeeded = std::function<void(const std::set<std::uint64_t>&)>;

    // Lists the devices and holds on to the default one; calls neither callback.
    AudioOutputManager(OutputSelected outputSelected, SampleRatesNeeded sampleRatesNeeded);

    void update();
    void selectOutput(const OptionsAudioOutput& output);
    bool takeListChanged();
    const OptionsAudioOutput& getSelected() const { return selected; }
    const OptionsAudioOutput& getCurrent() const { return current; }
    const std::vector<OptionsAudioOutput>& getOutputs() const { return outputs; }
    std::set<std::uint64_t> getSampleRates() const;
    // One info entry: the outputs with their rates, then the rates needed.
    void printOutputs() const;

private:
    void rebuildList(const std::vector<fw::audio::DeviceRef>& devices);
    void applySelection();

    bool listChanged = false;
    OutputSelected outputSelected;
    SampleRatesNeeded sampleRatesNeeded;
    OptionsAudioOutput selected;
    OptionsAudioOutput current;
    std::vector<OptionsAudioOutput> outputs;
};

} // namespace ks
