#pragma once
// A simulated RQ2 device on a pseudo-terminal, speaking its line protocol: identity ("v", "trn",
// "tsn"), the factory parameters over a parameter store ("clf", "cld", "cp", "cr", "cw", "csf",
// "cu", "trt", "trp", "tst", "tsp"), banks and memory ("sd", "fsem", "fse", "sm", "fd", "fDe"),
// show files in raw blocks with check bytes ("fW") or in hexadecimal text ("fw"), and play ("s",
// "p"). It answers "OK" or "E1" to "E12", keeps four banks and the files written. Faults: no
// answer or an error line to chosen commands, a damaged block, and through the peer a stall, a
// port that vanishes, or the peer's fault plan (a step for every command line and every block).
#include "sim/PtyPeer.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ks::sim {

class Rq2Sim {
public:
    struct File {
        std::string name;
        std::string data;
    };

    // `firmware` is the sixth piece of the reply to "v".
    explicit Rq2Sim(std::string firmware = "2020052012", int totalMemory = 1000000);
    Rq2Sim(const Rq2Sim&) = delete;
    Rq2Sim& operator=(const Rq2Sim&) = delete;

    PtyPeer& peer() { return peer_; }
    const std::string& path() const { return peer_.path(); }
    // Lists the port under the USB ids pixel props and RQ2 devices share.
    void plugIn();
    std::string versionReply() const;

    void setName(const std::string& name);
    std::string name() const;
    void setParam(const std::string& key, const std::string& value);
    std::map<std::string, std::string> params() const;
    void setParams(const std::map<std::string, std::string>& params);
    // The answer to "clf" ("OK" by default).
    void setClfAnswer(const std::string& answer);
    void setUptime(int seconds);

    // A file in a bank (1..4).
    void addShow(int bank, const std::string& uid, const std::string& name, const std::string& data);
    std::map<std::string, File> files() const;
    // The uid of the file in a bank (1..4); empty when none.
    std::string bankUid(int bank) const;
    // The data of the file in a bank; empty when none.
    std::string bankData(int bank) const;
    int freeMemory() const;

    // Command lines received, without line end, in order; a block shows as "fW #<length>" or
    // "fw #<characters>".
    std::vector<std::string> commands() const;
    std::vector<std::string> commandsStartingWith(const std::string& prefix) const;
    void clearCommands();
    // Called on the simulator's thread with every command as it is recorded.
    void onCommandSeen(std::function<void(const std::string&)> hook);

    // No answer to the next `count` commands starting with `prefix` ("fW #" and "fw #": blocks).
    void dropReplyTo(const std::string& prefix, int count = 1);
    // The next `count` answers to those commands are the error line "E<code>".
    void errorReplyTo(const std::string& prefix, int code, int count = 1);
    // A data byte of the next block is damaged on the way: its check bytes fail ("E7").
    void corruptNextBlock();

private:
    std::string onBytes(const std::string& bytes);
    std::string onCommand(const std::string& line);
    std::string onBinaryBlock(const std::string& data, uint8_t a, uint8_t b);
    std::string onHexBlock(const std::string& hex);
    // A scripted fault for `command`: true with `answer` set (empty: no answer).
    bool fault(const std::string& command, std::string& answer);
    void completeFile();
    void record(const std::string& command);
    int usedLocked() const;

    mutable std::mutex mutex_;
    const std::string firmware_;
    int totalMemory_;
    std::string name_ = "RQ2 prop";
    std::map<std::string, std::string> params_;
    std::string clfAnswer_ = "OK";
    int uptime_ = 7260;
    std::string productDate_ = "0xFFFFFFFF";
    std::map<std::string, File> files_;
    std::string banks_[4];

    std::string buffer_;
    // The file being written.
    bool writing_ = false;
    bool hexFile_ = false;
    std::string openId_;
    int openBank_ = 0;
    size_t openLength_ = 0;
    File open_;

    std::vector<std::string> commands_;
    std::map<std::string, int> drops_;
    std::map<std::string, std::pair<int, int>> errors_;
    bool corruptNext_ = false;
    std::function<void(const std::string&)> seen_;
    // Last: its thread calls into the members above and is joined first.
    PtyPeer peer_;
};

// Show data whose first four bytes are `uid`, least significant first, then `size` - 4 bytes
// following `seed` (every byte value occurs, line feeds included).
std::string makeRq2Show(uint32_t uid, size_t size, uint32_t seed = 1);

} // namespace ks::sim
