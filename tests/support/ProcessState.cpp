/*
 * Puts process-wide state back between tests that share one process. A snapshot, taken once,
 * stores for each listed global and environment variable a closure that holds its first value. A
 * reset stops the generator's workers, runs those closures, then clears what has no stored value,
 * such as pending actions, dialogs, hooks and file loggers. Since the snapshot serves all later
 * resets, it has to be taken before a test changes anything.
 */
#include "support/ProcessState.h"

#include "core/Actions.h"
#include "core/AppClock.h"
#include "core/CbQueue.h"
#include "app/Cursor.h"
#include "core/Developer.h"
#include "core/FirmwarePackage.h"
#include "core/KeyPriority.h"
#include "core/SettingsValues.h"
#include "core/StatusMessages.h"
#include "core/UpdateSwitches.h"
#include "core/ViewState.h"
#include "comm/DeviceList.h"
#include "comm/SerialSniffer.h"
#include "comm/remote/RemoteProUploader.h"
#include "draw/ViewStack.h"
#include "formats/ZpoiCompiler.h"
#include "gui/ConfigParamControl.h"
#include "export/ZpoiGenerator.h"
#include "model/TrackViewItem.h"
#include "props/DeviceConfig.h"
#include "props/PreviewSettings.h"
#include "timeline/edit/SelectionTimer.h"
#include "ui/ColorHistory.h"
#include "ui/Dialog.h"
#include "ui/FavoriteColors.h"
#include "ui/Focusable.h"
#include "ui/Menu.h"
#include "utils/Fbo.h"

#include "fw/App.h"
#include "fw/Audio.h"
#include "fw/Clipboard.h"
#include "fw/Dialogs.h"
#include "fw/Log.h"
#include "fw/Serial.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ks::test {
namespace {

// The baseline of all resets: closures for values that can be assigned back, and plain copies for
// the two that resetProcessState handles itself.
struct StartState {
    // Each puts one value back as the process started with it.
    std::vector<std::function<void()>> restorers;
    // Copies of the pointers only; the queues belong to others.
    std::vector<CbQueueBase*> registeredQueues;
    float contentScale = 1.0f;
};

// The closure refers to `value` itself and owns a copy of its first content, so `value` must live
// until the last reset: globals and members of singletons fit, locals do not.
template <typename T>
void keep(StartState& s, T& value)
{
    s.restorers.push_back([&value, initial = value] { value = initial; });
}

// An atomic cannot be copied, so this overload, preferred for atomics as the more specialized one,
// stores the loaded value.
template <typename T>
void keep(StartState& s, std::atomic<T>& value)
{
    s.restorers.push_back([&value, initial = value.load()] { value = initial; });
}

// Only the pointer `name` is kept, so pass a string literal. The value is copied, because a later
// setenv may invalidate what getenv returned. A variable that was unset is removed again on reset,
// not set to an empty string.
void keepEnv(StartState& s, const char* name)
{
    const char* value = std::getenv(name);
    s.restorers.push_back([name, initial = value ? std::optional<std::string>(value) : std::nullopt] {
        if (initial)
            setenv(name, initial->c_str(), 1);
        else
            unsetenv(name);
    });
}

// A process-wide value that tests can change needs a line here or a clearing call in
// resetProcessState; otherwise what one test leaves in it reaches the next.
StartState capture()
{
    StartState s;
    // View state and the open project.
    keep(s, projectUntitled);
    keep(s, projectSaved);
    keep(s, timelineZoom);
    keep(s, focusedId);
    keep(s, TrackViewItem::OptionsMemo::getInstance());
    keep(s, visibleStartTime);
    keep(s, visibleEndTime);
    keep(s, lastSaveTime);
    keep(s, projectPath);
    keep(s, windowTitle);
    keep(s, lastWindowTitle);
    keep(s, blinkCounter);
    keep(s, blinkOn);
    keep(s, isPlaying);
    keep(s, isRepeat);
    keep(s, timelineOffsetX);
    keep(s, currentTime);
    keep(s, showStartTime);
    keep(s, showEndTime);
    keep(s, musicLength);
    keep(s, mouseTime);
    keep(s, isDeviceSync);
    keep(s, isShowEndDragged);
    keep(s, showMarkers);
    keep(s, timeMarkers);
    keep(s, snapToCursor);
    keep(s, snapToShowStart);
    keep(s, snapToShowEnd);
    keep(s, currentBank);
    keep(s, brightnessLevel);
    // Folders.
    keep(s, appDataDir);
    keep(s, globTmpDir);
    keep(s, paviraCacheDir);
    keep(s, defaultLibDir);
    keep(s, libraryDir);
    keep(s, openProjectDir);
    keep(s, saveProjectDir);
    keep(s, importProjectDir);
    keep(s, importImgDir);
    keep(s, musicDir);
    keep(s, videoDir);
    keep(s, exportDir);
    keep(s, configPath);
    keep(s, ConfigParamControl::lastConfigFilePath);
    // Settings values.
    keep(s, libraryContent);
    keep(s, realtimeDisplay);
    keep(s, connectedDevicesOnly);
    keep(s, discreteColors);
    keep(s, dontShowUpFwIntro);
    keep(s, checkDevVersion);
    keep(s, oscStatus);
    keep(s, checkVersionTimestamp);
    keep(s, firmwarePackageText);
    keep(s, ignoreVersionStatus);
    keep(s, globTrackView);
    keep(s, globTrackViewOption);
    keep(s, lastAutosaveTime);
    keep(s, patternServiceAddress);
    keep(s, patternServiceKey);
    keep(s, configPassword);
    keep(s, patternServiceDomain);
    // Developer switches.
    keep(s, Developer::debugExport);
    keep(s, Developer::advancedRqConfig);
    keep(s, Developer::configShowParams);
    keep(s, Developer::firmwareFromFile);
    keep(s, Developer::debugDisplayFps);
    keep(s, Developer::debugZpoiOutput);
    keep(s, Developer::serialSniffer);
    keep(s, Developer::enableRqLightUpdate);
    keep(s, Developer::remoteProFilesystem);
    keep(s, Developer::upfwIntroDontShow);
    // The rest of the process-wide values.
    keep(s, canRunShowOnDevices);
    keep(s, KeyPriority::get());
    keep(s, maxTextureSize);
    keep(s, DeviceConfig::getCustomPreset());
    // Dereferenced so that the object's content is copied and later assigned back in place; code
    // that holds a pointer to the object sees the restored content.
    keep(s, *PreviewSettings::get());
    keep(s, *SelectionTimer::get());
    keep(s, *ColorHistory::get());
    keep(s, *FavoriteColors::get());
    // The folders the tests point the application at.
    keepEnv(s, "HOME");
    keepEnv(s, "XDG_DATA_HOME");
    keepEnv(s, "TMPDIR");
    // The ports file the preloaded port listing reads (window tests).
    keepEnv(s, "KS_TEST_SERIAL_PORTS");

    s.registeredQueues = ActionCbRegistry::queues();
    s.contentScale = ViewStack::getContentScale();
    return s;
}

// The function-local static runs capture() at the first call only; later calls return the same
// snapshot.
StartState& startState()
{
    static StartState s = capture();
    return s;
}

} // namespace

// Call this first thing in the process. If resetProcessState came first, it would take the
// snapshot itself, and whatever had changed by then would become the baseline.
void captureProcessState()
{
    startState();
}

void resetProcessState()
{
    StartState& s = startState();
    // Workers still running would write into the state being reset.
    ZpoiGenerator::stopAll();

    for (const auto& restore : s.restorers)
        restore();

    // A menu left open would take the next test's events.
    Menu::closeOpenMenu();

    // Actions posted but not yet run would otherwise run in the next test.
    pendingActions().clear();
    // The list goes back before the clearing, so queues registered since the snapshot are already
    // off it when clearAll runs.
    ActionCbRegistry::queues() = s.registeredQueues;
    ActionCbRegistry::clearAll();
    Dialog::clearAll();
    // The results of both calls are dropped on purpose: taking them keeps one test's status text
    // from showing up in the next.
    takeStatusMessages();
    takeStatusProgressCaption();
    Cursor::restart();
    SerialSniffer::setRecording(false, {});
    // The empty arguments here and below replace hooks a test may have installed, whose captured
    // objects may be gone by now.
    setSequenceUidClock({});
    setAppClock({});
    RemoteProUploader::setOpenFileChooser({});
    ViewStack::setWindowContentScaleSource({});
    ViewStack::setContentScale(s.contentScale);

    fw::Display::overrideDisplays(std::nullopt);
    fw::clipboard::setString("");
    // Any dialog command now ends at once with result 1 and no output, so a test that sets no
    // runner of its own opens no real dialog.
    fw::dialogs::setRunner([](const std::vector<std::string>&) { return fw::dialogs::RunResult{1, ""}; });
    fw::dialogs::setQuitCheck({});
    fw::log::setClock({});
    fw::log::removeFileLoggers();
    fw::serial::testing::clearPorts();
    fw::serial::testing::hideSystemPorts(false);
    fw::audio::testing::clearOutputDevices();
    fw::audio::Context::resetMaster();
    // The shared GL context keeps SDL's event queue alive from one window to the next.
    if (SDL_WasInit(SDL_INIT_EVENTS))
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

} // namespace ks::test
