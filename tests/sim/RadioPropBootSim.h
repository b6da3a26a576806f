#pragma once
// The radio props' boot loaders behind a simulated remote, as the remote relays a prop's firmware
// update to them. "ufwon <master id>" and "ufwoff" turn the remote's update mode on and off;
// "goff <uid>,0xB007" switches a prop from its application into its boot loader; "ufwcmd N,..."
// reach the boot loaders (0 searches, 1 connects, 2 sends away, 3 starts the write, 4 reads the
// application address, 5 tests, 6 reads the capability word or the test result, 7 erases, 8 writes
// a Base64 line, 9 and 10 read the CPU id and the boot loader version, 12 reads the packet status)
// and "ufwhsr <uid>,0x<offset>,<packet>" carries the binary packets. Every answer is the remote's
// usual reply: the echo, a "UFW>" line where the boot loader has a word to say, then "CMD>OK" or
// "CMD>Error N".
//
// Each prop rebuilds its image from the lines or from packets whose length and sums match, reports
// the holes a lost packet leaves, answers its test with "0x90" or the bad word it was given, goes
// back to its application (when it holds one that passed) or off when sent away, and after a boot
// updater restarts: the searches miss it a while, then find it with its new boot loader version.
// Faults of the link (dropped, damaged or late answers, a stalled or vanished remote) are the
// remote's peer's: its fault plan counts these commands like any other.
//
// A test adds a prop (RemoteSim::radioProps().addProp), runs the update, and reads back with
// prop(uid) the image it holds, the commands and packets it got, and its mode.
//
// Threads: the remote's peer thread answers under the simulator's lock; tests read and change the
// props from their own thread.
#include "sim/RemoteSim.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ks::sim {

class RadioPropBootSim {
public:
    // The remote the props are paired with: packets and the status go through only a new-type
    // remote with firmware dated after 2024-10-03.
    enum class RemoteModel { Classic, NewType };

    enum class Mode {
        // Running its application: the search does not see it; "goff <uid>,0xB007" switches it.
        App,
        // In its boot loader: found by the search, takes the update.
        Boot,
        Off,
        // Starting the boot loader a boot updater wrote; the next searches miss it.
        Restarting,
    };

    struct Packet {
        uint64_t offset = 0;
        size_t length = 0;
        // Kept by the prop; false for a packet lost on the way or one without bytes.
        bool stored = false;
    };

    struct BootProp {
        uint32_t uid = 0x1a2b;
        uint32_t cpuId = 0x010CC200;
        uint32_t bootloader = 0x2A24;
        // Bit 21 (0x200000): the boot loader takes the packet transfer.
        uint32_t capability = 0;
        uint32_t appAddress = 0x08004000;
        Mode mode = Mode::Boot;
        // It holds an application that runs: sent to its application ("ufwcmd 2,<uid>,0") it
        // starts it, while without one it stays in its boot loader. An erase or a write takes it
        // away; a passed test gives it back.
        bool appValid = true;
        // The write starts only after an erase with the right value. Unset: as the props whose
        // update erases (CPU ids 0x010CC200, 0x010FC241, 0x070FC241).
        std::optional<bool> needsErase;
        // "goff <uid>,0xB007" commands the prop misses (answered "CMD>Error 4") before one switches it.
        int missedGoffs = 0;
        // The word "ufwcmd 6," gives after a test; empty: "0x90" for a whole image, "0x95" otherwise.
        std::string testResult;
        // Offsets of packets lost on the radio link: the remote confirms them, the prop never gets
        // them (each once). The packet after the gap is kept but answered with a warning.
        std::set<uint64_t> lostPackets;
        // Status requests answered "not ready" before the real status.
        int busyStatuses = 0;
        // A boot updater: once this image is written, tested and the prop sent to its application,
        // the prop restarts with `updatedBootloader` and no application.
        std::string bootUpdater;
        uint32_t updatedBootloader = 0;
        // Searches that miss the prop while it restarts.
        int restartSearches = 2;

        // What the prop holds: the image from its application address, and which bytes came.
        std::string image;
        std::vector<bool> written;
        // The size the packet transfer announced; 0 for the line transfer.
        size_t announcedSize = 0;
        bool erased = false;
        bool started = false;
        bool saved = false;
        bool tested = false;
        // The word of the last test.
        std::string testWord;
        // What it went through.
        int goffs = 0;
        int erases = 0;
        int refusedErases = 0;
        int badPackets = 0;
        int restarts = 0;
        // Commands addressed to it by uid, a packet's bytes shown as "[<count> bytes]".
        std::vector<std::string> commands;
        std::vector<Packet> packets;
        // Searches it still misses while restarting.
        int restartCountdown = 0;
        bool restartPending = false;
    };

    // Sets the remote's kind and firmware date (yyyymmdd); a classic remote is the default.
    void setRemote(RemoteModel model, int firmwareDate);
    // The information reply ("minfo") of such a remote, for tests that let the application learn it.
    static void describeRemote(RemoteSim::State& state, RemoteModel model, int firmwareDate);
    bool hsrRemote() const;
    bool updateMode() const;

    void addProp(const BootProp& prop);
    // False when no prop has the uid.
    bool editProp(uint32_t uid, const std::function<void(BootProp&)>& edit);
    std::optional<BootProp> prop(uint32_t uid) const;

    // The remote's answer to a command of the update; nothing for any other command, and for
    // "ufwon" and "ufwoff" once noted (the remote's own answer follows). Nothing but those notes
    // while no prop was added, so that scripted runs keep the plain answers.
    std::optional<RemoteSim::Reply> reply(const std::string& command);

    // A packet command whose binary packet begins on this line.
    static bool isPacketCommand(const std::string& text);
    // Bytes of the packet command with its line feed; max while the packet's head has not all arrived.
    static size_t packetCommandLength(const std::string& text);

private:
    BootProp* find(uint32_t uid);
    RemoteSim::Reply search();
    RemoteSim::Reply bootCommand(BootProp& prop, unsigned step, const std::vector<std::string>& args);
    RemoteSim::Reply writeLine(BootProp& prop, const std::vector<std::string>& args);
    RemoteSim::Reply packet(BootProp& prop, const std::string& offsetText, const std::string& bytes);
    std::string status(BootProp& prop) const;
    size_t maxPacket(const BootProp& prop) const;

    mutable std::mutex mutex_;
    std::vector<BootProp> props_;
    RemoteModel model_ = RemoteModel::Classic;
    int firmwareDate_ = 20210803;
    bool updateMode_ = false;
    uint32_t connected_ = 0;
    // The search finds the props in boot in turn.
    uint32_t lastFound_ = 0;
};

} // namespace ks::sim
