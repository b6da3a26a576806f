#pragma once
// A simulated remote controller on a pseudo-terminal, speaking the remote's text protocol: every
// command line is answered with lines ended by CR LF: its echo, data lines and a final prompt
// line. Each command's reply is scripted: lines before the echo, the whole echo, part of it or
// none, data lines, and the final line ("CMD>OK", "CMD>Error 1", "CFG>x", or none at all, as if
// the remote stalled before it). A command without a script gets its echo and "CMD>OK".
// Dropping, corrupting, delaying, stalling and vanishing are the peer's (peer()).
#include "sim/PtyPeer.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ks::sim {

class RemoteSim {
public:
    struct Reply {
        // Sent first, as if left over from the remote's own chatter.
        std::vector<std::string> before;
        // The echo: the whole command when unset, only this text when set ("" sends none).
        std::optional<std::string> echo;
        std::vector<std::string> lines;
        // Empty: the reply ends before its final line.
        std::string final = "CMD>OK";
        std::string lineEnd = "\r\n";
        // No byte at all.
        bool silent = false;
    };

    RemoteSim();
    RemoteSim(const RemoteSim&) = delete;
    RemoteSim& operator=(const RemoteSim&) = delete;

    PtyPeer& peer() { return peer_; }
    const std::string& path() const { return peer_.path(); }
    // Lists the port under the first-generation remote's USB id.
    void plugIn();

    // The reply to every later `command` (compared without its line end).
    void script(const std::string& command, const Reply& reply);
    // The reply to the next `command` only; one-shot replies go out in the order given, before
    // the standing one.
    void scriptOnce(const std::string& command, const Reply& reply);
    void silence(const std::string& command);

    // Command lines received, without their line end, in order, with the time each arrived.
    std::vector<std::string> commands() const;
    std::vector<std::chrono::steady_clock::time_point> commandTimes() const;
    int countCommands(const std::string& command) const;
    void clearCommands();

    // The bytes a reply to `command` is made of.
    static std::string text(const std::string& command, const Reply& reply);

private:
    std::string onLine(const std::string& line);

    mutable std::mutex mutex_;
    std::map<std::string, Reply> standing_;
    std::map<std::string, std::deque<Reply>> once_;
    std::vector<std::string> commands_;
    std::vector<std::chrono::steady_clock::time_point> times_;
    // Last: its thread calls into the members above and is joined first.
    PtyPeer peer_;
};

} // namespace ks::sim
