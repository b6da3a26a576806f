#include "project/AbandonedSaves.h"

#include "core/Constants.h"
#include "project/ProjectTree.h"

#include "fw/Log.h"
#include "fw/SafeFile.h"

#include <algorithm>
#include <functional>

namespace fs = std::filesystem;

namespace ks {
namespace {

// The temporaries in `folder` of the files `ours` accepts.
void removeIn(const fs::path& folder, const std::function<bool(const fs::path&)>& ours, fs::file_time_type startedAt,
              std::vector<fs::path>& removed)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path file = it->path();
        const std::string target = fw::safeWriteTarget(file.filename().string());
        if (target.empty() || !ours(target))
            continue;
        std::error_code fileError;
        if (!it->is_regular_file(fileError) || it->is_symlink(fileError))
            continue;
        const fs::file_time_type written = fs::last_write_time(file, fileError);
        if (fileError || written >= startedAt)
            continue;
        if (fw::removeUnlockedTemporary(file)) {
            KS_LOG_I("Removed what a save that did not finish left: " << file.string());
            removed.push_back(file);
        }
    }
}

} // namespace

std::vector<fs::path> removeAbandonedSaves(const std::vector<std::string>& recentProjects, const fs::path& autosaveFolder,
                                           fs::file_time_type startedAt)
{
    std::vector<fs::path> removed;
    std::vector<fs::path> folders;
    for (const std::string& project : recentProjects) {
        const fs::path folder = fs::path(project).parent_path();
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    // Beside the projects only archives are saved through a temporary.
    const auto archive = [](const fs::path& target) { return target.extension() == "." + extOlderProject; };
    for (const fs::path& folder : folders)
        if (folder != autosaveFolder)
            removeIn(folder, archive, startedAt, removed);
    removeIn(autosaveFolder, [](const fs::path& target) { return ProjectTree::isAutosaveName(target); }, startedAt,
             removed);
    return removed;
}

} // namespace ks
