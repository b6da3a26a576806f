/*
 * Runs a firmware update as a state machine over two values, the selected kind and the status,
 * which updateList is also given pointers to. The select methods set both, and repeated calls of
 * update() move the run on until a callback reports its end. The remote, remotePro and zpoi kinds
 * update their own device; the radio-prop kinds go through a remote and the radioprop functions. A
 * success is not yet the end for two kinds: a zpoi must first come back after its restart, and an
 * rq1Light goes on to an OTA upload. textMutex guards the finish text, the boot loader's time and
 * the OTA start data.
 */
#include "firmware/UpdateFwManager.h"

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "comm/FirmwareKinds.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteProUploader.h"
#include "comm/remote/RemoteUpdater.h"
#include "comm/remote/RemoteUploader.h"
#include "comm/remote/SlaveDevice.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/AppClock.h"
#include "firmware/RadioPropRun.h"
#include "firmware/SlaveForUpdate.h"
#include "firmware/ZpoiForUpdate.h"
#include "fw/Dialogs.h"
#include "fw/Log.h"

#include <thread>
#include <utility>

namespace ks {
namespace {

// Bit set over the kinds 0 to 9 of those updated through a remote.
constexpr unsigned radioPropKinds = 0x37C;

// The -1 that abort() and done() leave in selection for "nothing selected" fails this test.
bool isKind(int kind)
{
    return kind >= 0 && kind <= 9;
}

} // namespace

UpdateFwManager::UpdateFwManager(std::shared_ptr<DeviceList> list) : UpdateFwManager(std::move(list), Options{}) {}

// The callbacks hold a bare "this" and are wrapped by finishGate. They are built once here and
// handed to the update procedures, which report through them.
UpdateFwManager::UpdateFwManager(std::shared_ptr<DeviceList> list, Options opts)
    : deviceList(std::move(list)), updateList(deviceList, &selection, &status), options(std::move(opts))
{
    updateList.unfinished = std::make_shared<UnfinishedRadioProps>(options.unfinishedRadioProps);
    callbackFinishUpdate =
        finishGate.wrap([this](FormatedText text, bool error) { finishUpdate(std::move(text), error); });
    callbackFinishOtaUpdate =
        finishGate.wrap([this](FormatedText text, bool error) { finishOtaUpdate(std::move(text), error); });
    callbackAfterBootloader = finishGate.wrap([this] { afterBootloader(); });
    // A chooser passed in the options stays; the system dialog is only the default.
    if (!options.openFile)
        options.openFile = [](const std::filesystem::path& start, const std::vector<std::string>& extensions,
                              const std::string& title) { return fw::dialogs::openFile(start, extensions, title); };
}

// The range is tested before the shift, since shifting by a negative count is undefined. 0x37C has
// bits 2 to 6, 8 and 9 set: kind 8 gives 0x37C >> 8 = 3, lowest bit 1, so true; kind 7 gives 6,
// lowest bit 0, so false.
bool UpdateFwManager::isRadioPropKind(int kind)
{
    return isKind(kind) && ((radioPropKinds >> kind) & 1u) != 0;
}

std::shared_ptr<RemoteDevice> UpdateFwManager::slaveRemote() const
{
    return updateList.getRemoteForSlaveUpdate();
}

// Tells whether a remote, remotePro or zpoi update could start now. Radio-prop kinds get false, so
// callers must sort them out first, as both step methods do.
bool UpdateFwManager::hasOwnDevice(int kind) const
{
    switch (kind) {
    // A run reports its end a moment before it lets go of its device: a batch's second attempt,
    // handed over on that report, waits for it instead of being refused as a second run.
    case fwkind::remote: {
        const auto remote = updateList.getRemoteForOwnUpdate();
        return remote && !remote->updater->isRunning();
    }
    case fwkind::remotePro:
        return updateList.getRemoteProForUpdate() != nullptr;
    case fwkind::zpoi: {
        const auto zpoi = updateList.getZpoiForUpdate();
        return zpoi && zpoi->isFwRunOver();
    }
    default:
        return false;
    }
}

// Has to be called regularly. The status is read afresh for each step, so one call can carry a run
// through several states: a batch may go from HardwareInteraction over FileSelection to Updating
// at once. The order of the steps follows that path.
void UpdateFwManager::update()
{
    // The list comes first, because the steps below ask it for the devices.
    updateList.refresh();
    takeFileRead();

    // A running radio-prop update that lost its remote or its prop waits for them again.
    if (status == Updating && isRadioPropKind(selection)) {
        // The step right below takes up the new status in the same call and looks for the prop
        // again.
        auto remote = slaveRemote();
        if (!remote || !radioprop::holdsProp(*remote))
            status = HardwareInteraction;
    }
    if (int kind = selection; status == HardwareInteraction && isKind(kind))
        stepHardwareInteraction(kind);
    if (int kind = selection; status == FileSelection && isKind(kind))
        stepFileSelection(kind);
    // The user's answer to a question about the file is no hand-over that never started.
    if (int kind = selection; (status == HardwareInteraction || status == FileSelection) && isKind(kind) &&
                              !isRadioPropKind(kind) && updateList.startingPoint == UpdateList::StartingPoint::Batch &&
                              !pendingFile && readingFile == 0 &&
                              appElapsedSeconds() - updateList.handOverTime > handOverLimit) {
        // Its device went, or never let its update start: the run ends instead of waiting on.
        KS_LOG_I("The device handed over was not updated in time");
        // Goes through the same callback as a real end, so the page and the list learn of it in
        // the usual way.
        callbackFinishUpdate(utils::buildFailedText("Error, the device is not there", "Connect it and update it again."),
                             true);
    }
    // The time runs from afterBootloader(). Until it is over the prop may still come back by
    // itself.
    if (status == BootloaderUploaded && appElapsedSeconds() - getBootloaderDoneTime() > restartTimeout)
        showRestartInstructions();
    // RestartDevice is accepted too: a prop that returns only after the instructions were shown
    // still goes on with its update.
    if ((status == BootloaderUploaded || status == RestartDevice) && isResetAfterBootloader())
        resumeAfterBootloader();
    if (status == OtaUpdate)
        stepOta();
    if (status == Updating && selection == fwkind::zpoi)
        stepZpoiRestart();
    // The run's row waits for its prop only while the run goes on.
    if (status != Updating && !zpoiRestart.isWaiting())
        if (const auto row = std::exchange(zpoiRunRow, {}).lock())
            row->endRun();
    // A run that ended without its report (stopped before the prop's boot loader came) leaves
    // nothing to wait for, and its device is let go.
    if (status == Start)
        zpoiRestart.clear();
}

// Waits for a pixel prop that took its firmware to come back, and ends the run when zpoiRestart
// has reached a verdict. Without the run's row no candidate can be judged, and each gets
// CannotTell.
void UpdateFwManager::stepZpoiRestart()
{
    const auto row = zpoiRunRow.lock();
    auto outcome = zpoiRestart.check(deviceList->getZpoiDevices(), appElapsedSeconds(),
                                     [&](const std::shared_ptr<ZpoiDevice>& candidate) {
                                         return row ? updateList.judgeReturn(*row, candidate) : PropReturn::CannotTell;
                                     });
    if (!outcome.ended)
        return;
    // Its row follows the prop back before it tells the end: the list may not have seen the
    // prop yet in this frame, or not known it for the updated one.
    if (outcome.device)
        updateList.zpoiBack(outcome.device);
    // This mark and the next go on rows found by their updating state, so they must be set before
    // finishUpdate() reports the end to the list.
    if (outcome.unsure)
        for (const auto& entry : updateList.getZpois())
            if (entry->getState() == updstate::updating)
                entry->setReturnUnsure();
    if (outcome.late)
        for (const auto& entry : updateList.getZpois())
            if (entry->getState() == updstate::updating)
                entry->awaitLateReturn(outcome.awaited);
    // On success finishUpdate() asks zpoiRestart.begin() again, which must now answer false for
    // the run to reach FinishedOk.
    markZpoiRestarting(false);
    // The second half of the report the prop's procedure made: no end of its own.
    finishUpdate(std::move(outcome.text), outcome.error);
}

// To be called before the firmware goes to the prop, so that the wait knows which prop it is
// about. A version of nullopt means that none in particular is expected back. If the list has no
// row for the prop, the run goes on without one.
void UpdateFwManager::expectZpoiBack(const std::shared_ptr<ZpoiDevice>& zpoi, std::optional<float> version)
{
    const auto row = updateList.rowOf(zpoi);
    if (row)
        row->beginRun(appElapsedSeconds());
    zpoiRunRow = row;
    zpoiRestart.expect(zpoi, version);
}

void UpdateFwManager::markZpoiRestarting(bool restarting)
{
    for (const auto& entry : updateList.getZpois())
        if (entry->getState() == updstate::updating)
            entry->setRestarting(restarting);
}

// Gets the remote ready to update a prop by radio. It is called on each step in
// HardwareInteraction, so it does nothing once a run is there, which a progress other than -1
// shows. The finish callback is handed over here and not at radioprop::start().
void UpdateFwManager::prepareSlaveRun(const std::shared_ptr<RemoteDevice>& remote, bool keepUid, const char* caller)
{
    if (radioprop::progress(*remote) != -1)
        return;
    remote->checkStatusTurnOfUpfw();
    // A remote that has not told its id yet is left for a later call.
    if (remote->getHexId().empty())
        return;
    updateList.registerForUpdater();
    updateList.setRadioRunRemote(remote);
    if (keepUid) {
        KS_LOG_I("FWMANAGER retry() getFwProgress() == -1");
        KS_LOG_I("FWMANAGER call: repareUpdateSlaveFw() ");
    } else {
        KS_LOG_I("FWMANAGER update() status: " << caller);
        KS_LOG_I("FWMANAGER getFwProgress() == -1, call: prepareUpdateSlaveFw()");
    }
    // keepUid is true only from retry(), which wants the same prop again instead of any that
    // answers.
    radioprop::prepare(*remote, callbackFinishUpdate, selection, keepUid);
}

// Notes the prop as unfinished until finishUpdate() sees it succeed. Without a valid uid nothing
// is noted, because the uid is what the entry is later removed by. The name stays empty for a prop
// the list does not know.
void UpdateFwManager::rememberRadioRun(const RemoteDevice& remote)
{
    const utils::HexUint uid = radioprop::heldUid(remote);
    if (uid.invalid)
        return;
    UnfinishedRadioProp prop;
    prop.uid = uid.value;
    prop.kind = selection;
    prop.remote = remote.getHexId();
    if (const auto entry = updateList.findSlave(uid))
        prop.name = entry->getName();
    updateList.unfinished->remember(prop);
}

// Leaves for FileSelection as soon as there is something to update: the device itself, or for
// radio props a remote that holds a prop.
void UpdateFwManager::stepHardwareInteraction(int kind)
{
    if (!isRadioPropKind(kind)) {
        if (hasOwnDevice(kind))
            status = FileSelection;
        return;
    }
    auto remote = slaveRemote();
    if (!remote)
        return;
    prepareSlaveRun(remote, false, "HardwareInteraction");
    if (radioprop::holdsProp(*remote)) {
        KS_LOG_I("FWMANAGER update() status: HardwareInteraction");
        KS_LOG_I("FWMANAGER slaveUid.found(), set status: FileSelection");
        status = FileSelection;
    }
}

// Outside a batch this only watches that the device stays and otherwise waits for the user to
// start. A batch starts by itself from the library. For the own devices it holds back while a
// question is open or a file is being read, or each call would start or ask once more.
void UpdateFwManager::stepFileSelection(int kind)
{
    const bool batch = updateList.startingPoint == UpdateList::StartingPoint::Batch;
    if (!isRadioPropKind(kind)) {
        if (!hasOwnDevice(kind))
            status = HardwareInteraction;
        else if (batch && !pendingFile && readingFile == 0)
            updateFirmware();
        return;
    }
    auto remote = slaveRemote();
    if (!remote) {
        status = HardwareInteraction;
        return;
    }
    if (!radioprop::holdsProp(*remote)) {
        KS_LOG_I("FWMANAGER update() status: FileSelection");
        KS_LOG_I("FWMANAGER slaveUid.empty(), set status: HardwareInteraction");
        status = HardwareInteraction;
        return;
    }
    if (batch) {
        KS_LOG_I("FWMANAGER isBatch, call: updateFirmware()");
        updateFirmware();
    }
}

// The status changes before the call, so an end reported from within it is not overwritten.
void UpdateFwManager::resumeAfterBootloader()
{
    if (auto remote = slaveRemote()) {
        status = Updating;
        radioprop::resumeAfterBootloader(*remote);
    }
}

// Second part of an rq1Light update: waits for the remote and the light, starts the upload once,
// then leaves the end to the upload. Before that start, a lost remote or a light away for too long
// ends the run as failed.
void UpdateFwManager::stepOta()
{
    auto [remote, slave] = updateList.getOtaTarget();
    const double now = appElapsedSeconds();
    if (!remote) {
        if (isOtaRemoteLost()) {
            KS_LOG_I("Ota update: the remote is gone");
            // Through the same report as the upload's own end.
            callbackFinishOtaUpdate(RemoteUploader::makeOtaFailedText("Error, remote is disconnected"), true);
        } else if (isOtaLightGone(now)) {
            KS_LOG_I("Ota update: the stage light is gone from its remote's group");
            callbackFinishOtaUpdate(
                RemoteUploader::makeOtaFailedText("Error, the RQ Light is no longer connected to the remote"), true);
        }
        // Neither limit is reached: the target may still turn up, so the next call looks again.
        return;
    }
    bool started = false;
    {
        std::lock_guard lock(textMutex);
        // Renewed on each call that finds the target, so isOtaLightGone() measures the time since
        // it was last seen and not since the run began.
        otaTargetSeen = now;
        started = otaStarted;
    }
    if (radioprop::isUpdateModeOn(*remote)) {
        KS_LOG_I("Wait for ota update");
        return;
    }
    // Started once: while the prop installs and is polled the file is no longer being written,
    // and a second start would be refused and end the run that goes on. The upload lets go of the
    // remote a moment before its end is reported, so its own flags would let a finished run start
    // over.
    if (started || remote->uploader->uploading || remote->uploader->otaUpdating || !slave)
        return;
    // Blocks the caller of update() for the length of the pause, once per run.
    std::this_thread::sleep_for(options.otaStartPause);
    KS_LOG_I("Ready to ota update");
    {
        // From here the upload reports the end, also when its remote goes.
        std::lock_guard lock(textMutex);
        otaStarted = true;
    }
    // Called without textMutex: finishOtaUpdate() locks it, and an end reported from within this
    // call would otherwise wait for itself.
    remote->uploader->updateOtaFirmwareFile(slave, callbackFinishOtaUpdate);
}

bool UpdateFwManager::isOtaLightGone(double now) const
{
    std::lock_guard lock(textMutex);
    return !otaStarted && now - otaTargetSeen > otaTargetLimit;
}

// Once the upload has started the answer is false, because the upload reports the loss itself and
// a second report would come on top.
bool UpdateFwManager::isOtaRemoteLost() const
{
    std::shared_ptr<RemoteDevice> remote;
    {
        std::lock_guard lock(textMutex);
        if (otaStarted)
            return false;
        // Only the pointer is copied under the lock; the remote is asked after it is released.
        remote = otaRemote.lock();
    }
    return !remote || remote->disconnected;
}

void UpdateFwManager::selectRemoteMenu()
{
    KS_LOG_I("Remote menu selected");
    status = RemoteMenu;
}

void UpdateFwManager::selectZpoiMenu()
{
    KS_LOG_I("ZPOI menu selected");
    status = ZpoiMenu;
}

void UpdateFwManager::selectRqMenu()
{
    KS_LOG_I("RQ menu selected");
    status = RqMenu;
}

// The kind goes in before the status, so that a step acting on HardwareInteraction works on the
// new kind.
void UpdateFwManager::selectKind(int kind, const char* logText)
{
    KS_LOG_I(logText);
    selection = kind;
    status = HardwareInteraction;
}

void UpdateFwManager::selectRemoteClassic() { selectKind(fwkind::remote, "RQ remote selected"); }
void UpdateFwManager::selectRemotePro() { selectKind(fwkind::remotePro, "RQ zuvevu Ziv selected"); }
void UpdateFwManager::selectRq1() { selectKind(fwkind::rq1, "RQ device selected"); }
void UpdateFwManager::selectRq1Cube() { selectKind(fwkind::rq1Cube, "RQ Cube device selected"); }
void UpdateFwManager::selectRq1Light() { selectKind(fwkind::rq1Light, "RQ Light device selected"); }
void UpdateFwManager::selectRq2() { selectKind(fwkind::rq2, "RQ2 device selected"); }
void UpdateFwManager::selectZpoiChip() { selectKind(fwkind::zpoi, "ZPOI chip selected"); }
void UpdateFwManager::selectZpoiRqChip() { selectKind(fwkind::rqZpoi, "ZPOI RQ chip selected"); }

// Starts from the library, whether by the user or from a batch's step. With no kind selected it
// reports a failure, which ends the run instead of leaving it waiting.
void UpdateFwManager::updateFirmware()
{
    const int kind = selection;
    if (!isKind(kind)) {
        callbackFinishUpdate(FormatedText{}.addText("ERROR Firmware file"), true);
        return;
    }
    startFromLibrary(kind);
}

// If the device is gone, each branch returns with the status unchanged and update() goes on
// waiting for it. With the device there, the status turns to Updating before the procedure is
// called.
void UpdateFwManager::startFromLibrary(int kind)
{
    const auto& library = *deviceList->firmwareConfig;
    if (kind == fwkind::remote) {
        auto remote = updateList.getRemoteForOwnUpdate();
        if (!remote)
            return;
        status = Updating;
        if (remote->getRemoteKind() == RemoteType::Classic)
            remote->updater->setUpdateFw(library.getRemoteFileData(), library.getRemoteFileName(), callbackFinishUpdate);
        else if (remote->getRemoteKind() == RemoteType::New)
            remote->updater->setUpdateFw(library.getNewRemoteFileData(), library.getNewRemoteFileName(),
                                         callbackFinishUpdate);
        return;
    }
    if (kind == fwkind::remotePro) {
        auto remote = updateList.getRemoteProForUpdate();
        if (!remote)
            return;
        status = Updating;
        remote->proUploader->updateFirmware(callbackFinishUpdate);
        return;
    }
    if (kind == fwkind::zpoi) {
        auto zpoi = updateList.getZpoiForUpdate();
        if (!zpoi)
            return;
        // Comes before expectZpoiBack(), since the version to wait for and the image both depend
        // on the generation.
        if (!zpoi->isIdentified()) {
            startUnidentifiedZpoi();
            return;
        }
        // Done once the prop is back with the library's version of its generation.
        const float latest = zpoi->getLatestFirmware().second;
        // A latest version of 0.0 means none is known and gives nullopt; 0.38 is passed on as it
        // is.
        expectZpoiBack(zpoi, latest > 0.0f ? std::optional<float>(latest) : std::nullopt);
        if (zpoi->isGeneration4()) {
            status = Updating;
            zpoi->setUpdateFw(library.getZpoiFileData(), library.getZpoiFileName(), callbackFinishUpdate);
        } else if (zpoi->isGeneration5()) {
            status = Updating;
            zpoi->setUpdateFw(library.getZpoi5FileData(), library.getZpoi5FileName(), callbackFinishUpdate);
        } else if (zpoi->isGeneration3()) {
            status = Updating;
            zpoi->setUpdateFw(library.getZpoi3FileData(), "zav-poi-0.38.hex", callbackFinishUpdate);
        }
        return;
    }
    auto remote = slaveRemote();
    if (!remote)
        return;
    status = Updating;
    KS_LOG_I("FWMANAGER updateFirmware() set status: Updating");
    KS_LOG_I("FWMANAGER call: updateAndCheckBootloader()");
    // Has to come before the start, as in retry(), or a run broken off early would leave no entry.
    rememberRadioRun(*remote);
    // This callback only tells that the boot loader is done. The end comes through the one given
    // to radioprop::prepare().
    radioprop::start(*remote, callbackAfterBootloader);
}

// Three ways out: no file chosen stops the run quietly, an unsuitable name or size ends it as
// failed, and otherwise the file is read and readEndsRun makes a later refusal end the run as
// well.
void UpdateFwManager::startUnidentifiedZpoi()
{
    // No image of the library is chosen for a model nobody knows: the user chooses the file.
    KS_LOG_I("Zpoi device did not tell its model, its firmware file is asked for");
    const std::filesystem::path path = options.openFile({}, fileFilters(fwkind::zpoi), chooserTitle(fwkind::zpoi));
    if (path.empty()) {
        KS_LOG_I("No firmware file chosen");
        stopUnidentifiedRun();
        return;
    }
    if (!acceptsFile(fwkind::zpoi, path)) {
        endRefusedRun("The device did not tell its model: choose its firmware file (a \"zav-poi\" file) to update "
                      "it.");
        return;
    }
    startFromFile(fwkind::zpoi, path);
    // A refused file starts nothing: the run ends, once, when the refusal comes.
    if (status == WrongFile)
        endRefusedRun(wrongFileReason);
    else if (readingFile != 0)
        readEndsRun = true;
}

// Goes back to Start without the finish callback, so the run is reported neither as done nor as
// failed.
void UpdateFwManager::stopUnidentifiedRun()
{
    dropFileRead();
    zpoiRestart.clear();
    updateList.abort();
    selection = -1;
    status = Start;
}

// Works on rows in the updating state, so the marks are set before the callback tells the list
// that the run has ended.
void UpdateFwManager::endRefusedRun(const std::string& reason)
{
    // Asking again at once would only offer the same choice.
    for (const auto& entry : updateList.getDevices())
        if (entry->getState() == updstate::updating) {
            entry->endAttempts();
            entry->setFileRefused(reason);
        }
    callbackFinishUpdate(utils::buildFailedText("Error, incorrect file selected.", reason), true);
}

// A radio prop updated from the library starts again at once, with its uid kept. The other cases
// go back to HardwareInteraction, and update() takes them on from there.
void UpdateFwManager::retry()
{
    KS_LOG_I("Retry");
    const int kind = selection;
    if (!isKind(kind))
        return;
    if (!isRadioPropKind(kind) || updateFromFile) {
        status = HardwareInteraction;
        return;
    }
    auto remote = slaveRemote();
    if (!remote) {
        status = HardwareInteraction;
        return;
    }
    prepareSlaveRun(remote, true, "retry");
    // A remote plugged in again holds no prop yet: its run searches, and the page waits for the
    // prop and then for Update, as at the first start. Going on to Updating would drop back to the
    // Update page once the search connects, mid-transfer, and its button would start a second
    // search beside the running one.
    if (!radioprop::holdsProp(*remote)) {
        KS_LOG_I("FWMANAGER retry() no device held, set status: HardwareInteraction");
        status = HardwareInteraction;
        return;
    }
    status = Updating;
    KS_LOG_I("FWMANAGER retry() set status: Updating");
    KS_LOG_I("FWMANAGER call: updateAndCheckBootloader() ");
    rememberRadioRun(*remote);
    radioprop::start(*remote, callbackAfterBootloader);
}

// Does not stop the worker. Its result still arrives, but takeFileRead() finds no matching id and
// throws it away.
void UpdateFwManager::dropFileRead()
{
    readingFile = 0;
    readEndsRun = false;
}

// What is undone depends on the kind: the remotes return to their menu and a zpoi goes to Start,
// whatever the status. A radio prop is given up only while waiting or after a failure, so a
// transfer in Updating goes on.
void UpdateFwManager::abort()
{
    KS_LOG_I("Abort");
    dropFileRead();
    const int kind = selection;
    if (!isKind(kind))
        return;
    if (kind == fwkind::remote || kind == fwkind::remotePro) {
        selection = -1;
        status = RemoteMenu;
        updateList.abort();
        return;
    }
    if (kind == fwkind::zpoi) {
        pendingFile.reset();
        zpoiRestart.clear();
        selection = -1;
        status = Start;
        updateList.abort();
        return;
    }
    const int now = status;
    if (now == HardwareInteraction || now == FileSelection) {
        auto remote = slaveRemote();
        // In a batch with its remote still there, the run belongs to the list, and closing the
        // dialog must not end it.
        if (remote && updateList.startingPoint == UpdateList::StartingPoint::Batch)
            return;
        if (remote) {
            // The remote is released before the list is told, and only if there is one; the
            // selection is cleared either way.
            radioprop::end(*remote, false);
            updateList.abort();
        }
        selection = -1;
        status = Start;
        return;
    }
    if (now == FinishedError) {
        // A run that failed may still hold the remote's update mode and queue lock: end it.
        if (auto remote = slaveRemote(); remote && radioprop::progress(*remote) != -1)
            radioprop::end(*remote, false);
        selection = -1;
        status = Start;
    }
}

// Leads back to the menu the kind was chosen from. The kind is read before selection is cleared at
// the end.
void UpdateFwManager::done()
{
    KS_LOG_I("Done");
    pendingFile.reset();
    dropFileRead();
    updateList.resetUpdaters();
    const int kind = selection;
    // The ranges below rest on the numeric order of the fwkind constants: a kind numbered between
    // two bounds goes to that menu, so renumbering them changes where the user lands. -1 fits none
    // and gives Start.
    if (kind == fwkind::remote || kind == fwkind::remotePro)
        status = RemoteMenu;
    else if (kind >= fwkind::rq1 && kind <= fwkind::rq2)
        status = RqMenu;
    else if (kind >= fwkind::zpoi && kind <= fwkind::rqZpoi5)
        status = ZpoiMenu;
    else
        status = Start;
    selection = -1;
}

void UpdateFwManager::onDialogOpened() {}

void UpdateFwManager::onDialogClosed()
{
    const int now = status;
    // With nothing running, closing resets the page. The selection is then -1, so the abort()
    // below is skipped; it is meant for radio props still waiting, running or failed, and itself
    // decides what to end.
    if (now == Start || now == RemoteMenu || now == ZpoiMenu || now == RqMenu || now == FinishedOk) {
        status = Start;
        selection = -1;
    }
    if (isRadioPropKind(selection))
        abort();
}

// -1 means there is no progress to show: no update is running or its device is gone.
int UpdateFwManager::getProgress() const
{
    const int now = status;
    const int kind = selection;
    // Asked first, because the selection is still rq1Light during the OTA upload and would lead to
    // the progress of the radio transfer.
    if (now == OtaUpdate) {
        auto remote = updateList.getOtaRemote();
        return remote ? remote->uploader->getOtaProgress() : -1;
    }
    if (now != Updating || !isKind(kind))
        return -1;
    if (kind == fwkind::remote) {
        auto remote = updateList.getRemoteForOwnUpdate();
        return remote ? remote->updater->getFwProgress() : -1;
    }
    if (kind == fwkind::remotePro) {
        auto remote = updateList.getRemoteProForUpdate();
        return remote ? remote->proUploader->progress.load() : -1;
    }
    if (kind == fwkind::zpoi) {
        auto zpoi = updateList.getZpoiForUpdate();
        return zpoi ? zpoi->fwProgress.load() : -1;
    }
    auto remote = slaveRemote();
    return remote ? radioprop::progress(*remote) : -1;
}

// The text is rebuilt on each call, but true comes back only when the progress moved or
// textChanged was set. Calling it uses that signal up, so a second caller would not see the same
// change.
bool UpdateFwManager::updateInstructionText()
{
    instructionText = buildInstructionText();
    const int progress = getProgress();
    if (progress != lastProgress || textChanged) {
        lastProgress = progress;
        textChanged = false;
        return true;
    }
    return false;
}

// Decides in update() whether a run goes on after the boot loader; the prop must be held by the
// remote again and report ready.
bool UpdateFwManager::isResetAfterBootloader() const
{
    auto remote = slaveRemote();
    if (!remote || !radioprop::holdsProp(*remote))
        return false;
    return radioprop::readyAfterBootloader(*remote);
}

bool UpdateFwManager::isSlaveUidKnown() const
{
    auto remote = slaveRemote();
    return remote && radioprop::holdsProp(*remote);
}

void UpdateFwManager::setFinishText(FormatedText text)
{
    std::lock_guard lock(textMutex);
    finishText = std::move(text);
}

// Returns a copy made under the lock, so the caller may use it while a new report replaces the
// text.
FormatedText UpdateFwManager::getFinishText() const
{
    std::lock_guard lock(textMutex);
    return finishText;
}

double UpdateFwManager::getBootloaderDoneTime() const
{
    std::lock_guard lock(textMutex);
    return bootloaderDoneTime;
}

// Takes the report of the first or only transfer. An error goes straight to the end. A success may
// be held back: a zpoi keeps Updating until stepZpoiRestart() calls here again, and an rq1Light
// moves to OtaUpdate if there is a remote for it.
void UpdateFwManager::finishUpdate(FormatedText text, bool error)
{
    // The radio chip took its whole image: nothing is left half written.
    if (!error && isRadioPropKind(selection))
        if (const auto remote = slaveRemote(); remote && radioprop::holdsProp(*remote))
            updateList.unfinished->forget(radioprop::heldUid(*remote).value);
    // A pixel prop that took its firmware is done once it has come back with it.
    if (!error && selection == fwkind::zpoi &&
        zpoiRestart.begin(text, deviceList->getZpoiDevices(), appElapsedSeconds())) {
        markZpoiRestarting(true);
        return;
    }
    if (!error && selection == fwkind::rq1Light) {
        if (auto remote = updateList.getOtaRemote()) {
            {
                // All three are reset before the status changes: a true otaStarted left from an
                // earlier run would keep stepOta() from starting this upload.
                std::lock_guard lock(textMutex);
                otaRemote = remote;
                otaStarted = false;
                otaTargetSeen = appElapsedSeconds();
            }
            status = OtaUpdate;
            return;
        }
    }
    // The page reads the text once it sees the status: the text goes first.
    setFinishText(text);
    status = error ? FinishedError : FinishedOk;
    updateList.setEnd(std::move(text), error);
}

// Separate from finishUpdate(), which would take a success with rq1Light still selected as the cue
// to start the OTA upload again.
void UpdateFwManager::finishOtaUpdate(FormatedText text, bool error)
{
    setFinishText(text);
    status = error ? FinishedError : FinishedOk;
    updateList.setEnd(std::move(text), error);
}

void UpdateFwManager::afterBootloader()
{
    {
        std::lock_guard lock(textMutex);
        // Time and text are set before the status. With the time of an earlier run still in place,
        // update() could find restartTimeout already over and show the restart instructions at
        // once.
        bootloaderDoneTime = appElapsedSeconds();
        finishText = buildSuccessText("The upload of the new bootloader has been finished!",
                                      "Please wait, the device is being prepared.\nConnecting in progress...");
    }
    status = BootloaderUploaded;
}

// Preselects the device of the handle in the list: a zpoi or a remote in USB mode, a slave in
// radio mode, tried in that order.
void UpdateFwManager::setUpdateFromServiceDialog(const std::shared_ptr<DeviceHandle>& handle)
{
    if (!handle) {
        KS_LOG_I("Device handle not found");
    } else if (auto zpoi = handle->getZpoiDevice()) {
        updateList.setMode(UpdateList::modeUsb);
        updateList.selectZpoiForUpdate(zpoi->getName());
        KS_LOG_I("Service update zpoi");
    } else if (auto remote = handle->getMasterRemote()) {
        updateList.setMode(UpdateList::modeUsb);
        updateList.selectRemoteForUpdate(remote->getName());
        KS_LOG_I("Service update remote");
    } else if (auto slave = handle->getSlaveDevice()) {
        updateList.setMode(UpdateList::modeRadio);
        updateList.selectSlaveForUpdate(slave->getUid());
        KS_LOG_I("Service update slave");
    } else {
        KS_LOG_I("Legacy update");
    }
    // Posted in each case, also without a handle or a known device; the page then opens with
    // nothing preselected from here.
    postAction(action::OpenBatchFirmwareUpdate);
}

} // namespace ks
