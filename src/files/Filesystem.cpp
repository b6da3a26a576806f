#include "files/Filesystem.h"

#include "core/ViewState.h"
#include "files/FileUtils.h"
#include "utils/SafeGet.h"

#include "fw/Log.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace ks {

fs::path Filesystem::homeDir()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return fs::path("/");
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
    if (!globTmpDir.empty()) {
        KS_LOG_I("Delete temporary files...");
        std::error_code ec;
        fs::remove_all(globTmpDir, ec);
        if (ec)
            KS_LOG_W("Could not delete " << globTmpDir.string() << ": " << ec.message());
    }
    KS_LOG_I("The application was terminated correctly");
}

void Filesystem::createDirectories()
{
    std::error_code tmpError;
    fs::path systemTmp = fs::temp_directory_path(tmpError);
    if (tmpError)
        systemTmp = "/tmp";
    globTmpDir = systemTmp / ("KSC" + utils::randomString(10));
    paviraCacheDir = appDataDir / "pavira_cache";
    defaultLibDir = appDataDir / "defaultLib";
    for (const fs::path& dir : {appDataDir, globTmpDir, paviraCacheDir, defaultLibDir}) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec)
            KS_LOG_E("Could not create " << dir << ": " << ec.message());
    }
    libraryDir = defaultLibDir;
    fs::path home = homeDir();
    openProjectDir = home;
    saveProjectDir = openProjectDir;
    importProjectDir = openProjectDir;
    exportDir = openProjectDir;
    importImgDir = home;
    musicDir = home;
    videoDir = home;
}

void Filesystem::setDirectories()
{
    KS_LOG_I("set directories");
    if (globTmpDir.empty())
        return;
    KS_LOG_I("Remove tmp ");
    try {
        fs::remove_all(globTmpDir);
    } catch (const fs::filesystem_error& e) {
        KS_LOG_E("Remove tmp, error code: " << e.code().value() << ", exception type: "
                                            << utils::demangle(typeid(e).name()) << ", what: " << e.what());
    }
    std::error_code ec;
    if (!fs::exists(globTmpDir, ec))
        fs::create_directory(globTmpDir, ec);
    if (!fs::exists(globTmpDir / "images", ec))
        fs::create_directory(globTmpDir / "images", ec);
    if (ec)
        KS_LOG_E("Could not create " << (globTmpDir / "images").string() << ": " << ec.message());
}

} // namespace ks
