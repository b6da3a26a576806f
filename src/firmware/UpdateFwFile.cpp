// The update from a firmware file the user chooses: the dialog's filter, the name markers that
// tell the file suits the selected kind, and the start of the kind's procedure with its text.
#include "firmware/UpdateFwManager.h"

#include "comm/FirmwareKinds.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteProUploader.h"
#include "comm/remote/RemoteUpdater.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "firmware/RadioPropRun.h"
#include "fw/Log.h"
#include "fw/RegularFile.h"

#include <algorithm>

namespace ks {

namespace fs = std::filesystem;

std::vector<std::string> UpdateFwManager::fileMarkers(int kind)
{
    switch (kind) {
    case fwkind::remote:
        return {"REMOTE", "ctrl-app", "remote-app-", "ctrl2-app-"};
    case fwkind::remotePro:
        return {"rqremotepro_", "lorvane-app-", "lorvane-zizovi-"};
    case fwkind::rq1:
    case fwkind::rq1nRF52:
    case fwkind::rq1Cube:
    case fwkind::rq1Light:
        return {"rq1_slave-", "rq1-app-", "rq1-zizovi-", "rq1nRF52",
                "rq1-twin_",  "rq1-light_slave-", "rq1Stage52", "rq1light"};
    case fwkind::rq2:
        return {"rq2_slave-", "rq2-app-"};
    case fwkind::zpoi:
        return {"zav-poi"};
    case fwkind::rqZpoi:
    case fwkind::rqZpoi5:
        return {"ZPOI4", "rq1-zpoi_", "zpoi5-"};
    default:
        return {};
    }
}

std::vector<std::string> UpdateFwManager::fileFilters(int kind)
{
    if (kind == fwkind::remote)
        return {"qhex"};
    if (kind == fwkind::remotePro)
        return {"qhex", "fwu"};
    if (kind == fwkind::zpoi)
        return {"hex"};
    if (isRadioPropKind(kind))
        return {"qbc"};
    return {"xyz"};
}

bool UpdateFwManager::acceptsFile(int kind, const fs::path& path)
{
    if (path.empty() || !path.has_extension())
        return false;
    const std::string name = path.filename().string();
    KS_LOG_I("Selected firmware: " << name);
    const auto markers = fileMarkers(kind);
    const bool marked = std::any_of(markers.begin(), markers.end(),
                                    [&](const std::string& marker) { return name.find(marker) != std::string::npos; });
    std::error_code error;
    return marked && fs::exists(path, error) && kind >= 0 && kind <= 9;
}

void UpdateFwManager::selectFile()
{
    KS_LOG_I("SelectFile");
    const int kind = selection;
    const fs::path path = options.openFile({}, fileFilters(kind));
    if (!acceptsFile(kind, path)) {
        status = WrongFile;
        return;
    }
    startFromFile(kind, path);
}

void UpdateFwManager::startFromFile(int kind, const fs::path& path)
{
    std::shared_ptr<RemoteDevice> remote;
    std::shared_ptr<ZpoiDevice> zpoi;
    if (kind == fwkind::remote)
        remote = updateList.getRemoteForOwnUpdate();
    else if (kind == fwkind::remotePro)
        remote = updateList.getRemoteProForUpdate();
    else if (kind == fwkind::zpoi)
        zpoi = updateList.getZpoiForUpdate();
    else
        remote = slaveRemote();
    if (!remote && !zpoi)
        return;
    // A file that cannot be read whole is refused like a wrong one: a part of it would be
    // written to the device as if it were the firmware.
    std::string text;
    std::string error;
    if (fw::readRegularFile(path, text, error) != fw::ReadOutcome::Read) {
        KS_LOG_I("Firmware file not read: " << error);
        status = WrongFile;
        return;
    }
    const std::string name = path.filename().string();
    status = Updating;
    if (kind == fwkind::remote)
        remote->updater->setUpdateFw(text, name, callbackFinishUpdate);
    else if (kind == fwkind::remotePro)
        remote->proUploader->updateFirmwareFromFile(callbackFinishUpdate, path);
    else if (kind == fwkind::zpoi) {
        zpoiRestart.expect(zpoi, std::nullopt);
        zpoi->setUpdateFw(text, name, callbackFinishUpdate);
    } else {
        rememberRadioRun(*remote);
        radioprop::startFromFile(*remote, text, name);
    }
}

} // namespace ks
