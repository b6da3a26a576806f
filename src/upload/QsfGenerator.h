#pragma once
// QSF records for first-generation radio props: the group's QSF script compiled and stored in
// the segment's cache. Runs to completion on the calling thread (the main thread).
#include "props/DeviceSegment.h"

#include <atomic>
#include <memory>

namespace ks {

class TrackGroup;

class QsfGenerator {
public:
    explicit QsfGenerator(std::shared_ptr<TrackGroup> group);

    // Never throws: a script that is empty, fails to compile or throws leaves the cache done and
    // empty (failed, with the reason), so the props waiting for it are released.
    void generate(DeviceSegment segment);
    bool isDone() const { return done.load(std::memory_order_acquire); }

    std::atomic<bool> done{false};
    std::shared_ptr<TrackGroup> trackGroup;
};

} // namespace ks
