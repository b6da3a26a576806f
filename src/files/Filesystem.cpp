#include "files/Filesystem.h"

#include "app/ViewState.h"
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
    KS_LOG_I("The application was terminated correctly");
}

void Filesystem::createDirectories()
{
    paviraCacheDir = appDataDir / "pavira_cache";
    std::error_code ec;
    if (!fs::exists(appDataDir, ec)) {
        fs::create_directories(appDataDir, ec);
        if (ec)
            KS_LOG_E("Could not create " << appDataDir << ": " << ec.message());
    }
    defaultLibDir = appDataDir / "defaultLib";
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

} // namespace ks
