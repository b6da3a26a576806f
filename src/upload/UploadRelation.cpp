/*
 * Carries one upload from the chosen devices to its end. The constructor marks the devices as
 * waiting and starts a generator for each segment that has no cache yet. Each update() then looks
 * at the waiting handles: one whose cache is done gets its data and moves from handles to writing,
 * and one that cannot be served is released with a reason. collectEnded() empties writing as the
 * devices finish, and the tally records how each one ended. isFinished() turns true when both
 * lists and the generators are gone.
 */
#include "upload/UploadRelation.h"

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "export/ZpoiGenerator.h"
#include "formats/DataCacheList.h"
#include "fw/Log.h"
#include "model/TrackGroup.h"
#include "upload/QsfGenerator.h"
#include "utils/Thread.h"

#include <exception>

namespace ks {

UploadRelation::UploadRelation(std::shared_ptr<DeviceList> deviceList, std::vector<std::shared_ptr<DeviceHandle>> handles,
                               std::shared_ptr<TrackGroup> trackGroup, uint32_t partIndex, uint32_t bank)
    : deviceList(std::move(deviceList)), handles(std::move(handles)), trackGroup(std::move(trackGroup)),
      partIndex(partIndex), bank(bank)
{
    // The parameters of the same names have been moved from by now, so the members are reached
    // through this->.
    KS_LOG_I("Creating upload relation for Track: " << this->trackGroup->getName());
    std::vector<UploadTally::Part> parts;
    for (const auto& handle : this->handles)
        parts.push_back({deviceKey(*handle), handle->getName()});
    // Created before the loop below, because release() reports into it.
    tally = std::make_unique<UploadTally>(std::move(parts));
    DataCacheList& caches = this->trackGroup->getDataCacheList();
    for (const auto& handle : this->handles) {
        handle->setWaiting();
        const DeviceSegment segment = getDeviceSegment(handle);
        if (handle->isSlaveHandle()) {
            const int hwType = segment.hardware.getHwType();
            // A released handle stays in the list until the first update() removes it through
            // leaveUpload.
            if (!isServedRadioType(hwType)) {
                if (hwType == -1)
                    KS_LOG_I("Unknow device for upload");
                release(*handle, handle->getName() + ": this prop type cannot take an upload.");
                continue;
            }
        } else if (!handle->isZpoiHandle() && !handle->isRq2Handle()) {
            // A remote controller or a pairing entry has no show of its own.
            release(*handle, handle->getName() + " cannot take an upload.");
            continue;
        }
        // The cache of an equal segment serves this handle too.
        if (caches.hasCache(segment))
            continue;
        if (handle->isSlaveHandle()) {
            KS_LOG_I("IS REMOTE SLAVE");
            if (segment.hardware.getHwType() == 0) {
                KS_LOG_I("Create Qsf generator ");
                qsfGenerator = std::make_shared<QsfGenerator>(this->trackGroup);
                // Runs to the end before it returns, so the segment's cache is already done when
                // the next handle is looked at.
                qsfGenerator->generate(segment);
                continue;
            }
        }
        startZpoi(segment);
    }
}

bool UploadRelation::isServedRadioType(int hwType)
{
    // So 0, 2 and 11 are served, while -1, 1 and 12 are not. update() tests the same range again
    // before sending; a new type has to be added in both places.
    return hwType == 0 || (hwType >= 2 && hwType <= 11);
}

void UploadRelation::startZpoi(const DeviceSegment& segment)
{
    KS_LOG_I("Create Zpoi generator, resolution: " << segment.resolution);
    auto generator = std::make_shared<ZpoiGenerator>(trackGroup);
    // Held here because update() checks it for completion, and the relation does not finish before
    // it is done.
    generators.push_back(generator);
    generator->generateZpoi(segment, static_cast<int>(bank), static_cast<int>(partIndex));
}

// Identifies a device in the tally by the address of its device object, or of the handle if it has
// none. Constructor, release() and collectEnded() must all get the same key for a device, or its
// end would not be matched to its entry.
const void* UploadRelation::deviceKey(DeviceHandle& handle)
{
    if (const auto zpoi = handle.getZpoiDevice())
        return zpoi.get();
    if (const auto rq2 = handle.getRq2Device())
        return rq2.get();
    if (const auto prop = handle.getSlaveDevice())
        return prop.get();
    return &handle;
}

// Ends a device's part without an upload: it is recorded as failed with the reason and stops
// waiting. The handle is not erased here but by update(), which sees leaveUpload, so calling this
// inside the loop does not disturb the index.
void UploadRelation::release(DeviceHandle& handle, const std::string& why)
{
    KS_LOG_W(why);
    tally->end(deviceKey(handle), false, why);
    handle.clearWaiting();
    // Kinds whose clearWaiting does not ask to leave are let go all the same.
    handle.leaveUpload = true;
}

void UploadRelation::update()
{
    DataCacheList& caches = trackGroup->getDataCacheList();
    size_t i = 0;
    while (i < handles.size()) {
        DeviceHandle& handle = *handles[i];
        bool served = false;
        // Tested before the cache, so that a device that is gone is not handed data that happens
        // to be ready.
        if (handle.isWaiting() && handle.isDisconnected()) {
            release(handle, handle.getName() + " was disconnected; nothing was uploaded.");
        } else if (handle.isWaiting()) {
            // Computed anew on each pass; it has to equal the segment used in the constructor for
            // the cache to be found.
            const DeviceSegment segment = getDeviceSegment(handles[i]);
            if (caches.isDone(segment)) {
                KS_LOG_I("Data is done / " << handle.getName());
                // Done covers failure too: a generator that failed leaves a finished cache without
                // data, and the handle is then released instead of waiting on.
                const bool empty = caches.isEmpty(segment);
                if (handle.isZpoiHandle() || handle.isRq2Handle()) {
                    if (empty) {
                        release(handle, handle.getName() + ": no show data to upload.");
                    } else {
                        served = true;
                        KS_LOG_I("Set Zpoi device to serial upload:" << handle.getName());
                        handle.uploadZpoiSequence(static_cast<int>(bank), getShowName(), caches.getCache(segment),
                                                  caches.getImageCache(segment));
                    }
                } else if (handle.isSlaveHandle() && !deviceList->isRemoteUploading()) {
                    // Reached only while no remote upload is running. Otherwise the prop stays in
                    // the list, still waiting, and the next update() tries again.
                    const int hwType = segment.hardware.getHwType();
                    if (empty) {
                        release(handle, handle.getName() + ": no show data to upload.");
                    } else if (hwType == 0) {
                        served = true;
                        KS_LOG_I("Set Rq slave device to remote upload: " << handle.getName());
                        handle.uploadQsfSequence(static_cast<int>(bank), caches.getCache(segment));
                    } else if (hwType >= 2 && hwType <= 11) {
                        served = true;
                        KS_LOG_I("Set RQ2 device to remote upload:" << handle.getName());
                        handle.uploadZpoiSequence(static_cast<int>(bank), getShowName(), caches.getCache(segment),
                                                  nullptr);
                        handle.clearWaiting();
                    } else {
                        release(handle, handle.getName() + ": this prop type cannot take an upload.");
                    }
                }
            } else if (!caches.getCache(segment)) {
                // Nothing generates for it (a generator that could not start, or a cleared cache).
                release(handle, handle.getName() + ": no show data to upload.");
            }
        }
        if (served || handle.leaveUpload) {
            // Reset so that a later upload with the same handle does not drop it at once.
            handle.leaveUpload = false;
            KS_LOG_I("Device:" << handle.getName() << " go out from upload manager");
            // A served device still has to report how its write ended, so it is watched in
            // writing; a released one already has its end in the tally.
            if (served)
                writing.push_back(handles[i]);
            // The index stays put, because the next handle slides into this place: after erasing
            // entry 1 of 3, the former entry 2 is found at 1.
            handles.erase(handles.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    // Runs after the loop, so a device that turned down its data right away is settled in the same
    // pass.
    collectEnded();

    for (auto it = generators.begin(); it != generators.end();) {
        if ((*it)->isDone()) {
            KS_LOG_I("Close composing zpoi...");
            it = generators.erase(it);
        } else {
            ++it;
        }
    }

    // generate() has completed by the time the pointer is seen here, so the first update()
    // normally lets it go.
    if (qsfGenerator) {
        KS_LOG_I("Close composing qsf...");
        if (qsfGenerator->isDone())
            qsfGenerator.reset();
    }
    tally->update();
}

void UploadRelation::collectEnded()
{
    std::erase_if(writing, [&](const std::shared_ptr<DeviceHandle>& h) {
        const void* key = deviceKey(*h);
        // Asked first: a device that finished its write is free as well, and the test below would
        // record it as a failure.
        if (tally->hasEnded(key))
            return true;
        // A device tells its write's end before it lets go of its port and marks; one that is
        // free and told nothing never began (refused, or its data did not fit): its message says
        // why. One that went and holds no port has told all it will.
        const bool free = !h->isWaiting() && !h->isBusy() && !h->isPortBusy();
        if (!free && !(h->isDisconnected() && !h->isPortBusy()))
            return false;
        // The device's own message is preferred; the general text fills in only when it has none.
        std::string why = h->getLastMessage();
        if (why.empty())
            why = h->isDisconnected() ? h->getName() + " was disconnected; nothing was uploaded."
                                      : h->getName() + ": nothing was uploaded.";
        tally->end(key, false, why);
        return true;
    });
}

bool UploadRelation::isFinished() const
{
    // Each part can outlast the others: a generator may still run after its devices have left, and
    // a write goes on after handles is empty.
    return handles.empty() && writing.empty() && generators.empty() && !qsfGenerator;
}

std::string UploadRelation::getShowName() const
{
    if (trackGroup->getDeviceConfig().altSegments.empty())
        return trackGroup->getName();
    // Parts count from 0 but are shown from 1: part 0 of a group named Show becomes "Show (1)".
    return trackGroup->getName() + " (" + std::to_string(partIndex + 1) + ")";
}

} // namespace ks
