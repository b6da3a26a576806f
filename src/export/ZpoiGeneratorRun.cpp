// Starting generations on the main thread and running them on their workers.
#include "export/ZpoiGenerator.h"

#include "core/Developer.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "formats/DataCache.h"
#include "formats/DataCacheList.h"
#include "formats/ZpoiCompiler.h"
#include "fw/Log.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "utils/Text.h"
#include "utils/Thread.h"
#include "utils/Time.h"
#include "utils/WorkerSet.h"

#include <cmath>
#include <iomanip>
#include <sstream>
#include <typeinfo>

namespace ks {

namespace {

// The workers of all generators. Never destroyed: a worker may still end after the statics of an
// exit without stopAll.
utils::WorkerSet& workers()
{
    // Created on the first call. C++ makes the initialisation of a function-local static
    // thread-safe, so the first call may come from any thread.
    static utils::WorkerSet* all = new utils::WorkerSet;
    return *all;
}

} // namespace

void ZpoiGenerator::stopAll()
{
    workers().stopAll();
}

int ZpoiGenerator::runningWorkers()
{
    return static_cast<int>(workers().runningCount());
}

bool ZpoiGenerator::stopRequested() const
{
    // The token is handed over in generateZpoi just before runWorker. A generator that was never
    // given one holds an empty token, which reports no stop.
    return stopToken.stop_requested();
}

// True once as many generations have finished as were started. Before the first start both counts
// are 0, and the check for started > 0 keeps that from reading as done.
bool ZpoiGenerator::isDone() const
{
    const int started = run->started;
    return started > 0 && run->finished == started;
}

void ZpoiGenerator::finishRun()
{
    ++run->finished;
}

// Prepares the target cache and a separate generator object on the calling thread, then hands both
// to a worker. The two generators share only the counters and the mutex in run, which is how
// isDone here sees a finishRun made there.
void ZpoiGenerator::generateZpoi(const DeviceSegment& segment, int bank, int listIndex)
{
    KS_LOG_I("Call generate");
    if (!trackGroup) {
        KS_LOG_E("No track group to generate from");
        return;
    }
    DataCacheList& caches = trackGroup->getDataCacheList();
    std::shared_ptr<DataCache> target;
    if (exportMode) {
        // An export never writes into a cache an upload reads, nor into an earlier export's.
        target = DataCacheList::makeCache(segment, listIndex);
    } else {
        target = caches.getCache(segment);
        if (!target)
            target = caches.createCache(segment, listIndex);
        else if (std::dynamic_pointer_cast<Zpoi2Cache>(target))
            // A new show is on its way. Its worker empties the description once a generation
            // still running into it has finished.
            target->done = false;
    }
    target->bank = bank;

    // The lambda below takes over the only reference, so this object lives as long as the worker's
    // function and does not depend on the generator that started it.
    auto worker = std::make_shared<ZpoiGenerator>();
    worker->run = run;
    worker->track = trackGroup->getExportTrack(segment);
    worker->exportMode = exportMode;
    worker->exportFolder = exportFolder;
    // Taken now, so a change of the play range after this call does not shift a generation that is
    // still waiting for its turn.
    worker->range = PlayRange::current();
    worker->groupName = trackGroup->getName();
    worker->debugOutput = Developer::debugZpoiOutput;
    worker->debugFolder = appDataDir / "debugZpoi";
    worker->uploadText = uploadText;
    worker->cache = target;
    // tGenerateZpoi2 refuses to run without an image cache, so it has to be set before the worker
    // starts.
    if (segment.zpoi2)
        worker->imageCache = caches.ensureImageCache(segment);

    const bool second = segment.zpoi2;
    // Raised before the worker starts. A worker that ends at once would otherwise push finished
    // ahead of started, and isDone could report the wrong state.
    ++run->started;
    workers().start([worker = std::move(worker), segment, second](std::stop_token stop) mutable {
        worker->stopToken = std::move(stop);
        worker->runWorker(std::move(segment), second);
    });
}

void ZpoiGenerator::exportGroup(const std::shared_ptr<TrackGroup>& group, const std::filesystem::path& folder,
                                bool secondGeneration)
{
    if (!group)
        return;
    // generateZpoi reads the group, the mode and the folder from these members, so they must be
    // set before it is called.
    trackGroup = group;
    exportDir = folder;
    exportFolder = folder;
    exportMode = true;

    DeviceSegment segment = DeviceConfig(group->getDeviceConfig()).mergeSegments();
    // The parameter can only switch the second generation on. With false, the merged segment keeps
    // the flag it already has.
    if (secondGeneration)
        segment.zpoi2 = true;
    pushStatusMessage("Composing... 0%", false);
    generateZpoi(segment, 0, 0);
}

// --- workers -----------------------------------------------------------------------------------

void ZpoiGenerator::runWorker(DeviceSegment segment, bool second)
{
    // Whatever a generation throws ends that generation, never the process.
    try {
        if (second)
            tGenerateZpoi2(std::move(segment));
        else
            tGenerateZpoi(std::move(segment));
    } catch (const std::exception& e) {
        // The generation's locks are released by the unwinding before this runs, so failRun holds
        // neither the run's mutex nor a cache's.
        failRun(typeid(e).name(), e.what(), second);
    } catch (...) {
        failRun("unknown", "", second);
    }
}

// Records the failure in the cache and still counts the generation as finished, or isDone would
// stay false. The normal paths call finishRun as their last step, so a throw is not counted twice.
// A what of "bad data" gives "the show could not be generated (bad data)".
void ZpoiGenerator::failRun(const std::string& type, const std::string& what, bool second)
{
    KS_LOG_E(utils::getThreadPrefix() << "Zpoi generation failed." << ", exception type: " << type
                                      << ", what: " << what);
    if (cache)
        cache->setFailed(what.empty() ? "the show could not be generated"
                                      : "the show could not be generated (" + what + ")");
    if (exportMode)
        pushStatusMessage(exportResultText(second, false, groupName), true);
    finishRun();
}

std::vector<std::shared_ptr<ElementData>> ZpoiGenerator::getExportableElements(const DeviceSegment& segment)
{
    KS_LOG_I("Call get exportable elements");
    std::vector<std::shared_ptr<ElementData>> result;
    if (!track)
        return result;
    for (const auto& element : track->elements) {
        // Touching the range is not enough. With a range of 1000 to 5000, an element from 500 to
        // 1000 is left out, while one from 4000 to 6000 stays and is clipped below to 4000 to
        // 5000.
        if (element->endTime <= range.start || element->startTime >= range.end)
            continue;
        KS_LOG_I("copy element and change device type");
        auto copy = element->cloneForExport();
        // The change of segment is applied to the clone, so the track's own element keeps its
        // device settings.
        copy->segmentChanged(track->segment, segment);
        auto data = copy->getExportData(segment);
        if (!data)
            continue;
        if (data->startTime < range.start || data->endTime > range.end) {
            // A record may be shared with the element it came from: clip a copy.
            data = std::make_shared<ElementData>(*data);
            data->startTime = std::max(data->startTime, range.start);
            data->endTime = std::min(data->endTime, range.end);
        }
        result.push_back(std::move(data));
    }
    return result;
}

void ZpoiGenerator::tGenerateZpoi(DeviceSegment segment)
{
    // Generations started by one generator run one after another. The run's mutex is taken before
    // a cache's generationMutex here and in tGenerateZpoi2; keep that order, since two workers
    // locking in opposite orders could deadlock.
    std::lock_guard<std::mutex> lock(run->mutex);
    std::unique_lock<std::mutex> turn;
    if (cache)
        turn = std::unique_lock<std::mutex>(cache->generationMutex);
    KS_LOG_I(utils::getThreadPrefix() << "New thread for Zpoi generator...");
    lineCount = 0;
    const bool files = debugOutput || exportMode;
    const auto elements = getExportableElements(segment);
    std::string text;
    if (cache && cache->compilesZpoi()) {
        // Compiled while it is written: the text is only built when someone reads it.
        ZpoiCompileOutcome outcome;
        // The text is requested only for files or an upload; otherwise a null pointer is passed
        // and text stays empty.
        std::string binary = compileZpoiData(elements, segment, range, files || uploadText ? &text : nullptr, &outcome);
        // A stopped generation leaves its cache and the folders as they were.
        if (stopRequested())
            return;
        // exportZpoiFiles still needs the text when files are written, so the cache gets a copy
        // then and the moved string otherwise.
        cache->setCompiledZpoiData(std::move(binary), files ? text : std::move(text), lineCount, outcome);
    } else {
        text = getZpoiData(elements, segment, range);
        if (stopRequested())
            return;
        if (cache)
            cache->setZpoiData(text, lineCount);
    }
    if (files)
        exportZpoiFiles(text, segment);
    finishRun();
}

int ZpoiGenerator::columnCount(int32_t start, int32_t end, double columnMicroS)
{
    return exportColumnCount(start, end, columnMicroS);
}

std::string ZpoiGenerator::describePicture(const Zpoi2Picture& p)
{
    std::ostringstream out;
    out << p.key.toHexString() << " " << std::setw(10) << p.key.idsToString() << "  start: " << p.start
        << "  period: " << p.period << "  colls: " << p.colCount << "  spacing: " << p.spacing
        << "  rotColCount: " << p.rotColCount << "  startAngle: " << p.startAngle << "  duration: " << std::setw(8)
        << p.duration;
    return out.str();
}

// Turns the elements into a description, one picture entry per element, and stores their images
// separately by content. Elements with the same surface can therefore share one image while
// keeping their own start, period and angle.
void ZpoiGenerator::tGenerateZpoi2(DeviceSegment segment)
{
    std::lock_guard<std::mutex> lock(run->mutex);
    KS_LOG_I(utils::getThreadPrefix() << "New thread for Zpoi2 generator...");
    auto description = std::dynamic_pointer_cast<Zpoi2Cache>(cache);
    // The cast gives null for a missing cache as well as for one of another type, so one test
    // covers both.
    if (!description || !imageCache) {
        KS_LOG_E("No second-generation caches for the segment");
        finishRun();
        return;
    }
    // Generations into one cache take turns, and so do generations of one segment with its
    // pictures. Only the generation whose turn it is empties the description.
    std::lock_guard<std::mutex> turn(description->generationMutex);
    std::lock_guard<std::mutex> pictures(imageCache->generationMutex);
    if (description->failed || !description->getPictures().empty())
        description->clearElementCache();
    description->done = false;

    description->progress = 0;
    const std::string stamp = utils::getTimestamp();
    imageCache->appendLog(stamp + " Generate zpoi2\n");
    const int showLength = range.end - range.start;
    description->setShow(showLength, range.repeat);
    description->appendLog(stamp + " Generate zpoi2\n" + "Show length: " + std::to_string(showLength) + " ms\n");

    const auto elements = getExportableElements(segment);
    const size_t n = elements.size();
    for (size_t v = 1; v <= n && !stopRequested(); ++v) {
        const ElementData& r = *elements[v - 1];
        const int columns = columnCount(r.startTime, r.endTime, r.limitedMicroS);
        const int width = r.surface.getWidth();
        const int height = r.surface.getHeight();
        ImageKey contentKey;
        contentKey.set(r.surface, width, height);

        Zpoi2Picture entry;
        // Times in the description count from the start of the range: with a range starting at
        // 2000, an element at 3500 gets 1500.
        entry.start = r.startTime - range.start;
        // Time per column: an element lasting 1000 ms with 200 columns gets 5 ms.
        entry.period = static_cast<float>(r.endTime - r.startTime) / static_cast<float>(columns);
        entry.colCount = columns;
        entry.spacing = r.spacingColumns;
        entry.rotColCount = r.rotationColumnCount;
        entry.startAngle = r.startAngle;
        entry.duration = static_cast<int>(static_cast<float>(r.endTime - r.startTime));

        if (auto found = imageCache->findImage(contentKey)) {
            entry.key = found->pictureKey;
            description->addPicture(entry);
            description->appendLog(describePicture(entry) + " FROM CACHE\n");
        } else {
            // Four matches the *L, *X, *Y and *E lines put around the columns below. The count is
            // set again for each new image, as it goes into that image's text and key.
            lineCount = 4;
            const std::string columnsText = getColumnData(r.surface, segment, 0, width, nullptr);
            auto image = std::make_shared<Zpoi2image>();
            image->contentKey = contentKey;
            // Uses lineCount as it stands after getColumnData, so the columns must be built before
            // the key.
            image->pictureKey.set(contentKey.hash, static_cast<uint64_t>(4 * lineCount));
            image->text = "*L" + std::to_string(lineCount) + "\n*X" + std::to_string(height) + "\n*Y" +
                          std::to_string(width) + "\n" + columnsText + "*E\n";
            image->name = r.name;
            imageCache->addImage(image);
            entry.key = image->pictureKey;
            description->addPicture(entry);
            description->appendLog(describePicture(entry) + " NEW IMG\n");
        }

        // Rounded up: with three elements the steps are 34, 67 and 100.
        const float progress = std::ceil(static_cast<float>(v) / static_cast<float>(n) * 100.0f);
        description->progress = static_cast<int>(progress);
        if (exportMode)
            pushStatusMessage("Composing... " + utils::toString(progress) + "%", true);
    }
    // A stop leaves before pruning, file export and markDone, so a partly filled description is
    // not marked as done and its short key list does not decide which images go.
    if (stopRequested()) {
        description->progress = -1;
        return;
    }
    // Must follow the loop, because only then does the description hold the keys of all pictures
    // of this show.
    imageCache->pruneUnused(description->pictureKeys());

    if (debugOutput || exportMode)
        exportZpoi2Files(segment);
    description->progress = -1;
    // Comes after pruning and file export, so the show is not marked done while either is still
    // under way.
    description->markDone();
    finishRun();
}

} // namespace ks
