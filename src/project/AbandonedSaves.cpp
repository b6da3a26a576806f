#include "project/AbandonedSaves.h"

#include "core/Constants.h"
#include "project/ProjectTree.h"

#include "fw/Log.h"
#include "fw/SafeFile.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <utility>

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
    // Each folder with the names of the files saved there whose temporaries are swept.
    std::vector<std::pair<fs::path, std::set<std::string>>> folders;
    auto add = [&folders](const fs::path& file) {
        const fs::path folder = file.parent_path();
        if (folder.empty() || !file.has_filename())
            return;
        auto it = std::find_if(folders.begin(), folders.end(), [&](const auto& f) { return f.first == folder; });
        if (it == folders.end()) {
            folders.emplace_back(folder, std::set<std::string>());
            it = std::prev(folders.end());
        }
        it->second.insert(file.filename().string());
    };
    for (const std::string& project : recentProjects) {
        add(fs::path(project));
        // A save through a link stages its temporary beside the file the link names.
        std::error_code ec;
        const fs::path real = fw::followLinks(project, &ec);
        if (!ec && real != fs::path(project))
            add(real);
    }
    // Beside the projects only archives are saved through a temporary, and through a link the
    // file the link names, whatever its name.
    for (const auto& [folder, names] : folders) {
        if (folder == autosaveFolder)
            continue;
        const auto ours = [&names = names](const fs::path& target) {
            return target.extension() == "." + extOlderProject || names.count(target.filename().string()) > 0;
        };
        removeIn(folder, ours, startedAt, removed);
    }
    removeIn(autosaveFolder, [](const fs::path& target) { return ProjectTree::isAutosaveName(target); }, startedAt,
             removed);
    return removed;
}

} // namespace ks
