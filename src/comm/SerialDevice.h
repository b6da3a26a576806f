#pragma once
// Base of the devices that own a USB serial port (remote controller, pixel prop, RQ2 device):
// the port, the kind, the firmware library, the marked flag and two change flags, plus the
// operations the device list and the handles call without knowing the kind.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace ks {

class AbstractSerial;
class FirmwareConfig;

enum class SerialDeviceKind : int32_t { Zpoi = 0, Remote = 1, Rq2 = 2 };

// Why an operation failed when its device's link went (unplugged, or no longer taking anything):
// kept short so that "Upload to Bank 1 failed: disconnected" fits the status line whole.
inline constexpr const char* disconnectedReason = "disconnected";

class SerialDevice {
public:
    virtual ~SerialDevice() = default;
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Display name in lists and logs; the port name unless the kind keeps a name of its own.
    virtual std::string getName();
    // The discovery pass starts the device's own start-up exchange until it reports done.
    virtual bool isInitialized();
    virtual void initialize();
    // One-line diagnostic text of the device's state.
    virtual std::string getStatusText();
    // Each change is reported once: read and clear.
    virtual bool takeChangedFlag();
    virtual bool takeUpdateFlag();
    // Periodic work on the main thread.
    virtual void update();
    virtual void playShow();
    virtual void stopShow();
    // A device updating its firmware or waiting for its port after a reset is kept while its
    // port is missing.
    virtual bool isUpdatingFw();
    // Called once, just before the device is dropped because its port is gone.
    virtual void onDisconnected();
    virtual bool isWaitingForPort();
    virtual bool isFirmwareOutOfDate();
    // The device has answered the application since it was found; one that never did is not
    // counted as connected. Pixel props and RQ2 devices are made from their answer.
    virtual bool hasAnswered();
    // Ends the device's own threads and waits for them; called when the device list drops the
    // device and when the list goes. Never from one of those threads.
    virtual void stop();

    std::shared_ptr<AbstractSerial> serial;
    // The port's USB serial number as listed when the device was found, whole (blanks and all);
    // empty when it has none or the device was not found through the listing. Set before the
    // device is listed and never changed. It survives a device's restart, where the port's name
    // may not.
    std::string usbSerial;
    SerialDeviceKind kind = SerialDeviceKind::Zpoi;
    // Read on the interface thread, set by the dialogs and by the device's workers, so atomic.
    std::atomic<bool> marked{false};
    std::shared_ptr<FirmwareConfig> firmwareConfig;
    std::atomic<bool> updateFlag{false};
    std::atomic<bool> changedFlag{false};
    // Its port is gone and the device list dropped it; handles kept elsewhere still see it.
    std::atomic<bool> disconnected{false};

protected:
    SerialDevice(std::shared_ptr<AbstractSerial> serial, SerialDeviceKind kind,
                 std::shared_ptr<FirmwareConfig> firmwareConfig);
};

using SerialDeviceRef = std::shared_ptr<SerialDevice>;

} // namespace ks
