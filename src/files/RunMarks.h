#pragma once
// Every run of the application marks itself with a file "<id>.run" in the data folder's "runs"
// folder, which it keeps locked (flock) for as long as it runs. The kernel lets go of the lock
// however the process ends, and the file stays on disk, through a reboot too (the temporary
// folder may not): a mark that nobody holds belongs to a run that has ended. A clean exit removes
// its mark, unless it leaves unsaved work in its last autosave; a killed or crashed run cannot.
// Autosaves carry the id of the run that took them, so that a start offers back only what ended
// runs autosaved, never what a copy still running did. Main thread.
#include <filesystem>
#include <string>
#include <vector>

namespace ks {

class RunMark {
public:
    RunMark() = default;
    // Lets go of the mark without removing it: a run that never reached `end` ended unclean.
    ~RunMark();
    RunMark(const RunMark&) = delete;
    RunMark& operator=(const RunMark&) = delete;

    // Makes this run's mark under a new id in `folder` (created when missing) and holds it;
    // false (logged) when it could not, and the id stays empty.
    bool hold(const std::filesystem::path& folder);
    // Empty until `hold` succeeded.
    const std::string& id() const { return id_; }
    // The clean exit: the mark goes, or stays for the next start when unsaved work was left.
    void end(bool unsavedWorkLeft);

private:
    int fd = -1;
    std::filesystem::path file;
    std::string id_;
};

// "<ten of [0-9A-Za-z]>.run"
bool isRunMarkName(const std::string& name);

// The ids of the runs whose marks in `folder` nobody holds, each logged. A mark is removed as it
// is taken, so that of several starts at once only one takes it.
std::vector<std::string> takeEndedRuns(const std::filesystem::path& folder);

} // namespace ks
