// The main of every test program: GoogleTest, with the process-wide state put back before each
// test, so that a test passes alone, in any order and with its whole program in one process.
#include "support/ProcessState.h"

#include <gtest/gtest.h>

namespace {

class ResetBeforeEachTest : public ::testing::EmptyTestEventListener {
    // Runs before the test's fixture is made.
    void OnTestStart(const ::testing::TestInfo&) override { ks::test::resetProcessState(); }
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ks::test::captureProcessState();
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
    return RUN_ALL_TESTS();
}
