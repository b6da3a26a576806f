#pragma once
// A radio prop over a command queue with no port: tests take what the prop queued and hand its
// callbacks the replies a remote would send.
#include "comm/FirmwareConfig.h"
#include "comm/remote/RemoteCmdQueue.h"
#include "comm/remote/RqFirmware.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/remote/SlaveList.h"
#include "core/ViewState.h"
#include "support/TempDataDir.h"

#include <memory>
#include <string>
#include <vector>

namespace ks::test {

class PropRig {
public:
    explicit PropRig(int remoteDate = 20210803, const std::string& mode = "")
    {
        appDataDir = data.appData();
        firmware = std::make_shared<FirmwareConfig>();
        rqFirmware = std::make_shared<RqFirmware>(RemoteType::Classic);
        rqFirmware->firmwareDate = remoteDate;
        rqFirmware->setMode(mode);
        queue = std::make_shared<RemoteCmdQueue>(nullptr, firmware, rqFirmware);
        list = std::make_shared<SlaveList>(firmware, queue);
    }

    // A prop made from one group-list line, kept by the list as the remote keeps it.
    SlaveDeviceRef prop(const std::string& line)
    {
        list->update({RemoteCmdLine(line)});
        auto all = list->getSlaves(false);
        return all.empty() ? nullptr : all.back();
    }

    std::vector<std::string> queuedCommands()
    {
        std::vector<std::string> out;
        while (auto record = queue->popFront())
            out.push_back(record->command);
        return out;
    }

    // Answers the first queued record with `lines` and `final`, as a remote would; false when
    // nothing was queued.
    bool answerNext(const std::vector<std::string>& lines, const std::string& final = "CMD>OK")
    {
        auto record = queue->popFront();
        if (!record)
            return false;
        std::string text = record->command + "\r\n";
        for (const auto& line : lines)
            text += line + "\r\n";
        if (!final.empty())
            text += final + "\r\n";
        record->dispatch(RemoteCmdList(record->command, text, false));
        return true;
    }

    static RemoteCmdList reply(const std::string& command, const std::vector<std::string>& lines,
                               const std::string& final = "CMD>OK")
    {
        std::string text = command + "\r\n";
        for (const auto& line : lines)
            text += line + "\r\n";
        return RemoteCmdList(command, text + final + "\r\n", false);
    }

    TempDataDir data;
    std::shared_ptr<FirmwareConfig> firmware;
    std::shared_ptr<RqFirmware> rqFirmware;
    std::shared_ptr<RemoteCmdQueue> queue;
    std::shared_ptr<SlaveList> list;
};

} // namespace ks::test
