#include "files/RunMarks.h"

#include "files/FileUtils.h"

#include "fw/FileLock.h"
#include "fw/Log.h"
#include "fw/SafeFile.h"

#include <fcntl.h>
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
// What a settled mark that could not be removed holds.
constexpr char settledText[] = "settled\n";
// The runs settled whose marks could neither be removed nor written, one id a line, in a file
// beside the marks' folder: that folder may be the one that refuses.
constexpr const char* answeredExtension = ".settled";
// More than any number of such marks; a longer file is read that far.
constexpr size_t answeredReadLimit = 1 << 20;
// Ended runs named one by one in the log; the rest are counted.
constexpr size_t runsNamedInLog = 20;

fs::path answeredFile(const fs::path& folder)
{
    return fs::path(folder.string() + answeredExtension);
}

std::set<std::string> readAnswered(const fs::path& folder)
{
    std::set<std::string> ids;
    const int fd = ::open(answeredFile(folder).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return ids;
    std::string text(answeredReadLimit, '\0');
    size_t got = 0;
    for (ssize_t n; got < text.size() && (n = ::read(fd, text.data() + got, text.size() - got)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    text.resize(got);
    for (size_t from = 0, at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        if (const std::string id = text.substr(from, at - from); isRunId(id))
            ids.insert(id);
    return ids;
}

bool recordAnswered(const fs::path& folder, const std::string& id)
{
    const int fd = ::open(answeredFile(folder).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                          0644);
    if (fd < 0)
        return false;
    const std::string line = id + "\n";
    // One short append: the lines of two runs answering at once never mix.
    const bool written = ::write(fd, line.data(), line.size()) == ssize_t(line.size()) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written;
}

} // namespace

bool isRunMarkName(const std::string& name)
{
    const std::string extension = markExtension;
    return name.size() == idLength + extension.size() && name.compare(idLength, extension.size(), extension) == 0 &&
           isRunId(name.substr(0, idLength));
}

RunMark::~RunMark() = default;

bool RunMark::hold(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    int err = 0;
    for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
        const std::string id = utils::randomString(idLength);
        const fs::path mark = folder / (id + markExtension);
        // Made and locked under another name before it takes its own: a start looking meanwhile
        // never finds it unlocked.
        fs::path fresh = mark;
        fresh += ".new";
        fw::FileLock made(fresh, fw::FileLock::Open::CreateNew, fw::FileLock::Wait::No);
        if (!made.held()) {
            err = made.busy() ? EWOULDBLOCK : made.error();
            if (err == EEXIST)
                continue;
            // Made but not locked, if made at all.
            ::unlink(fresh.c_str());
            break;
        }
        // link() never replaces a mark that has the same id.
        const bool taken = ::link(fresh.c_str(), mark.c_str()) == 0;
        err = errno;
        ::unlink(fresh.c_str());
        if (taken) {
            lock = std::move(made);
            file = mark;
            id_ = id;
            return true;
        }
        if (err != EEXIST)
            break;
    }
    KS_LOG_E("Could not mark this run in " << folder.string() << ": " << std::strerror(err)
                                           << "; its autosaves will not be offered after a crash");
    return false;
}

void RunMark::end(bool unsavedWorkLeft)
{
    if (!lock.held())
        return;
    if (unsavedWorkLeft)
        KS_LOG_I("Unsaved work left in the last autosave: offered at the next start");
    else
        ::unlink(file.c_str());
    lock.release();
}

bool RunMark::note(const std::string& text)
{
    if (!lock.held())
        return false;
    // Short enough for one write; a kill between the two steps leaves an empty or shorter note.
    const bool written = ::ftruncate(lock.fd(), 0) == 0 &&
                         (text.empty() || ::pwrite(lock.fd(), text.data(), text.size(), 0) == ssize_t(text.size()));
    if (!written)
        KS_LOG_W("Could not write into the mark " << file.string() << ": " << std::strerror(errno));
    return written;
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

EndedRuns::EndedRuns()
    : EndedRuns([](const fs::path& mark) { return ::unlink(mark.c_str()) == 0 || errno == ENOENT; })
{
}

EndedRuns::EndedRuns(RemoveMark removeMark) : removeMark(std::move(removeMark)) {}

EndedRuns::~EndedRuns() = default;

namespace {

// The mark's lock, when its run has ended: a regular file of this user's that nobody holds, still
// the file of that name once locked (a clean exit may have removed it meanwhile), and not settled.
fw::FileLock lockEnded(const fs::path& mark)
{
    fw::FileLock lock(mark, fw::FileLock::Open::Existing, fw::FileLock::Wait::No);
    if (!lock.held())
        return lock;
    struct stat opened {};
    struct stat named {};
    char text[sizeof settledText] = {};
    const bool ended = ::fstat(lock.fd(), &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
                       ::lstat(mark.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
                       named.st_ino == opened.st_ino;
    const bool settled = ended && ::pread(lock.fd(), text, sizeof text - 1, 0) == ssize_t(sizeof text - 1) &&
                         std::strcmp(text, settledText) == 0;
    if (!ended || settled)
        lock.release();
    return lock;
}

} // namespace

const std::vector<std::string>& EndedRuns::claim(const fs::path& folder_)
{
    release();
    runs.clear();
    unchecked_ = false;
    folder = folder_;
    std::error_code ec;
    fs::create_directories(folder, ec);
    claimLock = fw::FileLock(folder / offerLockName, fw::FileLock::Open::Create, fw::FileLock::Wait::No);
    if (claimLock.busy())
        KS_LOG_I("Another copy offers what ended runs left");
    if (!claimLock.held()) {
        unchecked_ = !claimLock.busy();
        if (unchecked_)
            KS_LOG_E("Could not tell which runs ended: " << (folder / offerLockName).string() << " cannot be locked");
        return runs;
    }
    std::vector<fs::path> marks;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (isRunMarkName(it->path().filename().string()))
            marks.push_back(it->path());
    const std::set<std::string> answered = readAnswered(folder);
    std::set<std::string> answeredLeft;
    for (const fs::path& mark : marks) {
        const std::string id = mark.filename().string().substr(0, idLength);
        if (answered.count(id) > 0)
            answeredLeft.insert(id);
        else if (lockEnded(mark).held())
            runs.push_back(id);
    }
    // The answers of marks that are gone are of no more use.
    if (answeredLeft.size() < answered.size()) {
        std::string text;
        for (const std::string& id : answeredLeft)
            text += id + "\n";
        if (text.empty())
            fs::remove(answeredFile(folder), ec);
        else
            fw::writeFileSafely(answeredFile(folder), text);
    }
    // The first few by name, then how many: ten thousand ended runs make no ten thousand lines.
    for (size_t i = 0; i < runs.size() && i < runsNamedInLog; ++i)
        KS_LOG_I("A run that did not end cleanly or left unsaved work: " << runs[i]);
    if (runs.size() > runsNamedInLog)
        KS_LOG_I("Runs that did not end cleanly or left unsaved work: " << runs.size());
    return runs;
}

bool EndedRuns::adopt(const std::string& id)
{
    if (std::find(runs.begin(), runs.end(), id) == runs.end())
        return false;
    if (held.count(id) > 0)
        return true;
    fw::FileLock lock = lockEnded(folder / (id + markExtension));
    if (!lock.held()) {
        KS_LOG_W("Could not hold the mark of the run " << id << " while it is restored");
        return false;
    }
    held.emplace(id, std::move(lock));
    return true;
}

void EndedRuns::letGo(const std::string& id)
{
    held.erase(id);
}

void EndedRuns::settleAdopted()
{
    while (!held.empty())
        settle(held.begin()->first);
}

bool EndedRuns::settle(const std::string& id)
{
    if (std::find(runs.begin(), runs.end(), id) == runs.end())
        return true;
    std::erase(runs, id);
    const fs::path mark = folder / (id + markExtension);
    bool removed = removeMark(mark);
    if (!removed) {
        const int err = errno;
        // Written into the mark itself: a folder that keeps its files may still let them change.
        const int fd = ::open(mark.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        const bool written = fd >= 0 && ::pwrite(fd, settledText, std::strlen(settledText), 0) ==
                                            ssize_t(std::strlen(settledText));
        if (fd >= 0)
            ::close(fd);
        // A mark that can neither go nor change (immutable, or read-only in a folder that keeps
        // its files): its answer is kept beside the folder.
        const bool recorded = !written && recordAnswered(folder, id);
        if (written) {
            KS_LOG_W("Could not remove the mark " << mark.string() << ": " << std::strerror(err)
                                                  << "; it is marked settled and not offered again");
        } else if (recorded) {
            KS_LOG_W("Could not remove the mark " << mark.string() << " nor mark it settled: " << std::strerror(err)
                                                  << "; its answer is kept in " << answeredFile(folder).string()
                                                  << " and it is not offered again");
        } else {
            KS_LOG_E("Could not remove the mark " << mark.string() << " nor mark it settled: " << std::strerror(err)
                                                  << "; its run may be offered again");
        }
        removed = written || recorded;
    }
    held.erase(id);
    return removed;
}

void EndedRuns::release()
{
    claimLock.release();
}

std::string EndedRuns::noteOf(const std::string& id) const
{
    if (std::find(runs.begin(), runs.end(), id) == runs.end())
        return {};
    const fs::path mark = folder / (id + markExtension);
    const int fd = ::open(mark.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return {};
    // A note is a few lines: what is longer is not one.
    char text[4096];
    const ssize_t got = ::pread(fd, text, sizeof text, 0);
    ::close(fd);
    if (got <= 0 || size_t(got) == sizeof text)
        return {};
    return std::string(text, size_t(got));
}

} // namespace ks
