// Feeds arbitrary bytes as "setting.json" to the start-up load of the settings, which then saves
// them: the load never crashes, a file that is no JSON object (or is larger than settings are)
// is kept byte for byte as "setting.json.damaged" (and only such a file), what is written is a
// JSON object, and a second start on what a readable file left writes it again unchanged.
#include "FuzzSupport.h"

#include "app/Settings.h"
#include "core/Actions.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "fw/JsonTree.h"
#include "live/LiveControlVariables.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

using namespace ks;
using ks::fuzz::check;

namespace {

// The values of a fresh start, before the file is read.
void freshStart()
{
    appDataDir = fuzz::scratchDir() / "data";
    for (auto* folder : {&libraryDir, &openProjectDir, &saveProjectDir, &importProjectDir, &importImgDir, &musicDir,
                         &videoDir, &exportDir, &configPath})
        folder->clear();
    libraryContent = 0;
    realtimeDisplay = 2;
    connectedDevicesOnly = false;
    discreteColors = false;
    dontShowUpFwIntro = false;
    checkDevVersion = false;
    oscStatus = false;
    checkVersionTimestamp = 0;
    globTrackView = 3;
    globTrackViewOption = 3;
    lastAutosaveTime = -1.0;
    lastSaveTime = 0.0;
    projectSaved = true;
    pendingActions().clear();
}

bool isJsonObject(const std::string& text)
{
    try {
        return fw::JsonTree::parse(text).isObject();
    } catch (const fw::JsonTree::ExcParse&) {
        return false;
    }
}

std::string startOnce()
{
    freshStart();
    Settings settings;
    // The live control model, as the application hands it over.
    settings.setup(nullptr, nullptr, nullptr, std::make_shared<LiveControlVariables>());
    return fuzz::readFile(settings.settingsPath);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path folder = fuzz::scratchDir() / "data";
    const std::filesystem::path damaged = folder / "setting.json.damaged";
    std::filesystem::create_directories(folder);
    std::filesystem::remove(damaged);
    fuzz::writeScratch("data/setting.json", data, size);

    const std::string written = startOnce();
    const bool readable = size <= Settings::maxFileBytes && isJsonObject(input);
    check(std::filesystem::exists(damaged) == !readable, "exactly an unreadable file is kept as damaged");
    if (!readable) {
        check(isJsonObject(written), "the settings written are a JSON object");
        check(fuzz::readFile(damaged) == input, "the damaged file keeps every byte");
        // What an unreadable file leaves is the defaults, whose second start the seeds cover:
        // most mutated inputs end here, at half the cost.
        return 0;
    }

    // The second start reads what the first wrote, and would keep it as damaged were it no JSON
    // object.
    std::filesystem::remove(damaged);
    check(startOnce() == written, "a start on the written settings writes them unchanged");
    check(!std::filesystem::exists(damaged), "the written settings are a JSON object that reads without damage");
    return 0;
}
