#pragma once
// The receiving half of the OSC library: listeners by address pattern and the dispatch of every
// decoded message to them. Transports (UDP, TCP) hand it the packets they receive, on the thread
// that runs their I/O context; listeners run there, one message after another, with the listener
// mutex held (a listener must not change the listeners of its own receiver). Each dispatched
// message leaves a log line in the message queue; a message no listener takes goes to the inline
// listener when its address holds "kestrelon", and is otherwise reported once per address.
// Packets come only from senders the sender filter accepts; each refused sender is logged once
// and named once in the message queue. Packets that cannot be decoded are logged the first of a
// second, and the rest of that second as one count, so that a flood cannot grow the log.
// With a decoded handler set, the transport's thread only decodes: the messages go to the
// handler, and the owner dispatches them where its listeners may run (dispatchMessages).
#include "osc/OscMessage.h"

#include <asio/ip/address.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ks {
class ConfigMessageQueue;
}

namespace ks::osc {

class ReceiverBase : public std::enable_shared_from_this<ReceiverBase> {
public:
    using ListenerFn = std::function<void(const Message&)>;
    using InlineListenerFn = std::function<void(std::string)>;
    using SenderFilterFn = std::function<bool(const asio::ip::address&)>;
    using DecodedFn = std::function<void(std::vector<Message>)>;

    virtual ~ReceiverBase();
    ReceiverBase(const ReceiverBase&) = delete;
    ReceiverBase& operator=(const ReceiverBase&) = delete;

    // Open and bind, and close, the transport's socket; both throw osc::Exception.
    virtual void bind() = 0;
    virtual void close() = 0;

    // Replaces the function of an address already registered (keeping its place), else appends.
    void setListener(const std::string& address, ListenerFn listener);
    void removeListener(const std::string& address);
    // Only whether `word` is empty matters: the dispatch always looks for "kestrelon".
    void setInlineListener(const std::string& word, InlineListenerFn listener);
    // Before listening starts; without a queue nothing is logged for the dialog.
    void setMessageQueue(std::shared_ptr<ConfigMessageQueue> queue);
    // Packets from senders it refuses are dropped before decoding; empty accepts every sender.
    void setSenderFilter(SenderFilterFn filter);
    // For the transports: whether packets from `sender` are taken; a refusal is logged and put in
    // the message queue once per address (at most `maxReportedAddresses` addresses are
    // remembered).
    bool acceptSender(const asio::ip::address& sender);

    // Before listening starts: decoded messages go to `handler`, on the transport's thread,
    // instead of to the listeners.
    void setDecodedHandler(DecodedFn handler);
    // Decodes one packet and dispatches its messages, also those decoded before a failure (or
    // hands them to the decoded handler).
    void dispatchMethods(const uint8_t* data, size_t size, const asio::ip::address& sender, uint16_t senderPort);
    // Each decoded message, in order, to its listeners, the inline listener or the report of an
    // address without listener.
    void dispatchMessages(std::vector<Message>& messages);

    // A single message or a bundle (nested at most `maxBundleDepth` deep), appended in packet
    // order; false when some part failed (the messages before it stay appended), with the reason
    // in `error` when given, else logged.
    static bool decodeData(const uint8_t* data, size_t size, std::vector<Message>& messages, uint64_t timetag = 0,
                           std::string* error = nullptr);
    static bool decodeMessage(const uint8_t* data, size_t size, std::vector<Message>& messages, uint64_t timetag = 0,
                              std::string* error = nullptr);
    // The listener's address is the pattern (*, ?, [..], [!..], {a,b}); the received address
    // is plain text.
    static bool matchesPattern(const std::string& text, const std::string& pattern);
    // ">>> /address args(n)   TYPE : value ...".
    static std::string describeMessage(const Message& message);

    // Addresses reported as having no listener, and refused senders, remembered at most.
    static constexpr size_t maxReportedAddresses = 1000;
    static constexpr int maxBundleDepth = 8;
    // Decode errors after the first of a period are counted, not written.
    static constexpr std::chrono::seconds decodeErrorPeriod{1};

protected:
    ReceiverBase() = default;
    // When the count of held decode errors is to be written: the end of their period; none
    // when nothing is held.
    std::optional<std::chrono::steady_clock::time_point> heldDecodeErrorsDue();
    // Writes the held count once its period is over (the transport's timer calls it).
    void writeHeldDecodeErrors();

private:
    static bool decodeAt(const uint8_t* data, size_t size, std::vector<Message>& messages, int depth,
                         std::string* error);
    void push(const std::string& text, int kind);
    void logDecodeError(const std::string& text);
    // Writes the count of the decode errors held back, if any. `decodeErrorMutex` held.
    void logHeldDecodeErrors();

    DecodedFn decodedHandler;
    InlineListenerFn inlineListener;
    std::string inlineWord;
    std::shared_ptr<ConfigMessageQueue> messageQueue;
    std::vector<std::pair<std::string, ListenerFn>> listeners;
    std::mutex listenerMutex;
    std::set<std::string> reportedAddresses;
    bool reportedFull = false;
    // Guards the filter and the refused senders; taken apart from the listener mutex.
    std::mutex senderMutex;
    SenderFilterFn senderFilter;
    std::set<asio::ip::address> refusedSenders;
    std::mutex decodeErrorMutex;
    std::chrono::steady_clock::time_point decodeErrorPeriodStart;
    bool decodeErrorLogged = false;
    int decodeErrorsHeld = 0;
};

} // namespace ks::osc
