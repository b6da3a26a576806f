/*
 * Passes questions and commands about a radio prop's update on to the remote's updater and keeps
 * no state of its own. A run is opened by prepare, set going by start or startFromFile and closed
 * by end; resumeAfterBootloader carries on once the prop has restarted with its new boot updater.
 * The remote must have its updater, which is used without a check.
 */
#include "firmware/RadioPropRun.h"

#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteUpdater.h"

namespace ks::radioprop {

utils::HexUint heldUid(const RemoteDevice& remote)
{
    return remote.updater->getSlaveUid();
}

bool holdsProp(const RemoteDevice& remote)
{
    // Asks the updater anew, so the answer may differ from a uid read earlier.
    return !heldUid(remote).invalid;
}

int progress(const RemoteDevice& remote)
{
    return remote.updater->getFwProgress();
}

bool signalLost(const RemoteDevice& remote)
{
    return remote.updater->isSignalLost();
}

utils::HexUint writeBegunFor(const RemoteDevice& remote)
{
    return remote.updater->getAppWriteBegunFor();
}

bool isUpdateModeOn(const RemoteDevice& remote)
{
    return remote.updater->isUpdateModeOn();
}

bool readyAfterBootloader(const RemoteDevice& remote)
{
    return remote.updater->readyAfterBootloader();
}

FormatedText updateText(const RemoteDevice& remote)
{
    return remote.updater->getUpdateText();
}

void prepare(RemoteDevice& remote, FinishCallback finish, int kind, bool keepUid)
{
    remote.updater->prepareUpdateSlaveFw(std::move(finish), kind, keepUid);
}

void start(RemoteDevice& remote, std::function<void()> afterBootloader)
{
    // The callback is handed on, so what it captures must stay valid until the updater has
    // finished with it.
    remote.updater->updateAndCheckBootloader(std::move(afterBootloader));
}

void startFromFile(RemoteDevice& remote, const std::string& text, const std::string& fileName)
{
    remote.updater->selectSlaveFirmwareFile(text, fileName);
}

void resumeAfterBootloader(RemoteDevice& remote)
{
    remote.updater->updateAfterBootloader();
}

void end(RemoteDevice& remote, bool isError)
{
    remote.updater->endOfUpdateSlaveFw(isError);
}

} // namespace ks::radioprop
