#pragma once
// Every device reached over a USB serial port. A polling thread lists the ports every 100 ms and
// runs a discovery pass when the port count changes, when a pass is forced, when a device's port
// failed, and otherwise every 60 s (2 s while a device dialog is open). The rest of the application gets snapshots: new
// vectors copied under the mutex, and new handle objects at every call.
#include "comm/DeviceHandle.h"
#include "comm/DeviceMakers.h"
#include "comm/PropTrace.h"
#include "comm/SerialDevice.h"
#include "fw/Serial.h"
#include "utils/WorkerSet.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

namespace ks {

class AbstractSerial;
class FirmwareConfig;
class RemoteDevice;
class SlaveDevice;

// Some connected device can start shows on command; read by the timeline toolbar every frame.
extern std::atomic<bool> canRunShowOnDevices;

class DeviceList {
public:
    struct Options {
        DeviceMakers makers = DeviceMakers::builtIn();
        // Application time in seconds; empty: the application clock (core/AppClock.h).
        std::function<double()> clock;
        // Tests drive checkDevices themselves.
        bool startPolling = true;
        // How long a probed port may take to begin its reply before it counts as silent. A device
        // answers within milliseconds; a simulated one on a loaded machine may need longer.
        int probeReplyWaitMs = 250;
    };

    // Makes the firmware library, listens to the ten OSC device queues (each command reaches the
    // connected remotes; a destroyed list is never reached) and starts the polling thread.
    DeviceList();
    explicit DeviceList(Options options);
    // Stops and joins the polling thread, then the devices' workers.
    ~DeviceList();
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    // Device dialogs: opening one forces a pass and keeps the 2 s interval while any is open.
    void setOpenedDialog();
    // Never counts below 0; drops a pending forced pass.
    void setClosedDialog();
    int getOpenDialogCount() const { return openDialogs; }
    bool isCheckForced() const { return forceCheck; }

    // Snapshot of the devices in the order they were found.
    std::vector<SerialDeviceRef> getDevices();
    // The pixel props, in the order they were found.
    std::vector<std::shared_ptr<ZpoiDevice>> getZpoiDevices();
    std::vector<std::shared_ptr<ZpoiDevice>> getSelectedZpoiDevices();
    // The RQ2 devices, in the order they were found.
    std::vector<std::shared_ptr<Rq2Device>> getRq2Devices();
    // The remote controllers, in the order they were found.
    std::vector<std::shared_ptr<RemoteDevice>> getRemoteDevices();
    // The first remote that is not a first-generation one; null when none.
    std::shared_ptr<RemoteDevice> getFirstNewTypeRemote();
    bool hasNewTypeRemote();
    bool hasClassicRemote();
    std::shared_ptr<RemoteDevice> getFirstRemotePro();
    // The first remote other than a Zuvevu Ziv that answers, or sits in its boot loader.
    std::shared_ptr<RemoteDevice> getActiveNonProRemote();
    std::shared_ptr<RemoteDevice> getUpdatingRemote();
    // The first device named `name` (SerialDevice::getName), when it is of the kind; null for an
    // empty name, no such device or another kind.
    std::shared_ptr<RemoteDevice> getRemoteByPort(const std::string& name);
    std::shared_ptr<ZpoiDevice> getZpoiByPort(const std::string& name);
    // Offers a new port to every remote; true when one took it back (a Zuvevu Ziv that
    // restarted after a firmware update).
    bool reconnectRemotePro(const std::string& devicePath);
    // Some remote's uploader has a transfer in progress.
    bool isRemoteUploading();
    // The remote whose props include `prop`; null when none.
    std::shared_ptr<RemoteDevice> findRemoteOfSlave(const std::shared_ptr<SlaveDevice>& prop);
    // Some remote is chosen by the service list's filter.
    bool hasRemoteFilter();
    std::vector<std::shared_ptr<Rq2Device>> getSelectedRq2Devices();
    // The first pixel prop whose firmware update waits for its boot-loader port; null when none.
    std::shared_ptr<ZpoiDevice> getUpdatingZpoi();
    // The pixel prop chosen for a manual firmware update; with none chosen the first one becomes
    // the chosen one. Null without pixel props.
    std::shared_ptr<ZpoiDevice> getZpoiForUpdate();
    // Selects only the pixel prop at `index` (modulo their number) and flashes its LEDs.
    void selectZpoi(uint32_t index);
    // Erases the bank (0-based) on every selected pixel prop and RQ2 device, and on the radio
    // props of every remote.
    void eraseBankOnSelected(int bank);
    // The frame loop's poll of every device, in list order; then each remote learns its number
    // among the remotes and how many there are.
    void updateDevices();

    // Handles for the upload dialog: pixel props, RQ2 devices, then every remote's radio props.
    std::vector<DeviceHandleRef> getDeviceHandles();
    std::vector<DeviceHandleRef> getSelectedHandles();
    // Selected and neither waiting nor busy.
    std::vector<DeviceHandleRef> getSelectedIdleHandles();
    DeviceHandleRef getUploadSelectedHandle();
    // Handles for the service list and the configuration dialogs, with group ends marked.
    std::vector<DeviceHandleRef> getServiceHandles();
    DeviceHandleRef getMarkedHandle();

    bool isAnyPortBusy();
    bool isAnyFirmwareOutOfDate();
    // The devices and radio props whose firmware is out of date, by the names the device lists
    // give them; empty when none is.
    std::vector<std::string> getOutOfDateFirmwareNames();
    // Devices that have answered since they were found: a port that only looks like a device
    // (a remote that never answers) does not count as a connected device.
    size_t getConnectedDeviceCount();
    void unmarkAll();
    void clearRemoteFlags();
    // Pixel props, RQ2 devices and radio props the upload dialog lists.
    size_t getUploadDeviceCount();
    // Entries of the service list.
    size_t getServiceEntryCount();

    // One discovery pass; the polling thread's. A stop request ends the waits for replies early.
    void checkDevices(std::stop_token stop = {});
    // Opens the port, sends "v" and makes the device its reply names; null when none results.
    // `usbSerial` is the port's serial number as listed; the device keeps it.
    SerialDeviceRef findZpoiOrRq2Device(const std::string& devicePath, const std::string& usbSerial = {});

    // A USB port listed with these ids (upper-case hexadecimal, as in the id table). Only the
    // port's own id fields count: a serial number that reads like an id is no id.
    static bool matchVidPid(const std::string& vid, const std::string& pid, const fw::serial::PortInfo& port);
    static bool isZpoiOrRq2Id(const fw::serial::PortInfo& port);
    static bool isClassicRemoteId(const fw::serial::PortInfo& port);
    static bool isRemoteProId(const fw::serial::PortInfo& port);
    static bool isRemoteId(const fw::serial::PortInfo& port);
    // Ports outside the id table that are probed all the same (CDC ACM nodes).
    static bool isProbedByName(const std::string& devicePath);
    // A pixel prop starts shows on command from generation 5, or generation 4 with firmware 0.44.
    static bool zpoiCanRunShow(int generation, float firmwareVersion);

    // Text of the last discovery pass.
    std::string getSerialLog();

    // The firmware library handed to every device.
    std::shared_ptr<FirmwareConfig> firmwareConfig;
    // The service list shows only the devices connected by USB.
    bool usbFilter = false;

    static constexpr double idleCheckInterval = 60.0;
    static constexpr double dialogCheckInterval = 2.0;
    static constexpr int pollIntervalMs = 100;
    // A port that did not answer the probe usefully is asked again at the next passes, 100 ms
    // apart (an answer that came late), this many times; after that not again within the
    // back-off, unless a device dialog forces a pass: unrelated gadgets must not get "v" several
    // times a second. A port is probed at most once per pass.
    static constexpr int quickProbeRetries = 2;
    static constexpr double probeBackoff = 5.0;
    // A probe reply is cut at this size and this long after its first byte: a device that keeps
    // talking holds neither the pass nor the list's closing.
    static constexpr size_t maxProbeReply = 4096;
    static constexpr int probeReplyLimitMs = 1000;
    // How long a new port may take to announce itself as a pixel prop's boot loader.
    static constexpr double bootLoaderWait = 10.0;
    // The status line's word when a pixel prop is found in its boot loader.
    static constexpr const char* bootLoaderFoundText = "A pixel prop is in boot mode: update its firmware";
    // ... when that prop's model is not known (a boot loader does not tell it), and when a prop's
    // reply to "v" does not tell it.
    static constexpr const char* bootLoaderUnidentifiedText =
        "A pixel prop is in boot mode and did not tell its model: update it with a firmware file you choose";
    static constexpr const char* unidentifiedZpoiText = "A pixel prop did not tell its model: it is listed as unknown";
    // A prop that went in its boot loader comes back as the same prop (its identity kept) only when
    // it can be told to be that prop (comm/PropTrace.h), and only within this many seconds.
    static constexpr double lostBootLoaderLimit = 60.0;

private:
    enum class ProbeResult { Unrecognised, Zpoi, ZpoiBootLoader, Rq2, RemoteNew, RemotePro, RemoteClassic };
    static ProbeResult classifyReply(const std::string& reply);
    // A pixel prop's boot loader says this when it comes up.
    static bool isBootLoaderAnnouncement(const std::string& text);
    // A pixel prop that sits in its boot loader, listed in boot mode so that its firmware can be
    // finished.
    SerialDeviceRef foundInBootLoader(const std::shared_ptr<AbstractSerial>& serial, const std::string& devicePath,
                                      const std::string& usbSerial);

    void listenForOsc();
    void pollDevices(const std::stop_token& stop);
    // Some device's port failed and the next pass is to drop it and open the port again.
    bool hasFailedDevice();
    double now() const;
    std::vector<SerialDeviceRef> devicesOfKind(SerialDeviceKind kind);
    void probeAndAppend(const std::string& devicePath, const std::string& usbSerial);
    // Listens on a new port for the boot loader a pixel prop's firmware update waits for.
    void waitForZpoiBootLoader(const std::shared_ptr<AbstractSerial>& serial, const std::shared_ptr<ZpoiDevice>& zpoi);
    void connectRemote(const std::string& devicePath, RemoteType type);
    void initializeDevices();
    void updateCanRunShow();
    bool isInBackoff(const std::string& devicePath) const;
    void log(const std::string& line) { serialLog << line << "\n"; }

    std::vector<SerialDeviceRef> devices;
    DeviceMakers makers;
    std::function<double()> clock;
    int probeReplyWaitMs;
    uint64_t lastPortCount = 0;
    std::mutex devicesMutex;
    // The stop token of the pass in progress.
    std::stop_token passStop;
    double lastCheckTime = 0.0;
    std::atomic<int32_t> openDialogs{0};
    std::atomic<bool> forceCheck{false};
    // Set by an opened dialog: the next pass probes ports still in their back-off too.
    std::atomic<bool> dialogCheck{false};
    // The pass in progress was asked for by a dialog.
    bool dialogPass = false;
    std::ostringstream serialLog;
    // Copy of the finished pass's text for other threads.
    std::string lastPassLog;
    std::mutex lastPassLogMutex;
    // Application time at the start of the pass in progress.
    double passTime = 0.0;
    // Passes so far, the one in progress included; polling thread only.
    uint64_t passNumber = 0;
    // Device path -> application time before which it is not probed again.
    std::map<std::string, double> probeRetryAt;
    // Device path -> probes in a row it did not answer usefully.
    std::map<std::string, int> probeMisses;
    // Pixel props that went while in their boot loader: the reply to "v" each was made from, what
    // tells it and when it went. Polling thread only.
    struct LostBootLoader {
        std::string identity;
        PropTrace trace;
        double lostAt = 0.0;
    };
    std::vector<LostBootLoader> lostBootLoaders;
    // What the OSC queues' listeners reach the list through; reset first in the destructor.
    std::shared_ptr<DeviceList*> self;
    // Last: the polling thread, stopped and joined before anything above goes.
    utils::WorkerSet poller;
};

} // namespace ks
