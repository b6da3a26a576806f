#pragma once
// What a remote's updater needs of the batch list's entry for the radio prop it updates: the
// entry's log, whether this is the entry's last attempt, and the prop's uid. The update list's
// entries implement it; the updater sees no more of them.
//
// Threads: called on the remote's serial thread and, at the start of a run, on the main thread;
// implementations guard their own state.
#include "utils/HexUint.h"

#include <string>

namespace ks {

class UpdaterBatchEntry {
public:
    virtual ~UpdaterBatchEntry() = default;
    virtual void log(const std::string& text, bool withTime, bool toLog) = 0;
    virtual bool isLastAttempt() const = 0;
    // Invalid for an entry that is no radio prop.
    virtual utils::HexUint getUid() const = 0;
};

} // namespace ks
