#include "project/ProjectTree.h"

#include "core/AppClock.h"
#include "core/SettingsValues.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "media/MediaPlayback.h"
#include "model/TrackList.h"
#include "files/FileUtils.h"
#include "project/ArchiveExtract.h"
#include "props/PreviewSettings.h"
#include "ui/ColorHistory.h"
#include "ui/FavoriteColors.h"
#include "utils/RunJobs.h"
#include "utils/SafeGet.h"
#include "utils/Text.h"

#include "fw/Image.h"
#include "fw/Log.h"
#include "fw/RegularFile.h"
#include "fw/SafeFile.h"
#include "zip/ZipReader.h"
#include "zip/ZipWriter.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <typeinfo>

namespace fs = std::filesystem;

namespace ks {
namespace {

std::string errorForm(const std::string& sentence, const std::exception& e)
{
    return sentence + ", exception type: " + utils::demangle(typeid(e).name()) + ", what: " + e.what();
}

// What stopped a save, as the user reads it: what could not be done, where, and the system's
// reason ("Permission denied", "No space left on device").
[[noreturn]] void failSave(const std::string& what, const fs::path& where, std::error_code reason)
{
    std::string text = what + " " + where.string();
    if (reason)
        text += ": " + reason.message();
    throw std::runtime_error(text);
}

// The archive is built in the temporary folder: what cannot be written there names that folder,
// which may be full while the show's folder has room.
constexpr const char* cantWriteTemporary = "can't write to the temporary folder";

// A folder under the run's temporary folder that no other save, reset or open uses.
fs::path makePrivateFolder()
{
    static std::atomic<unsigned long> counter{0};
    fs::path base = globTmpDir.empty() ? fs::temp_directory_path() : globTmpDir;
    for (;;) {
        fs::path folder = base / ("save-" + std::to_string(counter.fetch_add(1)));
        std::error_code ec;
        if (fs::create_directories(folder, ec))
            return folder;
        if (ec)
            failSave(cantWriteTemporary, base, ec);
    }
}

// What a save cannot read, with the reason the reader gave ("not a regular file", "Permission
// denied"). Every file is opened as a regular file is: a FIFO put where the music or a picture
// was is refused at once, where a plain open would wait for a writer for good.
[[noreturn]] void failRead(const fs::path& file, const std::string& reason)
{
    throw std::runtime_error("can't read " + file.string() + (reason.empty() ? std::string() : ": " + reason));
}

void addFileEntry(ZipWriter& zip, const std::string& name, const fs::path& file, const fs::path& shown)
{
    fw::RegularFileStream in(file);
    if (!in.isOpen())
        failRead(file, in.error());
    if (!zip.addEntry(name.c_str()))
        failSave(cantWriteTemporary, shown, zip.error());
    zip.writeEntry(in);
    if (in.bad())
        failRead(file, in.error());
    zip.closeEntry();
    if (zip.failed())
        failSave(cantWriteTemporary, shown, zip.error());
}

// Deflates the files on several threads at once and adds them in order: deflating the pictures is
// most of a save's time. Throws when a file cannot be read or an entry not written.
void addDeflatedEntries(ZipWriter& zip, const std::vector<std::pair<std::string, fs::path>>& entries,
                        const fs::path& shown)
{
    std::vector<ZipWriter::Deflated> deflated(entries.size());
    // The reader's reason for each file that could not be read.
    std::vector<std::string> why(entries.size());
    utils::runJobs(
        entries.size(), utils::jobWorkers(),
        [&](const utils::Job& job) {
            fw::RegularFileStream in(entries[job.index].second);
            if (in.isOpen())
                deflated[job.index] = ZipWriter::deflate(in);
            if (!deflated[job.index].ok)
                why[job.index] = in.error();
        },
        [&](size_t i) {
            const auto& [name, file] = entries[i];
            if (!deflated[i].ok)
                failRead(file, why[i]);
            if (!zip.addDeflatedEntry(name.c_str(), deflated[i]))
                failSave(cantWriteTemporary, shown, zip.error());
            deflated[i] = {};
            return true;
        });
}

} // namespace

ProjectTree::ProjectTree(std::shared_ptr<TrackList> trackList, std::shared_ptr<MediaPlayback> mediaPlayback,
                         std::shared_ptr<PreviewSettings> previewSettings)
    : ProjectTree(std::move(trackList), std::move(mediaPlayback), std::move(previewSettings), Options())
{
}

ProjectTree::ProjectTree(std::shared_ptr<TrackList> trackList, std::shared_ptr<MediaPlayback> mediaPlayback,
                         std::shared_ptr<PreviewSettings> previewSettings, Options options)
    : trackList(std::move(trackList)), mediaPlayback(std::move(mediaPlayback)),
      previewSettings(std::move(previewSettings)), options(std::move(options))
{
    if (this->options.runId.empty())
        this->options.runId = utils::randomString(10);
    KS_LOG_I("project tree setup ");
}

ProjectTree::~ProjectTree()
{
    stopOpenWorker();
    joinSaveThreads();
}

void ProjectTree::joinSaveThreads()
{
    std::vector<std::shared_ptr<std::thread>> threads;
    {
        std::lock_guard lock(fileRegistryMutex);
        threads = saveThreads;
    }
    for (auto& t : threads)
        if (t->joinable())
            t->join();
}

void ProjectTree::postCompletion(std::function<void()> callback)
{
    std::lock_guard lock(completionMutex);
    completions.push_back(std::move(callback));
}

void ProjectTree::postSaveEnd(std::function<void()> callback)
{
    std::lock_guard lock(completionMutex);
    saveEnds.push_back(std::move(callback));
}

void ProjectTree::finishSaves()
{
    if (runningSaves > 0)
        KS_LOG_I("Waiting for the running saves to end");
    joinSaveThreads();
    runSaveEnds();
}

void ProjectTree::runSaveEnds()
{
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(completionMutex);
        ready.swap(saveEnds);
    }
    for (auto& callback : ready)
        callback();
}

void ProjectTree::update()
{
    if (fileRegistryMutex.try_lock()) {
        if (runningSaves == 0) {
            for (auto& t : saveThreads)
                if (t->joinable())
                    t->join(); // finished: joining does not wait
            saveThreads.clear();
        }
        fileRegistryMutex.unlock();
    }

    runCompletions();
    presentNewerVersionWarnings();
    // A frame was drawn under the dialog of the load that ended: the show is on screen whole.
    closeFinishedDialog();
    if (afterSaves)
        runWhenSavesEnded();
    // A frame after the load's end: what that end posted (the undo of a cancel) has run.
    // One at a time: an action that starts a load makes the rest wait for that one.
    while (!loadRunning && !afterSaves && !afterLoad.empty()) {
        auto action = std::move(afterLoad.front());
        afterLoad.erase(afterLoad.begin());
        action();
    }

    int state = 0;
    {
        std::lock_guard lock(loadControl->mutex);
        if (loadControl->state == 1 || loadControl->state == 4) {
            loadControl->frames = (loadControl->frames + 1) % 30;
            if (loadControl->frames == 0)
                loadControl->dots = (loadControl->dots + 1) % 4;
        } else {
            loadControl->dots = 0;
            loadControl->frames = 0;
        }
        state = loadControl->state;
    }
    if (state == 7)
        finishOpen();
    else if (state == 6)
        finishImport();
    else if (state == 5)
        finishCancel();
    // The show waiting for the saves is about to be given up: no autosave holds up its end.
    if (loadRunning || afterSaves)
        return;
    applyAutosaveRule();
}

void ProjectTree::runCompletions()
{
    // What the saves finished with comes first: a save's "Saved" belongs to the show it saved.
    runSaveEnds();
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(completionMutex);
        ready.swap(completions);
    }
    for (auto& callback : ready)
        callback();
}

void ProjectTree::lockFile(const fs::path& path)
{
    std::mutex* m = nullptr;
    {
        std::lock_guard lock(fileRegistryMutex);
        auto& slot = fileMutexes[path];
        if (!slot)
            slot = std::make_unique<std::mutex>();
        m = slot.get();
        ++fileUseCounts[path];
    }
    m->lock();
}

void ProjectTree::unlockFile(const fs::path& path)
{
    std::mutex* m = nullptr;
    {
        std::lock_guard lock(fileRegistryMutex);
        --fileUseCounts[path];
        m = fileMutexes[path].get();
    }
    m->unlock();
}

bool ProjectTree::isFileBusy(const fs::path& path)
{
    std::lock_guard lock(fileRegistryMutex);
    return fileUseCounts[path] > 0;
}

bool ProjectTree::saveProject(const fs::path& path, SaveSettled settled, std::shared_ptr<KnownFile> known)
{
    // The file holds the show of this moment: an edit made while the save runs stays unsaved.
    const std::uint64_t point = options.savePoint();
    const std::uint64_t mark = options.changeMark();
    // The same show is being copied there already.
    if (isFileBusy(path)) {
        const auto started = startedMarks.find(path);
        if (options.getChangeCount() == 0 || (started != startedMarks.end() && started->second == mark))
            return false;
    }
    startedMarks[path] = mark;
    lastSaveTime = appElapsedSeconds();
    pushStatusMessage("Saving...", false);
    auto onDone = [path, point, startedAt = lastSaveTime, reached = options.saveReached] {
        projectUntitled = false;
        if (reached(point, startedAt))
            projectSaved = true;
        else
            KS_LOG_I("Saved " << path.string() << "; the show changed since, it stays unsaved");
        composeWindowTitle();
        pushStatusMessage("Saved " + utils::replaceNonAscii(path.filename(), '?'), true);
    };
    return startSaveThread(path, std::move(onDone), {}, options.runId, std::move(settled), std::move(known));
}

bool ProjectTree::startSaveThread(const fs::path& path, std::function<void()> onDone, const std::string& autosaveSource,
                                  const std::string& run, SaveSettled settled, std::shared_ptr<KnownFile> known)
{
    ++runningSaves;
    // Taken before the snapshot: a later ticket holds a later show.
    const std::uint64_t ticket = known ? known->startSave() : 0;
    // The changes the snapshot holds stay counted until the file holds them.
    const std::uint64_t mark = options.changeMark();
    const auto markAt = runningMarks.insert(mark);
    auto kept = [this, mark, onDone = std::move(onDone)] {
        options.changesKept(mark);
        if (onDone)
            onDone();
    };
    auto ended = [this, mark, settled = std::move(settled)](const SaveEnd& end) {
        if (const auto at = runningMarks.find(mark); at != runningMarks.end())
            runningMarks.erase(at);
        if (settled)
            settled(end);
    };
    try {
        ProjectData snapshot = getProjectData();
        snapshot.note.source = autosaveSource;
        snapshot.note.run = run;
        auto thread = std::make_shared<std::thread>([this, path, kept, ended, known, ticket, data = std::move(snapshot)] {
            tSaveProject(path, data, kept, known, ticket, ended);
        });
        std::lock_guard lock(fileRegistryMutex);
        saveThreads.push_back(std::move(thread));
        return true;
    } catch (const std::exception& e) {
        // No thread runs: nothing else would count this save down.
        runningMarks.erase(markAt);
        --runningSaves;
        if (known)
            known->endSave();
        KS_LOG_E(errorForm("File not saved, exception while starting the save.", e));
        pushStatusMessage("Error: Project not saved", true);
        return false;
    }
}

bool ProjectTree::tSaveProject(const fs::path& target, const ProjectData& data, std::function<void()> onDone,
                               std::shared_ptr<KnownFile> known, std::uint64_t ticket, SaveSettled settled)
{
    ++buildingSaves;
    bool built = false;
    fs::path folder;
    fs::path archive;
    // What stopped the save, for the status line as for the log.
    std::string failure;
    try {
        folder = makePrivateFolder();
        archive = folder / target.filename();
        buildArchive(archive, folder, data, target);
        built = true;
    } catch (const std::exception& e) {
        failure = e.what();
        KS_LOG_E(errorForm("File not saved, exception while building the archive.", e));
    }
    --buildingSaves;

    bool copied = false;
    SaveEnd told;
    if (built) {
        std::error_code ec;
        std::error_code linkError;
        lockFile(target);
        // The copy beside the target may take long (a large show, a USB stick): the target is
        // looked at again only once it is done, under the lock of every copy, just before the rename.
        fw::StagedReplace replace;
        if (replace.stage(archive, target, &ec)) {
            if (options.beforeReplace)
                options.beforeReplace(target);
            const auto mayReplace = [&] {
                // Looked at under the lock, as it is when it would be replaced.
                if (isWriteProtected(replace.target())) {
                    told.refused = utils::replaceNonAscii(target.filename(), '?') + " is read-only";
                    return false;
                }
                if (!known)
                    return true;
                const KnownFile::Verdict verdict = known->judge(ticket, fileStampOf(target));
                told.superseded = verdict == KnownFile::Verdict::Superseded;
                told.changedOnDisk = verdict == KnownFile::Verdict::Changed;
                return verdict == KnownFile::Verdict::Replace;
            };
            const auto replaced = [&] {
                told.written = fileStampOf(target);
                if (known)
                    known->written(ticket, told.written);
            };
            copied = replace.commit(mayReplace, replaced, &ec);
        } else if (ec == std::errc::no_such_file_or_directory && fs::is_symlink(fs::symlink_status(target, linkError))) {
            told.refused = utils::replaceNonAscii(target.filename(), '?') + " is a link to a folder that is not there";
        }
        unlockFile(target);
        if (!told.refused.empty()) {
            failure = told.refused;
            KS_LOG_W("File not saved: " << failure);
        } else if (told.changedOnDisk) {
            failure = utils::replaceNonAscii(target.filename(), '?') + " changed on disk since it was opened or saved here";
            KS_LOG_W("File not saved: " << failure);
        } else if (told.superseded) {
            KS_LOG_I("File not saved, a later save of this show wrote it: " << target.string());
        } else if (!copied) {
            failure = "can't write to " + target.parent_path().string() + (ec ? ": " + ec.message() : std::string());
            KS_LOG_E("File not saved, exception during copy., exception type: std::filesystem::filesystem_error, what: "
                     << failure);
        }
    }
    if (!folder.empty()) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    if (copied)
        ++keptSaves;
    if (copied && onDone)
        postSaveEnd(std::move(onDone));
    if (copied && workKeptCallback)
        postSaveEnd(workKeptCallback);
    if (!copied && !told.superseded)
        pushStatusMessage("Error: Project not saved: " + utils::replaceNonAscii(failure, '?'), true);
    // Told before the save stops counting: whoever waits for the saves to end finds it told.
    if (known)
        known->endSave();
    if (settled)
        postSaveEnd([settled = std::move(settled), told] { settled(told); });
    --runningSaves;
    return copied;
}

void ProjectTree::buildArchive(const fs::path& archive, const fs::path& folder, const ProjectData& data,
                               const fs::path& target)
{
    // The archive is built in a private folder inside the temporary one; that is the place a
    // failure to write names.
    const fs::path shown = folder.parent_path();
    fs::path doc = folder / "project.ks3";
    std::error_code ec;
    if (!writeProjectJson(doc, data, &ec))
        failSave(cantWriteTemporary, shown, ec);
    ZipWriter zip;
    if (!zip.open(archive.string()))
        failSave(cantWriteTemporary, shown, zip.error());
    addFileEntry(zip, utils::replaceNonAscii(doc.filename(), '_'), doc, shown);
    {
        std::istringstream note(saveNoteText(data.note));
        if (!zip.addEntry(saveNoteEntry))
            failSave(cantWriteTemporary, shown, zip.error());
        zip.writeEntry(note);
        zip.closeEntry();
        if (zip.failed())
            failSave(cantWriteTemporary, shown, zip.error());
    }
    if (!data.musicPath.empty())
        addFileEntry(zip, data.musicName, data.musicPath, shown);
    ZipReader replaced;
    int kept = 0;
    std::vector<std::pair<std::string, fs::path>> pictures;
    for (const Image& image : data.images) {
        fs::path file = image.path;
        const std::string entry = "images/" + image.path.filename().string();
        if (!fs::exists(file) && image.placeholder) {
            // A picture that was missing is never stored as the placeholder's pixels: the file
            // being replaced may still hold it; otherwise the entry stays out, and the picture
            // comes back once an archive holds it again.
            if (!replaced.isOpen() && fs::exists(target))
                replaced.open(target.string());
            const fs::path copy = folder / ("kept-" + std::to_string(kept++));
            if (replaced.isOpen() && extractEntry(replaced, entry, copy)) {
                pictures.emplace_back(entry, copy);
            } else {
                KS_LOG_W("Missing picture not saved: " << utils::replaceNonAscii(image.path.filename(), '?'));
            }
            continue;
        }
        if (!fs::exists(file)) {
            // Encoded here, from the snapshot: the shared images folder belongs to the show.
            if (!image.surface)
                throw std::runtime_error("No picture for " + file.string());
            file = folder / "images" / image.path.filename();
            if (!fw::writeFileSafely(file, fw::encodeImage(*image.surface, file.extension().string()), &ec))
                failSave(cantWriteTemporary, shown, ec);
        }
        pictures.emplace_back(entry, file);
    }
    addDeflatedEntries(zip, pictures, shown);
    zip.close();
    if (zip.failed())
        failSave(cantWriteTemporary, shown, zip.error());
}

bool ProjectTree::writeProjectJson(const fs::path& path, const ProjectData& data, std::error_code* error)
{
    if (path.empty()) {
        pushStatusMessage("Export canceled", false);
        return false;
    }
    fs::path file = path;
    if (file.extension() != ".ks3")
        file.replace_extension("ks3");
    return fw::writeFileSafely(file, projectToJson(data).serialize(), error);
}

void ProjectTree::saveWithDialog()
{
    fs::path path = options.chooseSavePath(fs::current_path(), {"ks3"});
    ProjectData data = getProjectData();
    if (writeProjectJson(path, data)) {
        fs::path file = path;
        if (file.extension() != ".ks3")
            file.replace_extension("ks3");
        pushStatusMessage("Saved " + utils::replaceNonAscii(file.filename(), '_'), false);
    } else if (!path.empty()) {
        pushStatusMessage("Error: Project not saved", false);
    }
}

ProjectData ProjectTree::getProjectData()
{
    ProjectData data;
    data.note.takenMs = saveNoteNow();
    data.start = showStartTime;
    data.end = showEndTime;
    data.repeat = isRepeat;
    data.realtimePreview = realtimeDisplay;
    data.discreteColors = discreteColors;
    data.markers = timeMarkers;
    data.library = libraryDir.string();
    if (mediaPlayback) {
        Waveform& music = mediaPlayback->getAudioPlayer();
        const fs::path file = mediaPlayback->musicFile();
        if (!file.empty()) {
            if (fs::exists(file)) {
                data.musicPath = file;
                data.musicName = utils::replaceNonAscii(file.filename(), '_');
                data.audioOffset = music.offset;
                data.audioScale = music.scale;
                data.audioVolume = music.volume;
                data.audioMute = music.mute;
            } else {
                pushStatusMessage("Music file doesn't exist.", false);
                KS_LOG_I("Music file doesn't exist: " << file.string());
            }
        }
        VideoPlayer& video = mediaPlayback->getVideoPlayer();
        const fs::path videoFile = mediaPlayback->videoFile();
        if (!videoFile.empty()) {
            if (fs::exists(videoFile)) {
                data.videoPath = fs::absolute(videoFile);
                data.videoOffset = video.offset;
                data.videoScale = video.scale;
                data.videoVolume = video.volume;
                data.videoMute = video.mute;
            } else {
                pushStatusMessage("Video file doesn't exist.", false);
                KS_LOG_I("Video file doesn't exist: " << videoFile.string());
            }
        }
    }
    if (trackList) {
        for (const auto& group : trackList->getGroups(true))
            data.groups.push_back(group->clone());
        data.images = trackList->imageBuffer.getRecords();
        data.filters = trackList->getFilterData();
        data.fixedTrackOrder = trackList->fixedTrackOrder;
        data.viewItems = trackList->getTrackViewUiParams();
    }
    data.customDevice = DeviceConfig::getCustomPreset();

    data.trackViewActive = globTrackView;
    data.trackViewOption = globTrackViewOption;
    data.libraryContent = libraryContent;
    if (previewSettings) {
        const PreviewSettings& p = *previewSettings;
        data.preview = {p.previewMode,        p.previewPoiRpm,      p.previewHoopRpm,    p.previewClubRpm,
                        p.previewBuugengRpm,  p.previewFanRpm,      p.previewWandRpm,    p.previewWheelRpm,
                        p.previewStaffRpm,    p.previewDragonRpm,   p.previewFlipBuugeng, p.previewFlipClub,
                        p.previewPlay,        p.displayVideo};
    }
    data.colorHistory = ColorHistory::get()->save();
    FavoriteColors::get()->save(data.favoriteColors);
    return data;
}

ProjectTree::ScopedProjectLock::ScopedProjectLock(std::shared_ptr<ProjectTree> treeRef) : tree(std::move(treeRef))
{
    if (!tree)
        return;
    int state = 0;
    {
        std::lock_guard lock(tree->loadControl->mutex);
        state = tree->loadControl->state;
    }
    if (state != 0) {
        tree->projectMutex.lock();
        locked = true;
    }
}

ProjectTree::ScopedProjectLock::~ScopedProjectLock()
{
    if (locked)
        tree->projectMutex.unlock();
}

} // namespace ks
