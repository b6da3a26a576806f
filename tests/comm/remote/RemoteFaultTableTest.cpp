// The remote's main operations against every fault of the simulator's fault plan at every step:
// the operation ends, the serial loop goes idle, success is reported only when the remote or the
// prop behind it really holds the result, nothing is erased but the bank being replaced, the
// queue and the port are free and the remote still answers.
#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteUploader.h"
#include "comm/remote/SlaveDevice.h"
#include "core/ViewState.h"
#include "formats/DataCache.h"
#include "formats/QsfCommand.h"
#include "sim/FaultTable.h"
#include "sim/RemoteSim.h"
#include "support/FaultTableFixture.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using ks::RemoteDevice;
using ks::RemoteType;
using ks::sim::PtyPeer;
using ks::sim::RemoteSim;
using Fault = PtyPeer::Fault;
using namespace std::chrono_literals;

namespace {

const char* const keepLine = "1:keep0001 300 0 [Keep]";
const char* const oldLine = "2:abcd1234 400 0 [Old]";
// The command the remote is probed with after an operation; the simulator answers it OK.
const char* const probeCommand = "probe";

ks::QsfCommandList qsfShow()
{
    ks::QsfCommandList list;
    list.name = "Night";
    for (uint32_t i = 0; i < 84; ++i)
        list.commands.push_back({0x53435000 + i * 3, i * 7 + 1, 0x42000000 + i});
    return list;
}

std::string qsfBytes()
{
    std::string out;
    for (const auto& record : qsfShow().commands)
        for (int i = 0; i < 12; ++i)
            out += char(record.byte(i));
    return out;
}

// Every byte value, line feeds and carriage returns included.
const std::string& pixelShow()
{
    static const std::string show = [] {
        std::string data("\x01\x02\x03\x04", 4);
        for (int i = 0; i < 2000; ++i)
            data += char(i * 7 % 256);
        return data;
    }();
    return show;
}

class PixelCache : public ks::DataCache {
public:
    PixelCache() : DataCache(ks::DeviceSegment(), 0) {}
    size_t getBinarySize() const override { return pixelShow().size(); }
    std::string getRqvData() override { return pixelShow(); }
    bool isEmpty() const override { return false; }
};

// One case: a remote on its own simulated port, with a radio prop paired to it when the
// operation needs one.
struct Rig {
    RemoteSim sim;
    std::shared_ptr<ks::AbstractSerial> serial;
    std::shared_ptr<RemoteDevice> remote;
    ks::SlaveDeviceRef prop;
    // Replies of the operation's own command: 1 failed, 2 OK.
    std::shared_ptr<std::atomic<int>> commandOutcome = std::make_shared<std::atomic<int>>(0);
    std::string commandReply;
    std::mutex replyMutex;
};

struct Operation {
    std::string name;
    std::string hardware;
    RemoteType kind;
    // A radio prop, paired and known to the remote, for the operation; date and product code.
    bool prop;
    int firmwareDate;
    std::string productId;
    std::function<void(Rig&)> run;
    // The operation's outcome arrived.
    std::function<bool(Rig&)> ended;
    // What is wrong with what it reported.
    std::function<std::vector<std::string>(Rig&)> check;
    // The prop's bank lines it may erase.
    std::set<std::string> mayErase;
};

void PrintTo(const Operation& op, std::ostream* out)
{
    *out << op.name;
}

bool always(Rig&)
{
    return true;
}

bool uploadEnded(Rig& rig)
{
    return !rig.remote->uploader->uploading && rig.remote->isIdle();
}

// What the remote read of itself is right, or nothing where a reading failed.
std::vector<std::string> handshakeCheck(Rig& rig, const std::string& hardware, RemoteType kind)
{
    std::vector<std::string> problems;
    if (rig.remote->isInitialized() && (rig.remote->getRemoteKind() != kind || rig.remote->getHardwareText() != hardware))
        problems.push_back("initialised as another remote: " + rig.remote->getHardwareText());
    if (!rig.remote->getHardwareText().empty() && rig.remote->getHardwareText() != hardware)
        problems.push_back("read the hardware " + rig.remote->getHardwareText());
    const int date = rig.remote->rqFirmware->firmwareDate;
    if (date != -1 && date != 20210803)
        problems.push_back("read the firmware date " + std::to_string(date));
    return problems;
}

// An upload reported done (no message at the prop) must have left the file in the bank.
std::function<std::vector<std::string>(Rig&)> uploadCheck(std::string data, std::string bank)
{
    return [data, bank](Rig& rig) {
        std::vector<std::string> problems;
        if (!rig.prop->getLastMessage().text.empty())
            return problems;
        const auto prop = rig.sim.prop("0x2a");
        const bool listed = std::any_of(prop->bankLines.begin(), prop->bankLines.end(), [&](const std::string& line) {
            return line.rfind(bank + ":" + prop->fileId + " ", 0) == 0;
        });
        if (prop->file != data || !listed)
            problems.push_back("reported success, but the prop does not hold the show");
        return problems;
    };
}

std::vector<Operation> operations()
{
    const std::set<std::string> none;
    return {
        {"handshake", "KSM-1", RemoteType::Classic, false, 0, "", [](Rig& r) { r.remote->initialize(); }, always,
         [](Rig& r) { return handshakeCheck(r, "KSM-1", RemoteType::Classic); }, none},
        // The Zuvevu Ziv's handshake reads its own file list and bank links too.
        {"proHandshake", "radu-2", RemoteType::Classic, false, 0, "", [](Rig& r) { r.remote->initialize(); }, always,
         [](Rig& r) {
             auto problems = handshakeCheck(r, "radu-2", RemoteType::Pro);
             const auto stored = r.sim.files();
             for (const auto& [name, file] : r.remote->proUploader->fileSystem.getFiles()) {
                 auto it = stored.find(name);
                 if (it == stored.end() || int(it->second.data.size()) != file.size)
                     problems.push_back("lists a file the remote does not hold: " + name);
             }
             return problems;
         },
         none},
        {"propCommand", "KSM-1", RemoteType::Classic, true, 20210803, "K101",
         [](Rig& r) {
             r.remote->cmdQueue->addAlwaysWithAttempts(
                 "dcmd 0x2a,sd",
                 [&r](ks::RemoteCmdList reply) {
                     {
                         std::lock_guard lock(r.replyMutex);
                         r.commandReply = reply.reply;
                     }
                     *r.commandOutcome = reply.ok ? 2 : 1;
                 },
                 100);
         },
         [](Rig& r) { return *r.commandOutcome != 0; },
         [](Rig& r) {
             std::vector<std::string> problems;
             std::lock_guard lock(r.replyMutex);
             if (*r.commandOutcome == 2 && (r.commandReply.find(std::string("DCR>") + keepLine) == std::string::npos ||
                                            r.commandReply.find(std::string("DCR>") + oldLine) == std::string::npos))
                 problems.push_back("answered OK without the bank list: " + r.commandReply);
             return problems;
         },
         none},
        {"qsfUpload", "KSM-1", RemoteType::Classic, true, 20210803, "K101",
         [](Rig& r) {
             auto cache = std::make_shared<ks::RqCache>(ks::DeviceSegment(), 0);
             cache->setQsfData(qsfShow());
             r.remote->uploader->uploadQsfSequence(r.prop, 1, cache);
         },
         uploadEnded, uploadCheck(qsfBytes(), "2"), {oldLine}},
        {"pixelUpload", "KSC-3", RemoteType::New, true, 20250306, "R101",
         [](Rig& r) { r.remote->uploader->uploadZpoiSequence(r.prop, 1, "Pix", std::make_shared<PixelCache>()); },
         uploadEnded, uploadCheck(pixelShow(), "2"), {oldLine}},
    };
}

// Probes until the serial loop has nothing left: a probe answered while the queue is empty came
// after everything the operation queued. Its outcome: 0 no answer, 1 failed, 2 OK.
int probeUntilIdle(Rig& rig)
{
    for (int round = 0; round < 20; ++round) {
        auto outcome = std::make_shared<std::atomic<int>>(0);
        auto idle = std::make_shared<std::atomic<bool>>(false);
        ks::RemoteCmd probe(probeCommand);
        // On the serial thread: the queue as the loop leaves the probe.
        probe.setReplyCallbackAlways([outcome, idle, queue = rig.remote->cmdQueue](ks::RemoteCmdList reply) {
            *idle = queue->isEmpty();
            *outcome = reply.ok ? 2 : 1;
        });
        rig.remote->cmdQueue->addRecord(probe);
        // The waits are long for a machine under heavy load; a passing case never waits them out.
        if (!ks::test::waitFor([&] { return *outcome != 0; }, 30s))
            return 0;
        if (*idle)
            return *outcome;
    }
    return 0;
}

struct CaseResult {
    // Commands the remote got for the operation.
    int steps = 0;
    std::vector<std::string> problems;
};

// One operation with `fault` at `step` (Fault::None: a clean run) on a fresh remote. The
// firmware record is made once, on the test thread: making one sets the process-wide package text.
CaseResult runCase(const Operation& op, Fault fault, int step, const std::shared_ptr<ks::FirmwareConfig>& firmware)
{
    CaseResult result;
    auto problem = [&](const std::string& text) { result.problems.push_back(text); };

    Rig rig;
    RemoteSim::State state;
    state.hardware = op.hardware;
    rig.sim.setState(state);
    rig.sim.putFile("song.mp3", std::string(10, 's'));
    rig.sim.putFile("intro.mp3", std::string(5, 'i'));
    RemoteSim::Prop simProp;
    simProp.address = "0x2a";
    simProp.listLine = "GRP>R:s;DA:2a;FL:IG---+";
    simProp.productId = op.productId;
    simProp.bankLines = {keepLine, oldLine};
    simProp.totalMemory = 100000;
    simProp.freeMemory = 90000;
    rig.sim.addProp(simProp);
    rig.serial = ks::AbstractSerial::makePort(rig.sim.path());
    if (!rig.serial) {
        problem("the simulated port did not open");
        return result;
    }
    rig.remote = std::make_shared<RemoteDevice>(rig.serial, firmware, op.kind);
    if (op.prop) {
        rig.remote->rqFirmware->firmwareDate = op.firmwareDate;
        rig.remote->slaveList->update({ks::RemoteCmdLine(simProp.listLine)});
        rig.prop = rig.remote->slaveList->getSlaves(false).at(0);
        rig.prop->mainVariables->setProductId(op.productId);
        rig.prop->mainVariables->firmwareVersion = op.firmwareDate;
        rig.prop->mainVariables->setBank(0, {"Keep", "keep0001", 300, 0});
        rig.prop->mainVariables->setBank(1, {"Old", "abcd1234", 400, 0});
    }

    rig.sim.peer().planFault(fault, step);
    op.run(rig);
    if (!ks::test::waitFor([&] { return op.ended(rig); }, ks::sim::operationLimit)) {
        problem("the operation did not end");
        rig.remote->stop();
        return result;
    }
    const int probed = probeUntilIdle(rig);
    for (const auto& command : rig.sim.commands())
        result.steps += command != probeCommand;
    const bool gone = (fault == Fault::Cut || fault == Fault::Vanish) && rig.sim.peer().steps() >= step;
    if (probed == 0)
        problem("the serial loop did not go idle");

    if (rig.serial->busy)
        problem("the port was left busy");
    if (rig.remote->cmdQueue->locked)
        problem("the queue was left locked");
    if (rig.remote->uploader->uploading || (rig.prop && rig.prop->uploading))
        problem("the upload was left running");
    for (const auto& text : op.check(rig))
        problem(text);
    if (fault == Fault::None && rig.prop && !rig.prop->getLastMessage().text.empty())
        problem("failed without a fault: " + rig.prop->getLastMessage().text);
    if (fault == Fault::None && !op.prop && !rig.remote->isInitialized())
        problem("the handshake failed without a fault");

    const auto after = rig.sim.prop("0x2a")->bankLines;
    // What the prop's banks show is on the prop, or nothing where a reading failed. A remote that
    // is gone takes its props out of the list, stale banks and all.
    for (int bank = 0; rig.prop && !gone && bank < 4; ++bank) {
        const std::string uid = rig.prop->mainVariables->getBank(bank).uid;
        const std::string head = std::to_string(bank + 1) + ":" + uid + " ";
        if (!uid.empty() && std::none_of(after.begin(), after.end(), [&](const auto& l) { return l.rfind(head, 0) == 0; }))
            problem("shows bank " + std::to_string(bank + 1) + " holding " + uid + ", which the prop does not");
    }
    for (const std::string line : {keepLine, oldLine})
        if (std::find(after.begin(), after.end(), line) == after.end() && !op.mayErase.count(line))
            problem("erased what the operation did not name: " + line);

    // The remote still answers, unless it is gone (its port may close a moment after the
    // operation ended, once the last bytes are out).
    if (gone && !ks::test::waitFor([&] { return rig.sim.peer().hasVanished(); }, 30s))
        problem("the simulated remote did not go");
    if (!gone && probed == 1) {
        // Late or damaged bytes of the operation may spoil the first probe; the next is answered.
        rig.sim.peer().waitForOutputSent(30s);
        if (probeUntilIdle(rig) != 2)
            problem("the remote was not reached afterwards");
    }
    rig.remote->stop();
    return result;
}

using RemoteFaultTable = ks::test::FaultTableFixture<Operation>;

} // namespace

TEST_P(RemoteFaultTable, everyFaultAtEveryStep)
{
    runTable(runCase);
}

INSTANTIATE_TEST_SUITE_P(Operations, RemoteFaultTable, ::testing::ValuesIn(operations()), ks::test::operationName<Operation>);
