#pragma once
// Serial ports: listing with USB ids (libserialport), and a port object over termios.
// Every failure is an exception derived from std::exception; nothing is retried here.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ks::fw::serial {

// One listed port: device path, description, its USB ids and serial number as the system gives
// them, and a hardware id text for logs.
struct PortInfo {
    std::string port;
    std::string description;
    // "USB VID:PID=vvvv:pppp SNR=..." with lower-case hexadecimal ids, "n/a" for other ports. For
    // logs only: a serial number may hold blanks or "VID:PID=" of its own, so the text cannot be
    // taken apart again; read the fields below.
    std::string hardwareId;
    // A USB port with its ids; the ids are 0 otherwise.
    bool usb = false;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    // The whole serial number, whatever it holds; empty when the device lists none.
    std::string serialNumber;
};

// The ports the system lists now, followed by the test ports (see below).
std::vector<PortInfo> listPorts();

// "USB VID:PID=04d8:00df SNR=123"
std::string usbHardwareId(uint16_t vendorId, uint16_t productId, const std::string& serialNumber);

class SerialException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operation on a port that is not open.
class PortNotOpenedException : public SerialException {
public:
    using SerialException::SerialException;
};

// The system refused an open, read, write or control call (the errno text is in what()).
class IOException : public SerialException {
public:
    IOException(const std::string& what, int errorNumber);
    int errorNumber() const { return errorNumber_; }

private:
    int errorNumber_;
};

// Time-outs in milliseconds. A read waits at most readConstant + readMultiplier x bytes asked,
// and at most interByte between two bytes once one has come; a write waits at most
// writeConstant + writeMultiplier x bytes. All zero: a read returns at once with what is
// buffered and a write makes a single attempt.
struct Timeout {
    uint32_t interByte = 0;
    uint32_t readConstant = 0;
    uint32_t readMultiplier = 0;
    uint32_t writeConstant = 0;
    uint32_t writeMultiplier = 0;

    static Timeout simple(uint32_t ms) { return Timeout{0, ms, 0, ms, 0}; }
};

enum class ByteSize { Five = 5, Six = 6, Seven = 7, Eight = 8 };
enum class Parity { None, Odd, Even };
enum class StopBits { One, Two };
enum class FlowControl { None, Software, Hardware };

class Serial {
public:
    // Closed, no port name, 9600 baud, 8N1, no flow control, all time-outs 0.
    Serial() = default;
    // Opens at once when `port` is not empty.
    explicit Serial(const std::string& port, uint32_t baudrate = 9600, Timeout timeout = {});
    ~Serial();
    Serial(const Serial&) = delete;
    Serial& operator=(const Serial&) = delete;

    // Settings apply at the next open, or at once when the port is open.
    void setPort(const std::string& port);
    std::string getPort() const { return port_; }
    void setBaudrate(uint32_t baudrate);
    uint32_t getBaudrate() const { return baudrate_; }
    void setTimeout(const Timeout& timeout) { timeout_ = timeout; }
    Timeout getTimeout() const { return timeout_; }
    void setByteSize(ByteSize size);
    void setParity(Parity parity);
    void setStopBits(StopBits stopBits);
    void setFlowControl(FlowControl flow);

    void open();
    // Nothing happens on a closed port.
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Bytes received and not read yet.
    size_t available();
    // Up to `size` bytes within the read time-outs; any byte value is kept.
    size_t read(uint8_t* buffer, size_t size);
    std::string read(size_t size = 1);
    // Bytes up to and including `eol`, or fewer when `maxSize` or the time-outs end it first.
    std::string readLine(size_t maxSize = 65536, const std::string& eol = "\n");
    // Bytes accepted within the write time-outs; may be fewer than asked.
    size_t write(const uint8_t* data, size_t size);
    size_t write(const std::string& data);

    // Waits up to `ms` for bytes to read; true when some are waiting. Lets a reader block instead
    // of polling.
    bool waitReadable(int ms);

    // Waits until everything written has left (drain).
    void flush();
    // Drops bytes received and not read.
    void flushInput();
    // Drops bytes written and not sent.
    void flushOutput();

private:
    void applySettings();
    void requireOpen() const;
    // Waits for `events` on the port up to `ms`; false on time-out.
    bool waitFor(short events, int ms);

    std::string port_;
    uint32_t baudrate_ = 9600;
    Timeout timeout_;
    ByteSize byteSize_ = ByteSize::Eight;
    Parity parity_ = Parity::None;
    StopBits stopBits_ = StopBits::One;
    FlowControl flow_ = FlowControl::None;
    // Atomic so that another thread may ask isOpen or close while one works on the port.
    std::atomic<int> fd_{-1};
};

// Test seam: ports added here (normally pseudo-terminal paths) are listed after the system's,
// under the given USB ids, until removed. Hiding the system's ports keeps a test's listing to
// the ports it made.
namespace testing {
void addPort(const std::string& path, uint16_t vendorId, uint16_t productId, const std::string& serialNumber = "",
             const std::string& description = "test port");
void removePort(const std::string& path);
void clearPorts();
void hideSystemPorts(bool hide);
// How many times the ports were listed so far (a device that leaves can stay away until it was
// seen gone).
uint64_t listingReads();
} // namespace testing

} // namespace ks::fw::serial
