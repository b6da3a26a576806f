#include "core/Developer.h"

#include "core/ViewState.h"
#include "fw/JsonTree.h"
#include "fw/Log.h"
#include "utils/SafeGet.h"

#include <fstream>
#include <sstream>

namespace ks {

bool Developer::debugExport = false;
bool Developer::advancedRqConfig = false;
bool Developer::configShowParams = false;
bool Developer::firmwareFromFile = false;
bool Developer::debugDisplayFps = false;
bool Developer::debugZpoiOutput = false;
bool Developer::serialSniffer = false;
bool Developer::enableRqLightUpdate = false;
bool Developer::remoteProFilesystem = false;
bool Developer::upfwIntroDontShow = false;

void Developer::loadDeveloperConfig()
{
    loadDeveloperConfig(appDataDir / "developer.cfg");
}

void Developer::loadDeveloperConfig(const std::filesystem::path& file)
{
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return;
    KS_LOG_I("DEVELOPER.CFG EXISTS");
    try {
        // An unreadable file reads as empty text and so fails to parse below.
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        if (in)
            text << in.rdbuf();
        const fw::JsonTree tree = fw::JsonTree::parse(text.str());
        debugExport = utils::safeGet(tree, "debugExport", false);
        advancedRqConfig = utils::safeGet(tree, "advancedRqConfig", false);
        configShowParams = utils::safeGet(tree, "configShowParams", false);
        firmwareFromFile = utils::safeGet(tree, "firmwareFromFile", false);
        debugDisplayFps = utils::safeGet(tree, "debugDisplayFps", false);
        debugZpoiOutput = utils::safeGet(tree, "debugZpoiOutput", false);
        serialSniffer = utils::safeGet(tree, "serialSniffer", false);
        enableRqLightUpdate = utils::safeGet(tree, "enableRqLightUpdate", false);
        remoteProFilesystem = utils::safeGet(tree, "remoteProFilesystem", false);
        upfwIntroDontShow = utils::safeGet(tree, "upfwIntroDontShow", false);
    } catch (const std::exception& e) {
        // Any failure here leaves the switches as they were; start-up goes on.
        KS_LOG_E("Failed to load developer settings." << ", exception type: " << utils::demangle(typeid(e).name())
                                                      << ", what: " << e.what());
    }
}

} // namespace ks
