/*
 * Drives a serial port through termios, with time-outs kept by poll on a non-blocking descriptor.
 * Settings are stored in the object and applySettings writes them all to the device, on open and
 * again on each change of a line setting while the port is open. Reads and writes try the
 * descriptor first and wait only when it would block, so a time-out shows as a short count, while
 * a device error is thrown as an IOException. Calls that need the device throw
 * PortNotOpenedException when the port is closed.
 */
#include "fw/Serial.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace ks::fw::serial {
namespace {

using Clock = std::chrono::steady_clock;

// termios takes its own B constants, not plain numbers, so only the rates in the table can be set;
// any other throws.
speed_t speedOf(uint32_t baudrate)
{
    struct Entry {
        uint32_t rate;
        speed_t speed;
    };
    static constexpr Entry table[] = {
        {50, B50},         {75, B75},         {110, B110},       {134, B134},         {150, B150},
        {200, B200},       {300, B300},       {600, B600},       {1200, B1200},       {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},     {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},   {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto& e : table)
        if (e.rate == baudrate)
            return e.speed;
    throw SerialException("unsupported baud rate " + std::to_string(baudrate));
}

long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

} // namespace

IOException::IOException(const std::string& what, int errorNumber)
    : SerialException(what + ": " + std::strerror(errorNumber)), errorNumber_(errorNumber)
{
}

Serial::Serial(const std::string& port, uint32_t baudrate, Timeout timeout)
    : port_(port), baudrate_(baudrate), timeout_(timeout)
{
    // An empty name leaves the object closed, to be given a port with setPort and opened later.
    if (!port_.empty())
        open();
}

Serial::~Serial()
{
    close();
}

void Serial::setPort(const std::string& port)
{
    // An open descriptor is left as it is: the new name is used by the next open.
    port_ = port;
}

void Serial::setBaudrate(uint32_t baudrate)
{
    // Called only for its check: an unsupported rate throws here, before the stored rate or the
    // device is changed.
    speedOf(baudrate);
    baudrate_ = baudrate;
    if (isOpen())
        applySettings();
}

void Serial::setByteSize(ByteSize size)
{
    byteSize_ = size;
    if (isOpen())
        applySettings();
}

void Serial::setParity(Parity parity)
{
    parity_ = parity;
    if (isOpen())
        applySettings();
}

void Serial::setStopBits(StopBits stopBits)
{
    stopBits_ = stopBits;
    if (isOpen())
        applySettings();
}

void Serial::setFlowControl(FlowControl flow)
{
    flow_ = flow;
    if (isOpen())
        applySettings();
}

void Serial::open()
{
    if (port_.empty())
        throw SerialException("no port name given");
    if (isOpen())
        throw SerialException("port " + port_ + " is already open");
    // Non-blocking descriptor: the time-outs are kept with poll, never by a blocked read.
    int fd = ::open(port_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw IOException("cannot open " + port_, errno);
    if (!::isatty(fd)) {
        ::close(fd);
        throw SerialException(port_ + " is not a serial port");
    }
    // Stored before the settings are applied, since applySettings works on fd_. If that throws,
    // close() gives the descriptor back and the object counts as closed again.
    fd_ = fd;
    try {
        applySettings();
    } catch (...) {
        close();
        throw;
    }
}

void Serial::close()
{
    // Taking the descriptor and leaving -1 is one step, so a second close, such as the
    // destructor's after an explicit one, finds nothing to do.
    int fd = fd_.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

void Serial::applySettings()
{
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0)
        throw IOException("cannot read the settings of " + port_, errno);
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines, so a missing carrier does not matter; CREAD turns
    // the receiver on. The size bits form one field and must be cleared before a new size is put
    // in.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~CSIZE;
    switch (byteSize_) {
    case ByteSize::Five: tio.c_cflag |= CS5; break;
    case ByteSize::Six: tio.c_cflag |= CS6; break;
    case ByteSize::Seven: tio.c_cflag |= CS7; break;
    case ByteSize::Eight: tio.c_cflag |= CS8; break;
    }
    // PARENB alone means even parity, and PARODD turns it to odd. Both are cleared first, because
    // the flags just read from the device may hold an earlier choice.
    tio.c_cflag &= ~(PARENB | PARODD);
    if (parity_ == Parity::Odd)
        tio.c_cflag |= PARENB | PARODD;
    else if (parity_ == Parity::Even)
        tio.c_cflag |= PARENB;
    if (stopBits_ == StopBits::Two)
        tio.c_cflag |= CSTOPB;
    else
        tio.c_cflag &= ~CSTOPB;
    tio.c_cflag &= ~CRTSCTS;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (flow_ == FlowControl::Hardware)
        tio.c_cflag |= CRTSCTS;
    else if (flow_ == FlowControl::Software)
        tio.c_iflag |= IXON | IXOFF;
    // VMIN 1 with a non-blocking descriptor: "nothing yet" is EAGAIN and a read of 0 means hang-up.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    // An unsupported rate throws here, before tcsetattr, so the device keeps its former settings.
    speed_t speed = speedOf(baudrate_);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0)
        throw IOException("cannot configure " + port_, errno);
}

void Serial::requireOpen() const
{
    if (!isOpen())
        throw PortNotOpenedException("port " + port_ + " is not open");
}

bool Serial::waitFor(short events, int ms)
{
    pollfd p{fd_, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, ms);
        // poll also reports errors and hang-ups as ready, whatever events were asked for; the read
        // or write that follows then meets the condition.
        if (r > 0)
            return true;
        if (r == 0)
            return false;
        if (errno != EINTR)
            throw IOException("cannot wait on " + port_, errno);
    }
}

bool Serial::waitReadable(int ms)
{
    requireOpen();
    return waitFor(POLLIN, ms);
}

size_t Serial::available()
{
    requireOpen();
    int count = 0;
    if (::ioctl(fd_, FIONREAD, &count) != 0)
        throw IOException("cannot count the bytes waiting on " + port_, errno);
    return count > 0 ? static_cast<size_t>(count) : 0;
}

// Returns when size bytes are in or the time is up, whichever is first, so the count may be short
// or 0. The whole call gets readConstant plus readMultiplier for each byte asked for: with 100, 2
// and 50 bytes that is 200 ms. interByte limits each single wait once a byte has arrived.
size_t Serial::read(uint8_t* buffer, size_t size)
{
    requireOpen();
    if (size == 0)
        return 0;
    const long total = long(timeout_.readConstant) + long(timeout_.readMultiplier) * long(size);
    const auto start = Clock::now();
    size_t got = 0;
    for (;;) {
        ssize_t n = ::read(fd_, buffer + got, size - got);
        if (n > 0) {
            got += size_t(n);
            if (got == size)
                return got;
            continue;
        }
        if (n == 0)
            throw IOException("read from " + port_ + " ended", EIO);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw IOException("read from " + port_ + " failed", errno);
        // -1 means that no limit applies yet. With 50 ms of the total left, bytes received and an
        // interByte of 20, the wait is 20. If it stays -1, the call returns what it has and does
        // not block.
        long wait = -1;
        if (total > 0)
            wait = std::max(0L, total - msSince(start));
        if (got > 0 && timeout_.interByte > 0)
            wait = wait < 0 ? long(timeout_.interByte) : std::min(wait, long(timeout_.interByte));
        if (wait <= 0 || !waitFor(POLLIN, int(wait)))
            return got;
    }
}

std::string Serial::read(size_t size)
{
    std::string out(size, '\0');
    out.resize(read(reinterpret_cast<uint8_t*>(out.data()), size));
    return out;
}

// Reads one byte at a time so that nothing after the end of line is taken from the port. The line
// keeps its eol: "OK\r\n" comes back as 4 characters. Each byte has its own time-out, and when one
// runs out the part received so far is returned. With an empty eol only maxSize or a time-out ends
// the line.
std::string Serial::readLine(size_t maxSize, const std::string& eol)
{
    std::string line;
    while (line.size() < maxSize) {
        uint8_t byte = 0;
        if (read(&byte, 1) == 0)
            break;
        line.push_back(char(byte));
        if (!eol.empty() && line.size() >= eol.size() && line.compare(line.size() - eol.size(), eol.size(), eol) == 0)
            break;
    }
    return line;
}

size_t Serial::write(const uint8_t* data, size_t size)
{
    requireOpen();
    if (size == 0)
        return 0;
    // A total of 0 means one attempt: what the driver takes at once is sent and counted, with no
    // wait for the rest.
    const long total = long(timeout_.writeConstant) + long(timeout_.writeMultiplier) * long(size);
    const auto start = Clock::now();
    size_t sent = 0;
    for (;;) {
        ssize_t n = ::write(fd_, data + sent, size - sent);
        if (n >= 0) {
            sent += size_t(n);
            if (sent == size || total == 0)
                return sent;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw IOException("write to " + port_ + " failed", errno);
        long wait = total - msSince(start);
        if (wait <= 0 || !waitFor(POLLOUT, int(wait)))
            return sent;
    }
}

size_t Serial::write(const std::string& data)
{
    return write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

// Waits until the driver has sent all the written output; the other two flushes discard bytes
// instead.
void Serial::flush()
{
    requireOpen();
    if (::tcdrain(fd_) != 0)
        throw IOException("cannot drain " + port_, errno);
}

// Drops bytes that were received but not yet read.
void Serial::flushInput()
{
    requireOpen();
    if (::tcflush(fd_, TCIFLUSH) != 0)
        throw IOException("cannot flush the input of " + port_, errno);
}

// Drops bytes that were written but not yet sent.
void Serial::flushOutput()
{
    requireOpen();
    if (::tcflush(fd_, TCOFLUSH) != 0)
        throw IOException("cannot flush the output of " + port_, errno);
}

} // namespace ks::fw::serial
