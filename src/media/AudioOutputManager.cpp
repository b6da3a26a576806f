/*
 * Polls the output devices and decides where the sound goes. Each update compares the device list
 * with the stored one, reports the sample rates, and then checks whether the default device or the
 * chosen one calls for new routing. All routing passes through applySelection, which falls back to
 * the default device when the chosen one cannot be found.
 */
#include "media/AudioOutputManager.h"

#include "fw/Log.h"

#include <sstream>

namespace ks {

using fw::audio::Device;

AudioOutputManager::AudioOutputManager(OutputSelected selectedCallback, SampleRatesNeeded ratesCallback)
    : outputSelected(std::move(selectedCallback)), sampleRatesNeeded(std::move(ratesCallback))
{
    rebuildList(Device::getOutputDevices());
    current = OptionsAudioOutput(Device::getDefaultOutput());
    selected = current;
}

void AudioOutputManager::rebuildList(const std::vector<fw::audio::DeviceRef>& devices)
{
    outputs.clear();
    for (const auto& device : devices)
        outputs.emplace_back(device);
    printOutputs();
}

void AudioOutputManager::update()
{
    const auto devices = Device::getOutputDevices();
    // Keys, names and rates are compared, not only the count: a device replaced by another
    // between two frames is a new list too.
    bool same = devices.size() == outputs.size();
    for (std::size_t i = 0; same && i < devices.size(); ++i)
        same = OptionsAudioOutput(devices[i]) == outputs[i];
    if (!same) {
        rebuildList(devices);
        listChanged = true;
    }
    // Reported on every update, whether or not the list changed, so the receiver must cope with
    // the same set again.
    if (sampleRatesNeeded)
        sampleRatesNeeded(getSampleRates());

    if (selected.useSystemSetup) {
        // applySelection stores the new default in `current`, so one change of the default is
        // routed once.
        if (OptionsAudioOutput(Device::getDefaultOutput()) != current)
            applySelection();
        return;
    }
    for (const auto& output : outputs)
        if (output == selected)
            return;
    // The chosen device has left the list, so the choice is dropped and the default takes over.
    selected = OptionsAudioOutput();
    applySelection();
}

void AudioOutputManager::selectOutput(const OptionsAudioOutput& output)
{
    selected = output;
    applySelection();
}

void AudioOutputManager::applySelection()
{
    fw::audio::DeviceRef device;
    if (!selected.useSystemSetup)
        device = Device::findDeviceByKey(selected.key);
    if (!device) {
        selected = OptionsAudioOutput();
        device = Device::getDefaultOutput();
        current = OptionsAudioOutput(device);
    }
    // Without any device the callback is not called.
    if (device && outputSelected)
        outputSelected(device);
}

bool AudioOutputManager::takeListChanged()
{
    // Reading clears the flag, so a change is reported to one caller only.
    const bool changed = listChanged;
    listChanged = false;
    return changed;
}

std::set<std::uint64_t> AudioOutputManager::getSampleRates() const
{
    std::set<std::uint64_t> rates;
    // The set merges equal rates: outputs at 48000, 44100 and 48000 give 44100 and 48000.
    for (const auto& output : outputs)
        rates.insert(output.sampleRate);
    return rates;
}

void AudioOutputManager::printOutputs() const
{
    std::ostringstream text;
    text << "\nAUDIO OUTPUTS: \n";
    for (const auto& output : outputs)
        text << "\t" << output.name << "\t sample rate: " << output.sampleRate << "\n";
    text << "\nSample rates needed: \n";
    for (auto rate : getSampleRates())
        text << rate << "\n";
    KS_LOG_I(text.str());
}

} // namespace ks
