#pragma once
// A simulated device on a pseudo-terminal. The application opens path() like any serial port;
// the peer answers from its own thread with scripted or programmed replies, can run at the
// throughput of a real serial line, and can be told to misbehave: drop, corrupt or delay its
// replies, stall, or vanish (its port closes and leaves the listing), also mid-transfer.
// Every device simulator builds on it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace ks::sim {

class PtyPeer {
public:
    // Gets each received line with its "\n"; returns the reply ("" for none).
    using LineHandler = std::function<std::string(const std::string& line)>;
    // Gets each chunk of received bytes as it arrives; returns the reply ("" for none).
    using ByteHandler = std::function<std::string(const std::string& bytes)>;
    using Corruption = std::function<void(std::string& reply)>;

    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // Device path the application opens ("/dev/pts/N").
    const std::string& path() const { return path_; }
    // Lists the port in the serial port listing under these USB ids until it vanishes.
    void listAs(uint16_t vendorId, uint16_t productId, const std::string& serialNumber = "");

    // Scripted reply to a line, compared without its "\r\n" or "\n".
    void reply(const std::string& line, const std::string& answer);
    // Programmed replies for lines no script entry matches.
    void onLine(LineHandler handler);
    // Raw mode for binary protocols: chunks go here and lines are not split.
    void onBytes(ByteHandler handler);
    // A CR ends a line as well as a LF (boot loaders take lines ended by CR alone); the empty
    // line between the two of a CR LF is dropped.
    void splitAtCarriageReturn(bool split);
    // Unsolicited bytes towards the application, after `delay`; bytes sent later wait behind them.
    void send(const std::string& bytes, std::chrono::milliseconds delay = {});

    // Paces both directions at baud / 10 bytes per second (8N1); 0 lifts the limit.
    void setLineRate(uint32_t baud);

    // Faults.
    void dropReplies(int count);
    // The next `count` replies are damaged; by default their first byte has bits flipped.
    void corruptReplies(int count, Corruption how = {});
    void delayReplies(std::chrono::milliseconds delay);
    // Held replies wait, in order, until released: a reply that comes after the application
    // gave up, however long its waits took.
    void holdReplies(bool held);
    // A stalled peer neither reads nor sends; what the application writes piles up until the
    // terminal buffer is full and its writes take nothing.
    void stall(bool stalled);
    // Closes the port now: the application's reads and writes fail and the path goes away.
    void vanish();
    void vanishAfterReceiving(size_t bytes);
    void vanishAfterSending(size_t bytes);
    bool hasVanished() const;
    // Runs `strike` on the peer's thread once the chunk read brings `bytes` more, before it is handled
    // (to fault a transfer part-way).
    void afterReceiving(size_t bytes, std::function<void()> strike);

    // A fault plan: one fault at one step of an exchange. A simulator counts a step for every
    // command it gets (and for every end of a data transfer it confirms) by calling nextStep,
    // then hands that step's answer to answer(), which leaves it as the planned fault makes it.
    enum class Fault {
        None,
        // The answer never comes.
        Drop,
        // The answer comes `faultDelay` (or the peer's own delay) late, after the device's waits;
        // what follows waits too.
        Delay,
        // One byte of the answer is damaged (bits of its first byte flipped).
        Damage,
        // Only the first half of the answer comes; the line stays up.
        Short,
        // The first half of the answer comes, then the port closes.
        Cut,
        // Noise follows the answer: odd bytes and a line end.
        Garbage,
        // The port closes when the command arrives; the command is not carried out.
        Vanish,
    };
    static constexpr std::chrono::milliseconds faultDelay{3000};
    // A test that gives the device a longer wait than its own (a loaded machine) makes the delay
    // longer than that wait as well.
    void setFaultDelay(std::chrono::milliseconds delay);
    // Plans `fault` at step `step` (1 = the next command) and counts steps from zero again.
    void planFault(Fault fault, int step);
    // Steps counted since the last plan.
    int steps() const;
    // A command arrived: counts its step and tells the fault planned for it (Vanish: the port
    // closes once the handler returns, and the simulator leaves the command undone).
    Fault nextStep();
    // Appends a step's answer to the reply under way, as `fault` leaves it.
    void answer(std::string& reply, std::string answer, Fault fault);
    // True once every byte queued towards the application has gone out (or the port is gone).
    bool waitForOutputSent(std::chrono::milliseconds timeout) const;
    // True once every byte queued towards the application has gone out and been read by it (or
    // the port is gone). A device that restarts after its answer: closing the terminal discards
    // what the application, late on a loaded machine, has not read yet.
    bool waitForOutputRead(std::chrono::milliseconds timeout) const;
    // True once every byte the application wrote before the call has been read and handled, its
    // steps counted and its replies queued (or the port is gone). An operation that ends without
    // waiting for a reply may end before the peer has read its last command.
    bool waitForInputHandled(std::chrono::milliseconds timeout) const;

    // Everything received so far, bytes unchanged.
    std::string received() const;
    void clearReceived();
    bool waitForReceived(const std::string& part, std::chrono::milliseconds timeout) const;
    bool waitForReceivedCount(size_t bytes, std::chrono::milliseconds timeout) const;
    // Bytes handed to the terminal so far.
    size_t sentCount() const;

private:
    struct Outgoing {
        std::chrono::steady_clock::time_point due;
        std::string bytes;
    };
    void run();
    bool readInput();
    bool writeOutput();
    void handle(const std::string& chunk);
    void queueReply(std::string reply);
    // True while bytes sent before a vanish still wait to be read (bounded).
    bool drainBeforeVanish();
    void closeLocked();
    // Bytes the line rate allows now in one direction.
    size_t allowance(double& bucket, std::chrono::steady_clock::time_point& last);

    int master_ = -1;
    int slave_ = -1; // kept open so the terminal stays raw and never hangs up between opens
    std::string path_;
    bool listed_ = false;
    std::thread thread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stop_ = false;
    bool vanishRequested_ = false;
    bool vanished_ = false;
    std::map<std::string, std::string> script_;
    LineHandler lineHandler_;
    ByteHandler byteHandler_;
    std::string pendingLine_;
    bool splitAtCr_ = false;
    std::deque<Outgoing> outgoing_;
    std::string received_;
    size_t receivedTotal_ = 0;
    // Reads that found the terminal empty; such a read first takes in whatever the other side
    // wrote before it.
    uint64_t emptyReads_ = 0;
    size_t strikeAt_ = 0;
    std::function<void()> strike_;
    size_t sent_ = 0;
    uint32_t baud_ = 0;
    double inBucket_ = 0, outBucket_ = 0;
    std::chrono::steady_clock::time_point inLast_, outLast_;
    int dropCount_ = 0;
    int corruptCount_ = 0;
    Corruption corruption_;
    std::chrono::milliseconds delay_{0};
    std::chrono::milliseconds faultDelay_{faultDelay};
    bool stalled_ = false;
    bool held_ = false;
    Fault plannedFault_ = Fault::None;
    int plannedStep_ = 0;
    int steps_ = 0;
    // Replies queued by the handler under way go out no sooner than this.
    std::chrono::steady_clock::time_point lateUntil_{};
    size_t vanishAfterReceived_ = 0;
    size_t vanishAfterSent_ = 0;
    std::chrono::steady_clock::time_point drainUntil_{};
    bool drainSeen_ = false;
};

} // namespace ks::sim
