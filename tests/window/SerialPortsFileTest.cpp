// The serial ports an application started by a window test lists: the preloaded listing read
// here through its own symbols, over the file that follows the ports of the test process.
#include "support/SerialPortsFile.h"
#include "support/TempDataDir.h"
#include "support/Waiting.h"

#include "fw/Serial.h"

#include <libserialport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace ks::test {
namespace {

// The listing of the preloaded library, as the application calls it.
class PreloadedListing {
public:
    // RTLD_LOCAL keeps the library's sp_ names out of the global scope, so they are reached
    // through dlsym on this handle alone. When loading fails, library is null and the function
    // pointers keep their null defaults, so a test asserts library before it calls ports().
    PreloadedListing() : library(dlopen(fakeSerialPortsLibrary(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!library)
            return;
        list = reinterpret_cast<decltype(list)>(dlsym(library, "sp_list_ports"));
        freeList = reinterpret_cast<decltype(freeList)>(dlsym(library, "sp_free_port_list"));
        name = reinterpret_cast<decltype(name)>(dlsym(library, "sp_get_port_name"));
        description = reinterpret_cast<decltype(description)>(dlsym(library, "sp_get_port_description"));
        transport = reinterpret_cast<decltype(transport)>(dlsym(library, "sp_get_port_transport"));
        ids = reinterpret_cast<decltype(ids)>(dlsym(library, "sp_get_port_usb_vid_pid"));
        serial = reinterpret_cast<decltype(serial)>(dlsym(library, "sp_get_port_usb_serial"));
    }
    // The function pointers lead into the library and are dead once it is unloaded.
    ~PreloadedListing()
    {
        if (library)
            dlclose(library);
    }

    // "path vvvv:pppp [serial] description" per port, "USB" ports only.
    std::vector<std::string> ports() const
    {
        std::vector<std::string> out;
        sp_port** ports = nullptr;
        // A failed listing comes back as one odd entry, because an empty result would pass for "no
        // ports plugged in".
        if (list(&ports) != SP_OK || !ports)
            return {"(listing failed)"};
        // The array ends with a null pointer; no count comes with it.
        for (sp_port** p = ports; *p; ++p) {
            int vendor = 0, product = 0;
            // The ids are asked of USB ports only; vendor and product are set once that call
            // returns SP_OK.
            if (transport(*p) != SP_TRANSPORT_USB || ids(*p, &vendor, &product) != SP_OK)
                continue;
            char id[16];
            // Padded to four lower-case digits each: 0x4d8 and 0xdf give "04d8:00df".
            std::snprintf(id, sizeof id, "%04x:%04x", unsigned(vendor), unsigned(product));
            // A port without a serial number gives null, which must not reach the string
            // concatenation.
            const char* number = serial(*p);
            out.push_back(std::string(name(*p)) + " " + id + " [" + (number ? number : "(none)") + "] " +
                          description(*p));
        }
        // The texts were copied into out above, since those of the ports go with the list.
        freeList(ports);
        return out;
    }

    void* library;
    sp_return (*list)(sp_port***) = nullptr;
    void (*freeList)(sp_port**) = nullptr;
    char* (*name)(const sp_port*) = nullptr;
    char* (*description)(const sp_port*) = nullptr;
    sp_transport (*transport)(const sp_port*) = nullptr;
    sp_return (*ids)(const sp_port*, int*, int*) = nullptr;
    char* (*serial)(const sp_port*) = nullptr;
};

using Ports = std::vector<std::string>;

TEST(SerialPortsFile, thePreloadedListingShowsThePortsOfTheTestProcessAsTheyComeAndGo)
{
    TempDataDir folder;
    const PreloadedListing listing;
    ASSERT_TRUE(listing.library) << dlerror();
    SerialPortsFile file(folder.root() / "ports.txt");
    // Set before the first listing, replacing any value an earlier test left in this process.
    setenv("KS_TEST_SERIAL_PORTS", file.path().c_str(), 1);
    EXPECT_EQ(listing.ports(), Ports{});

    fw::serial::testing::addPort("/dev/pts/77", 0x1669, 0x1026, "ZP 0042", "simulated device");
    // The empty serial is expected back as "(none)", not as "[]".
    fw::serial::testing::addPort("/tmp/link/ttyZIV0", 0x04d8, 0x00df, "", "remote");
    const Ports both = {"/dev/pts/77 1669:1026 [ZP 0042] simulated device", "/tmp/link/ttyZIV0 04d8:00df [(none)] remote"};
    // Polled, as the file may follow a change of the ports with a delay.
    EXPECT_TRUE(waitFor([&] { return listing.ports() == both; })) << testing::PrintToString(listing.ports());

    // Unplugged, and back under the same name.
    fw::serial::testing::removePort("/dev/pts/77");
    EXPECT_TRUE(waitFor([&] { return listing.ports() == Ports{both[1]}; })) << testing::PrintToString(listing.ports());
    fw::serial::testing::addPort("/dev/pts/77", 0x1669, 0x1026, "ZP 0042", "simulated device");
    // A port that comes back is listed last, so the order is now the reverse of both.
    EXPECT_TRUE(waitFor([&] { return listing.ports() == Ports{both[1], both[0]}; }))
        << testing::PrintToString(listing.ports());
}

TEST(SerialPortsFile, linesThePreloadedListingCannotReadAreLeftOut)
{
    TempDataDir folder;
    const PreloadedListing listing;
    ASSERT_TRUE(listing.library) << dlerror();
    const auto path = folder.root() / "ports.txt";
    // No SerialPortsFile here: the test writes the file by hand, so nothing else rewrites it.
    setenv("KS_TEST_SERIAL_PORTS", path.c_str(), 1);
    // No file yet: nothing plugged in.
    EXPECT_EQ(listing.ports(), Ports{});
    // The temporary stream closes at the end of this statement, so the whole text is in the file
    // before the listing reads it.
    std::ofstream(path, std::ios::binary) << "# path\tvendor\tproduct\tserial\tdescription\n"
                                          << "/dev/a\t1669\t1026\tS 1\tprop\r\n"
                                          << "\n"
                                          << "/dev/b\t04D8\t00DF\n"
                                          << "/dev/c\t1669\n"
                                          << "/dev/d\tzz\t1026\tx\ty\n"
                                          << "/dev/e\t1669\t10000\tx\ty\n"
                                          << "\t1669\t1026\tx\ty\n";
    // Path, vendor and product suffice: /dev/b has no serial or description, hence "(none)" and
    // the trailing space. /dev/a loses its carriage return. Left out are /dev/c without a product,
    // /dev/d whose vendor is not hex, /dev/e whose 0x10000 is one past 16 bits, and the line with
    // an empty path.
    EXPECT_EQ(listing.ports(), (Ports{"/dev/a 1669:1026 [S 1] prop", "/dev/b 04d8:00df [(none)] "}));
}

} // namespace
} // namespace ks::test
