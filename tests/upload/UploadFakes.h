#pragma once
// A device handle that reports a chosen strip and model and records the hand-overs it gets:
// enough for the segment cutter and the relation's bookkeeping without a port. A hand-over makes
// it busy, as a device writing; finish() tells the write's end, as a device does.
#include "comm/DeviceHandle.h"
#include "comm/UploadTally.h"
#include "formats/DataCache.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ks::test {

class ReportingHandle : public DeviceHandle {
public:
    enum class Kind { Pixel, Rq2, Radio, Remote };

    ReportingHandle(std::string name, DeviceSegment segment, int modelType, Kind kind = Kind::Pixel)
        : name(std::move(name)), segment(std::move(segment)), modelType(modelType), kind(kind)
    {
    }

    std::string getName() override { return name; }
    DeviceSegment getDeviceSegment() override { return segment; }
    int getModelType() override { return modelType; }
    bool isZpoi2() override { return zpoi2; }
    bool isZpoiHandle() override { return kind == Kind::Pixel; }
    bool isRq2Handle() override { return kind == Kind::Rq2; }
    bool isSlaveHandle() override { return kind == Kind::Radio; }
    bool isMasterHandle() override { return kind == Kind::Remote; }
    void setWaiting() override { waiting = true; }
    bool isWaiting() override { return waiting; }
    bool isBusy() override { return busy; }
    std::string getLastMessage() override { return message; }
    bool isDisconnected() override { return disconnected; }
    void clearWaiting() override
    {
        waiting = false;
        if (kind == Kind::Radio)
            leaveUpload = true;
    }
    void uploadZpoiSequence(int bank, std::string showName, std::shared_ptr<DataCache> data,
                            std::shared_ptr<Zpoi2imageCache>) override
    {
        waiting = false;
        busy = begins;
        uploads.push_back({bank, std::move(showName), std::move(data)});
    }
    void uploadQsfSequence(int bank, std::shared_ptr<DataCache> data) override
    {
        waiting = false;
        busy = begins;
        uploads.push_back({bank, "qsf", std::move(data)});
    }
    // The write ends: its outcome is told first, then the handle is free.
    void finish(bool ok, const std::string& text)
    {
        tellUploadOutcome(this, ok, text);
        busy = false;
    }

    struct Upload {
        int bank;
        std::string name;
        std::shared_ptr<DataCache> data;
    };

    std::string name;
    DeviceSegment segment;
    int modelType;
    Kind kind;
    bool zpoi2 = false;
    bool waiting = false;
    bool disconnected = false;
    // A hand-over begins a write; false: it is refused at once, leaving `message`.
    bool begins = true;
    bool busy = false;
    std::string message;
    std::vector<Upload> uploads;
};

} // namespace ks::test
