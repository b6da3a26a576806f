#pragma once
// Outside OSC peers for tests: the liblo command-line tools (oscsend, oscdump) run as child
// processes, and plain datagrams sent from a chosen local address.
#include <cstdint>
#include <string>
#include <vector>

namespace ks::test {

// Runs `oscsend 127.0.0.1 <port> <address> <types> <values...>` and waits for it; its exit code.
int oscSend(uint16_t port, const std::string& address, const std::string& types = "",
            const std::vector<std::string>& values = {});
// The same with a liblo URL ("osc.tcp://127.0.0.1:9000").
int oscSendUrl(const std::string& url, const std::string& address, const std::string& types = "",
               const std::vector<std::string>& values = {});
// One datagram of `bytes` to 127.0.0.1:<port> from a socket bound to `fromAddress`.
void sendDatagram(uint16_t port, const std::vector<uint8_t>& bytes, const std::string& fromAddress = "127.0.0.1");
// A free UDP port on 127.0.0.1 at the time of the call.
uint16_t freeUdpPort();
// A free TCP port on 127.0.0.1 at the time of the call.
uint16_t freeTcpPort();

// `oscdump -L <where>` (a port, or a liblo URL such as "osc.tcp://:9000") running until the
// object goes; what it prints is kept in a file of the test's temporary folder.
class OscDump {
public:
    // Returns once the tool listens (its UDP port is taken, or its TCP port answers).
    OscDump(uint16_t port, bool tcp = false);
    ~OscDump();
    OscDump(const OscDump&) = delete;
    OscDump& operator=(const OscDump&) = delete;

    bool listening() const { return ready; }
    std::string output() const;
    // Waits until the output holds `text`.
    bool waitFor(const std::string& text) const;

private:
    int pid = -1;
    bool ready = false;
    std::string outputFile;
};

} // namespace ks::test
