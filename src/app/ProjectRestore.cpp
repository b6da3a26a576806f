// The restore offer at start: what the runs that ended left in their autosaves, offered until it
// is answered.
#include "app/ProjectManager.h"

#include "core/SettingsValues.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "files/RunMarks.h"
#include "files/UnsavedWorkNote.h"
#include "project/AutosaveName.h"
#include "project/ProjectTree.h"
#include "ui/ChoiceDialog.h"
#include "ui/ConfirmDialog.h"
#include "utils/Text.h"

#include "fw/Log.h"

#include <set>
#include <utility>

namespace fs = std::filesystem;

namespace ks {
namespace {

// "2024.03.07 09:05:02" from an autosave's stamp, or nothing when the name is too short for one.
std::string stampText(const fs::path& file)
{
    const std::string stem = file.stem().string();
    if (stem.size() < ProjectTree::autosavePrefixLength)
        return {};
    return autosaveStampDate(stem) + " " + autosaveStampTime(stem);
}

} // namespace

bool ProjectManager::setEndedRuns(std::shared_ptr<EndedRuns> runs)
{
    endedRuns = std::move(runs);
    restoreOffer.clear();
    if (!endedRuns)
        return false;
    if (endedRuns->unchecked()) {
        ConfirmDialog::showAlert(restoreUncheckedAlert);
        return false;
    }
    // The newest autosave of each ended run, newest first, found by the names alone for this
    // version's autosaves: a start after many ended runs reads no archive to list them.
    const std::vector<std::string> ended = endedRuns->ids();
    std::set<std::string> pending(ended.begin(), ended.end());
    const std::vector<std::string> files = ProjectTree::listAutosaveFiles(appDataDir / "autosave");
    for (auto it = files.rbegin(); it != files.rend() && !pending.empty(); ++it) {
        const std::string run = ProjectTree::autosaveRun(*it);
        if (pending.erase(run) > 0)
            restoreOffer.push_back({*it, run});
    }
    // The first few by name, then how many: ten thousand such runs make no ten thousand lines.
    constexpr size_t namedInLog = 20;
    size_t named = 0;
    std::vector<std::string> notes;
    for (const std::string& run : pending) {
        if (named++ < namedInLog)
            KS_LOG_I("The run " << run << " that ended took no autosave");
        // Read before the mark goes: what that run had not saved is lost, and the user is told.
        if (std::string note = endedRuns->noteOf(run); !note.empty())
            notes.push_back(std::move(note));
        endedRuns->settle(run);
    }
    if (pending.size() > namedInLog)
        KS_LOG_I(pending.size() << " runs that ended took no autosave");
    if (const std::string lost = lostWorkText(notes); !lost.empty()) {
        KS_LOG_I("Told: " << lost);
        ConfirmDialog::showAlert(lost);
    }
    if (restoreOffer.empty())
        endedRuns->release();
    return !restoreOffer.empty();
}

std::string ProjectManager::unsavedWorkNote(bool unsaved, const std::string& showName, const std::string& since)
{
    return unsaved ? unsavedWorkNoteText({showName, since}) : std::string();
}

std::string ProjectManager::lostWorkText(const std::vector<std::string>& notes)
{
    // One line per show, whatever its file name holds.
    const auto printable = [](const std::string& text) {
        std::string out = utils::replaceNonAscii(text, '?');
        for (char& c : out)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = '?';
        return out;
    };
    std::vector<std::string> lines;
    for (const std::string& note : notes) {
        const std::optional<UnsavedWork> work = parseUnsavedWorkNote(note);
        if (!work)
            continue;
        const std::string show = work->show.empty() ? "an untitled show" : printable(work->show);
        lines.push_back(show + ", changed since " + printable(work->since));
    }
    if (lines.empty())
        return {};
    std::string text = "Choreon was closed before it could autosave.\n\nChanges made after the last save were lost:";
    for (const std::string& line : lines)
        text += "\n" + line;
    return text;
}

void ProjectManager::openAutosave()
{
    // The show given at start is read first: its loading dialog would cover the question.
    if (projectTree->loadRunning && !restoreOffer.empty()) {
        projectTree->runAfterLoad([this] { openAutosave(); });
        return;
    }
    const std::vector<RestoreEntry> newest = std::exchange(restoreOffer, {});
    if (!endedRuns || newest.empty())
        return;
    std::vector<RestoreEntry> offered;
    std::optional<fs::path> savedShow;
    for (const RestoreEntry& entry : newest) {
        // Gone since the start listed it: offered again by the next start, from what is left.
        std::error_code ec;
        if (!fs::is_regular_file(entry.file, ec))
            continue;
        // A show saved after its newest autosave was taken is whole in its file: nothing to restore.
        if (const std::optional<fs::path> source = savedSinceAutosave(entry.file)) {
            KS_LOG_I("No restore offered: " << entry.file.filename().string() << " is older than the last save of "
                                            << source->string());
            endedRuns->settle(entry.run);
            if (!savedShow)
                savedShow = source;
            continue;
        }
        offered.push_back(entry);
    }
    if (!offered.empty()) {
        askRestore(std::move(offered));
        return;
    }
    endedRuns->release();
    // The saved show is what comes back, unless the start was given one.
    if (savedShow && projectUntitled && !projectTree->loadRunning)
        openProject(*savedShow);
}

void ProjectManager::askRestore(std::vector<RestoreEntry> offered)
{
    const std::shared_ptr<EndedRuns> runs = endedRuns;
    auto restore = [this, runs, offered](size_t chosen) {
        // Held by this run until its work is kept, so that another start may offer the others
        // now but not this one. One that cannot be held is settled all the same only once its
        // work is kept: a cancelled read or a kill before leaves it to the next start.
        runs->adopt(offered.at(chosen).run);
        runs->release();
        restoreAutosave(offered.at(chosen));
    };
    auto decline = [runs, offered] {
        KS_LOG_I("Restore declined");
        for (const RestoreEntry& entry : offered)
            runs->settle(entry.run);
        runs->release();
    };
    std::shared_ptr<ConfirmDialog> question;
    // Which show and when: the user knows what Restore brings back.
    if (offered.size() == 1) {
        question = ConfirmDialog::showConfirm(restoreQuestion + "\n\n" + ProjectTree::describeAutosave(offered[0].file),
                                              "Restore", [restore] { restore(0); });
    } else {
        std::vector<std::vector<std::string>> rows;
        for (const RestoreEntry& entry : offered)
            rows.push_back({utils::replaceNonAscii(fs::path(ProjectTree::autosaveShowTitle(entry.file)), '?'),
                            stampText(entry.file)});
        question = ChoiceDialog::showChoice(restoreQuestion + "\n\n" + std::to_string(offered.size()) + restoreChoiceNote,
                                            {"Show", "Autosaved"}, std::move(rows), "Restore", restore);
    }
    // Only an answer ends the offer.
    question->closeOnClickOutside = false;
    question->setDeclineAction(decline);
}

void ProjectManager::restoreAutosave(const RestoreEntry& entry)
{
    const std::shared_ptr<EndedRuns> runs = endedRuns;
    const fs::path file = entry.file;
    // Read (whole, or changed as it was read in): settled once this run keeps its work. An
    // autosave that cannot be read is offered no more; a cancelled read by the next start.
    auto restored = [this, runs, run = entry.run](ProjectTree::OpenResult result) {
        const bool shown = result == ProjectTree::OpenResult::Opened || result == ProjectTree::OpenResult::Changed;
        if (shown)
            restoredRuns.push_back(run);
        else if (result == ProjectTree::OpenResult::Failed)
            runs->settle(run);
        else
            runs->letGo(run);
    };
    if (!projectTree->loadRunning) {
        projectTree->runAfterSaves([this, file, restored] { openAutosaveFile(file, restored); });
        return;
    }
    // A load started under the question (the show given at start): the restore follows it, and
    // asks before it throws away what that load left unsaved.
    pushStatusMessage("The autosave is restored once the project is loaded", true);
    projectTree->runAfterLoad([this, file, restored] {
        std::error_code ec;
        if (fs::exists(file, ec))
            guard(openProjectQuestion, "Open", [this, file, restored] { openAutosaveFile(file, restored); });
    });
}

} // namespace ks
