#pragma once
// The application's OSC server. While switched on, a UDP receiver on `port` (every local
// interface, IPv4) takes messages from the senders "oscAllowedSenders" lets through and turns
// 21 addresses under "/kestrelon/", and command paths under the same word (OscInline.cpp), into
// actions: the current bank and brightness, action ids, and calls of the OSC event queues that
// the device list and the playback clock listen to. Every handled message leaves status lines
// in `messageQueue`, which the OSC dialog shows.
//
// Threads: while on, the socket is read on a thread of its own, as fast as datagrams come and
// whatever the frame rate; that thread only checks the sender, decodes and puts the messages in
// an inbox (OscInbox), where a setting keeps only its newest value. The listeners, the commands
// and everything they reach run on the main thread: the inbox is handed over through the
// application's I/O context, which the frame loop polls before its update. A message after a
// stop waits until update() has run at the end of that frame, so that the stop is acted on
// first. Only the handler of direct-command replies runs elsewhere, on a remote controller's
// serial thread; it only pushes to the guarded queue. Held by a shared pointer (listeners keep
// a weak reference to it).
#include "osc/OscReceiverUdp.h"
#include "osc/SenderRanges.h"

#include <asio/io_context.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ks {

class ConfigMessageQueue;
class OscInbox;

class OscReceiver : public std::enable_shared_from_this<OscReceiver> {
public:
    // Received messages are handed to the main thread through `io`, which the main thread polls
    // and which must outlive this receiver.
    explicit OscReceiver(asio::io_context& io);
    ~OscReceiver();
    OscReceiver(const OscReceiver&) = delete;
    OscReceiver& operator=(const OscReceiver&) = delete;

    // A new receiver on `port`, bound and listening, then "OSC on, port: ". Should the bind fail,
    // the console line and the status line say why (a port in use is named), then "OSC off".
    // Replaces a running receiver.
    void setOscOn();
    // shutdown, `oscStatus` false, "OSC off".
    void setOscOff();
    // Action 89: off when on, else on; the status bar says "OSC Off", or "OSC On" once bound.
    void toggleOsc();
    // After `port` changed: a running receiver starts again on the new port.
    void setPort();
    // Stops the receiving thread, handles what it had received, closes and drops the receiver;
    // `oscStatus` stays as it is.
    void shutdown();
    // Main thread, at the end of each frame: the messages that waited behind a stop.
    void update();

    // The senders allowed from now on (addresses or CIDR ranges); a running receiver takes them
    // at once. Returns the entries that are neither.
    std::vector<std::string> setAllowedSenders(const std::vector<std::string>& entries);
    const std::vector<std::string>& getAllowedSenders() const { return allowedSenders; }

    // True when the argument has one of `types`; otherwise pushes a kind-2 line naming them.
    bool isArgType(const osc::Message::Argument& argument, const std::vector<osc::ArgType>& types);
    bool isArgType(const osc::Message::Argument& argument, osc::ArgType type);
    // The 21 addresses, and the inline handler under "kestrelon", on `receiver`.
    void createListener();
    void createInlineListener();

    // The commands the addresses and the inline handler share; -1 stands for a value not given.
    void runShow(int bank, int time, int delay, int brightness, int duration);
    void setBrightness(int level);
    void sendRandom(int delay, int speed, int brightness, int mode);
    void sendColor(int r1, int g1, int b1, int r2, int g2, int b2);
    void setDynamicAB(int type);
    void setDynamicColor(int value, char channel);
    void setDynamicColorWheel(float hue, float value);
    void setDynamicMode(int mode, int sub);
    void setDynamicPos(int position);
    void setDynamicSpeed(int speed);
    // "/kestrelon/direct": one line of printable ASCII goes to the remote controllers.
    void sendDirect(const std::string& command);
    // A command path under "kestrelon" ("/kestrelon/start/2/time/2000").
    void handleInline(const std::string& address);

    // The newest status lines kept; the dialog shows the last ten of them.
    static constexpr size_t maxStatusLines = 200;
    // The socket's receive buffer asked for.
    static constexpr int receiveBufferBytes = 4 << 20;

    std::shared_ptr<ConfigMessageQueue> messageQueue;
    // The local UDP port; the dialog edits it in place and then calls setPort.
    int port = 65535;
    // Null while OSC is off.
    std::shared_ptr<osc::ReceiverUdp> receiver;

private:
    // Main thread: the inbox's messages to the listeners, up to a stop unless `all`, and the
    // receiving thread's failure, which switches OSC off.
    void handleReceived(bool all);
    void onDirectReply(const std::vector<std::string>& lines);
    // Takes the failure this receiver put on the status line off it.
    void withdrawFailure();
    void push(const std::string& text, int kind = 0);

    asio::io_context& io;
    // The receiving thread's context, the thread and its inbox; set while `receiver` is. The
    // receiver's socket and timer belong to the context, so the receiver holds it too: a handler
    // still holding the receiver after OSC was switched off keeps the context until it lets go.
    std::shared_ptr<asio::io_context> receiveIo;
    std::thread receiveThread;
    std::shared_ptr<OscInbox> inbox;
    // Counts update() calls. Where update() runs at all, a stop handed on holds what follows it
    // until the frame's update().
    uint64_t frames = 0;
    bool stopHolds = false;
    // The status line's failure text of the last switch on that failed; empty once listening.
    std::string shownFailure;
    std::vector<std::string> allowedSenders;
    std::shared_ptr<const SenderRanges> senderRanges;
};

} // namespace ks
