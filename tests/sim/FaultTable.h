#pragma once
// Runs an operation against every fault of the peer's fault plan at every step of it. The steps
// are counted on a run without faults first; the cases run side by side, each on a simulated
// device of its own, since they mostly wait on replies and the device's timeouts. A case of a
// pixel prop, an RQ2 device or a remote spends well under a tenth of its time on a core, so its
// table runs many at once (`manyRunners`) without loading the machine.
#include "sim/PtyPeer.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ks::sim {

inline const std::vector<std::pair<PtyPeer::Fault, const char*>>& allFaults()
{
    using Fault = PtyPeer::Fault;
    static const std::vector<std::pair<Fault, const char*>> faults = {
        {Fault::Drop, "drop"}, {Fault::Delay, "delay"}, {Fault::Damage, "damage"},  {Fault::Short, "short"},
        {Fault::Cut, "cut"},   {Fault::Garbage, "garbage"}, {Fault::Vanish, "vanish"},
    };
    return faults;
}

inline std::string faultCaseName(PtyPeer::Fault fault, int step)
{
    for (const auto& [f, name] : allFaults())
        if (f == fault)
            return std::string(name) + " at step " + std::to_string(step);
    return "no fault";
}

struct FaultCase {
    PtyPeer::Fault fault;
    int step;
    // What went wrong; empty when the case passed.
    std::vector<std::string> problems;
};

inline constexpr int manyRunners = 24;
// How long a case's operation may take to end. A fault can cost an operation its whole reply
// wait (a format waits 40 times for its confirmation), which the cases running side by side on a
// loaded machine stretch several times over; a passing case never waits this out.
inline constexpr std::chrono::seconds operationLimit{180};

// Every fault at every step from 1 to `steps`, `runners` cases at a time; `run` returns a case's
// problems.
inline std::vector<FaultCase> runEveryFault(int steps,
                                            const std::function<std::vector<std::string>(PtyPeer::Fault, int)>& run,
                                            int runners = 8)
{
    std::vector<FaultCase> cases;
    for (int step = 1; step <= steps; ++step)
        for (const auto& [fault, name] : allFaults())
            cases.push_back({fault, step, {}});
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < runners; ++i)
        threads.emplace_back([&] {
            for (size_t c = next++; c < cases.size(); c = next++)
                cases[c].problems = run(cases[c].fault, cases[c].step);
        });
    for (auto& thread : threads)
        thread.join();
    return cases;
}

struct FaultTableOutcome {
    int steps = 0;
    size_t cases = 0;
    // Every problem, named by its case.
    std::vector<std::string> failures;
};

// Runs `run(fault, step)` once without a fault to count the steps, then every fault at every
// step. `run` returns a record with the steps it counted and the problems it found.
template <typename Run>
FaultTableOutcome runFaultTable(const std::string& name, const Run& run, int runners = 8)
{
    FaultTableOutcome outcome;
    // The run without a fault is the table's measure. On a machine loaded on every core a reply
    // can still come after one of the device's own fixed waits ran out: it runs again before
    // its failure counts.
    auto clean = run(PtyPeer::Fault::None, 0);
    for (int again = 0; again < 2 && (!clean.problems.empty() || clean.steps <= 0); ++again)
        clean = run(PtyPeer::Fault::None, 0);
    outcome.steps = clean.steps;
    for (const auto& text : clean.problems)
        outcome.failures.push_back(name + ", no fault: " + text);
    if (clean.steps <= 0) {
        outcome.failures.push_back(name + ": the run without a fault counted no step");
        return outcome;
    }
    const auto cases = runEveryFault(
        clean.steps, [&](PtyPeer::Fault fault, int step) { return run(fault, step).problems; }, runners);
    outcome.cases = cases.size();
    for (const auto& c : cases)
        for (const auto& text : c.problems)
            outcome.failures.push_back(name + ", " + faultCaseName(c.fault, c.step) + ": " + text);
    return outcome;
}

} // namespace ks::sim
