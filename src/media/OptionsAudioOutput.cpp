/*
 * Copies a device's name, key and rate into a plain value that can be compared and shown.
 */
#include "media/OptionsAudioOutput.h"

#include "utils/Text.h"

namespace ks {

OptionsAudioOutput::OptionsAudioOutput(const fw::audio::DeviceRef& device) : name(), useSystemSetup(false)
{
    // The initialisers have already replaced the defaults, so even a null device is not taken for
    // the system choice.
    if (!device)
        return;
    name = device->getName();
    key = device->getKey();
    sampleRate = device->getSampleRate();
}

std::string OptionsAudioOutput::getDisplayName() const
{
    return utils::replaceNonAscii(name, '_');
}

bool OptionsAudioOutput::operator==(const OptionsAudioOutput& other) const
{
    return name == other.name && key == other.key && sampleRate == other.sampleRate &&
           useSystemSetup == other.useSystemSetup;
}

} // namespace ks
