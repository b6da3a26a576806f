#pragma once
// A pixel prop plugged in by USB serial: its identity from the reply to "v", its banks, memory and
// stored files, and the worker threads that play, upload, erase, format and flash it. Every
// exchange after start-up runs on a worker of `workers` inside a `PortSession`, which holds
// `portMutex` and the port's busy flag (a firmware update holds the flag from its "R55" until its
// upload worker ends, across the prop's restart); the main thread's entries refuse while it is set
// and learn how an operation went only through `outcome` (read as `uploadProgress`,
// `eraseProgress`, `isUploading`, the last message and the operation status). Workers use the
// device, its port, the log and the status line, so the device stops and joins them before it
// goes.
#include "comm/OperationOutcome.h"
#include "comm/PortSession.h"
#include "comm/PropTrace.h"
#include "comm/SerialDevice.h"
#include "comm/zpoi/Zpoi2ErasePlan.h"
#include "comm/zpoi/Zpoi2FileSystem.h"
#include "comm/zpoi/ZpoiReplies.h"
#include "comm/zpoi/ZpoiShowData.h"
#include "props/DeviceSegment.h"
#include "utils/FormatedText.h"
#include "utils/WorkerSet.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace ks {

// Per-operation debug log, kept only with the developer switch "debugZpoiOutput".
struct DebugLogger {
    bool enabled = false;
    std::ostringstream text;
    std::filesystem::path file;

    // Starts a log named "<time stamp> <name>" in the folder "debugZpoi".
    void reset(const std::string& name);
    // Writes the collected text to its file and stops collecting.
    void save();
    // The stream to write to, or null while disabled.
    std::ostream* out() { return enabled ? &text : nullptr; }

    template <typename T>
    DebugLogger& operator<<(const T& value)
    {
        if (enabled)
            text << value;
        return *this;
    }
};

class ZpoiDevice : public SerialDevice {
public:
    ZpoiDevice(std::shared_ptr<AbstractSerial> serial, const std::string& hardwareInfo,
               std::shared_ptr<FirmwareConfig> firmwareConfig);
    // Stops and joins the workers.
    ~ZpoiDevice() override;

    // SerialDevice: the name of the port it is on now (its boot loader's once it took that over).
    std::string getName() override;
    std::string getPortName() const;
    bool isInitialized() override;
    // Reads banks, memory and user name; on the device list's polling thread.
    void initialize() override;
    // Initialised, but some bank it did not tell: the next discovery pass reads it again.
    bool needsBankReading();
    std::string getStatusText() override;
    // Also true once after every change of the upload progress.
    bool takeChangedFlag() override;
    void playShow() override;
    void stopShow() override;
    // Waits for its boot loader's port (`updatingFw`): kept while its own port is missing.
    bool isUpdatingFw() override;
    // A firmware update under way ends as failed: reported by its upload worker, which the device
    // list stops next, unless the worker took the last line's confirmation first.
    void onDisconnected() override;
    // Main thread, every frame: a boot loader that never came back ends the update.
    void update() override;
    bool isFirmwareOutOfDate() override;
    // Asks the running worker to end at its next step and waits for it; no worker starts after.
    void stop() override;
    // Workers started and not yet joined (one that ended counts until the next start joins it).
    size_t workerCount();
    // Workers started that have not passed their last step.
    size_t runningWorkerCount();

    // Identity.
    void parseHardwareInfo(const std::string& text);
    bool isZpoi2() const { return zpoi2; }
    // Hardware generation and LED count of the model the prop told, read as one. Aligned to its
    // size: clang makes the atomic below lock-free only when the type itself says so.
    struct alignas(8) Model {
        int generation = -1;
        int ledCount = -1;
    };
    Model getModel() const { return model.load(); }
    int getGeneration() const { return getModel().generation; }
    bool isGeneration3() const { return getGeneration() == 3; }
    bool isGeneration4() const { return getGeneration() == 4; }
    bool isGeneration5() const { return getGeneration() == 5; }
    int getLedCount() const { return getModel().ledCount; }
    // Prop model type id of generation and LED count; -1 for an unknown pair.
    static int modelTypeOf(int generation, int ledCount);
    int getModelType() const
    {
        const Model now = getModel();
        return modelTypeOf(now.generation, now.ledCount);
    }
    // Its reply to "v" told a model this application knows; a boot loader without a kept
    // identity, or a reply that cannot be read whole, does not.
    bool isIdentified() const { return getModelType() != -1; }
    DeviceSegment getSegment() const;
    // Full name of the model type, "not init" without one.
    std::string getModelTypeName() const;
    std::string getModelText() const { return getModelTypeName(); }
    // The user's name for the prop, else the model name; an unknown model and the boot loader
    // (with the port's short name) are said.
    std::string getModelName() const;
    std::string getDeviceName() const;
    // Stable and latest firmware of the library for this generation; (0, 0) for others.
    std::pair<float, float> getLatestFirmware() const;
    std::string getFirmwareProgressText() const;
    // Generation 5, or generation 4 from firmware 0.44, starts and stops shows on command.
    bool canRunShow() const;

    // Firmware update (ZpoiFirmware.cpp). Main thread: checks the port and the file, keeps the
    // port busy and sends "R55", which restarts the prop into its boot loader; the device list
    // then finds the boot loader's port and hands it to updateFw (polling thread), whose worker
    // sends the lines. Every end is reported through the finish callback once per run.
    using FwFinishCallback = std::function<void(FormatedText text, bool isError)>;
    void setUpdateFw(const std::string& fwText, const std::string& fwFileName, FwFinishCallback callbackFinish);
    // The port wrapper takes the boot port over and the upload worker starts; nothing when the
    // device no longer waits for it.
    void updateFw(std::shared_ptr<AbstractSerial> bootPort);
    // The device's port is its boot loader's: a run that did not finish left it there, or the
    // device list found it so. Its firmware lines then go at once, without "R55" and a new port;
    // nothing else is asked of it. Cleared when a run finishes.
    bool isInBootLoader() const { return inBootLoader; }
    void setFoundInBootLoader()
    {
        inBootLoader = true;
        foundInBootLoader = true;
    }
    // Seen running its application: no boot loader, nor one found in its boot loader that has not
    // answered as its application since (a run that finished clears isInBootLoader on the boot
    // loader's port before its application is up).
    bool ranApplication() const { return !inBootLoader && (!foundInBootLoader || identityAnswers > 0); }
    // No firmware run holds the prop: the last one reported its end and its worker let go of the
    // port (it reports first, so a run started on its report alone would be refused as busy).
    bool isFwRunOver() const { return !fwRunning && fwWorkersActive == 0; }
    // Asks the prop "v" on a worker (a prop that restarted on a port that never went away): an
    // answer read whole, of its own model (or of any model when its model was not known), sets
    // `firmwareVersion` (and the model) and counts in `identityAnswers`. False while the port is
    // busy.
    bool askIdentity();
    // The reply to "v" the device was made from.
    const std::string& getHardwareInfo() const { return hardwareInfo; }
    // What tells this prop from another one (its port's serial number, the port, its own name).
    PropTrace trace() const;
    // The port the device list examined never announced the boot loader.
    void abortBootPortWait();
    // The user stopped the update while the prop was still to come back in its boot loader
    // (nothing written): the run ends at once, without a report, and the port is free. False when
    // it no longer waited.
    bool cancelBootPortWait();
    FormatedText getUpdateText() const;
    static FormatedText makeFailedText(const std::string& error, const std::string& detail);
    static FormatedText makeSuccessText(const std::string& title, const std::string& message);

    // User name.
    void loadDeviceName();
    // Written on a worker once the port is free: a blink or a reading holding it for a moment
    // makes the name wait, not vanish; a port still held after `renameWait` keeps the old name
    // and the status line says so.
    void rename(std::string name);
    static constexpr std::chrono::milliseconds renameWait{3000};

    // Reply framing: lines up to a closing line "OK" or "E1".."E9" (kept as the last line).
    void readLines(std::vector<std::string>& lines, int polls);
    // A line containing "OK" within the attempts; "E8" fails at once, other codes mean not yet.
    bool readConfirmOk(int attempts);
    // Erases the files one by one with progress; answers the first one the prop did not confirm,
    // or null when every erase was confirmed.
    Zpoi2FileRef eraseFiles(const std::vector<Zpoi2FileRef>& files);

    // Banks and memory.
    std::string getBankName(int index);
    std::vector<std::string> getBankNames();
    // The last reading told what the bank holds; a bank not told has an empty name but may hold a
    // show all the same.
    bool isBankKnown(int index);
    bool areBanksKnown();
    std::vector<int> getBankUsage();
    // The four bank values; a file-system prop adds the memory held by files of no bank.
    std::vector<int> getMemoryUsage();
    std::vector<int> getBankSizes() { return getMemoryUsage(); }
    void loadBanksZpoi2();
    // Reads the file list until two sound readings in a row agree, the one held counting as the
    // first; false (with `fileSystem.problem`) when which pictures the shows use stays unknown.
    bool confirmFileUsage();
    bool loadZpoi2BankUids(const Zpoi2File& showFile);
    void loadMemoryZpoi2();
    void loadBanksLegacy();
    bool loadMemoryLegacy();
    void clearBankNames();
    void clearBanks();

    // Uploads, erase, format, identify: each starts a worker and returns at once.
    void uploadZpoiSequence(int bank, std::string name, const ZpoiShowData& show);
    void startZpoi2Upload(int bank, std::string name, const ZpoiShowData& show);
    void startLegacyUpload(int bank, std::string name, const ZpoiShowData& show);
    bool isSpaceAvailable(int showSizeKiB, int bank);
    void eraseBank(int bank);
    void formatMemory();
    void flashIdentify();

    // Text of the running operation ("Erasing file 2 of 5", "Uploading done").
    void setOperationStep(const std::string& text, int i, int n);
    void setErasingDone();
    void setUploadingDone();
    void setOperationStatus(bool active, const std::string& text);
    std::pair<bool, std::string> getOperationStatus();
    // The operation's text; while it runs, 0 to 3 dots that step every half second.
    std::string getActivityText();

    // The message of the last operation; taking it marks it read, a deselect then empties it.
    std::string getLastMessage();
    std::string takeLastMessage();
    void clearLastMessage();
    void clearReadMessage();
    // Ends an upload that did not start: message for the user, progress reset, no longer waiting.
    void failUpload(int bank, const std::string& reason);

    std::mutex bankMutex;
    std::vector<std::string> bankNames = std::vector<std::string>(4);
    // Not known until read.
    std::vector<bool> bankKnown = std::vector<bool>(4, false);
    std::vector<int> bankUsage = std::vector<int>(4, -1);
    // Read and written only while `portMutex` is held.
    Zpoi2FileSystem fileSystem;
    std::atomic<int> totalMemory{-1};
    std::atomic<int> freeMemory{-1};
    // How the running or last upload, erase or format goes; every end goes through its finish.
    OperationOutcome outcome{[this] { changedFlag = true; }, this};
    std::atomic<int>& uploadProgress = outcome.progress;
    std::atomic<int>& eraseProgress = outcome.eraseProgress;
    std::atomic<bool>& isUploading = outcome.uploading;
    // Set by a generation 3/4 format; nothing clears it.
    std::atomic<bool> isFormatting{false};
    std::atomic<int> uploadBank{0};
    std::atomic<bool> uploadSelected{false};
    std::atomic<bool> newDevice{true};
    std::atomic<bool> uploadFinished{true};
    std::atomic<int> fwProgress{-1};
    // What the prop reported last: at its start, or when asked again after its firmware.
    std::atomic<float> firmwareVersion{0.0f};
    // Answers of the prop's own model to askIdentity so far.
    std::atomic<int> identityAnswers{0};
    std::atomic<bool> initialized{false};
    std::atomic<bool> isWaiting{false};
    std::atomic<int> lastReportedProgress{-1};
    // Set at construction; a prop that did not tell its model may tell it once asked again. One
    // value: a reader never sees a generation with another model's LED count.
    std::atomic<Model> model{};
    // The file name the update page shows; under `fwMutex`.
    std::string fwName;
    // Waiting for the boot loader's port; whoever clears it first (the hand-over, the device
    // list's give-up, the time limit) decides how the wait ends.
    std::atomic<bool> updatingFw{false};
    std::atomic<bool> inBootLoader{false};
    std::atomic<bool> foundInBootLoader{false};
    // Under `fwMutex`: filled before "R55" goes out, read by the upload worker.
    std::vector<std::string> fwLines;
    std::atomic<bool> isSelected{false};
    // Chosen in the firmware wizard as the prop a manual update goes to.
    std::atomic<bool> selectedForUpdate{false};
    std::mutex portMutex;
    // Application time (s) when the last upload started.
    std::atomic<double> lastActionTime{0.0};
    bool zpoi2 = false;
    DebugLogger debugLogger;

    static constexpr int blockBytes = 131072;
    // Each line's answer is due within this of its write.
    static constexpr std::chrono::milliseconds fwLineLimit{1000};
    // A line the boot loader keeps answering "E" is given up on after this many resends.
    static constexpr int maxLineResends = 20;
    // Application seconds from "R55" until the boot loader's port must have been handed over:
    // the restart, then the device list's 10 s wait for the announcement.
    static constexpr double bootPortLimit = 20.0;
    // Further looks, 100 ms apart, for an older prop's answer to a show it was sent.
    static constexpr int showConfirmLooks = 12;

private:
    // Which operations report through `outcome` when their worker takes them up.
    enum class Reports { Nothing, Operation, Upload };

    // What a file-system upload sends, worked out before anything on the prop changes.
    struct UploadPlan {
        Zpoi2ErasePlan erase;
        // File uid of every picture the show names: kept ones and new ones.
        std::map<ImageKey, uint32_t> uids;
        // New pictures with the uid each gets.
        std::vector<std::pair<ZpoiPictureRef, uint32_t>> uploads;
        uint64_t pictureBytes = 0;
        std::string description;
        // Bytes the new files take on the prop.
        uint64_t needed = 0;
    };

    // Thread bodies, each run inside the session its entry claimed; banks 1..4.
    void tUploadZpoi2Sequence(unsigned bank, std::string name, ZpoiShowData show);
    // Reloads the banks and looks for `showKey` ((0, 0): none expected); true when it was found.
    // Reports the outcome: "Upload finished" only for a show found on the prop, else `failure`.
    bool endOfUploadZpoi2Sequence(Zpoi2FileKey showKey, std::string failure = {});
    void tUploadLegacySequence(unsigned bank, std::string name, std::string text, int pages);
    void tEraseZpoi2Bank(int bank);
    // Erases the bank's show file and the pictures no other bank uses, from a confirmed list;
    // the failure, or empty when every erase was confirmed.
    std::string eraseZpoi2BankFiles(int bank);
    void tEraseLegacyBank(int bank);
    void tFormatMemory(PortSession& session);
    void tFormatMemoryZpoi5(PortSession& session);
    void tFlashIdentify();
    void tRename(const std::string& name, const std::stop_token& stop);
    void tUpdateFw(const std::stop_token& stop);
    // Starts the upload worker on the port the device holds; false when the device stops.
    bool startFwWorker();
    // The finish report of the run, once.
    void finishFw(const FormatedText& text, bool isError);
    void failFw(const std::string& error);
    // The run is over: the port free again.
    void endFwRun();

    void startPlayThread(int bank);
    // The session an entry claims for its worker; not claimed while the port is busy.
    PortSession claimPort();
    // Starts a worker inside `session` (claimed by the entry); false when the device stops, and
    // the port is free again. `operation` names it in the message of a failure.
    bool startWorker(const std::string& operation, Reports reports, PortSession session,
                     std::function<void(PortSession&)> body);
    // A worker's step threw: the operation ends as failed with a message; the port is still held.
    void endFailedOperation(const std::string& operation, const std::string& what) noexcept;
    // A worker's wait that ends early when the worker is to stop.
    void pauseMs(int ms);
    void tPlayShow(std::string command);
    // Writes to the port; a write the port does not take marks the link as lost for this session.
    bool send(const std::string& text);
    void flushPort();
    // The answer to a command without a closing line: after `waitMs`, also a reply that comes late
    // or is still arriving, until the line has been quiet for a moment.
    std::string readReplyText(int waitMs);
    // The link is lost, or the worker is to stop: either way it gives up at its next step.
    bool portLost() const { return portLink.ended(); }
    // The checks both upload kinds make before their own: marks `bank` as the upload's, and fails
    // the upload (false) while the port is busy or the bank does not exist.
    bool beginUpload(int bank);

    // The steps of a file-system upload; those that talk to the prop return why they failed,
    // empty when they did not.
    UploadPlan planZpoi2Upload(unsigned bank, const std::string& name, const ZpoiShowData& show);
    // Takes the planned erases into the local file table and the bank usage.
    void applyErasePlan(const Zpoi2ErasePlan& plan);
    // `lastEnd`: the share of the data that the last picture opened ends at.
    std::string sendPictures(unsigned bank, const UploadPlan& plan, float& lastEnd);
    std::string sendShowFile(unsigned bank, const std::string& name, const UploadPlan& plan, float startShare,
                             Zpoi2FileKey showKey);

    double now() const;
    // Memory figures kept as int: values beyond its range stop at its ends.
    static int clampToInt(int64_t value);
    static int clampToInt(uint64_t value);

    const std::string hardwareInfo;
    mutable std::mutex textMutex;
    std::string deviceName;
    // Under `textMutex`.
    std::string portName;
    mutable std::mutex fwMutex;
    FwFinishCallback fwCallback;
    // A firmware update runs: from "R55" to its finish report.
    std::atomic<bool> fwRunning{false};
    // Upload workers that have not let go of the port lock yet.
    std::atomic<int> fwWorkersActive{0};
    std::atomic<bool> fwReported{false};
    std::atomic<double> bootWaitStart{0.0};
    PortLink portLink;
    // Last: stopped and joined before anything above goes.
    utils::WorkerSet workers;
};

using ZpoiDeviceRef = std::shared_ptr<ZpoiDevice>;

} // namespace ks
