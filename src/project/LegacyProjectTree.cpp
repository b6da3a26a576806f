/*
 * Applies an older project to the show. Each file is first read into a LegacyDocument; openProject
 * then takes its parts in reading order, music, pictures, group, elements and play range, and
 * stops where the reading stopped. The store ids from loadImages are the table in which
 * loadElements looks up each sourceId, so pictures have to be loaded before elements. checkFile
 * does the same read without touching the show.
 */
#include "project/LegacyProjectTree.h"

#include "core/StatusMessages.h"

#include "core/ViewState.h"
#include "elements/ImgElement.h"
#include "media/MediaPlayback.h"
#include "model/TrackList.h"
#include "project/ArchiveExtract.h"
#include "project/ReadNotes.h"
#include "utils/Numbers.h"
#include "utils/SafeGet.h"
#include "utils/Text.h"

#include "fw/Log.h"
#include "fw/RegularFile.h"

#include <sstream>
#include <typeinfo>

namespace fs = std::filesystem;

namespace ks {
namespace {

// Rethrows to get at the type and text of the stored exception. `error` must be set, since
// rethrowing a null pointer is undefined.
void logFailure(const char* sentence, const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        KS_LOG_E(sentence << ", exception type: " << utils::demangle(typeid(e).name()) << ", what: " << e.what());
    } catch (...) {
        KS_LOG_E(sentence << ", exception type: unknown");
    }
}

// A name from the file may only name a file directly inside its folder.
bool isPlainName(const std::string& name)
{
    // The prefix is tested apart, so "images/a.png" is refused here whatever isSafeEntryName says
    // of it.
    return isSafeEntryName(name) && name.rfind("images/", 0) != 0;
}

// Only a regular file is read, and without waiting: a FIFO would hold the open for good.
LegacyDocument readFile(const fs::path& path)
{
    std::string text;
    std::string error;
    // A failed read is only logged; callers learn of it from what the parse leaves in the record.
    if (fw::readRegularFile(path, text, error) != fw::ReadOutcome::Read)
        KS_LOG_W("Older project file not read: " << path.string() << ": " << error);
    return readLegacyDocument(text);
}

} // namespace

LegacyProjectTree::LegacyProjectTree(std::shared_ptr<TrackList> trackList, std::shared_ptr<MediaPlayback> mediaPlayback)
    : trackList(std::move(trackList)), mediaPlayback(std::move(mediaPlayback))
{
    KS_LOG_I("legacy project tree setup ");
}

// A broken "compo" or play range does not refuse the file: openProject fails on those only after
// its group is made.
std::string LegacyProjectTree::checkFile(const fs::path& path)
{
    const LegacyDocument document = readFile(path);
    // The group is made once these three are read.
    if (document.soundLoaded && document.buff && document.devType)
        return {};
    std::string what = "unknown error";
    try {
        if (document.error)
            std::rethrow_exception(document.error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    KS_LOG_E("Older project file refused: " << path.string() << ": " << what);
    return "\"" + utils::replaceNonAscii(path.filename(), '?') + "\" cannot be read as a project.";
}

bool LegacyProjectTree::openProject(const fs::path& path)
{
    trackList->deselectAll();
    const LegacyDocument document = readFile(path);
    // Used only where a required part is absent or `error` is set; the reader sets `error`
    // whenever it leaves such a part out.
    auto fail = [&document] {
        logFailure("Error importing project.", document.error);
        return false;
    };
    if (!document.soundLoaded)
        return fail();
    // Comes before the check of "buff", so a file that breaks off there still brings its music.
    loadMusic(path, document);
    if (!document.buff)
        return fail();
    const std::vector<int> ids = loadImages(path, document);
    if (!document.devType)
        return fail();

    const std::string name = utils::replaceNonAscii(path.stem(), '_');
    TrackGroupRef group = trackList->addGroup();
    TrackRef track = trackList->createNewGroup(false);
    group->setName(name);
    try {
        // If this throws, the group stays in the show with its name but without elements.
        group->setDeviceConfig(DeviceConfig(DeviceConfig::getPreset(*document.devType)));
    } catch (...) {
        logFailure("Error importing project.", std::current_exception());
        return false;
    }
    // Runs before the error is looked at: when "compo" broke at its third element, the first two
    // are added and the open then returns false.
    loadElements(document, track, ids);
    if (document.error)
        return fail();
    group->select();

    if (document.rangeError) {
        logFailure("Error importing project.", document.rangeError);
        return false;
    }
    // With neither error set, both values are present. The end only grows: if it is 60000, a
    // timeActive of 45000 leaves it and 75000 raises it. The start is simply replaced.
    showEndTime = std::max(showEndTime, utils::truncToInt32(*document.timeActive));
    showStartTime = utils::truncToInt32(*document.timeActiveStart);
    return true;
}

void LegacyProjectTree::loadMusic(const fs::path& path, const LegacyDocument& document)
{
    if (!document.soundLoaded || !*document.soundLoaded)
        return;
    if (document.musicError) {
        logFailure("Failed to load music.", document.musicError);
        return;
    }
    if (!isPlainName(document.music)) {
        KS_LOG_E("Music file name is not a plain file name: " << utils::replaceNonAscii(document.music, '?'));
        return;
    }
    const fs::path music = path.parent_path() / "music" / fs::u8path(document.music);
    // Without a playback object the music is passed over and the open goes on.
    if (mediaPlayback)
        mediaPlayback->requestAudioLoad(music.string(), false, 0, false, 1.0f, 100.0f, MediaOrigin::OpenedShow);
}

std::vector<int> LegacyProjectTree::loadImages(const fs::path& path, const LegacyDocument& document)
{
    std::vector<int> ids;
    if (!document.buff)
        return ids;
    const fs::path folder = path.parent_path() / "images";
    ReadNotes notes;
    for (const std::string& name : *document.buff) {
        if (!isPlainName(name)) {
            KS_LOG_E("Picture name is not a plain file name: " << utils::replaceNonAscii(name, '?'));
            continue;
        }
        const fs::path file = folder / fs::u8path(name);
        std::error_code ec;
        // With the error code, a failed check counts as no file instead of throwing out of the
        // open.
        if (fs::is_regular_file(file, ec)) {
            ids.push_back(trackList->imageBuffer.loadImg(file));
            // A picture over budget keeps its id; its name is only noted, so that one message
            // after the loop covers them all.
            if (trackList->imageBuffer.isOverBudget(ids.back()))
                notes.picturesOverBudget.push_back(name);
        }
    }
    if (const std::string text = notes.overBudgetText(); !text.empty())
        pushStatusMessage(text, false);
    return ids;
}

void LegacyProjectTree::loadElements(const LegacyDocument& document, const TrackRef& track, const std::vector<int>& ids)
{
    for (const LegacyElement& e : document.elements) {
        // With three ids, 0 to 2 pass, while -1 and 3 are logged and skipped; the other elements
        // still load.
        if (e.sourceId < 0 || static_cast<size_t>(e.sourceId) >= ids.size()) {
            KS_LOG_E("Element skipped, picture " << e.sourceId << " of " << ids.size() << " not loaded");
            continue;
        }
        // The spacing goes through a 32-bit integer and loses its fraction; the scale is passed on
        // as read.
        auto element = std::make_shared<ImgElement>(ids[static_cast<size_t>(e.sourceId)], e.locked,
                                                    trackList->imageBuffer, e.scale,
                                                    static_cast<double>(utils::truncToInt32(e.spacing)));
        element->setTimes(utils::truncToInt32(e.startTime), utils::truncToInt32(e.endTime));
        track->addElement(element, false);
        // The track selects what it takes in; a show opens with nothing selected.
        element->selected = false;
    }
}

} // namespace ks
