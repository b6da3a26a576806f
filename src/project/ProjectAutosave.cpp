// Autosave: the rule `update` applies, the stamped archives in the "autosave" folder and their
// listing for the menu. The run's id in each name (project/AutosaveName.h) keeps copies that
// autosave shows of one name in one second from sharing a file.
#include "project/ProjectTree.h"

#include "core/AppClock.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "files/FileUtils.h"
#include "files/PathUtils.h"
#include "files/RunMarks.h"
#include "project/AutosaveName.h"
#include "project/SaveNote.h"
#include "utils/Text.h"

#include "fw/Log.h"
#include "fw/SafeFile.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace ks {
namespace {

// Of the autosaves a run may prune, those it keeps besides the one it writes.
constexpr size_t keptAutosaves = 9;

} // namespace

void ProjectTree::applyAutosaveRule()
{
    // A snapshot taken mid-gesture would miss the elements being moved.
    if (options.autosaveHeld && options.autosaveHeld())
        return;
    int changes = options.getChangeCount();
    // What a running save or autosave holds counts again only if it fails: a second autosave
    // would hold the same.
    if (!runningMarks.empty()) {
        const std::uint64_t mark = options.changeMark();
        const std::uint64_t since = mark - std::min(mark, *runningMarks.rbegin());
        changes = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(changes, 0)), since));
    }
    const double elapsed = appElapsedSeconds() - autosaveStamp;
    // After an autosave that failed, the next one waits for the two minutes, not for the frame after.
    if (elapsed > 120.0 ? changes != 0 : changes >= 11 && !autosaveFailed)
        autosave();
}

bool ProjectTree::isAutosaveName(const fs::path& path)
{
    return isAutosaveFileName(path.filename().string());
}

bool ProjectTree::isAutosaveFile(const fs::path& path)
{
    if (!isAutosaveName(path))
        return false;
    std::error_code ec;
    const fs::path folder = fs::absolute(path, ec).parent_path().lexically_normal();
    const fs::path autosaves = fs::absolute(appDataDir / "autosave", ec).lexically_normal();
    // Also when one of them is reached through a link.
    return folder == autosaves || fs::equivalent(folder, autosaves, ec);
}

std::string ProjectTree::autosaveShowName(const fs::path& path)
{
    const std::string name = path.filename().string();
    return isAutosaveName(path) ? splitAutosaveName(name).show : name;
}

std::string ProjectTree::autosaveRunOf(const fs::path& path)
{
    return isAutosaveName(path) ? splitAutosaveName(path.filename().string()).run : std::string();
}

std::string ProjectTree::autosaveRun(const fs::path& file)
{
    if (std::string run = autosaveRunOf(file); !run.empty())
        return run;
    const std::optional<SaveNote> note = readSaveNote(file);
    return note ? note->run : std::string();
}

std::string ProjectTree::autosaveName(const fs::path& project, std::chrono::system_clock::time_point when,
                                      const std::string& run, int repeat)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "Autosave-%Y.%m.%d-%H.%M-%S", &local);
    const std::string head = !isRunId(run)
                                 ? std::string(stamp) + "-"
                                 : std::string(stamp) + "." + run + (repeat > 1 ? "." + std::to_string(repeat) : std::string()) + "-";
    // An autosave of an autosave keeps one stamp; a show's own name is kept whole, whatever it
    // begins with; a long one is shortened, so that the file can be made.
    const std::string show = isAutosaveFile(project) ? autosaveShowName(project) : project.filename().string();
    return head + fitAutosaveShowName(show, maxAutosaveNameBytes - head.size());
}

void ProjectTree::pruneAutosaves(const fs::path& folder)
{
    // Only this run's own autosaves and those nobody answers for any more (their run has no mark:
    // it ended cleanly, or its offer was answered). A copy still running and an ended run whose
    // offer is still to come keep every one of theirs.
    const std::set<std::string> marked = markedRuns(appDataDir / runMarksFolderName);
    const std::vector<std::string> files = listAutosaveFiles(folder);
    size_t kept = 0;
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        const fs::path file(*it);
        const std::string run = autosaveRun(file);
        if (run != options.runId && marked.count(run) > 0)
            continue;
        if (kept < keptAutosaves) {
            ++kept;
            continue;
        }
        try {
            fs::remove(file);
            KS_LOG_I(file.filename().string() << " removed");
        } catch (const std::exception&) {
            KS_LOG_E("Can't remove " << file.filename().string());
        }
    }
}

void ProjectTree::autosave()
{
    autosaveStamp = appElapsedSeconds();
    lastAutosaveTime = appElapsedSeconds();

    // The changes stay counted until an autosave reached its file.
    const fs::path folder = appDataDir / "autosave";
    try {
        fs::create_directories(folder);
    } catch (const std::exception& e) {
        KS_LOG_E("Error, can't create autosave directory., what: " << e.what());
        autosaveFailed = true;
        return;
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        autosaveFailed = true;
        return;
    }

    pruneAutosaves(folder);

    const auto now = std::chrono::system_clock::now();
    fs::path target;
    for (int repeat = 1; target.empty() || autosavesTaken.count(target) > 0 || fs::exists(target, ec); ++repeat) {
        const fs::path name = utils::toPath(autosaveName(projectPath, now, options.runId, repeat));
        if (name.empty()) {
            KS_LOG_E("Autosave skipped, the project's file name is not UTF-8");
            autosaveFailed = true;
            return;
        }
        target = folder / name;
    }
    autosavesTaken.insert(target);
    // The show's own file, so that a restore saves back into it; none for a show never saved,
    // or one restored from an autosave that did not know its file.
    const std::string source = projectUntitled || isAutosaveFile(projectPath) ? std::string() : projectPath.string();
    // An autosave that started while an earlier one was still running tells its own end.
    auto reached = std::make_shared<bool>(false);
    auto kept = [reached, callback = autosaveCallback] {
        *reached = true;
        if (callback)
            callback();
    };
    auto ended = [this, reached](const SaveEnd&) { autosaveFailed = !*reached; };
    if (startSaveThread(target, std::move(kept), source, options.runId, std::move(ended)))
        KS_LOG_I("Saving project: " << target.string());
    else
        autosaveFailed = true;
}

std::vector<std::string> ProjectTree::listAutosaveFiles(const fs::path& folder)
{
    std::vector<fs::path> paths;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // Not the temporary of a save that is copying its archive in.
        if (it->is_regular_file(typeError) && isAutosaveName(it->path()) &&
            fw::safeWriteTarget(it->path().filename().string()).empty())
            paths.push_back(it->path());
    }
    utils::sortPaths(paths);
    std::vector<std::string> out;
    for (const auto& p : paths)
        out.push_back(p.string());
    return out;
}

std::vector<std::pair<std::string, std::string>> ProjectTree::listAutosaves()
{
    std::vector<std::pair<std::string, std::string>> out;
    const fs::path folder = appDataDir / "autosave";
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return out;
    const std::vector<std::string> files = listAutosaveFiles(folder);
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        const std::string stem = fs::path(*it).stem().string();
        // A stem shorter than the stamp shows as it is.
        if (stem.size() < autosavePrefixLength) {
            out.emplace_back(stem, *it);
            continue;
        }
        out.emplace_back(autosaveStampTime(stem) + "   " + autosaveStampDate(stem) + "   " + splitAutosaveName(stem).show, *it);
    }
    return out;
}

std::string ProjectTree::autosaveShowTitle(const fs::path& file)
{
    const std::string show = autosaveShowName(file);
    if (!isAutosaveName(file) || show.find('~') == std::string::npos)
        return show;
    // A shortened name: the show's file, as its note names it.
    const std::optional<SaveNote> note = readSaveNote(file);
    if (!note || note->source.empty())
        return show;
    const std::string full = fs::path(note->source).filename().string();
    return isShortenedShowName(show, full) ? full : show;
}

std::string ProjectTree::describeAutosave(const fs::path& file)
{
    const std::string name = utils::replaceNonAscii(file.filename(), '?');
    if (name.size() < autosavePrefixLength)
        return name;
    return utils::replaceNonAscii(fs::path(autosaveShowTitle(file)), '?') + ", autosaved " + autosaveStampDate(name) +
           " at " + autosaveStampTime(name);
}

} // namespace ks
