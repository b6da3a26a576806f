#pragma once
// The firmware record of one remote controller: its firmware dates, mode letter and kind. Made by
// the remote and shared with its command queue and the radio props behind it. The serial thread
// fills it from the remote's replies while other threads read it, so every field is atomic or
// behind the record's own mutex.
#include "comm/RemoteType.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

namespace ks {

// Sent after "goff <address>," a prop switches into its boot loader instead of off.
constexpr std::string_view bootLoaderGuard = "0xB007";

// A radio prop's boot loader erases its application only when "ufwcmd 7," carries this value.
constexpr unsigned slaveEraseValue = 0x5a3c;

class RqFirmware {
public:
    explicit RqFirmware(RemoteType remoteKind) : remoteKind(remoteKind) {}
    RqFirmware(const RqFirmware&) = delete;
    RqFirmware& operator=(const RqFirmware&) = delete;

    // The remote's mode letter ("G" addresses props by bit masks); empty until known.
    std::string getMode() const
    {
        std::lock_guard lock(modeMutex);
        return mode;
    }
    void setMode(const std::string& value)
    {
        std::lock_guard lock(modeMutex);
        mode = value;
    }

    // The quick (packet) transfer of a radio prop's image: remotes other than the classic one
    // with firmware dated after 2024-10-03.
    bool isHsrUpdateEnabled() const;

    // Dates yyyymmdd; -1 until the remote has told them.
    std::atomic<int> firmwareDate{-1};
    // The Zuvevu Ziv's second chip.
    std::atomic<int> secondChipDate{-1};
    std::atomic<RemoteType> remoteKind;

private:
    mutable std::mutex modeMutex;
    std::string mode;
};

} // namespace ks
