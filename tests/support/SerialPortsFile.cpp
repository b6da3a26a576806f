/*
 * Writes the USB ports this process lists as tab-separated lines under a header and replaces the
 * file whenever those lines change. The caller and the watch thread both run sync(), so the mutex
 * guards the remembered lines and the file written aside.
 */
#include "support/SerialPortsFile.h"

#include "fw/Serial.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace ks::test {
namespace {

// Tabs and line ends separate the file's fields and lines.
std::string field(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

std::string portLines()
{
    std::ostringstream out;
    for (const auto& port : fw::serial::listPorts()) {
        if (!port.usb)
            continue;
        // Ids of up to 16 bits fit: vendor 0x12ab and product 0x1 give "12ab", a tab and "0001",
        // nine characters and the terminator.
        char ids[16];
        std::snprintf(ids, sizeof ids, "%04x\t%04x", unsigned(port.vendorId), unsigned(port.productId));
        out << field(port.port) << '\t' << ids << '\t' << field(port.serialNumber) << '\t' << field(port.description)
            << '\n';
    }
    return out.str();
}

} // namespace

const char* fakeSerialPortsLibrary()
{
    return KS_FAKE_SERIAL_PORTS_LIB;
}

SerialPortsFile::SerialPortsFile(std::filesystem::path file) : file_(std::move(file))
{
    // Hidden before the first sync(), which would otherwise write the system's ports too.
    fw::serial::testing::hideSystemPorts(true);
    sync();
    watcher_ = std::jthread([this](std::stop_token stop) { watch(stop); });
}

SerialPortsFile::~SerialPortsFile()
{
    // Assigning an empty thread requests the stop and joins, so no pass still runs when the
    // system's ports show again.
    watcher_ = {};
    fw::serial::testing::hideSystemPorts(false);
}

void SerialPortsFile::sync()
{
    const std::string lines = portLines();
    std::lock_guard lock(mutex_);
    // With no ports the lines equal the still empty `written_`; the flag makes the first call
    // write the header anyway.
    if (everWritten_ && lines == written_)
        return;
    const std::filesystem::path aside = file_.string() + ".new";
    {
        // The inner scope closes the stream, which flushes it, before the rename.
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out << "# path\tvendor\tproduct\tserial number\tdescription\n" << lines;
    }
    // A listing reads either the old file or the new one, never half of one. A failed rename is
    // tried again at the next look.
    std::error_code error;
    std::filesystem::rename(aside, file_, error);
    if (error)
        return;
    written_ = lines;
    everWritten_ = true;
}

std::string SerialPortsFile::contents() const
{
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void SerialPortsFile::watch(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace ks::test
