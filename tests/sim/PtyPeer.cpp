/*
 * Plays a serial device on the master side of a pseudo-terminal, with one thread doing the
 * reading, answering and writing. Received bytes go from readInput to handle, which asks the
 * script or a handler for a reply; queueReply applies drops, damage and delays, and writeOutput
 * sends what is due at the permitted rate. Other threads change settings and queue bytes under
 * mutex_ and wait on changed_ for progress. Handlers run without the lock, so they may call back
 * into the peer. A vanish is a request that the thread's loop carries out.
 */
#include "sim/PtyPeer.h"

#include <utility>

#include "fw/Serial.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace ks::sim {
namespace {

using Clock = std::chrono::steady_clock;

// Takes off every trailing CR and LF, so "v", "v\\n" and "v\\r\\n" give the same script key.
std::string withoutLineEnd(std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

} // namespace

PtyPeer::PtyPeer()
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        throw std::runtime_error(std::string("posix_openpt: ") + std::strerror(errno));
    char name[128] = {};
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
        ::close(master_);
        throw std::runtime_error(std::string("pseudo-terminal set-up: ") + std::strerror(errno));
    }
    // The master is made non-blocking because the thread reads and writes it while holding mutex_:
    // a call that blocked there would lock out every other method.
    path_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave_ >= 0 && ::tcgetattr(slave_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    inLast_ = outLast_ = Clock::now();
    // Started last, since run() uses the descriptors and the pacing clocks at once.
    thread_ = std::thread([this] { run(); });
}

PtyPeer::~PtyPeer()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    // Wakes a run() that sits waiting after a vanish; without this the join would not return.
    changed_.notify_all();
    thread_.join();
    std::lock_guard lock(mutex_);
    // After a vanish the descriptors are closed and the listing entry is gone already.
    if (!vanished_)
        closeLocked();
}

void PtyPeer::listAs(uint16_t vendorId, uint16_t productId, const std::string& serialNumber)
{
    std::lock_guard lock(mutex_);
    if (vanished_)
        return;
    fw::serial::testing::addPort(path_, vendorId, productId, serialNumber, "simulated device");
    listed_ = true;
}

void PtyPeer::reply(const std::string& line, const std::string& answer)
{
    std::lock_guard lock(mutex_);
    // A second entry for the same line replaces the first.
    script_[withoutLineEnd(line)] = answer;
}

void PtyPeer::onLine(LineHandler handler)
{
    std::lock_guard lock(mutex_);
    lineHandler_ = std::move(handler);
}

void PtyPeer::onBytes(ByteHandler handler)
{
    std::lock_guard lock(mutex_);
    byteHandler_ = std::move(handler);
}

void PtyPeer::splitAtCarriageReturn(bool split)
{
    std::lock_guard lock(mutex_);
    splitAtCr_ = split;
}

// Goes straight into the queue and past queueReply, so the drop, corrupt and delay settings leave
// these bytes alone. A hold or a stall still keeps them back.
void PtyPeer::send(const std::string& bytes, std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    outgoing_.push_back({Clock::now() + delay, bytes});
}

void PtyPeer::setLineRate(uint32_t baud)
{
    std::lock_guard lock(mutex_);
    baud_ = baud;
    // Starts both directions with no credit, so time that passed before the call does not turn
    // into a burst.
    inBucket_ = outBucket_ = 0;
    inLast_ = outLast_ = Clock::now();
}

void PtyPeer::dropReplies(int count)
{
    std::lock_guard lock(mutex_);
    dropCount_ = count;
}

void PtyPeer::corruptReplies(int count, Corruption how)
{
    std::lock_guard lock(mutex_);
    corruptCount_ = count;
    corruption_ = std::move(how);
}

void PtyPeer::delayReplies(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

void PtyPeer::holdReplies(bool held)
{
    std::lock_guard lock(mutex_);
    held_ = held;
}

void PtyPeer::stall(bool stalled)
{
    std::lock_guard lock(mutex_);
    stalled_ = stalled;
}

void PtyPeer::vanish()
{
    std::unique_lock lock(mutex_);
    vanishRequested_ = true;
    // From a handler the peer's own loop closes the port right after the handler returns.
    if (std::this_thread::get_id() == thread_.get_id())
        return;
    // Returns only once the loop has closed the port, so the caller can rely on the path being
    // gone from the listing.
    changed_.wait(lock, [this] { return vanished_; });
}

// The mark is a total since construction, unlike the relative count of afterReceiving; 0 means no
// mark.
void PtyPeer::vanishAfterReceiving(size_t bytes)
{
    std::lock_guard lock(mutex_);
    vanishAfterReceived_ = bytes;
}

void PtyPeer::afterReceiving(size_t bytes, std::function<void()> strike)
{
    std::lock_guard lock(mutex_);
    // Counted from what has arrived by now. One strike is kept at a time, and a new call replaces
    // a waiting one.
    strikeAt_ = receivedTotal_ + bytes;
    strike_ = std::move(strike);
}

void PtyPeer::vanishAfterSending(size_t bytes)
{
    std::lock_guard lock(mutex_);
    vanishAfterSent_ = bytes;
}

// Step 0 matches nothing, because nextStep raises the counter to 1 before it compares.
void PtyPeer::planFault(Fault fault, int step)
{
    std::lock_guard lock(mutex_);
    plannedFault_ = fault;
    plannedStep_ = step;
    steps_ = 0;
}

void PtyPeer::setFaultDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(mutex_);
    faultDelay_ = delay;
}

int PtyPeer::steps() const
{
    std::lock_guard lock(mutex_);
    return steps_;
}

PtyPeer::Fault PtyPeer::nextStep()
{
    std::lock_guard lock(mutex_);
    // The counter runs on past the planned step, so a fault strikes once per plan and steps()
    // still gives the whole count.
    if (++steps_ != plannedStep_)
        return Fault::None;
    if (plannedFault_ == Fault::Vanish)
        vanishRequested_ = true;
    return plannedFault_;
}

// Called from handlers without mutex_ held; the two cases that touch shared state take it
// themselves.
void PtyPeer::answer(std::string& reply, std::string answer, Fault fault)
{
    switch (fault) {
    case Fault::None:
        reply += answer;
        return;
    case Fault::Drop:
    case Fault::Vanish:
        return;
    case Fault::Delay: {
        // What came before goes out now; this answer and everything after it, late.
        std::lock_guard lock(mutex_);
        if (!reply.empty())
            outgoing_.push_back({Clock::now(), std::move(reply)});
        // The late answer starts a new reply, and queueReply holds that back until lateUntil_.
        // With "a" collected and "b" delayed by 3000 ms, "a" is due now and "b" three seconds on.
        reply = std::move(answer);
        lateUntil_ = Clock::now() + faultDelay_;
        return;
    }
    case Fault::Damage:
        if (!answer.empty())
            answer[0] = char(answer[0] ^ 0x5A);
        reply += answer;
        return;
    case Fault::Short:
        // Half is rounded down: five bytes leave two, and a single byte leaves none.
        reply += answer.substr(0, answer.size() / 2);
        return;
    case Fault::Cut: {
        reply += answer.substr(0, answer.size() / 2);
        std::lock_guard lock(mutex_);
        size_t queued = 0;
        for (const auto& out : outgoing_)
            queued += out.bytes.size();
        // The port may close only after everything queued earlier and this half have gone out.
        // With 100 bytes sent, 20 queued and a reply of 5, the mark is 125.
        const size_t total = sent_ + queued + reply.size();
        // With nothing left to write, writeOutput would not get to check the mark, so the close is
        // requested here.
        if (total == sent_) {
            vanishRequested_ = true;
        } else {
            vanishAfterSent_ = total;
        }
        return;
    }
    case Fault::Garbage:
        // The length is passed because the noise contains a NUL, at which a plain C string would
        // end.
        reply += answer + std::string("\x93\0#~\xff?Z", 7) + "\r\n";
        return;
    }
}

bool PtyPeer::waitForOutputSent(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return outgoing_.empty() || vanished_; });
}

bool PtyPeer::waitForOutputRead(std::chrono::milliseconds timeout) const
{
    // Fixed before the first wait, so both waits share one timeout.
    const auto until = Clock::now() + timeout;
    if (!waitForOutputSent(timeout))
        return false;
    // The bytes reach the terminal's input a moment after the write: none waiting at two checks
    // apart means the application has taken them.
    int emptyChecks = 0;
    while (Clock::now() < until) {
        int waiting = 0;
        {
            // The lock keeps the thread from closing slave_ between the check and the ioctl.
            std::lock_guard lock(mutex_);
            if (vanished_ || slave_ < 0)
                return true;
            if (::ioctl(slave_, FIONREAD, &waiting) != 0)
                return false;
        }
        emptyChecks = waiting > 0 ? 0 : emptyChecks + 1;
        if (emptyChecks >= 2)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool PtyPeer::waitForInputHandled(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // The second empty read from now began after the first ended, so after this call: what came
    // before it has been read, and the peer's thread handles each chunk before its next read.
    const uint64_t until = emptyReads_ + 2;
    return changed_.wait_for(lock, timeout, [&] { return emptyReads_ >= until || vanished_; });
}

bool PtyPeer::hasVanished() const
{
    std::lock_guard lock(mutex_);
    return vanished_;
}

std::string PtyPeer::received() const
{
    std::lock_guard lock(mutex_);
    return received_;
}

void PtyPeer::clearReceived()
{
    std::lock_guard lock(mutex_);
    // receivedTotal_ stays as it is, so the marks set by byte count are not moved.
    received_.clear();
}

bool PtyPeer::waitForReceived(const std::string& part, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    // Looks at everything since the last clearReceived(), so text that came before the call counts
    // too.
    return changed_.wait_for(lock, timeout, [&] { return received_.find(part) != std::string::npos; });
}

bool PtyPeer::waitForReceivedCount(size_t bytes, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return received_.size() >= bytes; });
}

size_t PtyPeer::sentCount() const
{
    std::lock_guard lock(mutex_);
    return sent_;
}

// Each round settles stop and vanish under the lock, then writes and reads, and rests for about a
// millisecond when neither got anywhere.
void PtyPeer::run()
{
    // A simulated device stands for hardware with a processor of its own, which answers in its
    // own time whatever the host does: on a machine loaded on every core its thread is served
    // before the code under test and the load. Without the right to raise it, it stays as it is.
    constexpr int devicePriority = -10;
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), devicePriority);
    for (;;) {
        bool stalled = false;
        bool paced = false;
        bool vanishPending = false;
        {
            std::unique_lock lock(mutex_);
            if (stop_)
                return;
            if (vanishRequested_ && !vanished_ && !drainBeforeVanish()) {
                closeLocked();
                changed_.notify_all();
            }
            if (vanished_) {
                // The thread has no port left to serve and only waits for the destructor.
                changed_.wait(lock, [this] { return stop_; });
                return;
            }
            stalled = stalled_;
            paced = baud_ > 0;
            vanishPending = vanishRequested_;
        }
        // While earlier output drains, the device already counts as dead: it neither reads nor
        // writes.
        if (vanishPending) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (!stalled) {
            bool progress = false;
            progress |= writeOutput();
            progress |= readInput();
            if (progress)
                continue;
        }
        // A poll would return at once while unread input waits, and the loop would spin.
        if (stalled || paced) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            // Only input wakes this poll; the limit of 1 ms lets queued replies go out when they
            // fall due.
            pollfd p{master_, POLLIN, 0};
            ::poll(&p, 1, 1);
        }
    }
}

// Credit grows with elapsed time and the caller takes off what it moved, so fractions carry over.
// At 115200 baud the rate is 11520 bytes a second and the cap 57.6, so at most 57 bytes go at
// once. The floor of 1.0 keeps slow lines moving: at 300 baud the cap would otherwise be 0.15 and
// no byte would ever pass. The caller holds mutex_.
size_t PtyPeer::allowance(double& bucket, Clock::time_point& last)
{
    if (baud_ == 0)
        return 4096;
    const double rate = baud_ / 10.0;
    auto now = Clock::now();
    bucket += std::chrono::duration<double>(now - last).count() * rate;
    last = now;
    // At most a few milliseconds' worth at once, so bursts look like a real line.
    bucket = std::min(bucket, std::max(1.0, rate / 200.0));
    return size_t(bucket);
}

bool PtyPeer::readInput()
{
    std::string chunk;
    std::function<void()> strike;
    {
        std::lock_guard lock(mutex_);
        // Reads no further than the vanish mark: with the mark at 100 and 90 received, at most 10
        // bytes are taken.
        size_t want = std::min<size_t>(4096, allowance(inBucket_, inLast_));
        if (vanishAfterReceived_ > 0)
            want = std::min(want, vanishAfterReceived_ > receivedTotal_ ? vanishAfterReceived_ - receivedTotal_ : 0);
        if (want == 0)
            return false;
        char buf[4096];
        ssize_t n = ::read(master_, buf, want);
        if (n <= 0) {
            // A read of the master that finds nothing first lets the terminal pass on bytes
            // still under way from the application's side.
            if (n < 0 && errno == EAGAIN) {
                ++emptyReads_;
                changed_.notify_all();
            }
            return false;
        }
        chunk.assign(buf, size_t(n));
        received_ += chunk;
        receivedTotal_ += chunk.size();
        if (baud_ > 0)
            inBucket_ -= double(n);
        if (vanishAfterReceived_ > 0 && receivedTotal_ >= vanishAfterReceived_)
            vanishRequested_ = true;
        // Moved out under the lock and run after it is released, because mutex_ is not recursive
        // and the strike may call methods that take it.
        if (strike_ && receivedTotal_ >= strikeAt_)
            strike = std::exchange(strike_, {});
    }
    // Waiters can wake here before the chunk has been handled, so waitForReceived does not promise
    // that a reply is queued.
    changed_.notify_all();
    if (strike)
        strike();
    handle(chunk);
    return true;
}

bool PtyPeer::writeOutput()
{
    {
        std::lock_guard lock(mutex_);
        // Only the front entry's time counts, so a late reply holds back those behind it and the
        // order is kept.
        if (held_ || outgoing_.empty() || outgoing_.front().due > Clock::now())
            return false;
        Outgoing& front = outgoing_.front();
        size_t n = std::min(front.bytes.size(), allowance(outBucket_, outLast_));
        if (vanishAfterSent_ > 0)
            n = std::min(n, vanishAfterSent_ > sent_ ? vanishAfterSent_ - sent_ : 0);
        if (n == 0)
            return false;
        ssize_t w = ::write(master_, front.bytes.data(), n);
        if (w <= 0)
            return false;
        sent_ += size_t(w);
        if (baud_ > 0)
            outBucket_ -= double(w);
        // The terminal may take only part of the bytes; the rest stays at the front for the next
        // round.
        front.bytes.erase(0, size_t(w));
        if (front.bytes.empty())
            outgoing_.pop_front();
        if (vanishAfterSent_ > 0 && sent_ >= vanishAfterSent_) {
            vanishRequested_ = true;
            // Bounds how long drainBeforeVanish may wait for the application to read the last
            // bytes.
            drainUntil_ = Clock::now() + std::chrono::milliseconds(500);
            drainSeen_ = false;
        }
    }
    changed_.notify_all();
    return true;
}

void PtyPeer::handle(const std::string& chunk)
{
    ByteHandler bytes;
    LineHandler lines;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the handlers run without the lock and can be replaced meanwhile.
        bytes = byteHandler_;
        lines = lineHandler_;
    }
    if (bytes) {
        queueReply(bytes(chunk));
        std::lock_guard lock(mutex_);
        lateUntil_ = {};
        return;
    }
    // Needs no lock, as only the peer's thread touches it. From "ab\\ncd" the line "ab\\n" is
    // handled and "cd" waits for the next chunk.
    pendingLine_ += chunk;
    auto lineEnd = [this] {
        std::lock_guard lock(mutex_);
        return pendingLine_.find_first_of(splitAtCr_ ? "\r\n" : "\n");
    };
    // The line end is looked up anew each time, so a handler that switches the CR setting affects
    // the next line of the same chunk.
    for (size_t end = lineEnd(); end != std::string::npos; end = lineEnd()) {
        std::string line = pendingLine_.substr(0, end + 1);
        pendingLine_.erase(0, end + 1);
        if (line == "\n" || line == "\r") {
            std::lock_guard lock(mutex_);
            if (splitAtCr_)
                continue;
        }
        std::string answer;
        bool scripted = false;
        {
            std::lock_guard lock(mutex_);
            auto it = script_.find(withoutLineEnd(line));
            if (it != script_.end()) {
                answer = it->second;
                // Kept apart from the answer, since a script entry with an empty answer must still
                // keep the handler from being asked.
                scripted = true;
            }
        }
        if (!scripted && lines)
            answer = lines(line);
        queueReply(std::move(answer));
    }
    std::lock_guard lock(mutex_);
    // Cleared only after the whole chunk, so replies to later lines in it are late as well, but
    // those to the next chunk are not.
    lateUntil_ = {};
}

void PtyPeer::queueReply(std::string reply)
{
    // Silence uses up neither the drop count nor the corrupt count.
    if (reply.empty())
        return;
    std::lock_guard lock(mutex_);
    if (dropCount_ > 0) {
        --dropCount_;
        return;
    }
    if (corruptCount_ > 0) {
        --corruptCount_;
        // Runs with mutex_ held, so a Corruption must not call the peer's methods.
        if (corruption_)
            corruption_(reply);
        else
            reply[0] = char(reply[0] ^ 0x5A);
    }
    outgoing_.push_back({std::max(Clock::now() + delay_, lateUntil_), std::move(reply)});
}

// The caller holds mutex_. drainUntil_ is set only when a sending mark is reached, so a vanish
// without one closes at once.
bool PtyPeer::drainBeforeVanish()
{
    // Closing the terminal discards what the application has not read yet; a device that dies
    // after sending part of a reply has still delivered that part.
    if (slave_ < 0 || Clock::now() >= drainUntil_)
        return false;
    // Bytes reach the terminal's input a moment after the write: wait until they have been
    // seen there and taken, or until the deadline when the application was faster.
    int waiting = 0;
    if (::ioctl(slave_, FIONREAD, &waiting) != 0)
        return false;
    if (waiting > 0)
        drainSeen_ = true;
    // No bytes waiting means "not there yet" until some have been seen, and "taken" after that.
    return waiting > 0 || !drainSeen_;
}

// The caller holds mutex_. The descriptors become -1 so that later checks see them as closed, and
// the port leaves the listing only if listAs put it there.
void PtyPeer::closeLocked()
{
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
    vanished_ = true;
    if (listed_)
        fw::serial::testing::removePort(path_);
    listed_ = false;
}

} // namespace ks::sim
