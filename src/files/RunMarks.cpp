#include "files/RunMarks.h"

#include "files/FileUtils.h"

#include "fw/Log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fs = std::filesystem;

namespace ks {
namespace {

constexpr const char* markExtension = ".run";
constexpr const char* offerLockName = "offer.lock";
constexpr size_t idLength = 10;
// Another mark has the drawn id this rarely; this many draws find a free one unless the folder
// itself is unusable.
constexpr int kIdAttempts = 100;

} // namespace

bool isRunMarkName(const std::string& name)
{
    const std::string extension = markExtension;
    return name.size() == idLength + extension.size() && name.compare(idLength, extension.size(), extension) == 0 &&
           isRunId(name.substr(0, idLength));
}

RunMark::~RunMark()
{
    if (fd >= 0)
        ::close(fd);
}

bool RunMark::hold(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
        const std::string id = utils::randomString(idLength);
        const fs::path mark = folder / (id + markExtension);
        // Made and locked under another name before it takes its own: a start looking meanwhile
        // never finds it unlocked.
        fs::path fresh = mark;
        fresh += ".new";
        const int made = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (made < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        // link() never replaces a mark that has the same id.
        const bool taken = ::flock(made, LOCK_EX | LOCK_NB) == 0 && ::link(fresh.c_str(), mark.c_str()) == 0;
        const int err = errno;
        ::unlink(fresh.c_str());
        if (taken) {
            fd = made;
            file = mark;
            id_ = id;
            return true;
        }
        ::close(made);
        if (err != EEXIST) {
            errno = err;
            break;
        }
    }
    KS_LOG_E("Could not mark this run in " << folder.string() << ": " << std::strerror(errno)
                                           << "; its autosaves will not be offered after a crash");
    return false;
}

void RunMark::end(bool unsavedWorkLeft)
{
    if (fd < 0)
        return;
    if (unsavedWorkLeft)
        KS_LOG_I("Unsaved work left in the last autosave: offered at the next start");
    else
        ::unlink(file.c_str());
    ::close(fd);
    fd = -1;
}

std::set<std::string> markedRuns(const fs::path& folder)
{
    std::set<std::string> ids;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isRunMarkName(name))
            ids.insert(name.substr(0, idLength));
    }
    return ids;
}

EndedRuns::~EndedRuns()
{
    release();
}

const std::vector<std::string>& EndedRuns::claim(const fs::path& folder_)
{
    release();
    runs.clear();
    folder = folder_;
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path lock = folder / offerLockName;
    fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        KS_LOG_I("Another copy offers what ended runs left");
        ::close(fd);
        fd = -1;
    }
    if (fd < 0)
        return runs;
    std::vector<fs::path> marks;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (isRunMarkName(it->path().filename().string()))
            marks.push_back(it->path());
    for (const fs::path& mark : marks) {
        const int markFd = ::open(mark.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (markFd < 0)
            continue;
        struct stat held {};
        struct stat named {};
        // Still the file of that name once locked: a clean exit may have removed it meanwhile.
        const bool ended = ::fstat(markFd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
                           ::flock(markFd, LOCK_EX | LOCK_NB) == 0 && ::lstat(mark.c_str(), &named) == 0 &&
                           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
        ::close(markFd);
        if (!ended)
            continue;
        runs.push_back(mark.filename().string().substr(0, idLength));
    }
    // Each one named, up to a log's worth.
    constexpr size_t namedInLog = 20;
    for (size_t i = 0; i < runs.size() && i < namedInLog; ++i)
        KS_LOG_I("A run that did not end cleanly or left unsaved work: " << runs[i]);
    if (runs.size() > namedInLog)
        KS_LOG_I("Runs that did not end cleanly or left unsaved work: " << runs.size());
    return runs;
}

void EndedRuns::settle(const std::string& id)
{
    if (std::find(runs.begin(), runs.end(), id) == runs.end())
        return;
    std::erase(runs, id);
    ::unlink((folder / (id + markExtension)).c_str());
    KS_LOG_I("Settled what the run " << id << " left");
}

void EndedRuns::release()
{
    if (fd < 0)
        return;
    ::close(fd);
    fd = -1;
}

} // namespace ks
