#pragma once
// One entry of the firmware update list: a remote, a radio prop behind a remote, or a pixel prop
// that a batch update can update. It keeps the device's name and port, the entry's update state
// and progress, the batch attempts, the user's marks, an update log, and the firmware versions
// from which it tells whether the device is up to date (0), may take a newer firmware (1) or is
// out of date (2). The update list makes the entries, refreshes them from the devices every frame
// and never drops one.
//
// Threads: the main thread refreshes the entries and reads them for the rows; the remote's serial
// thread (a radio prop's update and the list's uid check) logs, asks for the last attempt and
// switches states. Every field sits under the entry's own mutex; no operation holds two entries'
// mutexes, and none calls out while holding it except to read its device and to the log.
#include "comm/FirmwareConfig.h"
#include "comm/remote/UpdaterBatchEntry.h"
#include "utils/FormatedText.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ks {

// The update states of an entry; the list sets them, the entry only keeps them.
namespace updstate {
constexpr int idle = 0;
constexpr int updating = 1;
constexpr int error = 2;
// The row's update button was pressed on a radio prop in error.
constexpr int retry = 3;
constexpr int done = 4;
constexpr int aborted = 5;
} // namespace updstate

class DeviceForUpdate : public UpdaterBatchEntry {
public:
    // What a row shows.
    struct Info {
        bool selected = false;
        bool marked = false;
        int progress = -1;
        std::string name;
        std::string installedVersionText;
        std::string latestVersionText;
        std::string statusText;
        // Shown over the status while the mouse is on it; empty for none.
        std::string statusTip;
        bool operator==(const Info&) const = default;
    };

    ~DeviceForUpdate() override = default;
    DeviceForUpdate(const DeviceForUpdate&) = delete;
    DeviceForUpdate& operator=(const DeviceForUpdate&) = delete;

    virtual bool isSlave() const;
    // A radio prop whose remote's firmware is not up to date.
    virtual bool needsRemoteUpdate() const;
    // A classic remote, or a radio prop behind one.
    virtual bool hasOldRemote() const;

    // A line of the entry's log, after the time of day when `withTime`; also to the application
    // log when `toLog`.
    void log(const std::string& text, bool withTime = true, bool toLog = true) override;
    // Every run of a finish report as one line, without time.
    void logFinishText(FormatedText text);

    // Whether the batch updates this entry now; see the attempt rules in the source.
    bool checkNextAttempt();
    // Another entry in error takes over the radio-prop update this one was running.
    void setErrorByOther();
    void setSwitchedByOther();
    void resetAttempts();
    // The batch makes no further attempt of its own; the row's update button still can.
    void endAttempts();
    bool isLastAttempt() const override;
    // Invalid: only a radio prop's entry has a uid.
    utils::HexUint getUid() const override { return {}; }
    // The found flag of the refresh becomes the connected flag; a device gone during its update is
    // taken to wait in its boot loader until it is seen again or updated.
    void updateConnection();
    void clearFound();
    // 0 once done or while the library lacks the device's image, else the firmware status.
    int getFwStatusLocked() const;
    // The library holds the image an update of the device would write.
    bool hasImage() const;
    // The device did not tell its model: no image is chosen for it, its update asks for a file.
    bool isUnidentified() const;
    // The device sits in its boot loader with no whole firmware (found there, or its update
    // failed), or went during its update and is taken to wait there.
    bool waitsInBootLoader() const;
    // The firmware file chosen for the device was refused for `reason`: the run's error says so
    // (the row briefly, the batch window's status line whole). Any thread.
    void setFileRefused(const std::string& reason);
    // Why the file of the error was refused; empty when the error is another.
    std::string getRefusal() const;

    std::string getPort() const;
    std::string getName() const;
    int getState() const;
    void setState(int state);
    bool isSelected() const;
    void setSelected(bool selected);
    bool isConnected() const;
    // Seen by the list's refresh under way.
    bool isFound() const;
    int getProgress() const;
    uint64_t getIndex() const;
    int getFwSelection() const;
    std::vector<std::string> getLog() const;
    Info getInfo() const;
    void setMarked();
    void clearMarked();
    bool isMarked() const;

    // A version the device reported, or "unknown" when it told none (0 or below); a library's
    // version, or "-" when it has none for the device.
    static std::string reportedText(int version);
    static std::string offeredText(int version);

    // The status of version `v` against a library pair: 2 below stable, 1 below latest, else 0.
    template <typename T>
    static int statusOf(const T& v, const VersionPair<T>& pair)
    {
        if (v < pair.stable)
            return 2;
        if (v < pair.latest)
            return 1;
        return 0;
    }

    static constexpr int maxAttempts = 2;
    // Status texts of a device that did not tell its model and of an update stopped by the user.
    static constexpr const char* unidentifiedText = "Model unknown";
    static constexpr const char* stoppedText = "Stopped";
    static constexpr const char* fileRefusedText = "File refused";

protected:
    // The log starts with the application's version.
    DeviceForUpdate();

    // Under the held mutex.
    virtual int getFwStatus() const;
    void logInternal(std::string text, bool withTime, bool toLog);
    void updateStatusText();
    // Construction step shared by the kinds: connected, "Device connected", the position.
    void markCreated(uint64_t position);
    // The row and the log say the device waits in its boot loader.
    void noteLeftInBootLoader();

    mutable std::mutex mutex;
    std::string port;
    std::string name;
    int state = updstate::idle;
    bool selected = false;
    bool connected = false;
    bool found = false;
    int progress = -1;
    uint64_t index = 0;
    int fwSelection = -1;
    int updateAttempt = 0;
    std::vector<std::string> logLines;
    std::string installedVersionText;
    std::string latestVersionText;
    std::string statusText;
    bool marked = false;
    // The kind's refresh found no image for the device in the library: nothing is offered.
    bool imageMissing = false;
    // The device went during its update, or just after it failed, and is not back: it waits in
    // its boot loader for the update to be run again.
    bool leftInBootLoader = false;
    // The connected device runs its boot loader; the kinds set it at each refresh.
    bool inBootLoader = false;
    // In error because its own update failed (not because another entry took over).
    bool updateFailed = false;
    // What the row says of its error in place of "Error"; cleared by any other state.
    std::string errorNote;
    // Why the chosen file was refused, with errorNote; cleared with it.
    std::string refusal;
    // What the row says in place of the firmware status while no update of it runs, and why the
    // device cannot be updated here. Set by the kinds.
    std::string idleNote;
    std::string idleTip;
    bool unidentified = false;
};

using DeviceForUpdateRef = std::shared_ptr<DeviceForUpdate>;

} // namespace ks
