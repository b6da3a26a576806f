#pragma once
// The update-list entry of a pixel prop connected over its own port; its status compares the
// prop's firmware with the library's pair of its generation, and its version is always the one the
// prop reported. Threads as DeviceForUpdate.
#include "comm/PropTrace.h"
#include "firmware/DeviceForUpdate.h"

#include <optional>
#include <string>
#include <vector>

namespace ks {

class ZpoiDevice;

class ZpoiForUpdate : public DeviceForUpdate {
public:
    ZpoiForUpdate(const std::shared_ptr<ZpoiDevice>& device, uint64_t index);

    // Refreshes from the prop; main thread.
    void update(const std::shared_ptr<ZpoiDevice>& device);

    // The prop took its firmware and restarts: the row says so while it updates. Any thread.
    void setRestarting(bool restarting);
    bool isRestarting() const;
    // A prop came back from the restart that cannot be told from this one (another that could be
    // it came back as well, or it came on another port with a serial number props share): the
    // update ends in error, saying so, and the batch does not try it again. Any thread.
    void setReturnUnsure();
    // Its update ended so: the prop that came back is no row's to follow.
    bool isReturnUnsure() const;
    // The prop did not come back in time to report `version` (any version when none): should it
    // come back with it later, its update is done after all. Any thread.
    void awaitLateReturn(std::optional<float> version);
    // The name the prop told (the one the performer gave it), else the row's name.
    std::string getGivenName() const;
    // What tells the row's prop: its serial number, the port it was last on, the name it told.
    PropTrace trace() const;
    // The device object the row was last refreshed from is `device`: the row follows it to
    // whatever port it is on now.
    bool isRowOf(const std::shared_ptr<ZpoiDevice>& device) const;
    // That device is still listed, on this row's port or another.
    bool holdsListedDevice() const;
    // The row's prop is back on the port of `device` (told by the rules of comm/PropTrace.h).
    void follow(const ZpoiDevice& device);
    // An update of the row's prop begins at application time `now` (the devices seen from then on
    // are those seen in its run), and ends; the row waits for its prop while the run is open.
    void beginRun(double now);
    void endRun();
    double getRunStart() const;
    // What tells the row's prop when it comes back: the ports it was listed on, whether it was
    // seen running its application.
    PropPast past() const;
    // The row waits for its prop to come back (its update runs, or left it in its boot loader, or
    // gave up on its return; in the wizard's run too): only a prop told to be it by judgeReturn
    // takes the row.
    bool awaitsItsProp() const;
    // Another prop came on this row's port: the row keeps no port until its own prop is back.
    void detachPort();

    static constexpr const char* restartingText = "Restarting";
    static constexpr const char* returnUnsureText = "cannot tell which prop came back: check it";

protected:
    int getFwStatus() const override;

private:
    // Under the held mutex.
    void updateRowStatus();
    void notePort(const std::string& name);

    float fwVersion = 0.0f;
    VersionPair<float> fwVersionPair{0.0f, 0.0f};
    std::string usbSerial;
    // The name the prop told last, and the port it was last on (kept when the row lets its port
    // go to another prop).
    std::string propName;
    std::string propPort;
    std::weak_ptr<ZpoiDevice> device;
    // Every port name its prop was listed on.
    std::vector<std::string> portsHad;
    bool ranApplication = false;
    double runStart = 0.0;
    bool runOpen = false;
    bool restarting = false;
    // Set by awaitLateReturn until the row is done or runs another update.
    bool lateAwaited = false;
    std::optional<float> lateVersion;
};

} // namespace ks
