#pragma once
// A device's claim on its serial port for one operation. An entry on the main thread claims the
// port's busy flag, so that further entries refuse, and hands the session to its worker; the
// worker enters it, which takes the device's port lock (an earlier holder finishes first), marks
// the link sound, takes the worker's stop token and drops input left over from earlier exchanges.
// On every way out, a return, an exception or a worker that never started, the busy flag is
// cleared and the lock let go, in that order, unless the operation keeps the port on purpose.
//
// Threads: made on the thread of the entry, moved into the worker, entered and ended there.
// `PortLink` is read and written only by the thread that holds the port lock.
#include <atomic>
#include <memory>
#include <mutex>
#include <stop_token>

namespace ks {

class AbstractSerial;

// What the sessions of one device share.
struct PortLink {
    // A write the port did not take in the session that holds the port.
    std::atomic<bool> lost{false};
    // The stop token of the worker that holds the port; none outside a worker.
    std::stop_token stop;

    // The exchange gives up at its next step: the link is lost, or the worker is to stop.
    bool ended() const { return lost || stop.stop_requested(); }
};

class PortSession {
public:
    // Claims the busy flag for an operation to come; not claimed while another holds it.
    PortSession(std::shared_ptr<AbstractSerial> serial, std::mutex& portMutex, PortLink& link);
    // Claims and enters at once, without waiting: only when the lock is free and then the busy
    // flag; for exchanges made on the device list's or the main thread.
    static PortSession enterNow(std::shared_ptr<AbstractSerial> serial, std::mutex& portMutex, PortLink& link);
    PortSession(PortSession&& other) noexcept;
    PortSession& operator=(PortSession&&) = delete;
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;
    ~PortSession();

    bool claimed() const { return claimed_; }
    // On the worker, with its stop token.
    void enter(std::stop_token stop);
    // The port takes new operations while the lock is still held (a last word on screen).
    void releaseBusy();
    // The port stays busy after the session: the prop restarts and its device goes with it.
    void keepBusy() { kept_ = true; }

private:
    std::shared_ptr<AbstractSerial> serial_;
    std::mutex* mutex_;
    PortLink* link_;
    std::unique_lock<std::mutex> lock_;
    bool claimed_ = false;
    bool kept_ = false;
};

} // namespace ks
