#pragma once
// The port of one RQ2 device with the lock every exchange on it holds, shared by the device and
// its factory settings so that a settings apply and the device's own operations take turns.
#include "comm/PortSession.h"

#include <memory>
#include <mutex>

namespace ks {

class AbstractSerial;

struct Rq2Port {
    explicit Rq2Port(std::shared_ptr<AbstractSerial> serial) : serial(std::move(serial)) {}

    // Claims the busy flag for a worker to come; not claimed while another holds it.
    PortSession claim() { return PortSession(serial, mutex, link); }
    // Claims and enters at once, or not at all: for exchanges on the main or the polling thread.
    PortSession enterNow() { return PortSession::enterNow(serial, mutex, link); }

    std::shared_ptr<AbstractSerial> serial;
    std::mutex mutex;
    PortLink link;
};

} // namespace ks
