// Autosave: the rule `update` applies, the stamped archives in the "autosave" folder and their
// listing for the menu.
#include "project/ProjectTree.h"

#include "core/AppClock.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "files/PathUtils.h"
#include "utils/Text.h"

#include "fw/Log.h"

#include <algorithm>
#include <ctime>

namespace fs = std::filesystem;

namespace ks {
namespace {

const std::string autosavePrefix = "Autosave-";

// The date ("YYYY.MM.DD") and time ("HH:MM:SS") of a stamped name at least as long as the stamp.
std::string stampDate(const std::string& name)
{
    return name.substr(9, 10);
}
std::string stampTime(const std::string& name)
{
    std::string time = name.substr(20, 8);
    std::replace(time.begin(), time.end(), '-', ':');
    std::replace(time.begin(), time.end(), '.', ':');
    return time;
}

} // namespace

void ProjectTree::applyAutosaveRule()
{
    // A snapshot taken mid-gesture would miss the elements being moved.
    if (options.autosaveHeld && options.autosaveHeld())
        return;
    const int changes = options.getChangeCount();
    const double elapsed = appElapsedSeconds() - autosaveStamp;
    if (elapsed > 120.0 ? changes != 0 : changes >= 11)
        autosave();
}

bool ProjectTree::isAutosaveName(const fs::path& path)
{
    return path.filename().string().rfind(autosavePrefix, 0) == 0;
}

std::string ProjectTree::autosaveName(const fs::path& project, std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "Autosave-%Y.%m.%d-%H.%M-%S-", &local);
    std::string name = project.filename().string();
    // An autosave of an autosave keeps one stamp.
    if (isAutosaveName(project))
        name = name.size() > autosavePrefixLength ? name.substr(autosavePrefixLength) : std::string();
    return stamp + name;
}

void ProjectTree::autosave()
{
    autosaveStamp = appElapsedSeconds();
    options.resetChangeCount();
    lastAutosaveTime = appElapsedSeconds();

    const fs::path folder = appDataDir / "autosave";
    try {
        fs::create_directories(folder);
    } catch (const std::exception& e) {
        KS_LOG_E("Error, can't create autosave directory., what: " << e.what());
        return;
    }
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;

    std::vector<std::string> files = listAutosaveFiles(folder);
    int kept = 0;
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        if (kept < 9) {
            ++kept;
            continue;
        }
        const fs::path file(*it);
        try {
            fs::remove(file);
            KS_LOG_I(file.filename().string() << " removed");
        } catch (const std::exception&) {
            KS_LOG_E("Can't remove " << file.filename().string());
        }
    }

    const fs::path name = utils::toPath(autosaveName(projectPath, std::chrono::system_clock::now()));
    if (name.empty()) {
        KS_LOG_E("Autosave skipped, the project's file name is not UTF-8");
        return;
    }
    const fs::path target = folder / name;
    // The show's own file, so that a restore saves back into it; none for a show never saved,
    // or one restored from an autosave that did not know its file.
    const std::string source = projectUntitled || isAutosaveName(projectPath) ? std::string() : projectPath.string();
    startSaveThread(target, autosaveCallback, source, options.runId);
    KS_LOG_I("Saving project: " << target.string());
}

std::vector<std::string> ProjectTree::listAutosaveFiles(const fs::path& folder)
{
    std::vector<fs::path> paths;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && isAutosaveName(it->path()))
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
        out.emplace_back(stampTime(stem) + "   " + stampDate(stem) + "   " + stem.substr(autosavePrefixLength), *it);
    }
    return out;
}

std::string ProjectTree::describeAutosave(const fs::path& file)
{
    const std::string name = utils::replaceNonAscii(file.filename(), '?');
    if (name.size() < autosavePrefixLength)
        return name;
    return name.substr(autosavePrefixLength) + ", autosaved " + stampDate(name) + " at " + stampTime(name);
}

} // namespace ks
