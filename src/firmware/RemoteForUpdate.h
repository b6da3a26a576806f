#pragma once
// The update-list entry of a remote connected over USB: a classic or new-type remote, or a
// Zuvevu Ziv, whose status is the worse of its two chips. Named "Remote control <number>" (with
// "Pro" for a Zuvevu Ziv); its port is the remote's port name. A classic remote's entry is only
// shown, saying it is unsupported: the batch updates neither it nor its radio props. Threads as
// DeviceForUpdate.
#include "firmware/DeviceForUpdate.h"

namespace ks {

class RemoteDevice;

class RemoteForUpdate : public DeviceForUpdate {
public:
    RemoteForUpdate(const std::shared_ptr<RemoteDevice>& remote, uint64_t index, int number);

    // Refreshes from the remote; main thread.
    void update(const std::shared_ptr<RemoteDevice>& remote);
    bool isPro() const;
    // The number in its name ("Remote control <number>").
    int getNumber() const;
    bool hasOldRemote() const override;

    // The status of a classic remote's row, and why.
    static constexpr const char* unsupportedText = "Unsupported";
    static constexpr const char* unsupportedTip =
        "A classic RQ remote: the batch updates neither it nor the radio props behind it. Its own firmware is "
        "updated in the wizard (RQ Remote), its props through a newer remote.";

    // The status of a remote's own firmware: the worse of its chips for a Zuvevu Ziv.
    static int remoteStatus(bool pro, int fwVersion, const VersionPair<int>& fwPair, int chipVersion,
                            const VersionPair<int>& chipPair);

protected:
    int getFwStatus() const override;

private:
    bool pro = false;
    bool oldRemote = false;
    int fwVersion = 0;
    int chipVersion = 0;
    VersionPair<int> fwVersionPair{0, 0};
    VersionPair<int> chipVersionPair{0, 0};
    int number = 0;
};

} // namespace ks
