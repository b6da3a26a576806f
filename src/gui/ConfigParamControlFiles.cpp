// The configurator's configuration files: loading one over the device's parameters (after a
// load from the device when none is there yet), and saving the edited set.
#include "gui/ConfigParamControl.h"

#include "comm/ConfigMessageQueue.h"
#include "comm/remote/RqFactorySettings.h"
#include "core/ViewState.h"
#include "gui/ConfigFile.h"
#include "gui/FileChoosers.h"
#include "utils/Text.h"

#include "fw/Log.h"
#include "fw/RegularFile.h"
#include "fw/SafeFile.h"

namespace ks {

namespace fs = std::filesystem;

namespace {

const std::string fileExtension = "fcfg";

std::string shownName(const fs::path& path)
{
    return utils::replaceNonAscii(path.filename(), '_');
}

} // namespace

// Reads the file into fileText and then takes one of two routes. With parameters present it
// imports at once; otherwise it starts a load from the device and leaves the text in fileText,
// where it waits for fileImportPending to be taken.
void ConfigParamControl::loadConfigFile(const fs::path& path)
{
    fileText.clear();
    std::error_code error;
    // The error_code overload of exists reports a file system error as false instead of throwing.
    // A name such as ".fcfg" has no extension for std::filesystem, so it is ignored too.
    if (path.empty() || !path.has_extension() || !fs::exists(path, error))
        return;
    // Remembered before the read, so reloadConfigFile tries this path again even when the read
    // below fails.
    lastConfigFilePath = path;
    configPath = path;
    std::string why;
    if (fw::readRegularFile(path, fileText, why) != fw::ReadOutcome::Read) {
        KS_LOG_I("Configuration file not read: " << why);
        if (messages)
            messages->push(shownName(path) + " cannot be read", false, 2);
        return;
    }
    if (fileText.empty())
        return;
    if (isLoaded()) {
        importFileText(shownName(path));
        messages->push(shownName(path) + " loaded", false, 0);
        changed = true;
    } else if (factorySettings) {
        factorySettings->loadConfig(completion(&ConfigParamControl::fileImportPending));
    }
}

// A file is not all or nothing: what passes the check is imported even when other entries are
// refused, and the refusals share one red line.
void ConfigParamControl::importFileText(const std::string& fileName)
{
    const auto checked =
        configfile::check(fileText, factorySettings->getEditedParams(), factorySettings->getLoadedParams());
    if (!checked.values.empty())
        factorySettings->importParams(configfile::format(checked.values));
    if (!checked.refused.empty())
        messages->push(configfile::refusedText(fileName, checked.refused), false, 2);
}

void ConfigParamControl::loadFromFile()
{
    // A cancelled dialog yields an empty path, which loadConfigFile ignores.
    loadConfigFile(utils::getOpenFilePath(configPath, {fileExtension}));
}

void ConfigParamControl::reloadConfigFile()
{
    if (!lastConfigFilePath.empty())
        loadConfigFile(lastConfigFilePath);
}

void ConfigParamControl::saveToFile()
{
    // An empty file would pass for a configuration that lost every value.
    if (!isLoaded()) {
        if (messages)
            messages->push("Nothing to save, the configuration is not loaded", false, 2);
        return;
    }
    const fs::path path = utils::getSaveFilePath(configPath, {fileExtension});
    if (!path.empty())
        saveConfigFile(path);
}

void ConfigParamControl::saveConfigFile(fs::path path)
{
    if (!isLoaded())
        return;
    // The comparison is case-sensitive, and a differing extension is replaced, not added to:
    // "prop.txt" and "prop.FCFG" both become "prop.fcfg".
    if (path.extension() != "." + fileExtension)
        path.replace_extension(fileExtension);
    if (fw::writeFileSafely(path, factorySettings->exportParams()))
        messages->push(shownName(path) + " saved", false, 0);
    else
        messages->push(shownName(path) + " could not be saved", false, 2);
}

} // namespace ks
