// Every pixel-prop operation against every fault of the simulator's fault plan at every step of
// the operation: the operation ends, it reports success only when the prop really holds its
// result, it erases nothing its erase plan does not name, and the port is free for the next one.
#include "comm/AbstractSerial.h"
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "comm/zpoi/Zpoi2ErasePlan.h"
#include "comm/zpoi/Zpoi2FileSystem.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/ViewState.h"
#include "sim/FaultTable.h"
#include "sim/ZpoiSim.h"
#include "support/FakeClock.h"
#include "support/PortSandbox.h"
#include "support/FaultTableFixture.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using ks::ZpoiDevice;
using ks::ZpoiShowData;
using ks::sim::PtyPeer;
using ks::sim::ZpoiSim;
using Fault = PtyPeer::Fault;
using namespace std::chrono_literals;

namespace {

const char* const fileSystemProp = "ZPOI5A_160_v0.52_x";
const char* const olderProp = "ZPOI4_72_v0.44_x";

// What the prop holds, one text per file (file-system props) or per bank (older props).
using Contents = std::set<std::string>;

std::string fileText(uint32_t uid, uint32_t hash)
{
    std::ostringstream out;
    out << std::hex << uid << "," << hash;
    return out.str();
}

Contents contentsOf(const ZpoiSim& sim, bool fileSystem)
{
    Contents out;
    if (fileSystem) {
        for (const auto& file : sim.files())
            out.insert(fileText(file.uid, file.hash));
    } else {
        for (int bank = 1; bank <= 4; ++bank)
            if (!sim.legacyBank(bank).name.empty())
                out.insert("bank " + std::to_string(bank) + ":" + sim.legacyBank(bank).name);
    }
    return out;
}

ZpoiShowData pictureShow()
{
    // 0x3 is a picture the prop already holds; 0xA1 and 0xA2 are new.
    ZpoiShowData show;
    for (uint32_t hash : {0x3u, 0xA1u, 0xA2u}) {
        auto picture = std::make_shared<ks::ZpoiPicture>();
        picture->data = ks::sim::makePictureText(12, 80, hash);
        picture->key.set(hash, 160);
        picture->name = "p" + std::to_string(hash);
        show.pictures.push_back(picture);
    }
    // One line per picture, as the prop reads the links of a show.
    show.describe = [](const std::map<ks::ImageKey, uint32_t>& uids) {
        std::string text;
        for (const auto& [key, uid] : uids)
            text += "{\"UID1\": " + std::to_string(uid) + ", \"UID2\": " + std::to_string(key.hash) + "}\n";
        return text;
    };
    return show;
}

const std::string& legacyText()
{
    static const std::string text = ks::sim::makeShowText(1500);
    return text;
}

ZpoiShowData legacyShow()
{
    ZpoiShowData show;
    show.zpoiText = legacyText();
    show.pageCount = 4;
    show.blockPages = 4;
    return show;
}

// Bank 1 and bank 2 each have a show with a picture of its own; both use picture 3; picture 4
// belongs to no show.
void storeShows(ZpoiSim& sim)
{
    const uint32_t pictureUid = 0x100;
    for (uint32_t hash : {1u, 2u, 3u, 4u})
        sim.addFile({pictureUid, hash, 160, "picture" + std::to_string(hash), {}, {}});
    sim.addShow(1, 30, "One", {{pictureUid, 1}, {pictureUid, 3}});
    sim.addShow(2, 31, "Two", {{pictureUid, 2}, {pictureUid, 3}});
}

void storeBanks(ZpoiSim& sim)
{
    sim.setLegacyBank(1, "Keep", 10);
    sim.setLegacyBank(2, "Old", 10);
}

// True when the device read the file-system prop as it is: the same files, and every picture
// linked to just the banks whose shows name it. On a loaded machine an answer to "J" that came
// after the device stopped waiting for it is taken for the next show's, and the reading looks
// sound all the same: one show's pictures credited to another, the other's to none. A plan from
// such a reading is not the prop's.
bool readsAsHeld(const ks::Zpoi2FileSystem& reading, const ZpoiSim& sim)
{
    const auto files = sim.files();
    if (!reading.usageKnown || reading.files.size() != files.size())
        return false;
    for (const auto& file : files) {
        const auto it = reading.files.find({file.uid, file.hash});
        if (it == reading.files.end())
            return false;
        if (it->second->isShow())
            continue;
        std::set<int> banks;
        for (int bank = 1; bank <= 4; ++bank) {
            const auto uses = sim.showOf(bank).uses;
            if (std::find(uses.begin(), uses.end(), ZpoiSim::Key{file.uid, file.hash}) != uses.end())
                banks.insert(bank);
        }
        if (it->second->banks != banks)
            return false;
    }
    return true;
}

// The files of the plan for `bank` from the device's own sound reading of the prop.
Contents planned(const ZpoiDevice& device, int bank, const std::set<ks::ImageKey>& reused)
{
    Contents out;
    for (const auto& file : ks::planZpoi2Erase(device.fileSystem, bank, reused, nullptr).files)
        out.insert(fileText(file->uid, file->hash));
    return out;
}

struct Operation {
    std::string name;
    const char* prop;
    // Reports success or failure through the device's outcome (an empty last message: success).
    bool reports;
    std::function<void(ZpoiDevice&)> run;
    // What it may erase, from the device's reading before it starts and the prop's contents.
    std::function<Contents(const ZpoiDevice&, const Contents&)> mayErase;
    // The prop holds what the operation, reported done, was to leave.
    std::function<bool(const ZpoiSim&)> done;

    bool fileSystem() const { return prop == fileSystemProp; }
};

void PrintTo(const Operation& op, std::ostream* out)
{
    *out << op.name;
}

Contents nothing(const ZpoiDevice&, const Contents&)
{
    return {};
}

bool anything(const ZpoiSim&)
{
    return true;
}

std::vector<Operation> operations()
{
    std::set<ks::ImageKey> reused;
    for (const auto& picture : pictureShow().pictures)
        reused.insert(picture->key);
    return {
        {"fileList", fileSystemProp, false, [](ZpoiDevice& d) { d.initialize(); }, nothing, anything},
        {"upload", fileSystemProp, true, [](ZpoiDevice& d) { d.uploadZpoiSequence(0, "New", pictureShow()); },
         [reused](const ZpoiDevice& d, const Contents&) { return planned(d, 1, reused); },
         [](const ZpoiSim& sim) {
             const auto show = sim.showOf(1);
             return show.name == "New" && show.uses.size() == 3 &&
                    std::all_of(show.uses.begin(), show.uses.end(), [&](const auto& key) { return sim.hasFile(key); });
         }},
        {"eraseBank", fileSystemProp, true, [](ZpoiDevice& d) { d.eraseBank(0); },
         [](const ZpoiDevice& d, const Contents&) { return planned(d, 1, {}); },
         [](const ZpoiSim& sim) { return sim.showOf(1).uid == 0 && !sim.hasFile({0x100, 1}); }},
        {"format", fileSystemProp, true, [](ZpoiDevice& d) { d.formatMemory(); },
         [](const ZpoiDevice&, const Contents& all) { return all; },
         [](const ZpoiSim& sim) { return sim.files().empty(); }},
        {"play", fileSystemProp, false, [](ZpoiDevice& d) { d.playShow(); }, nothing, anything},
        {"stop", fileSystemProp, false, [](ZpoiDevice& d) { d.stopShow(); }, nothing, anything},
        {"identify", fileSystemProp, false, [](ZpoiDevice& d) { d.flashIdentify(); }, nothing, anything},
        {"rename", fileSystemProp, false, [](ZpoiDevice& d) { d.rename("Renamed"); }, nothing, anything},
        {"olderFileList", olderProp, false, [](ZpoiDevice& d) { d.initialize(); }, nothing, anything},
        {"olderUpload", olderProp, true, [](ZpoiDevice& d) { d.uploadZpoiSequence(1, "New", legacyShow()); },
         [](const ZpoiDevice&, const Contents&) { return Contents{"bank 2:Old"}; },
         [](const ZpoiSim& sim) { return sim.legacyBank(2).name == "New" && sim.legacyBank(2).data == legacyText(); }},
        {"olderEraseBank", olderProp, true, [](ZpoiDevice& d) { d.eraseBank(1); },
         [](const ZpoiDevice&, const Contents&) { return Contents{"bank 2:Old"}; },
         [](const ZpoiSim& sim) { return sim.legacyBank(2).name.empty() && sim.legacyBank(2).usedKiB == 0; }},
    };
}

struct CaseResult {
    // Steps the prop counted.
    int steps = 0;
    std::vector<std::string> problems;
};

// One operation with `fault` at `step` (Fault::None: a clean run) on a fresh prop.
// The firmware record is made once, on the test thread: making one sets the process-wide
// package text.
CaseResult runCase(const Operation& op, Fault fault, int step, const std::shared_ptr<ks::FirmwareConfig>& firmware)
{
    CaseResult result;
    auto problem = [&](const std::string& text) { result.problems.push_back(text); };

    ZpoiSim sim(op.prop, 4096);
    if (op.fileSystem())
        storeShows(sim);
    else
        storeBanks(sim);
    auto serial = ks::AbstractSerial::makePort(sim.path());
    if (!serial) {
        problem("the simulated port did not open");
        return result;
    }
    auto device = std::make_shared<ZpoiDevice>(serial, op.prop, firmware);
    // The reading before the operation is its set-up, and what the operation may erase follows
    // from it: on a loaded machine an answer may come after the device stopped waiting for it, so
    // the device reads again, once the simulator has answered everything, until it reads the prop
    // as it is.
    auto whole = [&] { return !op.fileSystem() || readsAsHeld(device->fileSystem, sim); };
    device->initialize();
    for (int again = 0; again < 5 && !whole(); ++again) {
        sim.peer().waitForInputHandled(30s);
        sim.peer().waitForOutputSent(30s);
        device->initialize();
    }
    if (!whole()) {
        problem("the clean reading before the operation failed");
        return result;
    }
    const Contents before = contentsOf(sim, op.fileSystem());
    const Contents allowed = op.mayErase(*device, before);

    // Play and stop are refused while the port is busy: the reading must have let go of it.
    if (!ks::test::waitFor([&] { return device->runningWorkerCount() == 0 && !serial->busy; }, 30s)) {
        problem("the clean reading kept the port");
        return result;
    }
    sim.peer().planFault(fault, step);
    op.run(*device);
    if (!ks::test::waitFor([&] { return device->runningWorkerCount() == 0; }, ks::sim::operationLimit)) {
        problem("the operation did not end");
        device->stop();
        return result;
    }
    // A command sent without waiting for its reply may still be on its way to the simulator.
    if (!sim.peer().waitForInputHandled(30s))
        problem("the simulated prop did not take in what was sent");
    result.steps = sim.peer().steps();
    // A fault at a step the operation did not reach (a reply that came after the device stopped
    // waiting for it can shorten its path on a loaded machine) is not the next command's.
    if (result.steps < step)
        sim.peer().planFault(Fault::None, 0);

    if (serial->busy)
        problem("the port was left busy");
    {
        std::unique_lock lock(device->portMutex, std::try_to_lock);
        if (!lock.owns_lock())
            problem("the port's lock was kept");
    }
    if (device->uploadProgress != -1 || device->eraseProgress != -1 || device->isUploading)
        problem("the progress was not reset");
    if (op.reports && device->getLastMessage().empty() && !op.done(sim))
        problem("reported success, but the prop does not hold the result");
    if (fault == Fault::None && !device->getLastMessage().empty())
        problem("failed without a fault: " + device->getLastMessage());

    const Contents after = contentsOf(sim, op.fileSystem());
    for (const auto& item : before)
        if (!after.count(item) && !allowed.count(item))
            problem("erased what the plan did not name: " + item);

    // The next operation runs, unless the prop is gone (its port may close a moment after the
    // operation ended, once the last bytes are out).
    const bool gone = (fault == Fault::Cut || fault == Fault::Vanish) && result.steps >= step;
    // The waits are long for a machine under heavy load; a passing case never waits them out.
    if (gone && !ks::test::waitFor([&] { return sim.peer().hasVanished(); }, 30s))
        problem("the simulated prop did not go");
    if (!gone) {
        sim.peer().waitForOutputSent(30s);
        sim.peer().clearReceived();
        device->flashIdentify();
        if (!sim.peer().waitForReceived("l0x000000\n", 30s))
            problem("the next operation did not reach the prop");
        if (!ks::test::waitFor([&] { return device->runningWorkerCount() == 0; }, 30s) || serial->busy)
            problem("the next operation did not end");
    }
    device->stop();
    return result;
}

// A discovery pass (the probe "v", then the new prop's first reading) with `fault` at `step`;
// passes after it, past the probe's back-off, find the prop unless it is gone.
CaseResult discoverCase(Fault fault, int step)
{
    CaseResult result;
    auto problem = [&](const std::string& text) { result.problems.push_back(text); };
    ks::test::FakeClock clock(10.0);
    ZpoiSim sim(fileSystemProp, 4096);
    storeShows(sim);
    sim.plugIn();
    const Contents before = contentsOf(sim, true);
    ks::DeviceList::Options options;
    options.startPolling = false;
    options.clock = clock.fn();
    ks::DeviceList list(std::move(options));

    sim.peer().planFault(fault, step);
    list.checkDevices();
    sim.peer().waitForInputHandled(30s);
    result.steps = sim.peer().steps();
    // Passes until the prop is found or gone: on a loaded machine the probe after the back-off may
    // miss the answer too, and the one after it is asked again.
    ks::test::waitFor([&] {
        if (sim.peer().hasVanished() || !list.getZpoiDevices().empty())
            return true;
        sim.peer().waitForOutputSent(10s);
        clock.advance(ks::DeviceList::probeBackoff + 1.0);
        list.checkDevices();
        return false;
    });

    const auto props = list.getZpoiDevices();
    if (sim.peer().hasVanished()) {
        list.checkDevices();
        if (!list.getZpoiDevices().empty())
            problem("a prop that is gone stays listed");
    } else if (props.size() != 1) {
        problem("the prop was not discovered again");
    } else {
        const auto& prop = props.front();
        if (!prop->isZpoi2() || prop->getLedCount() != 160 || !prop->isInitialized())
            problem("the prop was taken for another: " + prop->getModelTypeName());
        if (prop->serial->busy)
            problem("the port was left busy");
    }
    if (contentsOf(sim, true) != before)
        problem("discovery changed the prop's files");
    return result;
}

using ZpoiFaultTable = ks::test::FaultTableFixture<Operation>;

} // namespace

TEST_P(ZpoiFaultTable, everyFaultAtEveryStep)
{
    runTable(runCase);
}

INSTANTIATE_TEST_SUITE_P(Operations, ZpoiFaultTable, ::testing::ValuesIn(operations()), ks::test::operationName<Operation>);

TEST(ZpoiDiscoveryFaults, everyFaultAtEveryStepOfAPass)
{
    ks::test::PortSandbox ports;
    const CaseResult clean = discoverCase(Fault::None, 0);
    for (const auto& text : clean.problems)
        ADD_FAILURE() << "discovery, no fault: " << text;
    ASSERT_GT(clean.steps, 0);
    size_t cases = 0;
    for (int step = 1; step <= clean.steps; ++step)
        for (const auto& [fault, name] : ks::sim::allFaults()) {
            ++cases;
            for (const auto& text : discoverCase(fault, step).problems)
                ADD_FAILURE() << "discovery, " << ks::sim::faultCaseName(fault, step) << ": " << text;
        }
    std::printf("discovery: %d steps x %zu faults = %zu cases\n", clean.steps, ks::sim::allFaults().size(), cases);
}
