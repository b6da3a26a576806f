// The commands of the stage-light prop's second-chip update.
#include "comm/remote/RemoteUploadContainer.h"

#include "fw/Log.h"

namespace ks {

// The reply goes to the callback in place when the command is queued, so the same request serves
// different stages of the update: quitUploadingLocked() swaps in the finish handler just before
// calling this.
void RemoteUploadContainer::sendOtaCheckFileList()
{
    KS_LOG_I("OTA UPDATE - OtaCheckFileList");
    phase = OtaCheckFileList;
    sendCommand("dcmd " + address() + ",fla");
}

void RemoteUploadContainer::sendOtaErasePrevious()
{
    KS_LOG_I("OTA UPDATE - OtaEraseFile - uid: " << otaFileId);
    phase = OtaEraseFile;
    sendCommand("dcmd " + address() + ",fd " + otaFileId);
}

void RemoteUploadContainer::sendOtaRun()
{
    KS_LOG_I("OTA UPDATE - OtaRun - uid: " << otaFileId);
    phase = OtaRun;
    sendCommand("otarun " + address() + "," + otaFileId);
}

void RemoteUploadContainer::sendOtaGet()
{
    KS_LOG_I("OTA UPDATE - OtaGet");
    phase = OtaGet;
    sendCommand("otaget " + address());
}

void RemoteUploadContainer::sendOtaLoadGinfo()
{
    KS_LOG_I("OTA UPDATE - OtaLoadGinfo");
    phase = OtaLoadGinfo;
    sendCommand("ginfo " + address());
}

// Searches the whole reply text instead of its parsed lines. Name and identifier must both occur,
// but they are not required to stand on the same line.
bool RemoteUploadContainer::hasOtaFile(const RemoteCmdList& reply)
{
    KS_LOG_I("File list:\n" << reply.reply);
    const bool found =
        reply.reply.find(otaFileName) != std::string::npos && reply.reply.find(otaFileId) != std::string::npos;
    KS_LOG_I((found ? "ota fw found" : "ota fw not found"));
    return found;
}

} // namespace ks
