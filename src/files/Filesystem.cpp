#include "files/Filesystem.h"

#include "core/Constants.h"
#include "core/ViewState.h"
#include "files/FileUtils.h"

#include "fw/Log.h"
#include "fw/SafeFile.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace ks {

namespace {

// A name is drawn again while another folder has it; this many tries find a free one unless
// the temporary folder itself is unusable.
constexpr int kTmpDirAttempts = 100;

// TMPDIR, TMP, TEMP or TEMPDIR, else /tmp.
fs::path systemTmpDir()
{
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : dir;
}

fs::path newTmpDirName()
{
    return systemTmpDir() / ("KSC" + utils::randomString(10));
}

} // namespace

fs::path Filesystem::homeDir()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return fs::path("/");
}

fs::path Filesystem::documentsDir()
{
    return homeDir() / "Documents";
}

Filesystem::Filesystem()
{
    // XDG asks to ignore a relative XDG_DATA_HOME.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    fs::path dataHome = xdg && *xdg && fs::path(xdg).is_absolute() ? fs::path(xdg) : homeDir() / ".local" / "share";
    appDataDir = dataHome / "KsChoreon3";
}

Filesystem::~Filesystem()
{
    if (!ownTmpDir_.empty()) {
        KS_LOG_I("Delete temporary files...");
        std::error_code ec;
        fs::remove_all(ownTmpDir_, ec);
        if (ec)
            KS_LOG_W("Could not delete " << ownTmpDir_.string() << ": " << ec.message());
        ownTmpDirLock_.release();
    }
    trimPatternCache();
    KS_LOG_I("The application was terminated correctly");
}

void Filesystem::trimPatternCache()
{
    std::uintmax_t total = 0;
    std::error_code ec;
    if (!paviraCacheDir.empty() && fs::exists(paviraCacheDir, ec)) {
        fs::recursive_directory_iterator it(paviraCacheDir, ec);
        for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
            // Links are not followed: what they point at is not the cache's to count.
            const bool link = it->is_symlink(ec);
            if (ec)
                break;
            if (link || !it->is_regular_file(ec)) {
                if (ec)
                    break;
                continue;
            }
            const std::uintmax_t size = it->file_size(ec);
            if (ec)
                break;
            total += size;
        }
        if (ec)
            KS_LOG_W("Could not inspect pavira cache: " << ec.message());
    }
    const double mb = static_cast<double>(total) / 1048576.0;
    if (total <= maxPatternCacheBytes) {
        KS_LOG_I("Pavira cache is " << mb << " MB");
        return;
    }
    KS_LOG_I("Pavira cache is " << mb << " MB, deleting...");
    ec.clear();
    fs::remove_all(paviraCacheDir, ec);
    if (ec)
        KS_LOG_W("Could not remove pavira cache " << paviraCacheDir.string() << " - " << ec.message());
}

void Filesystem::createDirectories()
{
    // Only named: the first setDirectories makes it.
    if (ownTmpDir_.empty())
        globTmpDir = newTmpDirName();
    paviraCacheDir = appDataDir / "pavira_cache";
    std::error_code ec;
    fs::create_directories(appDataDir, ec);
    if (ec)
        KS_LOG_E("Could not create " << appDataDir.string() << ": " << ec.message());
    defaultLibDir = appDataDir / "defaultLib";
    libraryDir = defaultLibDir;
    const fs::path home = homeDir();
    for (fs::path* dir : {&openProjectDir, &saveProjectDir, &importProjectDir, &importImgDir, &musicDir, &videoDir,
                          &exportDir})
        *dir = home;
}

std::string Filesystem::dataFolderProblem()
{
    // A file of a few blocks, written as every file there is, then removed: a full disk refuses
    // its data, a read-only one its name.
    const fs::path probe = appDataDir / (".write-check-" + utils::randomString(10));
    std::error_code ec;
    const bool written = fw::writeFileSafely(probe, std::string(16384, '\0'), &ec);
    std::error_code removeEc;
    fs::remove(probe, removeEc);
    if (written)
        return {};
    return ec ? ec.message() : std::string("unknown error");
}

void Filesystem::setDirectories()
{
    KS_LOG_I("set directories");
    if (ownTmpDir_.empty()) {
        makeTmpDir();
        removeAbandonedRunFolders(systemTmpDir());
    } else {
        emptyTmpDir();
    }
    if (!ownTmpDir_.empty()) {
        globTmpDir = ownTmpDir_;
        std::error_code ec;
        const fs::path images = ownTmpDir_ / "images";
        if (!fs::is_directory(fs::symlink_status(images, ec)))
            fs::create_directory(images, ec);
        if (ec)
            KS_LOG_E("Could not create " << images.string() << ": " << ec.message());
    }
    projectPath = homeDir() / newProjectFileName;
}

void Filesystem::reset()
{
    KS_LOG_I("reset filesystem, , remove_all(globTmpDir), setDirectories()");
    setDirectories();
}

// An exclusive, private mkdir: a folder that already has the name (another instance's, or one
// left by someone else) is never used nor deleted; a new name is drawn instead.
void Filesystem::makeTmpDir()
{
    fs::path dir = globTmpDir.empty() ? newTmpDirName() : globTmpDir;
    for (int attempt = 0; attempt < kTmpDirAttempts; ++attempt) {
        if (::mkdir(dir.c_str(), 0700) == 0) {
            ownTmpDir_ = dir;
            globTmpDir = dir;
            ownTmpDirLock_.hold(dir);
            return;
        }
        const int err = errno;
        if (err != EEXIST) {
            KS_LOG_E("Could not create the temporary folder " << dir.string() << ": " << std::strerror(err));
            return;
        }
        dir = newTmpDirName();
    }
    KS_LOG_E("Could not find a free name for the temporary folder in " << systemTmpDir().string());
}

// Removes what the run's folder holds; links inside are removed, never followed.
void Filesystem::emptyTmpDir()
{
    KS_LOG_I("Remove tmp ");
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(ownTmpDir_, ec))) {
        // Gone (or replaced): start a new one rather than use whatever has the name now.
        globTmpDir = ownTmpDir_;
        ownTmpDir_.clear();
        makeTmpDir();
        return;
    }
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(ownTmpDir_, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    if (ec)
        KS_LOG_E("Remove tmp, error code: " << ec.value() << ", what: " << ec.message());
    for (const fs::path& entry : entries) {
        std::error_code removeEc;
        fs::remove_all(entry, removeEc);
        if (removeEc)
            KS_LOG_E("Remove tmp, error code: " << removeEc.value() << ", what: " << entry.string() << ": "
                                                << removeEc.message());
    }
}

} // namespace ks
