#pragma once
// The serial ports an application started by a test lists: the file that the preloaded listing
// (tests/window/FakeSerialPorts.c) reads at every listing of the application, kept equal to the
// ports the simulators of this process list (PtyPeer::listAs, fw::serial::testing::addPort). The
// system's ports are hidden from both for the object's life. A simulator that is plugged in,
// vanishes, restarts into its boot loader or comes back under the same name shows in the file
// within a few milliseconds: a thread watches the list of this process and replaces the file (written
// aside, then renamed over it) whenever the list changes.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace ks::test {

// The preloaded listing, built beside the tests (the application gets it in LD_PRELOAD).
const char* fakeSerialPortsLibrary();

class SerialPortsFile {
public:
    explicit SerialPortsFile(std::filesystem::path file);
    // Stops the watch; the file stays as it was last written.
    ~SerialPortsFile();
    SerialPortsFile(const SerialPortsFile&) = delete;
    SerialPortsFile& operator=(const SerialPortsFile&) = delete;

    const std::filesystem::path& path() const { return file_; }
    // Writes the file now if the list changed since the last write (the watch does it too).
    void sync();
    // What the file holds now.
    std::string contents() const;

private:
    void watch(std::stop_token stop);

    std::filesystem::path file_;
    std::mutex mutex_;
    std::string written_;
    bool everWritten_ = false;
    std::jthread watcher_;
};

} // namespace ks::test
