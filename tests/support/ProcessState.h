#pragma once
// The process-wide state of the application and the framework, put back as it was when the test
// program started: every test starts clean whatever the tests before it left behind, in one
// process or alone. The test main (TestMain.cpp) does it before every test; tests need not.
namespace ks::test {

// Records the start-up values. The test main calls it once, before any test runs.
void captureProcessState();

// Waits for leftover workers, restores the start-up values, empties every queue and drops the
// test seams (fake clocks, dialog answers, test ports, displays). A dialog opened afterwards is
// answered "cancelled", never shown.
void resetProcessState();

} // namespace ks::test
