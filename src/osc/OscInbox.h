#pragma once
// Decoded OSC messages on their way from the receiving thread to the main thread, which alone
// runs the listeners. Both sides take the one mutex.
//
// A setting (brightness, colours, dynamic modes, random) keeps only its newest message waiting,
// at the place of its latest arrival, so that a desk's fader cannot pile up work while frames
// are slow. Stop, blackout and standby are never dropped; any other message is dropped, counted,
// while `maxWaiting` messages wait.
#include "osc/OscMessage.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ks {

class OscInbox {
public:
    // Receiving thread. True when the main thread has not yet been asked for a take since the
    // last one: the caller asks it now.
    bool put(std::vector<osc::Message> messages);
    // Receiving thread: it has stopped with `text`. True as for put.
    bool fail(std::string text);

    // Main thread. The waiting messages up to and including the first stop: what came after a
    // stop waits for the next take, once the stop has been acted on.
    std::vector<osc::Message> take();
    std::optional<std::string> takeFailure();
    // Messages dropped since the last call.
    size_t takeDropped();
    bool empty();

    static bool isSetting(const std::string& address);
    static bool isNeverDropped(const std::string& address);
    static constexpr size_t maxWaiting = 4096;

private:
    // `mutex` held.
    bool askForTake();

    std::mutex mutex;
    std::deque<osc::Message> waiting;
    std::optional<std::string> failure;
    size_t dropped = 0;
    bool takeAsked = false;
};

} // namespace ks
