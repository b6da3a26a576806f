/*
 * Wraps one serial port and its name, and turns the port's exceptions into plain return values and
 * log lines. The port pointer and name are shared between threads under portMutex; operations take
 * a copy of the pointer and do their transfer outside the lock, so a slow transfer does not block
 * close, open or adopt. A refusal by the system during a read, write, wait or availability query
 * sets ioFailed, which stays set until another port is opened or adopted. Commands are sent as
 * text lines, and their replies are gathered by polling.
 */
#include "comm/AbstractSerial.h"

#include "fw/Log.h"
#include "fw/Serial.h"
#include "utils/SafeGet.h"
#include "utils/Time.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <typeinfo>
#include <utility>

namespace ks {
namespace {

constexpr uint32_t baudRate = 115200;

// Returns a configured port that is not open yet; both callers open it after a short pause.
std::shared_ptr<fw::serial::Serial> newPort(const std::string& portName)
{
    auto port = std::make_shared<fw::serial::Serial>();
    port->setPort(portName);
    port->close();
    port->setBaudrate(baudRate);
    port->setByteSize(fw::serial::ByteSize::Eight);
    port->setParity(fw::serial::Parity::None);
    port->setStopBits(fw::serial::StopBits::One);
    port->setFlowControl(fw::serial::FlowControl::None);
    // Zero time-outs: reads return at once and a write makes one attempt; every reader polls.
    port->setTimeout(fw::serial::Timeout{});
    return port;
}

// Matches the whole line with its CR LF: "OK\r\n" or "E1\r\n" to "E12\r\n". "E13\r\n", "OK\n" or a
// line cut short does not end a reply.
bool isReplyEnd(const std::string& line)
{
    if (line == "OK\r\n")
        return true;
    for (int code = 1; code <= 12; ++code)
        if (line == "E" + std::to_string(code) + "\r\n")
            return true;
    return false;
}

} // namespace

// Gives nullptr on failure, so a returned object starts out with an open port.
std::shared_ptr<AbstractSerial> AbstractSerial::makePort(const std::string& portName)
{
    KS_LOG_I("Opening port" << portName);
    try {
        auto port = newPort(portName);
        utils::sleepMs(10);
        port->open();
        KS_LOG_I(portName << " is open, baud rate:" << port->getBaudrate());
        return std::make_shared<AbstractSerial>(port, portName);
    } catch (const std::exception& e) {
        KS_LOG_E("Failed opening port" << ", exception type: " << utils::demangle(typeid(e).name())
                                       << ", what: " << e.what());
        utils::sleepMs(10);
        return nullptr;
    } catch (...) {
        KS_LOG_E("Failed opening port");
        return nullptr;
    }
}

AbstractSerial::AbstractSerial(std::shared_ptr<fw::serial::Serial> port, const std::string& portName)
    : port(std::move(port)), portName(portName)
{
}

// The exception is swallowed because one leaving a destructor would end the program.
AbstractSerial::~AbstractSerial()
{
    if (port) {
        try {
            port->close();
        } catch (...) {
        }
    }
}

// The copy keeps the port object alive for the caller even if close, open or adopt replaces the
// member meanwhile. It may be null, which callers check.
std::shared_ptr<fw::serial::Serial> AbstractSerial::currentPort() const
{
    std::lock_guard lock(portMutex);
    return port;
}

void AbstractSerial::markFailed(const std::exception& e)
{
    // Only the system's refusal: a port closed on purpose is no dead device.
    if (dynamic_cast<const fw::serial::IOException*>(&e) && !ioFailed.exchange(true))
        KS_LOG_E("Port " << getPortName() << " failed: " << e.what());
}

std::string AbstractSerial::getPortName() const
{
    std::lock_guard lock(portMutex);
    return portName;
}

// The new port is opened before the member is touched: on failure the previous port, its name and
// its failure flag stay as they were.
void AbstractSerial::open(const std::string& portName)
{
    KS_LOG_I("Opening port" << portName);
    std::shared_ptr<fw::serial::Serial> fresh;
    try {
        fresh = newPort(portName);
    } catch (...) {
        KS_LOG_E("Failed opening port");
        return;
    }
    try {
        utils::sleepMs(10);
        fresh->open();
        KS_LOG_I(portName << " is open, baud rate:" << fresh->getBaudrate());
    } catch (...) {
        KS_LOG_E("Failed opening port");
        return;
    }
    std::lock_guard lock(portMutex);
    port = fresh;
    this->portName = portName;
    ioFailed = false;
}

// Takes over the other object's port, name and failure flag, leaving the other without a port. The
// two mutexes are locked one after the other, never together, so two objects adopting from each
// other cannot deadlock.
void AbstractSerial::adopt(AbstractSerial& other)
{
    if (&other == this)
        return;
    std::shared_ptr<fw::serial::Serial> taken;
    std::string name;
    {
        std::lock_guard lock(other.portMutex);
        taken = std::move(other.port);
        name = std::move(other.portName);
        other.port.reset();
        // A moved-from string may still hold text, so the name is emptied explicitly.
        other.portName.clear();
    }
    std::shared_ptr<fw::serial::Serial> previous;
    {
        std::lock_guard lock(portMutex);
        previous = std::exchange(port, std::move(taken));
        portName = std::move(name);
        // The flag describes the port, so it moves along with it and the other object starts
        // clean.
        ioFailed = other.ioFailed.exchange(false);
    }
    // Closed outside the lock, so other threads can already use the adopted port while this runs.
    if (previous) {
        try {
            previous->close();
        } catch (...) {
        }
    }
}

// Detaches the port first and closes it after the lock is released. New calls find no port at
// once, while a call that already holds a copy may still be using it. ioFailed is left as it is.
void AbstractSerial::close()
{
    std::shared_ptr<fw::serial::Serial> closing;
    {
        std::lock_guard lock(portMutex);
        closing = std::move(port);
        port.reset();
        portName.clear();
    }
    bool failed = false;
    if (closing) {
        try {
            closing->close();
        } catch (...) {
            failed = true;
        }
    }
    if (failed)
        KS_LOG_E(" ERROR CLOSE PORT");
    else
        KS_LOG_I("CLOSE PORT");
}

bool AbstractSerial::isOpen()
{
    const auto port = currentPort();
    if (!port)
        return false;
    try {
        return port->isOpen();
    } catch (...) {
        KS_LOG_E("Port is not open");
        return false;
    }
}

// 0 means nothing waiting, no port or a failure alike; polling loops therefore end on a dead port
// too.
size_t AbstractSerial::available()
{
    const auto port = currentPort();
    if (!port)
        return 0;
    try {
        return port->available();
    } catch (const std::exception& e) {
        markFailed(e);
        KS_LOG_E("Port is not available");
        return 0;
    } catch (...) {
        KS_LOG_E("Port is not available");
        return 0;
    }
}

// A missing port or a failure gives false at once, without waiting out `ms`, so a caller looping
// on it needs its own pause or exit.
bool AbstractSerial::waitForInput(int ms)
{
    const auto port = currentPort();
    if (!port)
        return false;
    try {
        return port->waitReadable(ms);
    } catch (const std::exception& e) {
        markFailed(e);
        return false;
    } catch (...) {
        return false;
    }
}

// The sniffer gets the text before it is sent, so a record does not prove that the bytes went out.
// Direct calls of macWrite are not recorded.
size_t AbstractSerial::write(const std::string& text)
{
    if (!currentPort())
        return 0;
    sniffer.recordWrite(text);
    return macWrite(text, 0);
}

// Returns the full length or 0, never a partial count. After 0 some bytes may already have reached
// the device, so sending the text again can repeat its start.
size_t AbstractSerial::macWrite(const std::string& text, const int waitMs)
{
    const auto port = currentPort();
    if (!port || text.empty())
        return 0;
    using Clock = std::chrono::steady_clock;
    // The stall limit runs from the last accepted byte, not from the start, so a long text to a
    // slow device may take longer than the limit as long as it moves.
    auto lastProgress = Clock::now();
    bool stalled = false;
    size_t sent = 0;
    try {
        for (;;) {
            // Only the rest goes out again: the device already has what the last attempt took.
            size_t n = port->write(reinterpret_cast<const uint8_t*>(text.data()) + sent, text.size() - sent);
            // With 100 bytes of which 60 were taken, the next attempt sends the 40 from offset 60.
            sent += n;
            if (sent >= text.size())
                return text.size();
            if (n > 0) {
                lastProgress = Clock::now();
                stalled = false;
                continue;
            }
            if (Clock::now() - lastProgress >= std::chrono::milliseconds(writeStallLimitMs)) {
                KS_LOG_E("Failed write data, the port took nothing for " << writeStallLimitMs << " ms, " << sent
                                                                          << " of " << text.size() << " bytes sent");
                return 0;
            }
            // Without a wait of its own the retry still pauses briefly instead of spinning.
            utils::sleepMs(waitMs > 0 ? waitMs : 1);
            // Once per stall: a device that reads slowly would otherwise fill the log.
            if (!stalled)
                KS_LOG_I("Failed write data - write again");
            stalled = true;
        }
    } catch (const std::exception& e) {
        markFailed(e);
        KS_LOG_E("Failed write data" << ", exception type: " << utils::demangle(typeid(e).name()) << ", what: "
                                     << e.what());
    } catch (...) {
        KS_LOG_E("Failed write data");
    }
    return 0;
}

// An empty result with `failed` false means that no byte was there yet.
std::string AbstractSerial::readByte(bool& failed)
{
    return readBytes(1, failed);
}

// `failed` is set only by an exception; a missing port gives an empty result without it. With the
// zero time-outs fewer than `count` bytes may come back.
std::string AbstractSerial::readBytes(size_t count, bool& failed)
{
    failed = false;
    const auto port = currentPort();
    if (!port)
        return {};
    try {
        std::string bytes = port->read(count);
        sniffer.recordRead(bytes);
        return bytes;
    } catch (const std::exception& e) {
        markFailed(e);
        KS_LOG_E("Failed read data");
        failed = true;
        return {};
    } catch (...) {
        KS_LOG_E("Failed read data");
        failed = true;
        return {};
    }
}

std::string AbstractSerial::read()
{
    bool failed = false;
    return readByte(failed);
}

// The result may lack its '\n': a failure ends the line early, and so does the round limit.
std::string AbstractSerial::readLine()
{
    std::string text;
    if (!currentPort())
        return text;
    // Empty tries count as well as bytes, so 700 bytes and 300 empty tries use up the limit. It
    // bounds both the line length and the wait on a silent port.
    for (int round = 0; round < 1000; ++round) {
        bool failed = false;
        const std::string byte = readByte(failed);
        // A port that failed stays failed; a thousand more tries would only fill the log.
        if (failed)
            break;
        text += byte;
        if (!text.empty() && text.back() == '\n')
            break;
        // Only a byte still on its way is waited for: sleeping after every byte read made a long
        // reply take seconds on a loaded machine, which the remote's reader takes for a flood.
        if (byte.empty())
            std::this_thread::sleep_for(std::chrono::microseconds(10));
    }
    return text;
}

void AbstractSerial::clearInput()
{
    // In the chunks that wait: byte by byte, a port that keeps talking held the caller for
    // seconds on a loaded machine before the limit was reached.
    size_t dropped = 0;
    // Stops at the limit even if the device keeps sending, so input may remain afterwards.
    while (dropped < clearInputLimit) {
        const size_t waiting = available();
        if (waiting == 0)
            break;
        bool failed = false;
        // The request is capped to what is left of the limit, so the total never exceeds it.
        const size_t taken = readBytes(std::min(waiting, clearInputLimit - dropped), failed).size();
        if (failed || taken == 0)
            break;
        dropped += taken;
    }
}

// A failure here is only logged and does not set ioFailed.
void AbstractSerial::flush()
{
    const auto port = currentPort();
    if (!port)
        return;
    try {
        port->flush();
    } catch (...) {
        KS_LOG_E("Failed flush port");
    }
}

// Reads until nothing waits at that moment. A gap in the device's output ends the reply, and later
// bytes stay in the input for the next reader.
std::string AbstractSerial::sendAndReadAll(const std::string& command)
{
    std::string reply;
    if (!currentPort())
        return reply;
    write(command + "\n");
    utils::sleepMs(10);
    while (available() > 0) {
        bool failed = false;
        reply += readByte(failed);
        if (failed)
            break;
    }
    return reply;
}

// `silentWaits` is the number of 10 ms pauses allowed without data, on top of the first pause:
// with 5, a silent device is given up after about 60 ms. The reply then holds whatever arrived,
// possibly nothing.
std::string AbstractSerial::sendAndReadLine(const std::string& command, int silentWaits)
{
    std::string reply;
    if (!currentPort())
        return reply;
    write(command + "\n");
    utils::sleepMs(10);
    // Silent gaps add up over the whole call and are never forgiven when data arrives.
    int idle = 0;
    for (;;) {
        if (available() == 0) {
            // Reached with the budget already spent after a closing line, or when `silentWaits` is
            // 0; the loop then ends without another pause.
            if (idle >= silentWaits)
                break;
            utils::sleepMs(10);
            if (++idle >= silentWaits)
                break;
            continue;
        }
        // A closing line that arrives in two pieces is not recognised, and the reply then ends by
        // silence instead.
        std::string line = readLine();
        reply += line;
        // After the closing line only bytes already waiting are taken.
        if (isReplyEnd(line))
            idle = silentWaits;
    }
    return reply;
}

} // namespace ks
