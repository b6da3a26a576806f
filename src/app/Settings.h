#pragma once
// The user's preferences between runs, kept in "setting.json" in the application data folder.
// Most preferences are process-wide values (app/SettingsValues.h) or fields of other managers;
// Settings copies the stored values into them once at start-up and collects them all into a
// new file on every save. It also owns the two recent lists of the main menu and writes
// "appCrashed" (the run has not reached its clean exit) and "restoreAutosave" (unsaved work in
// the last autosave); the restore offer at start does not read them, as every running copy
// writes the same file (see files/RunMarks.h).
#include "fw/JsonTree.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ks {

class PreviewSettings;
class TrackList;
class OscReceiver;
class LiveControlVariables;

class Settings {
public:
    Settings();

    // Once, after the application folders have their defaults: loads and applies the file (the
    // preview keys into `previewSettings`, the process-wide record when none is given),
    // may post action 67 (apply the track view), then saves.
    void setup(std::shared_ptr<PreviewSettings> previewSettings, std::shared_ptr<TrackList> trackList,
               std::shared_ptr<OscReceiver> oscReceiver, std::shared_ptr<LiveControlVariables> liveControlVariables);
    // Writes the whole file from the current values; `appRunning` is stored as "appCrashed".
    void save(bool appRunning);

    // A larger "setting.json" is not read: kept aside like a damaged one. Written files are a few
    // kilobytes.
    static constexpr std::uintmax_t maxFileBytes = std::uintmax_t(4) << 20;

    // Moves `path` to the end of its list (at most 8 entries, newest last); does not save.
    void addRecentProjectDir(const std::string& path);
    void addRecentLibraryDir(const std::string& path);

    std::shared_ptr<PreviewSettings> previewSettings;
    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<OscReceiver> oscReceiver;
    std::shared_ptr<LiveControlVariables> liveControlVariables;
    std::filesystem::path settingsPath;
    std::vector<std::string> recentProjectDirs;
    std::vector<std::string> recentLibraryDirs;
    // Called after either recent list changed (the main menu rebuilds its submenus).
    std::function<void()> callbackRecentPaths;

    const std::string keyAppCrashed;
    const std::string keyRestoreAutosave;
    const std::string keyOpenProjectDir;
    const std::string keySaveProjectDir;
    const std::string keyImportProjectDir;
    const std::string keyLibraryDir;
    const std::string keyMusicDir;
    const std::string keyVideoDir;
    const std::string keyImportImgDir;
    const std::string keyExportQsfDir;
    const std::string keyConfigPath;
    const std::string keyConfigPassword = "configPassword";
    const std::string keyRecentProjectDir;
    const std::string keyRecentLibraryDir;
    const std::string keyTrackViewActive;
    const std::string keyTrackViewOption;
    const std::string keyLibraryContent;
    const std::string keyRealtimeDisplay;
    const std::string keyConnectedDevicesOnly;
    const std::string keyDiscreteColors;
    const std::string keyDontShowUpFwIntro;
    const std::string keyCheckDevVersion;
    const std::string keyCheckVersionTimestamp;
    const std::string keyOscLocalPort;
    const std::string keyOscStatus;
    const std::string keyOscAllowedSenders;

    // The key's value parsed as T when the tree has it (letter case ignored); a value that
    // does not parse gives 0 or false, a number outside T's range is logged and leaves `target`
    // as it was, and so does an exception.
    template <typename T>
    static void readValue(const fw::JsonTree& tree, const std::string& key, T& target);
    // The stored folder, only when it exists on disk.
    static void readExistingPath(const fw::JsonTree& tree, const std::string& key, std::filesystem::path& target);
    // The stored entries that exist on disk, in order.
    static void readExistingPaths(const fw::JsonTree& tree, const std::string& key, std::vector<std::string>& target);
    static fw::JsonTree makePathArray(const std::string& key, const std::vector<std::string>& paths);

private:
    void addRecent(std::vector<std::string>& list, const std::string& path);
    void keepOwnedElsewhere(const fw::JsonTree& tree);
    // The receiver's port and allowed senders, then "oscStatus", which switches it on.
    void readOsc(const fw::JsonTree& tree);
    // The online pattern service's address, key and name: deployment values, kept only in the
    // file, written back when set.
    static std::vector<std::pair<std::string, std::string*>> patternServiceValues();
    void readPatternService(const fw::JsonTree& tree);
    // The fourteen preview keys, read into and written from `previewSettings` in file order.
    void readPreview(const fw::JsonTree& tree);
    void writePreview(fw::JsonTree& tree) const;
    // Moves a file that failed to load to "setting.json.damaged" before defaults replace it;
    // when that fails, nothing is written over it for the rest of the run.
    void keepDamagedFile();

    bool writeBlocked = false;

    // Values of managers that are not wired in yet (live control when no model was given):
    // written as read.
    std::vector<fw::JsonTree> heldValues;
    // Without an OSC receiver (tests), its values as read, or their defaults.
    int heldOscPort = 65535;
    std::vector<std::string> heldOscAllowedSenders;
};

} // namespace ks
