// The configurator's apply against an RQ2 device that misbehaves: answers to the parameter list
// ("cp") or to writes ("cw") lost, damaged or stalled, an error for a write, or the device gone
// mid-apply. Every run ends, reports a failure, never claims the upload, and leaves the model
// usable. Then every fault of the simulator's plan at every step of an apply: whatever happens,
// "Config is correctly uploaded" stands only for values the device really holds.
#include "ConfigRig.h"

#include "sim/FaultTable.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace ks::test {
namespace {

using namespace std::chrono_literals;

const std::string uploaded = "Config is correctly uploaded";
const std::string uploadFailed = "Error, upload failed";
const std::string loadFailed = "Loading configuration failed";

// Loads and edits three parameters (with the counts, buffer size and split that follow); false
// when no load held. A load is the product's own exchange with a device's short waits, which a
// loaded machine can outlast: the setup then loads again, after the simulator has answered and
// the late answer is cleared, and leaves no failed load's lines for the case to read.
bool loadAndEdit(ConfigRig& rig)
{
    const bool loaded = waitFor(
        [&] {
            rig.load();
            if (!rig.model->outputs.empty())
                return true;
            rig.sim.peer().waitForInputHandled(30s);
            rig.sim.peer().waitForOutputSent(30s);
            rig.port->serial->clearInput();
            return false;
        },
        120s);
    if (!loaded)
        return false;
    while (rig.settings->messages->size() > 0)
        rig.settings->messages->popFront();
    rig.model->deviceName = "Faulty";
    rig.model->outputs[0]->segments[0]->to = 89;
    rig.frame();
    rig.model->takeChanged();
    return true;
}

// Applies; true when the apply's completion came.
bool applyEdits(ConfigRig& rig, std::chrono::milliseconds limit = 120s)
{
    rig.model->applyChanges();
    const bool done = waitFor([&] { return rig.model->changed.load(); }, limit);
    if (done)
        rig.frame();
    return done;
}

bool holdsEdits(ConfigRig& rig)
{
    const auto params = rig.sim.params();
    return params.at("ustr") == "Faulty" && params.at("ls0-vmt.0") == "89" && params.at("buf-sz") == "90";
}

struct FaultCase {
    const char* name;
    // Sets the fault up on the test's thread before the apply starts.
    std::function<void(ConfigRig&)> arm;
};

// Strikes the simulated device the moment it sees the first command starting with `prefix`,
// before it answers. The hook runs on the simulator's thread with its state locked, so a strike
// may only touch the terminal peer.
std::function<void(ConfigRig&)> at(const char* prefix, std::function<void(sim::PtyPeer&)> strike)
{
    return [prefix, strike](ConfigRig& rig) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        rig.sim.onCommandSeen([prefix, strike, done, &rig](const std::string& command) {
            if (command.rfind(prefix, 0) == 0 && !done->exchange(true))
                strike(rig.sim.peer());
        });
    };
}

TEST(ConfigFaults, lostDamagedOrStalledAnswersEndTheApplyAsFailed)
{
    const std::vector<FaultCase> cases = {
        {"cp dropped", [](ConfigRig& r) { r.sim.dropReplyTo("cp"); }},
        {"cp damaged", at("cp", [](sim::PtyPeer& p) { p.corruptReplies(1); })},
        {"cp stalled", at("cp", [](sim::PtyPeer& p) { p.stall(true); })},
        {"cw dropped", [](ConfigRig& r) { r.sim.dropReplyTo("cw"); }},
        {"cw damaged", at("cw", [](sim::PtyPeer& p) { p.corruptReplies(1); })},
        {"cw refused", [](ConfigRig& r) { r.sim.errorReplyTo("cw", 3); }},
        {"cw stalled", at("cw", [](sim::PtyPeer& p) { p.stall(true); })},
        {"gone mid-apply", at("cw", [](sim::PtyPeer& p) { p.vanish(); })},
    };
    TempDataDir data;
    std::vector<std::string> failures(cases.size());
    std::vector<std::thread> runs;
    for (size_t i = 0; i < cases.size(); ++i)
        runs.emplace_back([&, i] {
            const auto& c = cases[i];
            const std::string name = c.name;
            ConfigRig rig{SharedDataDir{}};
            if (!loadAndEdit(rig)) {
                failures[i] = name + ": the device never loaded";
                return;
            }
            c.arm(rig);
            if (!applyEdits(rig)) {
                failures[i] = name + ": the apply never ended";
                return;
            }
            rig.sim.onCommandSeen({});
            rig.sim.peer().stall(false);
            const auto texts = rig.texts();
            const auto has = [&](const std::string& t) { return std::count(texts.begin(), texts.end(), t) > 0; };
            if (has(uploaded))
                failures[i] = name + ": claims the upload";
            else if (!has(uploadFailed) && !has(loadFailed))
                failures[i] = name + ": reports no failure, last line " + (texts.empty() ? "none" : texts.back());
            // The model still answers: a failed load leaves it without outputs.
            rig.model->loadFromSettings();
            rig.model->syncToSettings();
        });
    for (auto& run : runs)
        run.join();
    for (const auto& failure : failures)
        EXPECT_TRUE(failure.empty()) << failure;
}

TEST(ConfigFaults, everyFaultAtEveryStepOfAnApplyClaimsOnlyWhatTheDeviceHolds)
{
    struct Run {
        int steps = 0;
        std::vector<std::string> problems;
    };
    TempDataDir data;
    const auto outcome = sim::runFaultTable("apply", [](sim::PtyPeer::Fault fault, int step) {
        Run run;
        ConfigRig rig{SharedDataDir{}};
        if (!loadAndEdit(rig)) {
            run.problems.push_back("the device never loaded");
            return run;
        }
        rig.sim.peer().planFault(fault, step);
        if (!applyEdits(rig)) {
            run.problems.push_back("the apply never ended");
            return run;
        }
        // What was sent last may not have reached the simulator yet on a loaded machine.
        if (!rig.sim.peer().waitForInputHandled(30s))
            run.problems.push_back("the simulated device did not take in what was sent");
        run.steps = rig.sim.peer().steps();
        const auto texts = rig.texts();
        const bool claimed = std::count(texts.begin(), texts.end(), uploaded) > 0;
        if (fault == sim::PtyPeer::Fault::None && !claimed)
            run.problems.push_back("a clean apply is not confirmed");
        if (claimed && !holdsEdits(rig))
            run.problems.push_back("claims an upload the device does not hold");
        return run;
    });
    EXPECT_GT(outcome.steps, 8);
    for (const auto& failure : outcome.failures)
        ADD_FAILURE() << failure;
}

} // namespace
} // namespace ks::test
