#pragma once
// A save killed while it copied its archive over the target leaves a full-size temporary
// ("show.ksp.tmp<pid>-<n>") beside the project that nothing else removes. At start-up the
// temporaries of that form beside the recent projects (and, for a project that is a link, beside
// the file it names, where its save stages) and in the autosave folder are removed
// when they are older than the start and no running process holds them (its save still runs).
// Nothing else is touched.
#include <filesystem>
#include <string>
#include <vector>

namespace ks {

// Returns the files removed, each logged.
std::vector<std::filesystem::path> removeAbandonedSaves(const std::vector<std::string>& recentProjects,
                                                        const std::filesystem::path& autosaveFolder,
                                                        std::filesystem::file_time_type startedAt);

} // namespace ks
