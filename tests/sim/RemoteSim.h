#pragma once
// A simulated remote controller on a pseudo-terminal, speaking the remote's text protocol: every
// command line is answered with lines ended by CR LF: its echo, data lines and a final prompt
// line. Each command's reply is scripted: lines before the echo, the whole echo, part of it or
// none, data lines, and the final line ("CMD>OK", "CMD>Error 1", "CFG>x", or none at all, as if
// the remote stalled before it). A command without a script gets its echo and "CMD>OK".
// Dropping, corrupting, delaying, stalling and vanishing are the peer's (peer()), as is the fault
// plan: a step for every command line (a raw block counts once).
//
// Radio props paired with the remote (addProp) answer the prop commands without scripts: the
// group list, name, product code, information, bank lists and the "dcmd <address>,..." device
// commands over a parameter store per prop, with scripted wrong line counts, differing reads and
// refused writes. A script for a command still wins.
//
// The remote's live player runs on every live program line it takes ("lprog", "lrand", "leach",
// a brightness-only "lprog <g>,b<n>" too) and stops on "lstop", as a real remote's does.
//
// The radio props' boot loaders (radioProps()) take the relayed firmware update: "ufwon", "goff
// <uid>,0xB007", "ufwcmd", "ufwhsr" packets, "ufwoff".
#include "sim/PtyPeer.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ks::sim {

class RadioPropBootSim;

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

    // What happens to one answer of a prop: it never comes, one of its lines is damaged, or it
    // stops before its final line.
    enum class Fault { Drop, Corrupt, Stall };

    struct Prop {
        // The address commands use ("32" on a mode "G" remote, "0x2a" otherwise).
        std::string address;
        // Its line in the group list ("GRP>R:s;DA:2a;...").
        std::string listLine;
        // Out of radio range: the group list still names it, but the remote gets no answer from
        // it, so every command to its address is refused.
        bool outOfRange = false;
        std::string name;
        std::string productId;
        // The "ginfo" line ("INF>HW:...").
        std::string infoLine;
        // Texts after "DCR>" of the ",sd" bank list, and the lines of "slist".
        std::vector<std::string> bankLines;
        std::vector<std::string> slistLines;
        int totalMemory = 1000;
        int freeMemory = 500;
        // The parameter store, in the order a read reports it.
        std::vector<std::pair<std::string, std::string>> params;
        // "*ln" of the "clf" answer; 0 announces nothing.
        int announcedLines = 0;
        // The "CFG>" text of "gsfcfg".
        std::string legacyConfig;
        int runTime = 7260;
        // "trt" is refused with "CMD>Error 2", as by a prop that keeps no run-time counter.
        bool refusesRunTime = false;
        std::string productDate = "0x19030400";
        // Faults, each counted down per command: reads one line short, reads with the first value
        // changed, writes refused with "CMD>Error 2", "clf" refused.
        int shortReads = 0;
        int differingReads = 0;
        int refusedWrites = 0;
        int refusedPrepares = 0;
        // Faults for the next "cp" and "cw" answers, in order.
        std::deque<Fault> readFaults;
        std::deque<Fault> writeFaults;
        // A key the prop reports once a configuration was activated ("cu").
        std::pair<std::string, std::string> extraAfterApply;

        // The file of the last "hswr" transfer as rebuilt from its blocks, and its announcement.
        std::string file;
        std::vector<bool> written;
        std::string fileId;
        std::string fileType;
        std::string fileName;
        int fileBank = -1;
        bool fileClosed = false;
        // Raw frames whose length or sums did not match, answered "CMD>Error 5".
        int badFrames = 0;
        // Faults for the next data answers, in order.
        std::deque<Fault> dataFaults;
        // The next data answers ask for the block just written again, or for offset -1.
        int repeatRequests = 0;
        int negativeRequests = 0;
        // The check answer reports this much less than the announced size.
        int allocationShortBy = 0;
        // Records of the older upload ("ldswrite"), 12 bytes each.
        std::vector<std::string> legacyRecords;
        // A stage light's files outside the banks ("<id> <size> [<name>]"), listed by ",fla"
        // after the bank files; a closed "hswr" transfer without bank lands here.
        std::vector<std::string> looseFiles;
        // Answers after "OTA>" of the next "otarun" and "otaget"; when used up, "0x0" and
        // "0x7064" (installed). "otarun" of a file the prop does not hold gets "0x1".
        std::deque<std::string> otaRunAnswers;
        std::deque<std::string> otaGetAnswers;
        // Faults for the next "otaget" answers, in order.
        std::deque<Fault> otaGetFaults;
    };

    // The remote's own state, as "minfo" and "pinfo" report it. Unset, those commands get the
    // plain answer like any command without a script.
    struct State {
        std::string hardware = "KSM-1";
        std::string date = "20210803120000";
        int groupSize = 0;
        std::string mode = "P";
        std::string mask = "0";
        // "idle", "pair", "show", "upfw"; "gadd" makes it "pair", "gstop" and "ufwoff" "idle".
        std::string state = "idle";
        std::string voltage = "4.0";
        int frequency = 2421;
        // The Zuvevu Ziv's second chip: "BDT" and "VF" of "pinfo"; "pvfw" sets "VF" to 1.
        std::string buildDate = "14/08/2018 10:00";
        std::string verified = "1";
    };

    // The Zuvevu Ziv's own file store, always on: "pflist", "pslist", "pfwr" (each block's CRC
    // checked, a bad one answered "CMD>Error 3"), "pfrem", "pfmt", "psset", "plck", "pulck", and
    // "mecho 0"/"mecho 1", which switch the echo of the replies off and on.
    struct StoredFile {
        std::string data;
        // Blocks written so far, by index.
        std::vector<bool> blocks;
    };

    RemoteSim();
    ~RemoteSim();
    RemoteSim(const RemoteSim&) = delete;
    RemoteSim& operator=(const RemoteSim&) = delete;

    // Runs `watch` on the peer's thread with every command as it arrives, before it is answered
    // (to fault an exchange at a given command without racing it).
    void watchCommands(std::function<void(const std::string& command)> watch);

    // The terminal of the current run; a restart makes a new one.
    PtyPeer& peer();
    // The fixed link once useFixedLink was called, else the terminal's own path.
    std::string path() const;
    // The USB serial number the remote's port is listed with ("" by default: none). Before plugIn.
    void setUsbSerial(std::string serial);
    // Lists the port under the first-generation remote's USB id.
    void plugIn();
    // Lists the port under the Zuvevu Ziv's USB id.
    void plugInPro();
    // Lists the port under the new-type remote's USB id (the pixel props' own; its banner tells it
    // apart).
    void plugInNewType();
    // The cable is pulled: whatever port the remote has now leaves the listing and its terminal
    // closes (the new-type boot loader's own once it is up). From a watch (the peer's thread) the
    // command under way is not carried out.
    void unplug();
    // Plugged in again after unplug: a fresh terminal behind the fixed link (useFixedLink), listed
    // under the same USB id, running its application. A new-type remote unplugged in its boot
    // loader comes back there instead, on a fresh boot-loader terminal: the lines it took have
    // written its application over, so its boot loader stays.
    void plugInAgain();
    // A quick replug that the port listing never shows (useFixedLink first): a fresh terminal comes
    // up behind the link, running the remote's application, and the old one dies while its name
    // stays listed: whoever still has it open reads and writes nothing but errors.
    void replugUnderSameName();
    // From now on the remote is reached through a link that stays when it restarts: a restart
    // closes the terminal, and after `restartGap` a new terminal comes up behind the same link,
    // listed again under the same USB id.
    void useFixedLink(std::chrono::milliseconds restartGap = std::chrono::milliseconds(300));
    // Restarts done so far.
    int restarts() const;

    // The boot loader "rst2boot <id>" starts.
    enum class BootLoader {
        // The Zuvevu Ziv's Nordic chip: "=s" answers the check code (opening: "9000"; after "=t",
        // `bootCheck`), lines holding ':' are stored, "=t" closes the image and "=r" leaves. The
        // first `refusedOpens` opening "=s" are refused.
        Nordic,
        // The classic remote's, on the same terminal: every line ended by CR is stored and
        // answered "OK", "minfo" is answered "BO", "=r" leaves.
        Classic,
        // The new-type remote's: its terminal goes after `restartGap` and the boot loader comes up
        // on a second one (bootPeer()) under the pixel-prop USB ids; "v" is answered with its tag
        // "KSCTRL", lines as the classic one, "r" leaves.
        NewType,
    };
    void setBootLoader(BootLoader kind, std::chrono::milliseconds restartGap = std::chrono::milliseconds(200));
    // Starts in the classic boot loader, as a remote left there by an update that failed.
    void startInBootLoader();
    // The new-type boot loader's terminal once it is up (faults are its peer's); null before.
    PtyPeer* bootPeer();
    void setBootCheck(const std::string& code);
    void refuseBootOpens(int count);
    std::vector<std::string> bootLines() const;
    bool inBootLoader() const;
    // The firmware date ("DT" of "minfo") the image written to the boot loader carries: leaving
    // the boot loader after it took lines makes it the remote's own. Unset, the date stays.
    void setImageDate(const std::string& date);
    // "pufw <name>" applies a stored image: it reports "UFW>T:<size>;W:<n>" lines, then restarts
    // (when a fixed link is in use). The image stays in the store unless `removeImage`.
    void setApplyRemovesImage(bool removeImage);
    std::string appliedImage() const;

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

    std::map<std::string, StoredFile> files() const;
    void putFile(const std::string& name, const std::string& data);
    // Bank (1 to 4) to file name.
    std::map<int, std::string> bankLinks() const;
    // "plck" is held: its argument, empty when unlocked.
    std::string fileLock() const;

    // The boot loaders of the radio props behind the remote, for the firmware update.
    RadioPropBootSim& radioProps();

    void addProp(const Prop& prop);
    // Changes a prop under the simulator's lock; false when no prop has the address.
    bool editProp(const std::string& address, const std::function<void(Prop&)>& edit);
    // The prop leaves the remote's group for good (switched off): the group list no longer names
    // it and commands to it are refused.
    void removeProp(const std::string& address);
    std::optional<Prop> prop(const std::string& address) const;
    // The remote's own line, first in the group list; empty for none.
    void setMasterLine(const std::string& line);
    void setState(const State& state);
    void editState(const std::function<void(State&)>& edit);
    std::optional<State> state() const;

    // The live player as the live lines taken so far left it: for the whole group (target "0",
    // or the group's mask in decimal), or for the one target named ("0x2a"), which follows the
    // group's until a line names it. A line refused with an error, or taken by a boot loader,
    // changes nothing.
    bool livePlayerRunning() const;
    bool livePlayerRunning(const std::string& target) const;

    // The bytes a reply to `command` is made of.
    static std::string text(const std::string& command, const Reply& reply);

private:
    // A command line from `peer`, the terminal it came through.
    std::string onLine(PtyPeer& peer, const std::string& line);
    // The prop's answer to `command`; nothing when it is no prop command. `mutex_` held.
    std::optional<Reply> propReply(const std::string& command);
    // The answer of the remote's own commands while a state is set. `mutex_` held.
    std::optional<Reply> remoteReply(const std::string& command);
    std::optional<Reply> deviceReply(Prop& prop, const std::string& cmd);
    Reply hexWriteReply(Prop& prop, const std::string& args);
    Reply legacyReply(Prop& prop, const std::string& verb, const std::string& args);
    Prop* findProp(const std::string& address);
    // What a line the remote took does to its live player. `mutex_` held.
    void playLive(const std::string& command);
    // The file store's answer; nothing when it is no file command. `mutex_` held.
    std::optional<Reply> fileReply(const std::string& command);
    // The boot loader's and the image's answers; nothing for other commands. `mutex_` held.
    std::optional<Reply> firmwareReply(const std::string& command);
    // The classic and new-type boot loaders' answers. `mutex_` held.
    Reply lineBootReply(const std::string& command);
    // Back to the application; the image taken brings its date. `mutex_` held.
    void leaveBootLoader();
    void restart();
    // A fresh terminal behind the link, which moves to it in one step; returns the old one.
    PtyPeer* startFreshPeer();
    // The new-type remote restarts into its boot loader on a second terminal.
    void restartInBootLoader();
    // A fresh terminal for the new-type boot loader, listed under the pixel-prop USB ids.
    void startBootPeer();
    void plugInAs(uint16_t vendor, uint16_t product);
    void listPort();

    mutable std::mutex mutex_;
    std::unique_ptr<RadioPropBootSim> radioProps_;
    std::function<void(const std::string&)> watch_;
    std::map<std::string, Reply> standing_;
    std::map<std::string, std::deque<Reply>> once_;
    std::vector<std::string> commands_;
    std::vector<std::chrono::steady_clock::time_point> times_;
    std::vector<Prop> props_;
    std::string masterLine_;
    std::optional<State> state_;
    bool liveRunning_ = false;
    // Targets a live line named on their own: running or not.
    std::map<std::string, bool> liveTargets_;
    std::map<std::string, StoredFile> files_;
    std::map<int, std::string> bankLinks_;
    std::string fileLock_;
    bool echoOff_ = false;
    // A raw "hswr" frame whose bytes held a line feed: the lines so far.
    std::string binaryPending_;
    bool inBoot_ = false;
    BootLoader bootKind_ = BootLoader::Nordic;
    // Ends the wait of a restart still to come when the simulator goes.
    std::condition_variable stopping_;
    bool closing_ = false;
    std::chrono::milliseconds bootGap_{200};
    bool bootClosed_ = false;
    // Unplugged while the new-type boot loader ran: plugged in again, it runs there still.
    bool unpluggedInBoot_ = false;
    std::string bootCheck_ = "9000";
    int refusedOpens_ = 0;
    std::vector<std::string> bootLines_;
    std::string imageDate_;
    bool applyRemoves_ = false;
    std::string appliedImage_;
    std::string linkDir_;
    std::string link_;
    std::chrono::milliseconds restartGap_{300};
    int restarts_ = 0;
    uint16_t vendorId_ = 0;
    uint16_t productId_ = 0;
    std::string usbSerial_;
    std::thread restarter_;
    // Last: their threads call into the members above and are joined first. Earlier terminals
    // stay until the end so that nothing still holding them dangles.
    std::vector<std::unique_ptr<PtyPeer>> retired_;
    std::unique_ptr<PtyPeer> bootPeer_;
    std::unique_ptr<PtyPeer> peer_;
};

} // namespace ks::sim
