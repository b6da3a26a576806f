#pragma once
// One USB serial port at 115200 baud, used by every device. No operation throws: failures are
// logged and give a neutral result (0, false, an empty text, a null pointer).
//
// Threads: the port object and its name sit under the wrapper's own lock, taken only to copy or
// swap them, so one thread may close, reopen or adopt a port while others read, write or ask the
// name; an operation already under way finishes on the port it started with.
#include "comm/SerialSniffer.h"

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <string>

namespace ks {

namespace fw::serial {
class Serial;
}

class AbstractSerial {
public:
    // Set while a worker owns the port for an exclusive exchange; the wrapper never touches it.
    std::atomic<bool> busy{false};

    // Opens `portName`; null when it cannot be opened.
    static std::shared_ptr<AbstractSerial> makePort(const std::string& portName);

    AbstractSerial(std::shared_ptr<fw::serial::Serial> port, const std::string& portName);
    ~AbstractSerial();
    AbstractSerial(const AbstractSerial&) = delete;
    AbstractSerial& operator=(const AbstractSerial&) = delete;

    // Device path as listed; cleared by close, set again by a successful open or adopt.
    std::string getPortName() const;
    // A read or write met a system error (the device behind the port died, though its name may
    // still be listed); cleared when the wrapper gets a port again.
    bool hasFailed() const { return ioFailed; }
    // Attaches the wrapper to a (possibly new) port; on failure the old port stays.
    void open(const std::string& portName);
    // Takes over the port and name `other` has opened, which is left closed without closing the
    // port: everyone holding this wrapper goes on with the new port.
    void adopt(AbstractSerial& other);
    void close();
    bool isOpen();
    size_t available();
    // Waits up to `ms` for bytes to read without polling; false on time-out or a closed or failed
    // port.
    bool waitForInput(int ms);
    // Recorded by the sniffer, then written like macWrite(text, 0).
    size_t write(const std::string& text);
    // Writes all of `text`; after an attempt that took nothing it waits `waitMs` and tries the
    // rest again, giving up with 0 once the port has taken nothing for writeStallLimitMs.
    size_t macWrite(const std::string& text, const int waitMs);
    // Zero or one byte, at once.
    std::string read();
    // One line with its "\n", or what came within 1000 one-byte reads.
    std::string readLine();
    // Drops the bytes waiting, at most clearInputLimit of them.
    void clearInput();
    // Returns when every byte written so far has left the port.
    void flush();
    // Sends `command` and a newline, waits 10 ms and returns every byte waiting then.
    std::string sendAndReadAll(const std::string& command);
    // Sends `command` and a newline and collects reply lines up to "OK" or an error line
    // "E1".."E12", or until the device has been silent for `silentWaits` waits of 10 ms in all.
    std::string sendAndReadLine(const std::string& command, int silentWaits = defaultSilentWaits);

    static constexpr int writeStallLimitMs = 2000;
    // About a second of silence ends a reply: a device answers within milliseconds.
    static constexpr int defaultSilentWaits = 100;
    // More than a terminal keeps buffered: a port that still has bytes after this many keeps
    // talking, and must not hold the caller.
    static constexpr size_t clearInputLimit = 64 * 1024;

    // Holds `busy` for one exclusive exchange and clears it on every way out.
    class BusyScope {
    public:
        explicit BusyScope(AbstractSerial& serial) : serial_(serial) { serial_.busy = true; }
        ~BusyScope() { serial_.busy = false; }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        AbstractSerial& serial_;
    };

private:
    // One byte or empty; `failed` tells an error from an empty input.
    std::string readByte(bool& failed);
    // At most `count` of the bytes waiting, recorded by the sniffer.
    std::string readBytes(size_t count, bool& failed);
    std::shared_ptr<fw::serial::Serial> currentPort() const;
    void markFailed(const std::exception& e);

    mutable std::mutex portMutex;
    std::shared_ptr<fw::serial::Serial> port;
    std::string portName;
    SerialSniffer sniffer;
    std::atomic<bool> ioFailed{false};
};

} // namespace ks
