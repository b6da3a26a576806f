#pragma once
// The one firmware update manager: which kind of device the user updates (the selection), where
// the update stands (the status), the pages the wizard shows and the list of devices for batch
// updates. It talks to no device itself: it finds the target through the list's lookups, starts
// the device's own procedure and takes its end through the finish callbacks.
//
// Threads: everything runs on the main thread except the three finish callbacks, which the
// procedures call on a remote's serial thread, a pixel prop's firmware thread or the device
// list's polling thread (and the manager on the main thread for an end it decides itself), and
// the list's uid check, which writes the selection on a serial thread. So `selection` and
// `status` are atomics, only ever loaded or stored whole. The finish text, the boot updater's time
// and the over-the-air step's remote sit under `textMutex` and are written before the status that
// shows them is published. A finish callback runs under `finishGate`, which closes first when the
// manager goes; under it the manager takes its own locks and the list's one at a time, as
// everywhere else.
#include "comm/FirmwareImage.h"
#include "firmware/UpdateList.h"
#include "firmware/ZpoiRestartWatch.h"
#include "fw/RegularFile.h"
#include "utils/CallGate.h"
#include "utils/FormatedText.h"
#include "utils/UpdateTexts.h"
#include "utils/WorkerSet.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ks {

class DeviceHandle;
class DeviceList;
class RemoteDevice;
class ZpoiDevice;

class UpdateFwManager {
public:
    // Where the update stands.
    enum Status : int {
        Start = 0,
        RemoteMenu = 1,
        ZpoiMenu = 2,
        RqMenu = 3,
        HardwareInteraction = 4,
        FileSelection = 5,
        WrongFile = 6,
        Updating = 7,
        FinishedError = 8,
        BootloaderUploaded = 9,
        RestartDevice = 10,
        FinishedOk = 11,
        OtaUpdate = 12,
    };

    using FinishCallback = std::function<void(FormatedText text, bool isError)>;
    // The open-file dialog: start folder, extensions without dots and the dialog's title; empty
    // when cancelled.
    using OpenFileChooser = std::function<std::filesystem::path(
        const std::filesystem::path&, const std::vector<std::string>&, const std::string& title)>;

    // Asked before a firmware file the user chose is written: it names the file, the prop and what
    // the file's content tells. The screens show it and answer it by its id.
    struct FileQuestion {
        uint64_t id = 0;
        std::string text;
    };

    struct Options {
        // Defaults to the framework's dialog; the application hands its own chooser, which shows
        // the system pointer first.
        OpenFileChooser openFile;
        // The pause on the main thread before the stage light's second chip is sent over the air.
        std::chrono::milliseconds otaStartPause{200};
        // Where the radio props whose firmware write is unfinished are kept across runs; empty:
        // only while the manager lives.
        std::filesystem::path unfinishedRadioProps;
    };

    explicit UpdateFwManager(std::shared_ptr<DeviceList> deviceList);
    UpdateFwManager(std::shared_ptr<DeviceList> deviceList, Options options);
    UpdateFwManager(const UpdateFwManager&) = delete;
    UpdateFwManager& operator=(const UpdateFwManager&) = delete;

    // The per-frame step: the list's refresh (and batch loop), then the status machine.
    void update();

    // Menus: the status only.
    void selectRemoteMenu();
    void selectZpoiMenu();
    void selectRqMenu();
    // Kind selections: the kind, then status 4, also when the device is already there.
    void selectRemoteClassic();
    void selectRemotePro();
    void selectRq1();
    void selectRq1Cube();
    void selectRq1Light();
    void selectRq2();
    void selectZpoiChip();
    void selectZpoiRqChip();

    // Starts the selected kind's update from the firmware library.
    void updateFirmware();
    // Asks for a firmware file and starts the update from it; a refused file gives status 6. A
    // pixel prop's file is checked against the prop and written only once the question about it
    // is answered.
    void selectFile();
    // The question waiting for its answer, if any; main thread.
    std::optional<FileQuestion> getFileQuestion() const;
    // A chosen file is being read and looked at on a worker; the next frames take its end.
    bool isReadingFile() const { return readingFile != 0; }
    // Writes the file asked about (when `write` and the prop is still the one to update), or
    // leaves it: the wizard then lets the user choose another, a batch's entry stops.
    void answerFileQuestion(uint64_t id, bool write);
    // Starts a failed update again.
    void retry();
    // The wizard's Cancel.
    void abort();
    // Back to the kind's menu.
    void done();
    void onDialogOpened();
    void onDialogClosed();

    // The running procedure's percentage, or -1.
    int getProgress() const;
    // Rebuilds `instructionText`; true on the first call and whenever the progress changed.
    bool updateInstructionText();
    // The radio prop came back after its boot updater was written.
    bool isResetAfterBootloader() const;

    // The bodies of the finish callbacks; any thread.
    void finishUpdate(FormatedText text, bool error);
    void finishOtaUpdate(FormatedText text, bool error);
    void afterBootloader();

    // The service dialog's update icon: marks the device's entry and opens the firmware update.
    void setUpdateFromServiceDialog(const std::shared_ptr<DeviceHandle>& handle);

    // The wizard's pages.
    FormatedText buildInstructionText() const;
    void showRestartInstructions();
    FormatedText getRemoteInstructions() const;
    FormatedText getRemoteProInstructions() const;
    FormatedText getZpoiInstructions() const;
    FormatedText getRadioPropInstructions() const;
    FormatedText getRadioPropSearchText() const;
    std::string getDeviceNoun() const;
    std::string getPageTitle() const;
    // The radio-prop updater holds the prop it will update.
    bool isSlaveUidKnown() const;
    // A pixel prop took its firmware and the update waits for it to come back.
    bool isZpoiRestarting() const { return zpoiRestart.isWaiting(); }

    // The last finish report, or the boot updater's pages.
    FormatedText getFinishText() const;
    int getStatus() const { return status.load(); }
    int getSelection() const { return selection.load(); }

    // The kinds updated through a remote: 2 to 6, 8 and 9.
    static bool isRadioPropKind(int kind);
    // The markers one of which a chosen file's name must contain, and the dialog's filter.
    static std::vector<std::string> fileMarkers(int kind);
    static std::vector<std::string> fileFilters(int kind);

    static FormatedText buildSuccessText(const std::string& title, const std::string& message)
    {
        return utils::buildSuccessText(title, message);
    }
    static FormatedText makeUpdateFileText(const std::string& title, const std::string& fileName)
    {
        return utils::makeUpdateFileText(title, fileName);
    }

    // Seconds in status 9 before the page asks the user to restart the prop.
    static constexpr double restartTimeout = 6.0;
    // Seconds the over-the-air step waits for a stage light missing from its remote's group (a
    // listing may miss it for a moment) before the run ends in error.
    static constexpr double otaTargetLimit = 30.0;
    // Seconds a remote or pixel prop handed over by a batch may take to start its update; the
    // run then ends in error.
    static constexpr double handOverLimit = 20.0;

    // Every end of a run comes through here, also one the manager decides itself (a device that
    // never started, a file refused): under the gate, no two ends interleave, and whoever listens
    // hears each end once.
    FinishCallback callbackFinishUpdate;
    FinishCallback callbackFinishOtaUpdate;
    std::function<void()> callbackAfterBootloader;
    std::shared_ptr<DeviceList> deviceList;
    FormatedText instructionText;
    // The user updates from a file of his choice; the wizard's check box.
    bool updateFromFile = false;

    // The device-kind selection (-1 none) and the status, written by worker threads too; before
    // the list, which points at them.
    std::atomic<int> selection{-1};
    std::atomic<int> status{Start};
    UpdateList updateList;

private:
    void selectKind(int kind, const char* logText);
    void stepHardwareInteraction(int kind);
    void stepFileSelection(int kind);
    void stepOta();
    // The pixel prop back from its boot loader, or the wait for it over, ends the update.
    void stepZpoiRestart();
    // The update of `zpoi` starts: its row's run begins, and the prop is expected back with
    // `version` (any version when none).
    void expectZpoiBack(const std::shared_ptr<ZpoiDevice>& zpoi, std::optional<float> version);
    // The rows of the pixel props being updated say they restart.
    void markZpoiRestarting(bool restarting);
    // The remote of the over-the-air step went before its upload was started: no procedure is
    // left to report the run.
    bool isOtaRemoteLost() const;
    // The stage light has been missing from its remote's group longer than `otaTargetLimit`, and
    // no upload was started that would report.
    bool isOtaLightGone(double now) const;
    void resumeAfterBootloader();
    // The kind's device is there and no run of its own holds it (kinds 0, 1 and 7).
    bool hasOwnDevice(int kind) const;
    void startFromLibrary(int kind);
    // Refuses a file too large for the kind's device at once; reads the rest on a worker
    // (fileReaders), whatever the kind.
    void startFromFile(int kind, const std::filesystem::path& path);
    // What a worker read of a chosen file: taken in update.
    struct FileRead {
        uint64_t id = 0;
        int kind = -1;
        std::filesystem::path path;
        bool read = false;
        fw::ReadOutcome outcome = fw::ReadOutcome::Failed;
        std::string error;
        std::string text;
        // A pixel prop's file, looked at.
        std::optional<FirmwareImage> image;
    };
    // The worker's end of the read under way (a later read, or a stop, drops it).
    void takeFileRead();
    // The read under way, if any, ends nothing when it comes.
    void dropFileRead();
    void continueFromFile(FileRead read);
    // A pixel prop that did not tell its model: its update from a file the user chooses.
    void startUnidentifiedZpoi();
    // A chosen file that exists and whose name holds one of the kind's markers.
    static bool acceptsFile(int kind, const std::filesystem::path& path);
    // The open-file dialog's title for the kind's device.
    std::string chooserTitle(int kind) const;
    // Status 6 with why the file was refused.
    void refuseFile(const std::string& reason);
    // Why a file larger than `limit` bytes is refused; `size` when known.
    static std::string tooLargeReason(std::optional<uintmax_t> size, uint64_t limit);
    // A pixel prop's file that fits it: the question before it is written.
    void askToWrite(const std::shared_ptr<ZpoiDevice>& zpoi, std::string text, const std::string& name,
                    const std::string& content);
    // The run of a prop of unknown model ends with the file refused: no second attempt asks again.
    void endRefusedRun(const std::string& reason);
    // The user stopped the run of a prop of unknown model: not a failure to try again.
    void stopUnidentifiedRun();
    void setFinishText(FormatedText text);
    double getBootloaderDoneTime() const;
    // The radio-prop updater's side, through the remote of the list's lookup.
    std::shared_ptr<RemoteDevice> slaveRemote() const;
    void prepareSlaveRun(const std::shared_ptr<RemoteDevice>& remote, bool keepUid, const char* caller);
    // The prop the remote's run holds is about to be written: kept until an update of it succeeds.
    void rememberRadioRun(const RemoteDevice& remote);

    // A pixel prop's file waiting for the user's answer; main thread.
    struct PendingFile {
        uint64_t id = 0;
        std::string question;
        std::string name;
        std::string text;
        std::weak_ptr<ZpoiDevice> device;
        // The run of a prop of unknown model, which ends when the file is not written.
        bool unidentified = false;
    };

    Options options;
    std::optional<PendingFile> pendingFile;
    uint64_t lastQuestionId = 0;
    // Why the last chosen file was refused; shown with status 6.
    std::string wrongFileReason;
    int lastProgress = -1;
    bool textChanged = true;
    mutable std::mutex textMutex;
    FormatedText finishText;
    double bootloaderDoneTime = 0.0;
    // The remote the over-the-air step was entered with, and whether its upload was started.
    std::weak_ptr<RemoteDevice> otaRemote;
    bool otaStarted = false;
    // Application time the stage light of the over-the-air step was last found.
    double otaTargetSeen = 0.0;
    ZpoiRestartWatch zpoiRestart;
    // The row of the pixel prop the watch waits for: what tells that prop when it comes back.
    std::weak_ptr<ZpoiForUpdate> zpoiRunRow;
    // The id of the chosen file being read (0: none), and whether a refusal ends the run of a
    // prop of unknown model. Main thread.
    uint64_t readingFile = 0;
    uint64_t lastReadId = 0;
    bool readEndsRun = false;
    // Where the readers leave what they read; shared with them.
    struct FileReads {
        std::mutex mutex;
        std::vector<FileRead> done;
    };
    std::shared_ptr<FileReads> fileReads = std::make_shared<FileReads>();
    utils::WorkerSet fileReaders;
    // The finish callbacks go through it: the devices' threads keep copies of them and may
    // report while the manager is destroyed. Last, so that it closes first.
    utils::CallGate finishGate;
};

} // namespace ks
