// The update from a firmware file the user chooses: the dialog's filter and title, the name markers
// that tell the file suits the selected kind, the check of a pixel prop's file against the prop
// and the question before it is written, and the start of the kind's procedure with its text.
#include "firmware/UpdateFwManager.h"

#include "comm/FirmwareImage.h"
#include "comm/FirmwareKinds.h"
#include "comm/remote/RemoteDevice.h"
#include "comm/remote/RemoteProUploader.h"
#include "comm/remote/RemoteUpdater.h"
#include "comm/zpoi/ZpoiDevice.h"
#include "firmware/RadioPropRun.h"
#include "fw/Log.h"
#include "fw/RegularFile.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

namespace ks {

namespace fs = std::filesystem;

// The markers are case-sensitive substrings that may stand anywhere in the file name, and one hit
// is enough: for zpoi "zav-poi-0.38.hex" fits, "ZAV-POI.hex" does not. A kind outside the cases
// gets an empty list, so acceptsFile() turns down whatever name it is given.
std::vector<std::string> UpdateFwManager::fileMarkers(int kind)
{
    switch (kind) {
    case fwkind::remote:
        return {"REMOTE", "ctrl-app", "remote-app-", "ctrl2-app-"};
    case fwkind::remotePro:
        return {"rqremotepro_", "lorvane-app-", "lorvane-zizovi-"};
    case fwkind::rq1:
    case fwkind::rq1nRF52:
    case fwkind::rq1Cube:
    case fwkind::rq1Light:
        return {"rq1_slave-", "rq1-app-", "rq1-zizovi-", "rq1nRF52",
                "rq1-twin_",  "rq1-light_slave-", "rq1Stage52", "rq1light"};
    case fwkind::rq2:
        return {"rq2_slave-", "rq2-app-"};
    case fwkind::zpoi:
        return {"zav-poi"};
    case fwkind::rqZpoi:
    case fwkind::rqZpoi5:
        return {"ZPOI4", "rq1-zpoi_", "zpoi5-"};
    default:
        return {};
    }
}

// Extensions without their dot, as selectFile() and startUnidentifiedZpoi() hand them to the file
// dialog. They only narrow what the dialog offers; acceptsFile() does not compare against them.
std::vector<std::string> UpdateFwManager::fileFilters(int kind)
{
    if (kind == fwkind::remote)
        return {"qhex"};
    if (kind == fwkind::remotePro)
        return {"qhex", "fwu"};
    if (kind == fwkind::zpoi)
        return {"hex"};
    if (isRadioPropKind(kind))
        return {"qbc"};
    return {"xyz"};
}

// Judges the name and the existence of the file, not its content: the size is checked in
// startFromFile() and a pixel prop's image in continueFromFile(). An empty path, which is what
// comes back when no file is chosen, fails at the first test.
bool UpdateFwManager::acceptsFile(int kind, const fs::path& path)
{
    if (path.empty() || !path.has_extension())
        return false;
    const std::string name = path.filename().string();
    KS_LOG_I("Selected firmware: " << name);
    const auto markers = fileMarkers(kind);
    const bool marked = std::any_of(markers.begin(), markers.end(),
                                    [&](const std::string& marker) { return name.find(marker) != std::string::npos; });
    // With an error_code a failing query does not throw: exists() answers false and the file is
    // refused.
    std::error_code error;
    return marked && fs::exists(path, error) && kind >= 0 && kind <= 9;
}

// A zpoi that has gone by now, or a kind none of the tests knows, falls through to the plain title
// at the end.
std::string UpdateFwManager::chooserTitle(int kind) const
{
    if (kind == fwkind::zpoi)
        if (const auto zpoi = updateList.getZpoiForUpdate())
            return "Firmware file for " + zpoi->getModelName();
    if (kind == fwkind::remote)
        return "Firmware file for the RQ remote";
    if (kind == fwkind::remotePro)
        return "Firmware file for the RQ zuvevu Ziv";
    if (isRadioPropKind(kind))
        return "Firmware file for the " + getDeviceNoun();
    return "Firmware file";
}

void UpdateFwManager::selectFile()
{
    KS_LOG_I("SelectFile");
    // Read once, so that filter, title, name check and start work on the same kind even if the
    // selection changes while the dialog is open.
    const int kind = selection;
    const fs::path path = options.openFile({}, fileFilters(kind), chooserTitle(kind));
    if (!acceptsFile(kind, path)) {
        refuseFile("");
        return;
    }
    startFromFile(kind, path);
}

// An empty reason is stored too, so that the reason of an earlier refusal does not stay behind. It
// is stored before the status because whoever sees WrongFile goes on to read it.
void UpdateFwManager::refuseFile(const std::string& reason)
{
    if (!reason.empty())
        KS_LOG_I("Firmware file refused: " << reason);
    wrongFileReason = reason;
    status = WrongFile;
}

namespace {

// "107.0 MB"
std::string megabytes(uintmax_t bytes)
{
    // The largest 64-bit size prints as "17592186044416.0 MB", 19 characters, so 32 leave room. A
    // file of 112197632 bytes gives 112197632 / 1048576 = 107.0.
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

} // namespace

// Takes a file whose name was accepted. If the device of the kind is gone, it returns with the
// status as it was, and update() decides how the run goes on. Otherwise the file is refused for
// its size at once or read on a worker, whose result takeFileRead() picks up.
void UpdateFwManager::startFromFile(int kind, const fs::path& path)
{
    if (kind == fwkind::remote ? !updateList.getRemoteForOwnUpdate()
        : kind == fwkind::remotePro ? !updateList.getRemoteProForUpdate()
        : kind == fwkind::zpoi      ? !updateList.getZpoiForUpdate()
                                    : !slaveRemote())
        return;
    // Refused before any of it is read: a file larger than its device's firmware can be is none.
    // The rest is read on a worker, which refuses anything but a regular file without waiting (a
    // FIFO would wait for a writer).
    const uint64_t limit = maxFirmwareFileBytes(kind, path);
    std::error_code sizeError;
    const uintmax_t size = fs::file_size(path, sizeError);
    // A file of exactly the limit passes. A size that cannot be told is no refusal here: the
    // worker opens the file and reports what is wrong with it.
    if (!sizeError && size > limit) {
        KS_LOG_I("Firmware file too large: " << size << " bytes");
        refuseFile(tooLargeReason(size, limit));
        return;
    }
    // The id ties the result to this choice. Choosing again raises it, and the older read no
    // longer matches readingFile, where 0 stands for no read awaited.
    const uint64_t id = ++lastReadId;
    readingFile = id;
    KS_LOG_I("Reading firmware file " << path.filename().string());
    // The worker captures no "this" and touches nothing of the manager but the shared list of
    // results, under its mutex. The limit goes along because the file may grow after its size was
    // asked.
    fileReaders.start([reads = fileReads, id, kind, path, limit](const std::stop_token&) {
        FileRead read;
        read.id = id;
        read.kind = kind;
        read.path = path;
        // A file that cannot be read whole is refused like a wrong one: a part of it would be
        // written to the device as if it were the firmware.
        try {
            read.outcome = fw::readRegularFile(path, read.text, read.error, limit);
            read.read = read.outcome == fw::ReadOutcome::Read;
            // Only a pixel prop's file is parsed, and here on the worker, so that update() does
            // not spend the time on it.
            if (read.read && kind == fwkind::zpoi)
                read.image = readFirmwareImage(read.text);
        } catch (const std::exception& e) {
            // Told as a file that could not be read: the run waiting for it goes on.
            read.read = false;
            read.outcome = fw::ReadOutcome::Failed;
            read.text.clear();
            read.error = e.what();
        }
        std::lock_guard lock(reads->mutex);
        reads->done.push_back(std::move(read));
    });
}

// The size is given when startFromFile() knows it and left out when the worker stopped at the
// limit. For 3145728 bytes against 2097152 the text says "it holds 3.0 MB, a firmware file for
// this device at most 2.0 MB."
std::string UpdateFwManager::tooLargeReason(std::optional<uintmax_t> size, uint64_t limit)
{
    return "The file is too large to be firmware: " + (size ? "it holds " + megabytes(*size) + ", " : std::string()) +
           "a firmware file for this device at most " + megabytes(limit) + ".";
}

// Called by update(), so whatever follows from a read happens there and not on the worker.
void UpdateFwManager::takeFileRead()
{
    std::vector<FileRead> done;
    {
        // The lock covers only the swap: a worker that finishes now need not wait while the
        // results are worked through.
        std::lock_guard lock(fileReads->mutex);
        done.swap(fileReads->done);
    }
    for (auto& read : done) {
        // A later choice, or the run's end, made it moot.
        if (read.id != readingFile)
            continue;
        readingFile = 0;
        // Taken and cleared in one step, also when the selection has changed below, so that the
        // mark cannot end a later run.
        const bool endsRun = std::exchange(readEndsRun, false);
        if (selection != read.kind)
            continue;
        continueFromFile(std::move(read));
        if (endsRun && status == WrongFile)
            endRefusedRun(wrongFileReason);
    }
}

// The device is looked up again, since it may have gone while the file was read; then the file is
// dropped without a word to the user.
void UpdateFwManager::continueFromFile(FileRead read)
{
    const int kind = read.kind;
    std::shared_ptr<RemoteDevice> remote;
    std::shared_ptr<ZpoiDevice> zpoi;
    if (kind == fwkind::remote)
        remote = updateList.getRemoteForOwnUpdate();
    else if (kind == fwkind::remotePro)
        remote = updateList.getRemoteProForUpdate();
    else if (kind == fwkind::zpoi)
        zpoi = updateList.getZpoiForUpdate();
    else
        remote = slaveRemote();
    if (!remote && !zpoi)
        return;
    if (!read.read) {
        KS_LOG_I("Firmware file not read: " << read.error);
        refuseFile(read.outcome == fw::ReadOutcome::NotRegular ? "The firmware file could not be read: it is not a "
                                                                  "regular file."
                   : read.outcome == fw::ReadOutcome::TooLarge
                       ? tooLargeReason(std::nullopt, maxFirmwareFileBytes(kind, read.path))
                       : "The firmware file could not be read.");
        return;
    }
    const std::string name = read.path.filename().string();
    if (zpoi) {
        // Its name proves nothing: what the content is built for must fit the prop.
        const FirmwareImage image = read.image ? *read.image : readFirmwareImage(read.text);
        KS_LOG_I("Firmware file " << name << ": " << image.describe());
        // -1 stands for a generation that is not known, either because the prop did not identify
        // itself or because it is none of the three.
        const int generation = !zpoi->isIdentified() ? -1
                               : zpoi->isGeneration5() ? 5
                               : zpoi->isGeneration4() ? 4
                               : zpoi->isGeneration3() ? 3
                                                       : -1;
        if (const std::string refusal = pixelPropRefusal(image, generation); !refusal.empty()) {
            refuseFile(refusal);
            return;
        }
        askToWrite(zpoi, std::move(read.text), name, image.describe());
        return;
    }
    // Set before the start: an end reported while the call below still runs would otherwise be
    // overwritten with Updating.
    status = Updating;
    if (kind == fwkind::remote) {
        remote->updater->setUpdateFw(read.text, name, callbackFinishUpdate);
    } else if (kind == fwkind::remotePro) {
        remote->proUploader->updateFirmwareFromContent(callbackFinishUpdate, read.path, std::move(read.text));
    } else {
        // Recorded before the first transfer, so that a run broken off leaves its entry.
        // finishUpdate() removes it on success.
        rememberRadioRun(*remote);
        radioprop::startFromFile(*remote, read.text, name);
    }
}

// Writes nothing to the prop: it parks the content with a question and goes to FileSelection.
// While pendingFile is set, update() neither starts a batch's own update of the prop nor lets the
// hand-over time out.
void UpdateFwManager::askToWrite(const std::shared_ptr<ZpoiDevice>& zpoi, std::string text, const std::string& name,
                                 const std::string& content)
{
    std::string prop = zpoi->getModelName();
    // The port tells apart props of the same model: "/dev/ttyACM0" adds " (ttyACM0)". It is left
    // out for a prop in its boot loader.
    if (!zpoi->isInBootLoader())
        prop += " (" + fs::path(zpoi->getPortName()).filename().string() + ")";
    PendingFile file;
    file.id = ++lastQuestionId;
    file.question = "Write \"" + name + "\" to " + prop + "?\n\n" +
                    (zpoi->isIdentified() ? "" : "The prop did not tell its model. ") + "The file holds " + content +
                    ".";
    file.name = name;
    file.text = std::move(text);
    file.device = zpoi;
    file.unidentified = !zpoi->isIdentified();
    KS_LOG_I("Asked before writing " << name << " to " << prop);
    pendingFile = std::move(file);
    status = FileSelection;
}

// The id has to come back with the answer, or answerFileQuestion() ignores it.
std::optional<UpdateFwManager::FileQuestion> UpdateFwManager::getFileQuestion() const
{
    if (!pendingFile)
        return std::nullopt;
    return FileQuestion{pendingFile->id, pendingFile->question};
}

// An answer counts only for the question that is still open; one to a question since replaced or
// withdrawn does nothing.
void UpdateFwManager::answerFileQuestion(uint64_t id, bool write)
{
    if (!pendingFile || pendingFile->id != id)
        return;
    // Taken out before anything is done with it, so that a second answer to the same question
    // finds none.
    PendingFile file = std::move(*pendingFile);
    pendingFile.reset();
    if (!write) {
        KS_LOG_I("Firmware file not written: " << file.name);
        // Without a model there is no library image to fall back on, so declining ends that run.
        // For an identified prop the status stays and another choice is possible.
        if (file.unidentified)
            stopUnidentifiedRun();
        return;
    }
    const auto zpoi = file.device.lock();
    // WrongFile is let through below because refusing a later file leaves the open question in
    // place.
    const int now = status;
    // The run may have ended meanwhile, or another prop be the one to update now.
    if (!zpoi || zpoi != updateList.getZpoiForUpdate() || selection != fwkind::zpoi ||
        (now != FileSelection && now != WrongFile)) {
        KS_LOG_I("The prop asked about is no longer the one to update: " << file.name << " not written");
        return;
    }
    KS_LOG_I("Firmware file confirmed: " << file.name);
    // A chosen file has no library version to compare with, so none is given.
    expectZpoiBack(zpoi, std::nullopt);
    status = Updating;
    zpoi->setUpdateFw(file.text, file.name, callbackFinishUpdate);
}

} // namespace ks
