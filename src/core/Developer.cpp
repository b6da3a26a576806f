/*
 * Fills a set of static switches from a small JSON file. The overload without arguments only picks
 * the path; the other reads the text, parses it and then assigns the switches one by one. Problems
 * with the file are logged and do not reach the caller.
 */
#include "core/Developer.h"

#include "core/ViewState.h"
#include "fw/JsonTree.h"
#include "fw/Log.h"
#include "fw/RegularFile.h"
#include "utils/SafeGet.h"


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
    // appDataDir has to be set before this call, or the path is looked up relative to the working
    // directory.
    loadDeveloperConfig(appDataDir / "developer.cfg");
}

void Developer::loadDeveloperConfig(const std::filesystem::path& file)
{
    std::string text;
    std::string error;
    // Only a regular file is read: a FIFO there would hold the start forever.
    const fw::ReadOutcome outcome = fw::readRegularFile(file, text, error);
    // The file is optional, so its absence is not logged and the switches keep their values.
    if (outcome == fw::ReadOutcome::Missing)
        return;
    KS_LOG_I("DEVELOPER.CFG EXISTS");
    try {
        // Thrown inside the try so that a folder or FIFO ends in the same handler and log line as
        // a parse error.
        if (outcome == fw::ReadOutcome::NotRegular)
            throw fw::JsonTree::ExcParse("Cannot read " + file.string() + ": " + error);
        // An unreadable file reads as empty text and so fails to parse below.
        const fw::JsonTree tree = fw::JsonTree::parse(text);
        // Parsing is complete before this first assignment, so malformed text changes no switch.
        // The false passed in each call is the fallback value.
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
