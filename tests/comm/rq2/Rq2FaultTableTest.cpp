// Every RQ2 operation against every fault of the simulator's fault plan at every step of the
// operation: the operation ends, an upload reports success only when the device holds the show,
// nothing is erased but what the operation names, and the port is free for the next command.
#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/rq2/Rq2Device.h"
#include "core/ViewState.h"
#include "sim/FaultTable.h"
#include "sim/Rq2Sim.h"
#include "support/FaultTableFixture.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using ks::Rq2Device;
using ks::sim::PtyPeer;
using ks::sim::Rq2Sim;
using Fault = PtyPeer::Fault;
using namespace std::chrono_literals;

namespace {

const char* const binaryFirmware = "2020052012";
const char* const hexFirmware = "20200520";

// What the device holds: its files and the files its banks name.
using Contents = std::set<std::string>;

Contents contentsOf(const Rq2Sim& sim)
{
    Contents out;
    for (const auto& [uid, file] : sim.files())
        out.insert("file " + uid);
    for (int bank = 1; bank <= 4; ++bank)
        if (!sim.bankUid(bank).empty())
            out.insert("bank " + std::to_string(bank) + ":" + sim.bankUid(bank));
    return out;
}

// Bank 1 and bank 2 each hold a show.
void storeShows(Rq2Sim& sim)
{
    sim.addShow(1, "0a1b", "Keep", std::string(300, 'k'));
    sim.addShow(2, "0c2d", "Old", std::string(200, 'o'));
}

const Contents secondBank = {"file 0c2d", "bank 2:0c2d"};

const std::string& newShow(size_t size)
{
    static const std::string binary = ks::sim::makeRq2Show(0x12345678, 2100);
    static const std::string hex = ks::sim::makeRq2Show(0x12345678, 800);
    return size == binary.size() ? binary : hex;
}

struct Operation {
    std::string name;
    const char* firmware;
    // Reports success or failure through the device's outcome (an empty last message: success).
    bool reports;
    std::function<void(Rq2Device&)> run;
    // What it may erase of what the device holds.
    std::function<Contents(const Contents&)> mayErase;
    // The device holds what the operation, reported done, was to leave.
    std::function<bool(const Rq2Sim&)> done;
};

void PrintTo(const Operation& op, std::ostream* out)
{
    *out << op.name;
}

Contents nothing(const Contents&)
{
    return {};
}

bool anything(const Rq2Sim&)
{
    return true;
}

std::vector<Operation> operations()
{
    auto uploaded = [](size_t size) {
        return [size](const Rq2Sim& sim) { return sim.bankData(2) == newShow(size); };
    };
    auto upload = [](size_t size) {
        return [size](Rq2Device& d) { d.uploadSequence(1, "New", newShow(size)); };
    };
    return {
        {"initialize", binaryFirmware, false, [](Rq2Device& d) { d.initialize(); }, nothing, anything},
        {"rename", binaryFirmware, false, [](Rq2Device& d) { d.rename("Renamed"); }, nothing, anything},
        {"play", binaryFirmware, false, [](Rq2Device& d) { d.playShow(); }, nothing, anything},
        {"stop", binaryFirmware, false, [](Rq2Device& d) { d.stopShow(); }, nothing, anything},
        {"ping", binaryFirmware, false, [](Rq2Device& d) { d.sendPCommandAsync(); }, nothing, anything},
        {"eraseBank", binaryFirmware, false, [](Rq2Device& d) { d.eraseBank(1); },
         [](const Contents&) { return secondBank; }, anything},
        {"format", binaryFirmware, false, [](Rq2Device& d) { d.formatMemory(); },
         [](const Contents& all) { return all; }, anything},
        {"binaryUpload", binaryFirmware, true, upload(2100), [](const Contents&) { return secondBank; },
         uploaded(2100)},
        {"hexUpload", hexFirmware, true, upload(800), [](const Contents&) { return secondBank; }, uploaded(800)},
    };
}

// What the device shows is what the device holds, or nothing where a reading failed. A name is
// free text: a byte damaged on the way cannot be told from a real one.
std::vector<std::string> readingProblems(const Rq2Device& device, const Rq2Sim& sim, Fault fault)
{
    std::vector<std::string> problems;
    const auto& vars = *device.mainVariables;
    const std::string name = vars.getName();
    if (fault != Fault::Damage && !name.empty() && name != "RQ2 prop" && name != sim.name())
        problems.push_back("shows the name " + name);
    if (!vars.getProductId().empty() && vars.getProductId() != "R999")
        problems.push_back("shows the product code " + vars.getProductId());
    for (int bank = 0; bank < 4; ++bank) {
        const std::string uid = vars.getBank(bank).uid;
        if (!uid.empty() && uid != sim.bankUid(bank + 1))
            problems.push_back("shows bank " + std::to_string(bank + 1) + " holding " + uid + ", the device holds " +
                               (sim.bankUid(bank + 1).empty() ? "nothing" : sim.bankUid(bank + 1)));
    }
    if (vars.totalMemory != -1 && vars.totalMemory != 1000000)
        problems.push_back("shows " + std::to_string(vars.totalMemory) + " bytes of memory");
    return problems;
}

struct CaseResult {
    // Steps the device counted.
    int steps = 0;
    std::vector<std::string> problems;
};

// One operation with `fault` at `step` (Fault::None: a clean run) on a fresh device.
// The firmware record is made once, on the test thread: making one sets the process-wide
// package text.
CaseResult runCase(const Operation& op, Fault fault, int step, const std::shared_ptr<ks::FirmwareConfig>& firmware)
{
    CaseResult result;
    auto problem = [&](const std::string& text) { result.problems.push_back(text); };

    Rq2Sim sim(op.firmware);
    storeShows(sim);
    auto serial = ks::AbstractSerial::makePort(sim.path());
    if (!serial) {
        problem("the simulated port did not open");
        return result;
    }
    auto device = std::make_shared<Rq2Device>(serial, sim.versionReply(), firmware);
    // The reading before the operation is its set-up: on a loaded machine an answer may come
    // after the device stopped waiting for it and pass for the next one's, so the device reads
    // again, once the simulator has answered everything, until the reading is whole.
    auto whole = [&] {
        const auto& vars = *device->mainVariables;
        return device->isInitialized() && vars.getBank(1).uid == "0c2d" && vars.getName() == sim.name() &&
               vars.getProductId() == "R999" && vars.totalMemory == 1000000 && vars.freeMemory == sim.freeMemory();
    };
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
    const Contents before = contentsOf(sim);
    const Contents allowed = op.mayErase(before);

    sim.peer().planFault(fault, step);
    op.run(*device);
    if (!ks::test::waitFor([&] { return device->runningWorkerCount() == 0; }, ks::sim::operationLimit)) {
        problem("the operation did not end");
        device->stop();
        return result;
    }
    // A command sent without waiting for its reply may still be on its way to the simulator.
    if (!sim.peer().waitForInputHandled(30s))
        problem("the simulated device did not take in what was sent");
    result.steps = sim.peer().steps();
    // A fault at a step the operation did not reach (a reply that came after the device stopped
    // waiting for it can shorten its path on a loaded machine) is not the next command's.
    if (result.steps < step)
        sim.peer().planFault(Fault::None, 0);

    if (serial->busy)
        problem("the port was left busy");
    {
        std::unique_lock lock(device->port->mutex, std::try_to_lock);
        if (!lock.owns_lock())
            problem("the port's lock was kept");
    }
    if (device->progress != -1 || device->busy)
        problem("the progress was not reset");
    if (op.reports && device->getLastMessage().empty() && !op.done(sim))
        problem("reported success, but the device does not hold the show");
    if (fault == Fault::None && !device->getLastMessage().empty())
        problem("failed without a fault: " + device->getLastMessage());

    for (const auto& text : readingProblems(*device, sim, fault))
        problem(text);

    const Contents after = contentsOf(sim);
    for (const auto& item : before)
        if (!after.count(item) && !allowed.count(item))
            problem("erased what the operation did not name: " + item);

    // The next command reaches the device, unless it is gone (its port may close a moment after
    // the operation ended, once the last bytes are out).
    const bool gone = (fault == Fault::Cut || fault == Fault::Vanish) && result.steps >= step;
    // The waits are long for a machine under heavy load; a passing case never waits them out.
    if (gone && !ks::test::waitFor([&] { return sim.peer().hasVanished(); }, 30s))
        problem("the simulated device did not go");
    if (!gone) {
        sim.peer().waitForOutputSent(30s);
        sim.peer().clearReceived();
        if (device->sendPCommandAsync())
            problem("the next command was refused: the port is busy");
        else if (!sim.peer().waitForReceived("p\n", 30s))
            problem("the next command did not reach the device");
        if (!ks::test::waitFor([&] { return device->runningWorkerCount() == 0; }, 30s) || serial->busy)
            problem("the next command did not end");
    }
    device->stop();
    return result;
}

using Rq2FaultTable = ks::test::FaultTableFixture<Operation>;

} // namespace

TEST_P(Rq2FaultTable, everyFaultAtEveryStep)
{
    runTable(runCase);
}

INSTANTIATE_TEST_SUITE_P(Operations, Rq2FaultTable, ::testing::ValuesIn(operations()), ks::test::operationName<Operation>);
