#pragma once
// Decoded OSC messages on their way from the receiving thread to the main thread, which alone
// runs the listeners. Both sides take the one mutex.
//
// What each message does comes from the live command table (LiveCommands). A setting (brightness,
// colours, dynamic modes, random) keeps only its newest message waiting, at the place of its
// latest arrival, so that a desk's fader cannot pile up work while frames are slow. A stop
// (stop, blackout, standby) is never dropped, but the same stop again with only stops between
// them is one stop, at the newer place. Any other message is dropped, counted, while
// `maxWaiting` messages wait. So the inbox stays bounded whatever a sender floods it with.
#include "comm/remote/LiveCommands.h"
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
    size_t size();

    static LiveKind kindOf(const osc::Message& message);
    static bool isStop(const osc::Message& message) { return kindOf(message).isStop(); }
    static constexpr size_t maxWaiting = 4096;

private:
    struct Waiting {
        osc::Message message;
        LiveKind kind;
    };

    // `mutex` held.
    bool askForTake();
    // The stops around `at`, where a message was taken out, may have come together: each stop of
    // the joined run is kept at its newest place only. `mutex` held.
    void joinStopsAt(size_t at);

    std::mutex mutex;
    std::deque<Waiting> waiting;
    std::optional<std::string> failure;
    size_t dropped = 0;
    bool takeAsked = false;
};

} // namespace ks
