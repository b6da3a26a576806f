#pragma once
// Every run of the application marks itself with a file "<id>.run" in the data folder's "runs"
// folder, which it keeps locked (flock) for as long as it runs. The kernel lets go of the lock
// however the process ends, and the file stays on disk, through a reboot too (the temporary
// folder may not): a mark that nobody holds belongs to a run that has ended. A clean exit removes
// its mark, unless it leaves unsaved work in its last autosave; a killed or crashed run cannot.
// Autosaves carry the id of the run that took them, so that a start offers back only what ended
// runs autosaved, never what a copy still running did, and a run never prunes the autosaves of
// a run whose mark is still there. Main thread.
#include "fw/FileLock.h"

#include <filesystem>
#include <functional>
#include <map>
#include <set>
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
    // Writes what the run would lose if it ended now into its mark (empty: nothing), for a start
    // after a kill that took no autosave; false (logged) when it could not.
    bool note(const std::string& text);

private:
    fw::FileLock lock;
    std::filesystem::path file;
    std::string id_;
};

// The folder of the marks in the data folder.
inline constexpr const char* runMarksFolderName = "runs";

// "<ten of [0-9A-Za-z]>.run"
bool isRunMarkName(const std::string& name);
// Ten of [0-9A-Za-z].
inline bool isRunId(const std::string& text)
{
    if (text.size() != 10)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// The ids of every mark in `folder`, held or not: the copies running and the ended runs whose
// offer nobody has answered yet.
std::set<std::string> markedRuns(const std::filesystem::path& folder);

// The ended runs one start offers back. The claim is a lock on "offer.lock" in the marks folder,
// shared by every copy and held until `release` (or the process ends, however it ends): of
// several starts at once only one claims, and a copy started while another's offer is still
// open offers nothing. A mark goes only when its run is settled, that is its offer answered;
// the marks of the others stay for a later start. A run being restored is held by the restoring
// run (`adopt`), so that no other start offers it, until its work is kept and it is settled; if
// the restoring run dies first, the next start offers it again. A mark that cannot be removed is
// written "settled" instead, and never offered again; one that cannot be written either has its
// id kept in "<folder>.settled" beside the folder, until the mark is gone.
class EndedRuns {
public:
    // Removes a mark; false, with errno set, when it could not. Tests replace it.
    using RemoveMark = std::function<bool(const std::filesystem::path&)>;
    EndedRuns();
    explicit EndedRuns(RemoveMark removeMark);
    // Lets go of the claim and of the runs adopted; the marks stay.
    ~EndedRuns();
    EndedRuns(const EndedRuns&) = delete;
    EndedRuns& operator=(const EndedRuns&) = delete;

    // The runs whose marks in `folder` nobody holds, the first few logged by name; none, and no
    // claim, while another copy holds it or when the claim cannot be taken (`unchecked`).
    const std::vector<std::string>& claim(const std::filesystem::path& folder);
    const std::vector<std::string>& ids() const { return runs; }
    bool claimed() const { return claimLock.held(); }
    // The claim's lock could not be taken (not merely held by another copy): nothing could be told.
    bool unchecked() const { return unchecked_; }
    // Holds the mark of a run this claim listed, as its own run did, until it is settled or let
    // go: other starts take it for a run still going. False (logged) when it could not be held.
    bool adopt(const std::string& id);
    // Lets go of an adopted run without settling it: a later start offers it again.
    void letGo(const std::string& id);
    // Settles every adopted run: the work restored from them is kept.
    void settleAdopted();
    bool adopted(const std::string& id) const { return held.count(id) > 0; }
    // Removes the mark of a run this claim listed: it is offered no more. Also after `release`.
    // A mark that cannot be removed is written "settled", or else its id is kept beside the
    // folder (logged once); false (logged) when none of these could be done, and a later start
    // may offer the run again.
    bool settle(const std::string& id);
    // Another start may offer what is neither settled nor adopted.
    void release();
    // What a run this claim listed wrote with RunMark::note; empty when nothing or unreadable.
    std::string noteOf(const std::string& id) const;

private:
    RemoveMark removeMark;
    fw::FileLock claimLock;
    bool unchecked_ = false;
    std::filesystem::path folder;
    std::vector<std::string> runs;
    std::map<std::string, fw::FileLock> held;
};

} // namespace ks
