#pragma once
// The test of a device's fault table: each operation (a struct with a `name`) runs against every
// fault at every step, in a data folder of its own, and every problem found fails the test.
#include "comm/FirmwareConfig.h"
#include "core/ViewState.h"
#include "sim/FaultTable.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace ks::test {

// The name of each instance of the test: its operation's.
template <typename Operation>
std::string operationName(const ::testing::TestParamInfo<Operation>& info)
{
    return info.param.name;
}

template <typename Operation>
class FaultTableFixture : public ::testing::TestWithParam<Operation> {
protected:
    TempDataDir data;
    void SetUp() override { ks::appDataDir = data.appData(); }

    // `runCase(operation, fault, step, firmware)` returns the steps it counted and its problems.
    template <typename RunCase>
    void runTable(const RunCase& runCase)
    {
        const Operation& op = this->GetParam();
        const auto firmware = std::make_shared<ks::FirmwareConfig>();
        const auto outcome = ks::sim::runFaultTable(
            op.name, [&](ks::sim::PtyPeer::Fault fault, int step) { return runCase(op, fault, step, firmware); },
            ks::sim::manyRunners);
        for (const auto& text : outcome.failures)
            ADD_FAILURE() << text;
        this->RecordProperty("cases", static_cast<int>(outcome.cases));
        std::printf("%s: %d steps x %zu faults = %zu cases\n", op.name.c_str(), outcome.steps,
                    ks::sim::allFaults().size(), outcome.cases);
    }

};

} // namespace ks::test
