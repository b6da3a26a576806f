/*
 * Turns track groups into QSF text and writes one file for each. saveGroups takes every group
 * through buildScript and writeScript, collects the names by outcome and reports them in a last
 * status line. buildScript chooses a layout from the number of tracks and whether the first one
 * has elements; buildSequence then fills the timeline with element scripts and black gaps. All
 * times are relative to the play range, whose start, end and repeat flag are globals of the view
 * state.
 */
#include "export/RqExport.h"

#include "core/Constants.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "elements/AbstractElement.h"
#include "formats/QsfCommand.h"
#include "fw/Log.h"
#include "fw/SafeFile.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "utils/Text.h"

#include <algorithm>
#include <typeinfo>

namespace ks {

namespace {

int playDuration()
{
    return showEndTime - showStartTime;
}

} // namespace

void RqExport::save(const std::shared_ptr<TrackList>& trackList, const std::filesystem::path& folder)
{
    saveGroups(trackList->getActiveGroups(), folder);
}

void RqExport::saveGroups(const std::vector<std::shared_ptr<TrackGroup>>& groups, const std::filesystem::path& folder)
{
    exportDir = folder;

    if (groups.empty()) {
        pushStatusMessage("No tracks selected.", false);
    }
    std::vector<std::string> written;
    std::vector<std::string> failed;
    // Each group has its own try block, so an exception in one is logged and the others are still
    // written. A group with an empty script counts as failed, since writeScript returns false for
    // it.
    for (const auto& group : groups) {
        bool done = false;
        try {
            // The extension is appended by hand so that a dot in the name survives: "a.b" becomes
            // "a.b.qsf", which writeScript then leaves alone.
            const std::filesystem::path path = folder / (fileNameFor(group->getName()) + "." + extQsf);
            done = writeScript(path, buildScript(group));
        } catch (const std::exception& e) {
            KS_LOG_E("RQ export failed." << ", exception type: " << typeid(e).name() << ", what: " << e.what());
        }
        (done ? written : failed).push_back(group->getName());
    }
    pushStatusMessage(resultText(written, failed), false);
}

std::string RqExport::resultText(const std::vector<std::string>& written, const std::vector<std::string>& failed)
{
    // The last line is the one left on screen: a failure must not read as success.
    if (failed.empty())
        return written.empty() ? std::string("RQ Export: nothing written.")
                               : "RQ Export done: " + shownPropNames(written) + ".";
    // With one written and two failed this reads "1 of 3"; the failed names follow, and the
    // written ones are only counted.
    const std::string done = written.empty() ? std::string("nothing")
                                             : std::to_string(written.size()) + " of "
                                                   + std::to_string(written.size() + failed.size());
    return "RQ Export: " + done + " written; " + shownPropNames(failed) + " failed.";
}

std::string RqExport::shownPropNames(const std::vector<std::string>& groupNames)
{
    constexpr size_t kMostNamed = 3;
    std::string text;
    for (size_t i = 0; i < groupNames.size() && i < kMostNamed; ++i) {
        const std::string& name = groupNames[i];
        if (i > 0)
            text += ", ";
        text += name.find_first_not_of(" \t\r\n") == std::string::npos ? std::string(kUnnamed)
                                                                        : utils::replaceNonAscii(name, '_');
    }
    if (groupNames.size() > kMostNamed)
        text += " and " + std::to_string(groupNames.size() - kMostNamed) + " more";
    return text;
}

// One track drives both outputs, "AB". With an empty first track only the second is written, to B.
// With two tracks and a used first one, each gets its own forked sequence. Three or more tracks
// pass only when the first is empty, and then too only the second is read.
std::string RqExport::buildScript(const std::shared_ptr<TrackGroup>& group)
{
    const size_t tracks = group->getTrackCount();
    if (tracks == 0) {
        return {};
    }
    const std::shared_ptr<Track> first = group->getFirstTrack();
    const bool firstUsed = first->getElementCount() > 0;
    if (tracks >= 3 && firstUsed) {
        return {};
    }

    std::string script = sequenceName(group) + "\n";
    if (tracks == 1) {
        script += wrapRepeat(buildSequence(first, "AB"));
    } else if (!firstUsed) {
        // The sequence below addresses B alone, so A would otherwise never be set to black.
        script += blackLine(0, "AB");
        script += wrapRepeat(buildSequence(group->getSecondTrack(), "B"));
    } else {
        // Only the block that starts the forks is repeated; the bodies of A and B follow as
        // labelled sequences with their own end lines.
        script += wrapRepeat(forkBlock({"A", "B"}));
        script += "\n@A\n" + buildSequence(first, "A");
        script += "\n@B\n" + buildSequence(group->getSecondTrack(), "B");
    }
    return script;
}

// The path is taken by value because its extension may be replaced here. The shown name is read
// afterwards, so the status line names the file as written.
bool RqExport::writeScript(std::filesystem::path path, const std::string& text)
{
    if (path.empty() || text.empty()) {
        pushStatusMessage("Export canceled.", false);
        return false;
    }
    if (path.extension() != "." + extQsf) {
        path.replace_extension(extQsf);
    }
    const std::string shownName = utils::replaceNonAscii(path.filename(), '_');
    if (!fw::writeFileSafely(path, text)) {
        KS_LOG_E("RQ export failed." << " Could not write " << path.string());
        pushStatusMessage("RQ export failed.", false);
        return false;
    }
    pushStatusMessage(shownName + " saved.", false);
    return true;
}

// Walks the clipped elements with a cursor at the end of the last one and puts a black line
// wherever the next starts later. In a range of 5000 ms, an element from 1000 to 3000 gives black
// at 0, the element, black at 3000 and the end at 5000. It relies on the track listing its
// elements in time order.
std::string RqExport::buildSequence(const std::shared_ptr<Track>& track, const std::string& output)
{
    const int duration = playDuration();
    std::string text;
    int cursor = 0;
    for (const auto& element : clipToPlayRange(track)) {
        if (cursor < element->startTime) {
            text += blackLine(cursor, output);
        }
        text += "\n" + element->getQsfScript(output);
        cursor = element->endTime;
    }
    if (cursor < duration) {
        text += blackLine(cursor, output);
    }
    return text + std::to_string(duration) + "ms: end\n";
}

std::string RqExport::forkBlock(const std::vector<std::string>& labels)
{
    std::string text;
    for (const std::string& label : labels) {
        text += "0: fork " + label + "\n";
    }
    // The end line waits for the full play duration, so a loop around this block does not start
    // the forks again before the branches are through.
    return text + std::to_string(playDuration()) + "ms: end\n";
}

std::string RqExport::wrapRepeat(const std::string& part)
{
    if (!isRepeat) {
        return part;
    }
    // The loop lasts the largest 32-bit signed number of milliseconds, close to 25 days.
    const std::string loop = std::to_string(kRepeatLoopMs);
    return "# repeat sequence\n0ms: loop " + loop + "ms\n\n" + part + "\n" + loop + "ms: end\n";
}

std::string RqExport::blackLine(int timeMs, const std::string& output)
{
    return std::to_string(timeMs) + "ms: setrgb " + output + " 0ms > 0, 0, 0\n";
}

std::vector<std::shared_ptr<AbstractElement>> RqExport::clipToPlayRange(const std::shared_ptr<Track>& track)
{
    const int duration = playDuration();
    std::vector<std::shared_ptr<AbstractElement>> clipped;
    for (const auto& element : track->getElements()) {
        // Touching the range is not overlapping it: an element that ends exactly at the start, or
        // starts exactly at the end, is left out.
        if (element->endTime <= showStartTime || element->startTime >= showEndTime) {
            continue;
        }
        // The times are changed on a clone, so the elements of the track keep theirs. With a range
        // of 2000 to 6000, an element from 1000 to 3000 becomes 0 to 1000, and one from 5000 to
        // 9000 becomes 3000 to 4000.
        auto copy = element->clone();
        copy->startTime = std::max(0, element->startTime - showStartTime);
        copy->endTime = std::min(element->endTime - showStartTime, duration);
        clipped.push_back(std::move(copy));
    }
    return clipped;
}

std::string RqExport::sequenceName(const std::shared_ptr<TrackGroup>& group)
{
    std::string name;
    for (char c : group->getName()) {
        if (c != '\r' && c != '\n') {
            name += c;
        }
    }
    // The compiler drops a name line without a token, and the first command would be read as the
    // name in its place.
    if (name.find_first_not_of(QsfCommandList::kTokenSeparators) == std::string::npos) {
        return kUnnamed;
    }
    // Reading name[0] needs a name that is not empty; the check above has already returned for an
    // empty one.
    if ((name[0] >= '0' && name[0] <= '9') || name[0] == '#') {
        name.insert(name.begin(), '_');
    }
    return name;
}

std::string RqExport::fileNameFor(const std::string& groupName)
{
    // A name of nothing but blanks is written as the script's own first line writes it.
    if (groupName.find_first_not_of(" \t\r\n") == std::string::npos)
        return kUnnamed;
    std::string name;
    for (char c : groupName) {
        name += (c == '/' || c == '\\') ? '_' : c;
    }
    // Runs after the slashes are replaced. "../a" first becomes ".._a" and then "___a". Two
    // characters replace two, and the new ones hold no dot, so the search can go on from the same
    // place.
    for (size_t at = name.find(".."); at != std::string::npos; at = name.find("..", at)) {
        name.replace(at, 2, "__");
    }
    return name;
}

} // namespace ks
