#include "firmware/RadioPropRun.h"

#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteUpdater.h"

namespace ks::radioprop {

utils::HexUint heldUid(const RemoteDevice&)
{
    return utils::HexUint{};
}

bool holdsProp(const RemoteDevice& remote)
{
    return !heldUid(remote).invalid;
}

int progress(const RemoteDevice& remote)
{
    return remote.updater->getFwProgress();
}

bool signalLost(const RemoteDevice&)
{
    return false;
}

bool isUpdateModeOn(const RemoteDevice&)
{
    return false;
}

bool readyAfterBootloader(const RemoteDevice&)
{
    return false;
}

FormatedText updateText(const RemoteDevice& remote)
{
    return remote.updater->getUpdateText();
}

void prepare(RemoteDevice&, FinishCallback, int, bool) {}

void start(RemoteDevice&, std::function<void()>) {}

void startFromFile(RemoteDevice&, const std::string&, const std::string&) {}

void resumeAfterBootloader(RemoteDevice&) {}

void end(RemoteDevice&, bool) {}

} // namespace ks::radioprop
