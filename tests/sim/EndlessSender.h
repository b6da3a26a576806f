#pragma once
// A gadget on a pseudo-terminal that never stops talking: once started, by the probe "v" or at
// once, it sends a binary pattern as fast as the terminal takes it, until stopped or destroyed.
// The pattern holds no text that any device kind announces itself with.
#include "sim/PtyPeer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace ks::sim {

class EndlessSender {
public:
    enum class Start { OnProbe, AtOnce };

    explicit EndlessSender(Start start = Start::OnProbe);
    ~EndlessSender();
    EndlessSender(const EndlessSender&) = delete;
    EndlessSender& operator=(const EndlessSender&) = delete;

    PtyPeer& peer() { return peer_; }
    const std::string& path() const { return peer_.path(); }
    void listAs(uint16_t vendorId, uint16_t productId) { peer_.listAs(vendorId, productId); }

    bool isStreaming() const { return streaming_; }
    // Ends the stream; what is queued already still goes out.
    void stop();
    // Bytes handed to the terminal so far.
    size_t sentCount() const { return peer_.sentCount(); }

    // Runs `work` on its own thread. When it has not returned within `limit` the stream is
    // stopped so that it can return, and the result is false: a test fails instead of hanging.
    bool endsWithin(std::chrono::milliseconds limit, const std::function<void()>& work);

    // One period of the pattern: every byte value once, in order.
    static std::string pattern();

private:
    void run();

    PtyPeer peer_;
    std::atomic<bool> streaming_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

} // namespace ks::sim
