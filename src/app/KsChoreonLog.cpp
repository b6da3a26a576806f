// Logging set-up: the dated log files and their retention.
#include "app/KsChoreon.h"
#include "core/ViewState.h"
#include "files/PathUtils.h"
#include "fw/Log.h"


namespace fs = std::filesystem;

namespace ks {

namespace {

const char* const logPattern = "Choreon.%Y.%m.%d-%H.%M-%S.log";
constexpr size_t keptLogFiles = 10;

} // namespace

void KsChoreon::makeLog()
{
    fs::path folder = appDataDir / "logs";
    fw::log::addDatedFileLogger(folder, logPattern, true);
    KS_LOG_I("Logging begin");

    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return;
    fs::path current = fw::log::currentLogFile();
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc) || typeEc)
            continue;
        const fs::path& p = it->path();
        // Only names the log pattern makes are ours to delete; other files in the folder stay.
        if (utils::isLogFileName(p.filename().string()) && p.filename() != current.filename())
            files.push_back(p);
    }
    if (ec)
        return;
    // Upper-cased byte order: chronological for names the pattern makes, whatever their case.
    utils::sortPaths(files);
    // The file just opened counts as one of the ten.
    size_t keep = current.empty() ? keptLogFiles : keptLogFiles - 1;
    size_t kept = 0;
    for (auto it = files.rbegin(); it != files.rend(); ++it) {
        if (kept < keep) {
            ++kept;
            continue;
        }
        std::error_code removeEc;
        if (fs::remove(*it, removeEc))
            KS_LOG_I(it->filename() << " removed");
    }
}

} // namespace ks
