/*
 * Loads the application's settings from one JSON file into members, view globals and the objects
 * given to setup, and writes them back to the same file. setup has to come before a useful save,
 * since it sets the file path and the objects that save asks for their values. It parses the file
 * once and hands the tree to small readers, which mostly leave a target as it was when its key is
 * missing or unusable. save builds a new tree from the current state, so a key that no member,
 * helper object or held node carries is gone from the file after the next write.
 */
#include "app/Settings.h"

#include "core/Actions.h"
#include "core/ActionIds.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "osc/OscReceiver.h"
#include "osc/SenderRanges.h"
#include "fw/Log.h"
#include "live/LiveControlVariables.h"
#include "fw/RegularFile.h"
#include "props/DeviceConfig.h"
#include "props/PreviewSettings.h"
#include "ui/ColorHistory.h"
#include "ui/FavoriteColors.h"
#include "utils/SafeGet.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace ks {
namespace {

constexpr size_t maxRecentEntries = 8;

// The preview speeds in file order, with the default a speed takes when the stored one is unusable.
struct PreviewSpeed {
    // The key serves both reading and writing, so a changed spelling leaves the values already
    // stored in users' files unread.
    const char* key;
    // A pointer to member lets readPreview and writePreview walk the same table, so a speed added
    // as one row is both loaded and stored.
    float PreviewSettings::*member;
    float defaultValue;
};
constexpr PreviewSpeed previewSpeeds[] = {
    {"previewPoiRpm", &PreviewSettings::previewPoiRpm, 140},
    {"previewHoopRpm", &PreviewSettings::previewHoopRpm, 90},
    {"previewClubRpm", &PreviewSettings::previewClubRpm, 85},
    {"previewBuugengRpm", &PreviewSettings::previewBuugengRpm, 40},
    {"previewFanRpm", &PreviewSettings::previewFanRpm, 125},
    {"previewWandRpm", &PreviewSettings::previewWandRpm, 60},
    {"previewWheelRpm", &PreviewSettings::previewWheelRpm, 50},
    {"previewStaffRpm", &PreviewSettings::previewStaffRpm, 120},
    {"previewDragonRpm", &PreviewSettings::previewDragonRpm, 180},
};
// Has no default value, unlike a speed: either state of a flag is usable, so an unreadable one
// just keeps what the preview settings already hold.
struct PreviewFlag {
    const char* key;
    bool PreviewSettings::*member;
};
constexpr PreviewFlag previewFlags[] = {
    {"previewFlipBuugeng", &PreviewSettings::previewFlipBuugeng},
    {"previewFlipClub", &PreviewSettings::previewFlipClub},
    {"previewPlay", &PreviewSettings::previewPlay},
    {"displayVideo", &PreviewSettings::displayVideo},
};
constexpr const char* previewModeKey = "previewMode";
constexpr int defaultOscPort = 65535;
// Passed through unchanged when no live control model is given (tests of the settings alone).
constexpr const char* keptNodeKeys[] = {"liveControl"};

// The three cases are treated differently by readValue: a number in range is taken, one out of
// range is refused with a warning, and text that is no plain number is left to the tree's own
// conversion.
enum class NumberText { NotANumber, InRange, OutOfRange };

// `text` read in full as a number for a T target. Values a double cannot hold, "inf", "nan"
// and numbers beyond T are out of range; subnormals are read as themselves.
template <typename T>
NumberText parseNumber(const std::string& text, T& out)
{
    // Every target is parsed as a double first, so that "140.7" can be read for an int and a value
    // too large for T is seen before it is narrowed.
    double d = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, d);
    // The text must be used up to its end: "12abc" stops at the "a" and is no number. This test
    // comes before the one on ec because "1e999" is consumed whole and only then reported as out
    // of range.
    if (ptr == text.data() || ptr != end)
        return NumberText::NotANumber;
    if (ec != std::errc() || !std::isfinite(d))
        return NumberText::OutOfRange;
    if constexpr (std::is_same_v<T, float>) {
        // Checked before the cast, because converting a double beyond the range of float is
        // undefined. For example 1e39 is a valid double but is refused here.
        if (std::fabs(d) > FLT_MAX)
            return NumberText::OutOfRange;
        out = static_cast<float>(d);
    } else {
        // The fraction is cut before the limits are compared, so for an int "59.9" gives 59 and
        // "2147483647.5" still fits as 2147483647, while "3000000000" is refused.
        const double whole = std::trunc(d);
        if (whole < static_cast<double>(std::numeric_limits<T>::min()) ||
            whole > static_cast<double>(std::numeric_limits<T>::max()))
            return NumberText::OutOfRange;
        out = static_cast<T>(whole);
    }
    return NumberText::InRange;
}

} // namespace

// Each key is read and written through the same member, so the strings here are the file's format.
// The sender list starts with the defaults, so a save without a receiver writes a usable list even
// if nothing was read.
Settings::Settings()
    : keyAppCrashed("appCrashed"), keyRestoreAutosave("restoreAutosave"), keyOpenProjectDir("openProjectDir"),
      keySaveProjectDir("saveProjectDir"), keyImportProjectDir("importProjectDir"), keyLibraryDir("libraryDir"),
      keyMusicDir("musicDir"), keyVideoDir("videoDir"), keyImportImgDir("importImgDir"),
      keyExportQsfDir("exportQsfDir"), keyConfigPath("configPath"), keyRecentProjectDir("recentProjectDir"),
      keyRecentLibraryDir("recentLibraryDir"), keyTrackViewActive("trackViewActive"),
      keyTrackViewOption("trackViewOption"), keyLibraryContent("libraryContent"), keyRealtimeDisplay("realtimeDiplay"),
      keyConnectedDevicesOnly("connectedDevicesOnly"), keyDiscreteColors("discreteColors"),
      keyDontShowUpFwIntro("dontShowUpFwIntro"), keyCheckDevVersion("checkDevVersion"),
      keyCheckVersionTimestamp("checkVersionTimestamp"), keyOscLocalPort("oscLocalPort"), keyOscStatus("oscStatus"),
      keyOscAllowedSenders("oscAllowedSenders"), heldOscAllowedSenders(SenderRanges::defaults())
{
}

// Reads one value into target and never throws. A missing key, a number out of range or a failed
// conversion leaves target unchanged, so callers set it to the wanted default first.
template <typename T>
void Settings::readValue(const fw::JsonTree& tree, const std::string& key, T& target)
{
    try {
        if (!tree.hasChild(key, true))
            return;
        const fw::JsonTree& node = tree.getChild(key, true);
        // A bool skips the number parsing and goes straight to the tree's conversion.
        if constexpr (!std::is_same_v<T, bool>) {
            // Parsed into a local, so target changes only once the number is known to fit.
            T number{};
            switch (parseNumber(node.getValue(), number)) {
            case NumberText::InRange: target = number; return;
            case NumberText::OutOfRange:
                KS_LOG_W("Ignoring setting " << key << " = " << node.getValue() << ", keeping " << target);
                return;
            case NumberText::NotANumber: break;
            }
        }
        target = node.getValue<T>();
    } catch (...) {
        // A value that cannot be converted leaves the target as it was.
    }
}
// The template's body is in this source file, so other sources can link only to the types
// instantiated here; another T used elsewhere needs its own line.
template void Settings::readValue<int>(const fw::JsonTree&, const std::string&, int&);
template void Settings::readValue<bool>(const fw::JsonTree&, const std::string&, bool&);
template void Settings::readValue<float>(const fw::JsonTree&, const std::string&, float&);

// Takes a stored path only when it still exists, else target keeps its value. The error_code form
// of exists does not throw, so a path that cannot be looked at counts as missing. As setup saves
// at its end, a path refused here is also replaced in the file.
void Settings::readExistingPath(const fw::JsonTree& tree, const std::string& key, std::filesystem::path& target)
{
    if (!tree.hasChild(key))
        return;
    std::filesystem::path path = tree.getChild(key).getValue();
    std::error_code ec;
    if (!path.empty() && std::filesystem::exists(path, ec))
        target = path;
}

// Appends to target in file order, without clearing it first or looking for duplicates. Entries
// whose path is gone are skipped one by one and do not end the reading.
void Settings::readExistingPaths(const fw::JsonTree& tree, const std::string& key, std::vector<std::string>& target)
{
    if (!tree.hasChild(key))
        return;
    try {
        for (const auto& entry : tree.getChild(key)) {
            std::filesystem::path path = entry.getValue();
            std::error_code ec;
            if (!path.empty() && std::filesystem::exists(path, ec))
                target.push_back(path.string());
        }
    } catch (...) {
        // Keep what was read so far.
    }
}

// The elements get an empty key, as array elements have none. The OSC sender list is written
// through this too, so the strings need not be paths.
fw::JsonTree Settings::makePathArray(const std::string& key, const std::vector<std::string>& paths)
{
    fw::JsonTree array = fw::JsonTree::makeArray(key);
    for (const auto& p : paths)
        array.pushBack(fw::JsonTree("", p));
    return array;
}

// The objects may be null: the preview settings then fall back to the shared instance, while the
// receiver and the live control model stay absent and their values are held here for the next
// save. The objects are stored before anything is read because the readers below write into them.
void Settings::setup(std::shared_ptr<PreviewSettings> previewSettings_, std::shared_ptr<TrackList> trackList_,
                     std::shared_ptr<OscReceiver> oscReceiver_,
                     std::shared_ptr<LiveControlVariables> liveControlVariables_)
{
    previewSettings = previewSettings_ ? std::move(previewSettings_) : PreviewSettings::get();
    trackList = std::move(trackList_);
    oscReceiver = std::move(oscReceiver_);
    liveControlVariables = std::move(liveControlVariables_);

    KS_LOG_I("Settings setup");
    settingsPath = appDataDir / "setting.json";

    fw::JsonTree tree;
    std::string text;
    std::string error;
    // Only a regular file of a settings file's size is read: anything else is kept aside like a
    // damaged file, before its reading could hold up the start.
    const fw::ReadOutcome outcome = fw::readRegularFile(settingsPath, text, error, maxFileBytes);
    // A missing file is the normal first start: the tree stays empty, the defaults stand, and the
    // save at the end creates the file.
    if (outcome != fw::ReadOutcome::Missing) {
        try {
            if (outcome != fw::ReadOutcome::Read)
                throw fw::JsonTree::ExcParse("Cannot read " + settingsPath.string() + ": " + error);
            tree = fw::JsonTree::parse(text);
            if (!tree.isObject())
                throw fw::JsonTree::ExcParse("The settings are not a JSON object");
        } catch (const std::exception& e) {
            KS_LOG_E("Failed to load choreon settings." << ", exception type: " << utils::demangle(typeid(e).name())
                                                        << ", what: " << e.what());
            // The parse may have succeeded before the throw, as with a file holding only "[1, 2]",
            // so the tree is emptied again and the readers below find no keys.
            tree = fw::JsonTree();
            keepDamagedFile();
        }
    }

    readExistingPath(tree, keyLibraryDir, libraryDir);
    readExistingPath(tree, keyOpenProjectDir, openProjectDir);
    readExistingPath(tree, keySaveProjectDir, saveProjectDir);
    readExistingPath(tree, keyImportProjectDir, importProjectDir);
    readExistingPath(tree, keyMusicDir, musicDir);
    readExistingPath(tree, keyVideoDir, videoDir);
    readExistingPath(tree, keyImportImgDir, importImgDir);
    readExistingPath(tree, keyExportQsfDir, exportDir);
    readExistingPath(tree, keyConfigPath, configPath);

    readExistingPaths(tree, keyRecentProjectDir, recentProjectDirs);
    readExistingPaths(tree, keyRecentLibraryDir, recentLibraryDirs);

    readValue(tree, keyLibraryContent, libraryContent);
    readValue(tree, keyRealtimeDisplay, realtimeDisplay);
    readValue(tree, keyConnectedDevicesOnly, connectedDevicesOnly);
    readValue(tree, keyDiscreteColors, discreteColors);
    readValue(tree, keyDontShowUpFwIntro, dontShowUpFwIntro);
    readPreview(tree);

    DeviceConfig::updateCustomPreset();

    readPatternService(tree);
    if (tree.hasChild(keyConfigPassword, true) && tree.getChild(keyConfigPassword, true).isValue())
        configPassword = tree.getChild(keyConfigPassword, true).getValue();
    readValue(tree, keyCheckDevVersion, checkDevVersion);
    readValue(tree, keyCheckVersionTimestamp, checkVersionTimestamp);
    readOsc(tree);
    ColorHistory::get()->load(tree);
    FavoriteColors::get()->load(tree);
    if (liveControlVariables)
        liveControlVariables->load(tree);
    // Has to run before the save at the end, which would otherwise drop the live control node from
    // the file when no model was given.
    keepOwnedElsewhere(tree);

    int trackView = 3;
    readValue(tree, keyTrackViewActive, trackView);
    // The action is posted only when the view really changes. A file without the key counts as 3,
    // whatever the global held before.
    if (trackView != globTrackView) {
        globTrackView = trackView;
        postAction(action::TrackViewChanged);
    }
    int trackViewOption = 3;
    readValue(tree, keyTrackViewOption, trackViewOption);
    if (trackViewOption != globTrackViewOption)
        globTrackViewOption = trackViewOption;

    // "appCrashed" and "restoreAutosave" are still written, but one file serves every running
    // copy and the last writer wins: whether a run ended unclean is told by its run mark, and
    // the application makes the restore offer from those (files/RunMarks.h).
    save(true);
}

// Moves the file out of the way, because the save at the end of setup would otherwise write
// defaults over it.
void Settings::keepDamagedFile()
{
    // The user's colours and lists may still be recovered from it by hand; one copy is kept.
    std::filesystem::path damaged = settingsPath;
    // Appends to the whole name, giving "setting.json.damaged". The rename replaces an earlier
    // copy of that name.
    damaged += ".damaged";
    std::error_code ec;
    std::filesystem::rename(settingsPath, damaged, ec);
    if (ec) {
        // From here on save returns at once, so changes made in this run are not stored, but the
        // file that could not be moved stays intact.
        writeBlocked = true;
        KS_LOG_E("Could not keep the unreadable settings file as " << damaged.string() << ": " << ec.message()
                                                                  << "; it will not be overwritten");
        return;
    }
    KS_LOG_W("Kept the unreadable settings file as " << damaged.string());
}

// Gives the port and senders to the receiver, or holds them when there is none, so that save can
// write them back either way. They are set before the receiver is switched on, so that it starts
// with the stored values.
void Settings::readOsc(const fw::JsonTree& tree)
{
    // Works on a copy, so a refused port never reaches the receiver: a stored 70000 fits an int
    // and passes readValue, but fails the range test below.
    int port = oscReceiver ? oscReceiver->port : heldOscPort;
    readValue(tree, keyOscLocalPort, port);
    // 0 would bind a port of the system's choosing; beyond 65535 another port than the one stored.
    if (port < 1 || port > 65535)
        KS_LOG_W("Ignoring setting " << keyOscLocalPort << " = " << port << ", keeping " << defaultOscPort);
    else if (oscReceiver)
        oscReceiver->port = port;
    else
        heldOscPort = port;

    // The defaults stand when the key is missing or is not a list. A list replaces them
    // completely, even an empty one.
    std::vector<std::string> senders = SenderRanges::defaults();
    if (tree.hasChild(keyOscAllowedSenders, true)) {
        const fw::JsonTree& node = tree.getChild(keyOscAllowedSenders, true);
        if (node.isArray()) {
            senders.clear();
            for (const auto& entry : node)
                senders.push_back(entry.getValue());
        } else {
            KS_LOG_W("Ignoring setting " << keyOscAllowedSenders << ": a list of addresses and ranges expected");
        }
    }
    if (oscReceiver)
        oscReceiver->setAllowedSenders(senders);
    else
        heldOscAllowedSenders = senders;

    readValue(tree, keyOscStatus, oscStatus);
    if (oscStatus && oscReceiver)
        oscReceiver->setOscOn();
}

// With a live control model the list stays empty, since the model writes its own node and a held
// copy would put the key in the file twice.
void Settings::keepOwnedElsewhere(const fw::JsonTree& tree)
{
    heldValues.clear();
    for (const char* key : keptNodeKeys)
        if (!liveControlVariables && tree.hasChild(key))
            heldValues.push_back(tree.getChild(key));
}

// A missing key keeps the speed the preview already has; the table's default comes in only when
// the result is unusable. A stored previewPoiRpm of -5 is read as a number, fails the test below
// and becomes 140.
void Settings::readPreview(const fw::JsonTree& tree)
{
    PreviewSettings& preview = *previewSettings;
    readValue(tree, previewModeKey, preview.previewMode);
    for (const auto& speed : previewSpeeds) {
        float& rpm = preview.*speed.member;
        readValue(tree, speed.key, rpm);
        // A speed of 0, below 0 or not finite would stop or break the animated preview.
        if (!std::isfinite(rpm) || rpm <= 0.0f)
            rpm = speed.defaultValue;
    }
    for (const auto& flag : previewFlags)
        readValue(tree, flag.key, preview.*flag.member);
}

void Settings::writePreview(fw::JsonTree& tree) const
{
    const PreviewSettings& preview = *previewSettings;
    tree.addChild(fw::JsonTree(previewModeKey, preview.previewMode));
    for (const auto& speed : previewSpeeds)
        tree.addChild(fw::JsonTree(speed.key, preview.*speed.member));
    for (const auto& flag : previewFlags)
        tree.addChild(fw::JsonTree(flag.key, preview.*flag.member));
}

// Nothing thrown as a standard exception leaves this method; it is logged instead. The tree is
// complete before the file is written, so a failure while collecting the values leaves the file
// untouched.
void Settings::save(bool appRunning)
{
    if (writeBlocked)
        return;
    try {
        fw::JsonTree tree = fw::JsonTree::makeObject();
        tree.addChild(fw::JsonTree(keyAppCrashed, appRunning));
        // True only when the last autosave is later than the last save and the show still has
        // unsaved changes.
        tree.addChild(fw::JsonTree(keyRestoreAutosave, lastAutosaveTime > lastSaveTime && !projectSaved.load()));
        tree.addChild(fw::JsonTree(keyOpenProjectDir, openProjectDir.string()));
        tree.addChild(fw::JsonTree(keySaveProjectDir, saveProjectDir.string()));
        tree.addChild(fw::JsonTree(keyImportProjectDir, importProjectDir.string()));
        tree.addChild(fw::JsonTree(keyLibraryDir, libraryDir.string()));
        tree.addChild(fw::JsonTree(keyMusicDir, musicDir.string()));
        tree.addChild(fw::JsonTree(keyVideoDir, videoDir.string()));
        tree.addChild(fw::JsonTree(keyImportImgDir, importImgDir.string()));
        tree.addChild(fw::JsonTree(keyExportQsfDir, exportDir.string()));
        tree.addChild(fw::JsonTree(keyConfigPath, configPath.string()));
        tree.addChild(makePathArray(keyRecentProjectDir, recentProjectDirs));
        tree.addChild(makePathArray(keyRecentLibraryDir, recentLibraryDirs));
        tree.addChild(fw::JsonTree(keyTrackViewActive, globTrackView));
        tree.addChild(fw::JsonTree(keyTrackViewOption, globTrackViewOption));
        tree.addChild(fw::JsonTree(keyLibraryContent, libraryContent));
        tree.addChild(fw::JsonTree(keyRealtimeDisplay, realtimeDisplay));
        tree.addChild(fw::JsonTree(keyConnectedDevicesOnly, connectedDevicesOnly));
        tree.addChild(fw::JsonTree(keyDiscreteColors, discreteColors));
        tree.addChild(fw::JsonTree(keyDontShowUpFwIntro, dontShowUpFwIntro));
        // Written only when set. A missing key leaves the member as it was at the next start, so
        // leaving it out and storing the default come to the same.
        if (checkDevVersion)
            tree.addChild(fw::JsonTree(keyCheckDevVersion, true));
        if (checkVersionTimestamp > 0)
            tree.addChild(fw::JsonTree(keyCheckVersionTimestamp, checkVersionTimestamp));
        for (const auto& [key, value] : patternServiceValues())
            if (!value->empty())
                tree.addChild(fw::JsonTree(key, *value));
        // An empty or default password is left out, so the file holds only one that was changed.
        if (!configPassword.empty() && configPassword != defaultConfigPassword)
            tree.addChild(fw::JsonTree(keyConfigPassword, configPassword));
        tree.addChild(fw::JsonTree(keyOscLocalPort, oscReceiver ? oscReceiver->port : heldOscPort));
        tree.addChild(
            makePathArray(keyOscAllowedSenders, oscReceiver ? oscReceiver->getAllowedSenders() : heldOscAllowedSenders));
        tree.addChild(fw::JsonTree(keyOscStatus, oscStatus));
        // There are no preview settings until setup has run.
        if (previewSettings)
            writePreview(tree);
        bool colorsWritten = false;
        auto writeColors = [&] {
            tree.addChild(ColorHistory::get()->save());
            FavoriteColors::get()->save(tree);
            colorsWritten = true;
        };
        // The colour lists go before the live control node.
        for (auto held = heldValues.begin(); held != heldValues.end(); ++held) {
            // Puts the colours just before a held live control node; the flag keeps them from
            // being written a second time after the loop.
            if (!colorsWritten && held->getKey() == keptNodeKeys[0])
                writeColors();
            tree.addChild(*held);
        }
        if (!colorsWritten)
            writeColors();
        // With a model nothing is held, so the colours have just been written above and the order
        // in the file is the same.
        if (liveControlVariables)
            tree.addChild(liveControlVariables->save());
        tree.write(settingsPath);
    } catch (const std::exception& e) {
        KS_LOG_E("Failed to save choreon settings." << ", exception type: " << utils::demangle(typeid(e).name())
                                                    << ", what: " << e.what());
    }
}

// Pairs each key with a pointer to its member, so that reading and writing share one list. The
// pointers are valid only as long as this object.
std::vector<std::pair<std::string, std::string*>> Settings::patternServiceValues()
{
    return {{"patternServiceAddress", &patternServiceAddress},
            {"patternServiceKey", &patternServiceKey},
            {"patternServiceDomain", &patternServiceDomain}};
}

// An object or array under one of these keys is passed over and the member keeps its value.
void Settings::readPatternService(const fw::JsonTree& tree)
{
    for (const auto& [key, value] : patternServiceValues())
        if (tree.hasChild(key, true) && tree.getChild(key, true).isValue())
            *value = tree.getChild(key, true).getValue();
}

// Keeps the list oldest first, without duplicates of the added path. A known path is removed
// before the size is tested, so with eight entries, adding the third again only moves it to the
// end, while a new ninth path pushes out the first. The callback runs after the list is final,
// also when the order did not change.
void Settings::addRecent(std::vector<std::string>& list, const std::string& path)
{
    if (auto it = std::find(list.begin(), list.end(), path); it != list.end())
        list.erase(it);
    if (list.size() >= maxRecentEntries)
        list.erase(list.begin());
    list.push_back(path);
    if (callbackRecentPaths)
        callbackRecentPaths();
}

void Settings::addRecentProjectDir(const std::string& path) { addRecent(recentProjectDirs, path); }
void Settings::addRecentLibraryDir(const std::string& path) { addRecent(recentLibraryDirs, path); }

} // namespace ks
