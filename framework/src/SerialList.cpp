/*
 * Lists the serial ports of the system, as libserialport reports them, followed by ports
 * registered through the testing functions. Both kinds of USB entry are built by usbPort, so they
 * have the same form. The registered ports, the switch that hides the system's and the count of
 * listings share one object, and its mutex is held for the whole of each call that uses it.
 */
#include "fw/Serial.h"

#include <libserialport.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace ks::fw::serial {
namespace {

struct TestPorts {
    std::mutex mutex;
    std::vector<PortInfo> ports;
    bool hideSystem = false;
    uint64_t reads = 0;
};

// Built on the first call, so it is ready even for code that runs during static initialization.
TestPorts& testPorts()
{
    static TestPorts t;
    return t;
}

PortInfo usbPort(const std::string& path, const std::string& description, uint16_t vendorId, uint16_t productId,
                 const std::string& serialNumber)
{
    PortInfo info;
    info.port = path;
    info.description = description;
    info.hardwareId = usbHardwareId(vendorId, productId, serialNumber);
    info.usb = true;
    info.vendorId = vendorId;
    info.productId = productId;
    info.serialNumber = serialNumber;
    return info;
}

// Adds nothing when the library cannot list the ports. The list ends with a null pointer.
void appendSystemPorts(std::vector<PortInfo>& out)
{
    sp_port** list = nullptr;
    if (sp_list_ports(&list) != SP_OK || !list)
        return;
    for (sp_port** p = list; *p; ++p) {
        PortInfo info;
        const char* name = sp_get_port_name(*p);
        const char* description = sp_get_port_description(*p);
        // The library may return null for a text, and a std::string must not be built from null.
        info.port = name ? name : "";
        info.description = description ? description : "";
        info.hardwareId = "n/a";
        if (sp_get_port_transport(*p) == SP_TRANSPORT_USB) {
            int vid = 0, pid = 0;
            // A USB port whose ids cannot be read stays in the list as a plain one, with "n/a" as
            // its hardware id.
            if (sp_get_port_usb_vid_pid(*p, &vid, &pid) == SP_OK) {
                const char* serial = sp_get_port_usb_serial(*p);
                info = usbPort(info.port, info.description, uint16_t(vid), uint16_t(pid), serial ? serial : "");
            }
        }
        if (!info.port.empty())
            out.push_back(std::move(info));
    }
    // Freed last, since the names belong to the list; the entries in out hold their own copies.
    sp_free_port_list(list);
}

} // namespace

// The ids are written as four hex digits, padded with zeros: 0x12, 0xab and serial number "A1"
// give "USB VID:PID=0012:00ab SNR=A1".
std::string usbHardwareId(uint16_t vendorId, uint16_t productId, const std::string& serialNumber)
{
    char ids[32];
    std::snprintf(ids, sizeof ids, "%04x:%04x", unsigned(vendorId), unsigned(productId));
    return std::string("USB VID:PID=") + ids + " SNR=" + serialNumber;
}

std::vector<PortInfo> listPorts()
{
    std::vector<PortInfo> out;
    auto& t = testPorts();
    std::lock_guard lock(t.mutex);
    // Counted under the lock: a listing counted after a port left does not hold it.
    ++t.reads;
    if (!t.hideSystem)
        appendSystemPorts(out);
    // The two sources are not compared, so a registered path that the system also reports appears
    // twice.
    out.insert(out.end(), t.ports.begin(), t.ports.end());
    return out;
}

namespace testing {

void addPort(const std::string& path, uint16_t vendorId, uint16_t productId, const std::string& serialNumber,
             const std::string& description)
{
    auto& t = testPorts();
    std::lock_guard lock(t.mutex);
    // Adding a path again replaces its entry, which moves to the end.
    std::erase_if(t.ports, [&](const PortInfo& p) { return p.port == path; });
    t.ports.push_back(usbPort(path, description, vendorId, productId, serialNumber));
}

void removePort(const std::string& path)
{
    auto& t = testPorts();
    std::lock_guard lock(t.mutex);
    std::erase_if(t.ports, [&](const PortInfo& p) { return p.port == path; });
}

void clearPorts()
{
    auto& t = testPorts();
    std::lock_guard lock(t.mutex);
    // Only the registered ports go; the hide switch and the count of listings stay as they are.
    t.ports.clear();
}

void hideSystemPorts(bool hide)
{
    auto& t = testPorts();
    std::lock_guard lock(t.mutex);
    t.hideSystem = hide;
}

uint64_t listingReads()
{
    auto& t = testPorts();
    std::lock_guard lock(t.mutex);
    return t.reads;
}

} // namespace testing
} // namespace ks::fw::serial
