// Feeds arbitrary bytes as "developer.cfg" to the start-up reader of the developer switches: it
// must never crash, a file that is no JSON leaves every switch as it was, and one that is read
// sets each switch to exactly what its key holds (a missing key: off).
#include "FuzzSupport.h"

#include "core/Developer.h"
#include "fw/JsonTree.h"

#include <array>
#include <cstdint>
#include <string>

using namespace ks;
using ks::fuzz::check;

namespace {

const std::array<bool*, 10> switches{
    &Developer::debugExport,        &Developer::advancedRqConfig, &Developer::configShowParams,
    &Developer::firmwareFromFile,   &Developer::debugDisplayFps,  &Developer::debugZpoiOutput,
    &Developer::serialSniffer,      &Developer::enableRqLightUpdate, &Developer::remoteProFilesystem,
    &Developer::upfwIntroDontShow,
};
const std::array<const char*, 10> keys{"debugExport",   "advancedRqConfig",    "configShowParams",
                                       "firmwareFromFile", "debugDisplayFps", "debugZpoiOutput",
                                       "serialSniffer", "enableRqLightUpdate", "remoteProFilesystem",
                                       "upfwIntroDontShow"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A pattern no file gives by chance, so that "left as it was" shows.
    for (size_t i = 0; i < switches.size(); ++i)
        *switches[i] = i % 3 == 1;
    const auto file = fuzz::writeScratch("developer.cfg", data, size);
    Developer::loadDeveloperConfig(file);

    fw::JsonTree tree;
    try {
        tree = fw::JsonTree::parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const fw::JsonTree::ExcParse&) {
        for (size_t i = 0; i < switches.size(); ++i)
            check(*switches[i] == (i % 3 == 1), "an unreadable file leaves the switches as they were");
        return 0;
    }
    for (size_t i = 0; i < switches.size(); ++i) {
        const bool expected = tree.hasChild(keys[i]) && tree.getChild(keys[i]).getValue<bool>();
        check(*switches[i] == expected, "each switch is what its key holds");
    }
    return 0;
}
