#pragma once
// Traffic file of one serial port for support work: blocks of sent and received bytes, each
// opened by a time-stamped header, in "<date> <time>.log" of the "serialSniffer" folder.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace ks {

class SerialSniffer {
public:
    // Starts a traffic file when recording is switched on; otherwise every call does nothing.
    SerialSniffer();
    ~SerialSniffer();
    SerialSniffer(const SerialSniffer&) = delete;
    SerialSniffer& operator=(const SerialSniffer&) = delete;

    void recordWrite(const std::string& data);
    void recordRead(const std::string& data);
    bool isRecording() const { return file != nullptr; }

    // Whether ports set up from now on record, and the application data folder that holds
    // the "serialSniffer" folder (the developer switch "serialSniffer" decides).
    static void setRecording(bool on, const std::filesystem::path& appDataDir);

private:
    void header(const char* opening, const char* closing);

    std::shared_ptr<std::ofstream> file;
    bool lastWasWrite = false;
    bool lastWasRead = false;
};

} // namespace ks
