#include "comm/PortSession.h"

#include "comm/AbstractSerial.h"

namespace ks {

PortSession::PortSession(std::shared_ptr<AbstractSerial> serial, std::mutex& portMutex, PortLink& link)
    : serial_(std::move(serial)), mutex_(&portMutex), link_(&link)
{
    claimed_ = serial_ && !serial_->busy.exchange(true);
}

PortSession PortSession::enterNow(std::shared_ptr<AbstractSerial> serial, std::mutex& portMutex, PortLink& link)
{
    // The lock first: a worker past its busy flag (a last word on screen) still owns the port.
    std::unique_lock lock(portMutex, std::try_to_lock);
    PortSession session(lock.owns_lock() ? std::move(serial) : nullptr, portMutex, link);
    if (session.claimed_) {
        session.lock_ = std::move(lock);
        link.lost = false;
        link.stop = {};
        session.serial_->clearInput();
    }
    return session;
}

PortSession::PortSession(PortSession&& other) noexcept
    : serial_(std::move(other.serial_)), mutex_(other.mutex_), link_(other.link_), lock_(std::move(other.lock_)),
      claimed_(other.claimed_), kept_(other.kept_)
{
    other.claimed_ = false;
}

PortSession::~PortSession()
{
    if (lock_.owns_lock())
        link_->stop = {};
    if (claimed_ && !kept_)
        serial_->busy = false;
}

void PortSession::enter(std::stop_token stop)
{
    if (!claimed_ || lock_.owns_lock())
        return;
    lock_ = std::unique_lock(*mutex_);
    link_->lost = false;
    link_->stop = std::move(stop);
    // A late answer to an earlier command must not pass for an answer to this session's.
    serial_->clearInput();
}

void PortSession::releaseBusy()
{
    if (claimed_ && !kept_)
        serial_->busy = false;
    claimed_ = false;
}

} // namespace ks
