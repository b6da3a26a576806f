#pragma once
// Waits tests give simulated devices. On a machine loaded on every core a simulator's thread may
// wait long for its turn, far longer than a real device takes to answer; a test whose device is
// meant to stay silent keeps the product's own wait.
namespace ks::test {

// How long a probed simulator may take to begin its reply to discovery.
inline constexpr int probeReplyWaitMs = 30000;
// Read passes (10 ms each) a simulated remote's answer to a radio-prop run's command may take.
inline constexpr int remoteReplyPasses = 3000;

} // namespace ks::test
