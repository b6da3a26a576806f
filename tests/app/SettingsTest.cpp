/*
 * Checks how Settings reads setting.json at start-up and writes it back, by comparing process-wide
 * variables, the records handed to setup, the log and the file itself. Most tests put JSON text in
 * the file or values in the globals, call setup, and then look at both sides, because setup reads
 * the file and also rewrites it at once. Input must therefore be in place before setup runs. A
 * second Settings object in the same test plays the next start of the application. Globals and the
 * colour store singletons outlive a Settings object, so tests change them in between to prove that
 * a value really came from the file.
 */
#include "core/Actions.h"
#include "app/Settings.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "live/LiveControlVariables.h"
#include "osc/OscReceiver.h"
#include "osc/SenderRanges.h"
#include "props/PreviewSettings.h"
#include "ui/ColorHistory.h"
#include "ui/FavoriteColors.h"
#include "fw/JsonTree.h"
#include "support/FileSizeLimit.h"
#include "support/OscTools.h"
#include "support/LogCapture.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace ks {
namespace {

namespace fs = std::filesystem;

// A fresh data folder and fresh process-wide values, as at a first start.
class SettingsTest : public ::testing::Test {
protected:
    // Settings is given no path: it finds its file through the global appDataDir, which therefore
    // has to point into this test's folder before setup is called. Some tests call SetUp again
    // inside a loop to get the globals back to their starting values. That does not empty the data
    // folder, so such a loop has to overwrite or remove the files of the round before.
    void SetUp() override
    {
        fs::create_directories(data.appData());
        appDataDir = data.appData();
        home = data.root() / "home";
        libraryDir = data.appData() / "defaultLib";
        fs::create_directories(libraryDir);
        openProjectDir = musicDir = videoDir = importImgDir = home;
        saveProjectDir = importProjectDir = exportDir = home;
        configPath.clear();
        libraryContent = 0;
        realtimeDisplay = 2;
        connectedDevicesOnly = discreteColors = dontShowUpFwIntro = checkDevVersion = oscStatus = false;
        checkVersionTimestamp = 0;
        // With track view 3 setup queues no track view action, so tests that expect an empty queue
        // depend on this starting value.
        globTrackView = globTrackViewOption = 3;
        // An autosave time below the save time, together with projectSaved, means there is no
        // newer autosave to restore.
        lastAutosaveTime = -1.0;
        lastSaveTime = 0.0;
        projectSaved = true;
        pendingActions().clear();
    }
    // The action queue is process-wide: what one test leaves in it would be seen by the next test
    // in the same process.
    void TearDown() override { pendingActions().clear(); }

    fs::path file() const { return data.appData() / "setting.json"; }
    void writeFile(const std::string& text) const
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // setup sees the complete text. Binary mode keeps the bytes as given, which the
        // byte-for-byte comparisons need.
        std::ofstream(file(), std::ios::binary) << text;
    }
    // Where setup puts a settings file it could not read, before writing defaults in its place.
    fs::path damaged() const { return data.appData() / "setting.json.damaged"; }
    fw::JsonTree readFile() const { return fw::JsonTree::load(file()); }
    // Returns the raw text of a file, for checks that a parsed tree cannot answer: the order of
    // keys, a key written twice, or an exact copy. A file that cannot be opened gives an empty
    // string.
    static std::string readBytes(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Looks for an action id in the queue without taking it out, so a test can ask more than once.
    static bool pending(int id)
    {
        auto& p = pendingActions();
        return std::find(p.begin(), p.end(), id) != p.end();
    }

    test::TempDataDir data;
    fs::path home;
};

// With no file and null for all four components, setup must still write a complete file: the
// folder globals from the fixture, the built-in preview speeds and the default port. appCrashed is
// true straight away, because the file describes a run in progress until save(false) records its
// end.
TEST_F(SettingsTest, firstStartWritesTheFileWithDefaults)
{
    ASSERT_FALSE(fs::exists(file()));
    Settings settings;
    settings.setup(nullptr, nullptr, nullptr, nullptr);

    EXPECT_TRUE(pendingActions().empty()) << "no autosave offer and no track view change";
    ASSERT_TRUE(fs::exists(file()));
    fw::JsonTree tree = readFile();
    EXPECT_TRUE(tree.getValueForKey<bool>("appCrashed"));
    EXPECT_FALSE(tree.getValueForKey<bool>("restoreAutosave"));
    // These two keys are written only when they carry something: checkDevVersion when it is on,
    // the timestamp when it is above 0. On a first start both are absent rather than false or 0.
    EXPECT_FALSE(tree.hasChild("checkDevVersion"));
    EXPECT_FALSE(tree.hasChild("checkVersionTimestamp"));
    EXPECT_EQ(tree.getValueForKey<std::string>("libraryDir"), (data.appData() / "defaultLib").string());
    EXPECT_EQ(tree.getValueForKey<std::string>("exportQsfDir"), home.string());
    EXPECT_EQ(tree.getValueForKey<std::string>("configPath"), "");
    EXPECT_EQ(tree.getValueForKey<int>("realtimeDiplay"), 2);
    EXPECT_EQ(tree.getValueForKey<int>("trackViewActive"), 3);
    EXPECT_EQ(tree.getValueForKey<int>("oscLocalPort"), 65535);
    EXPECT_FALSE(tree.getValueForKey<bool>("oscStatus"));
    const std::pair<const char*, int> speeds[] = {
        {"previewPoiRpm", 140},  {"previewHoopRpm", 90},  {"previewClubRpm", 85},
        {"previewBuugengRpm", 40}, {"previewFanRpm", 125}, {"previewWandRpm", 60},
        {"previewWheelRpm", 50}, {"previewStaffRpm", 120}, {"previewDragonRpm", 180},
    };
    // The speeds are whole numbers that a float holds exactly, so comparing a float with an int
    // for equality is sound here.
    for (auto [key, rpm] : speeds)
        EXPECT_EQ(tree.getValueForKey<float>(key), rpm) << key;
    EXPECT_EQ(tree.getValueForKey<int>("previewMode"), 0);
    EXPECT_TRUE(tree.getValueForKey<bool>("previewPlay"));
    EXPECT_FALSE(tree.getValueForKey<bool>("displayVideo"));
    EXPECT_TRUE(tree.getChild("colorHistory").isArray());
    // No temporary file is left beside it.
    int files = 0;
    // Only regular files are counted, so the defaultLib folder made by the fixture does not
    // matter; the one file expected is setting.json.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(data.appData()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

// The flag is written as before, but every running copy writes the same file: the restore offer
// is made from the runs' own marks, never from it.
TEST_F(SettingsTest, cleanExitClearsTheCrashFlagAndTheFlagOffersNothing)
{
    {
        Settings settings;
        settings.setup(nullptr, nullptr, nullptr, nullptr);
        // Passing false records a clean exit: appCrashed goes from the true that setup wrote to
        // false.
        settings.save(false);
    }
    EXPECT_FALSE(readFile().getValueForKey<bool>("appCrashed"));
    {
        Settings settings;
        settings.setup(nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(readFile().getValueForKey<bool>("appCrashed")) << "a run in progress is marked";
        // This run never reaches cleanup: the file stays as setup wrote it.
    }
    // The file still says appCrashed is true when this start reads it, so the check below would
    // fail if the flag alone were enough to queue the offer.
    Settings next;
    next.setup(nullptr, nullptr, nullptr, nullptr);
    // 38 is the id of the action that offers to open an autosave.
    EXPECT_FALSE(pending(38));
}

// restoreAutosave needs two things at once: the project is unsaved, and its last autosave is newer
// than its last save. Here 20 against 10 with projectSaved false gives true; setting projectSaved
// gives false; an autosave time of 5 against 10 gives false even though the project is unsaved
// again.
TEST_F(SettingsTest, unsavedAutosaveAtExitIsWrittenAsRestoreAutosave)
{
    Settings settings;
    settings.setup(nullptr, nullptr, nullptr, nullptr);
    lastSaveTime = 10.0;
    lastAutosaveTime = 20.0;
    projectSaved = false;
    settings.save(false);
    fw::JsonTree tree = readFile();
    EXPECT_FALSE(tree.getValueForKey<bool>("appCrashed"));
    EXPECT_TRUE(tree.getValueForKey<bool>("restoreAutosave"));

    // Saved afterwards, or an autosave older than the save: nothing to restore.
    projectSaved = true;
    settings.save(false);
    EXPECT_FALSE(readFile().getValueForKey<bool>("restoreAutosave"));
    projectSaved = false;
    lastAutosaveTime = 5.0;
    settings.save(false);
    EXPECT_FALSE(readFile().getValueForKey<bool>("restoreAutosave"));

    // The stored flag is set by hand to show that it is written but does not queue the offer at
    // the next start.
    writeFile(R"({"appCrashed": false, "restoreAutosave": true})");
    Settings next;
    next.setup(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(pending(38)) << "the run's mark decides";
}

// One file covers the whole round trip: stored values go to the globals, and what setup writes
// back is the result after checking. Paths that no longer exist are dropped on the way, so
// videoDir falls back to home and the recent list shrinks from two entries to one, in memory as
// well as in the file.
TEST_F(SettingsTest, storedValuesAreAppliedAndWrittenBack)
{
    fs::path music = data.root() / "music";
    fs::create_directories(music);
    fs::path project = data.root() / "show.ks3";
    std::ofstream(project) << "x";
    writeFile(R"({
        "musicDir": ")" + music.string() + R"(",
        "videoDir": ")" + (data.root() / "gone").string() + R"(",
        "exportQsfDir": ")" + music.string() + R"(",
        "recentProjectDir": [")" + project.string() + R"(", ")" + (data.root() / "deleted.ks3").string() + R"("],
        "LIBRARYCONTENT": 2, "realtimeDiplay": 0, "connectedDevicesOnly": true, "discreteColors": true,
        "dontShowUpFwIntro": true, "checkDevVersion": true, "checkVersionTimestamp": 19000,
        "trackViewActive": 1, "trackViewOption": 2,
        "oscLocalPort": 9000, "oscStatus": true, "previewPoiRpm": 77.5, "previewPlay": false,
        "colorHistory": [{"r": 1, "g": 0, "b": 0}], "favoriteColors": [{"id": 2, "r": 0, "g": 1, "b": 0}],
        "liveControl": {"brightness": 50}
    })");
    Settings settings;
    settings.setup(nullptr, nullptr, nullptr, nullptr);

    EXPECT_EQ(musicDir, music);
    EXPECT_EQ(exportDir, music);
    EXPECT_EQ(videoDir, home) << "a folder that no longer exists keeps the default";
    EXPECT_EQ(settings.recentProjectDirs, std::vector<std::string>{project.string()});
    EXPECT_EQ(libraryContent, 2) << "keys are matched without regard to case";
    EXPECT_EQ(realtimeDisplay, 0);
    EXPECT_TRUE(connectedDevicesOnly && discreteColors && dontShowUpFwIntro && checkDevVersion && oscStatus);
    EXPECT_EQ(checkVersionTimestamp, 19000);
    EXPECT_EQ(globTrackView, 1);
    EXPECT_EQ(globTrackViewOption, 2);
    // The stored track view 1 differs from 3, so action 67 is queued, and just once although the
    // view and its option were both read.
    EXPECT_EQ(pendingActions(), std::vector<int>{67}) << "the track view is applied once";

    fw::JsonTree tree = readFile();
    EXPECT_EQ(tree.getValueForKey<std::string>("videoDir"), home.string());
    EXPECT_EQ(tree.getChild("recentProjectDir").getNumChildren(), 1u);
    // The key was stored in capitals and comes back in its usual spelling: the rewrite uses the
    // program's own names, not those found in the file.
    EXPECT_EQ(tree.getValueForKey<int>("libraryContent"), 2);
    EXPECT_TRUE(tree.getValueForKey<bool>("checkDevVersion"));
    EXPECT_EQ(tree.getValueForKey<int>("checkVersionTimestamp"), 19000);
    EXPECT_EQ(tree.getValueForKey<int>("oscLocalPort"), 9000);
    EXPECT_TRUE(tree.getValueForKey<bool>("oscStatus"));
    EXPECT_EQ(tree.getValueForKey<float>("previewPoiRpm"), 77.5f);
    EXPECT_FALSE(tree.getValueForKey<bool>("previewPlay"));
    EXPECT_EQ(tree.getValueForKey<float>("previewHoopRpm"), 90.0f);
    // Red, already listed, moved to the front: written last.
    EXPECT_EQ(tree.getChild("colorHistory").getNumChildren(), 12u);
    EXPECT_EQ(tree.getValueForKey<float>("colorHistory.11.r"), 1.0f);
    EXPECT_EQ(tree.getValueForKey<float>("colorHistory.11.b"), 0.0f);
    EXPECT_EQ(tree.getValueForKey<int>("favoriteColors.0.id"), 2);
    // No live control model was passed to setup, and the stored node still has to survive the
    // rewrite.
    EXPECT_EQ(tree.getValueForKey<int>("liveControl.brightness"), 50);

    // Switched off or put back to 0 in memory: neither key is written.
    checkDevVersion = false;
    // A negative time counts like 0 and is left out as well.
    checkVersionTimestamp = -3;
    // Both keys were in the file until now. Their absence afterwards shows that save builds the
    // file from memory and does not merge with what was there.
    settings.save(true);
    tree = readFile();
    EXPECT_FALSE(tree.hasChild("checkDevVersion"));
    EXPECT_FALSE(tree.hasChild("checkVersionTimestamp"));
}

TEST_F(SettingsTest, colourStoresLoadFromTheFileAndWriteTheirOwnNodes)
{
    // A first start: both stores keep their defaults, which write no favourites key.
    Settings settings;
    settings.setup(nullptr, nullptr, nullptr, nullptr);
    // Slot 13 is used by default and slot 14 is not, so a slot above 13 can be filled below
    // without touching a default.
    EXPECT_TRUE(FavoriteColors::get()->getColors()[13].used);
    EXPECT_FALSE(FavoriteColors::get()->getColors()[14].used);
    EXPECT_TRUE(FavoriteColors::get()->getWauColors()[3].used);
    {
        const fw::JsonTree first = readFile();
        EXPECT_FALSE(first.hasChild("favoriteColors"));
        EXPECT_FALSE(first.hasChild("favoriteWauColors"));
        EXPECT_EQ(first.getChild("colorHistory").getNumChildren(), 12u);
        EXPECT_EQ(first.getValueForKey<float>("colorHistory.11.r"), 0.0f) << "black, the most recent, last";
    }

    // Changes made in the run are what the next save writes, and the next start reads.
    ColorHistory::get()->add(Color(0.25f, 0.5f, 0.75f));
    // Slot 18 is the one change to this list, so the saved array has one entry: position 0 holds
    // id 18. The id, not the position in the array, tells which slot a colour belongs to.
    FavoriteColors::get()->getColors()[18] = FavoriteColor{Color(0.1f, 0.9f, 0.3f), true};
    // An erased default leaves no trace in the file, so the erasure lasts for this run only and
    // the slot is used again after the next start.
    FavoriteColors::get()->getWauColors()[0].used = false;
    discreteColors = true;
    settings.save(false);
    const fw::JsonTree tree = readFile();
    EXPECT_TRUE(tree.getValueForKey<bool>("discreteColors"));
    ASSERT_EQ(tree.getChild("favoriteColors").getNumChildren(), 1u);
    EXPECT_EQ(tree.getValueForKey<int>("favoriteColors.0.id"), 18);
    EXPECT_FALSE(tree.hasChild("favoriteWauColors")) << "an erased default slot is not written";
    // The colour nodes come after the preview values, once each, in the file's text.
    const std::string text = readBytes(file());
    const auto at = [&](const std::string& key) { return text.find("\"" + key + "\""); };
    EXPECT_LT(at("displayVideo"), at("colorHistory"));
    EXPECT_LT(at("colorHistory"), at("favoriteColors"));
    // The search starts one character past the first match, so a hit would mean that the node was
    // written a second time.
    EXPECT_EQ(text.find("\"colorHistory\"", at("colorHistory") + 1), std::string::npos);

    // The stores are singletons and still hold this run's changes. They are reset, and the history
    // emptied, so that what the next setup puts in them has to come from the file.
    FavoriteColors::get()->reset(false);
    FavoriteColors::get()->reset(true);
    ColorHistory::get()->colors.clear();
    Settings again;
    again.setup(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(FavoriteColors::get()->getColors()[18].color, Color(0.1f, 0.9f, 0.3f));
    EXPECT_TRUE(FavoriteColors::get()->getWauColors()[0].used) << "the erased default is back";
    ASSERT_EQ(ColorHistory::get()->colors.size(), 12u);
    // In memory the newest colour is at the front, while the file lists it last, at index 11 of
    // 12. Reading has to turn the order round, or the history would be reversed at each start.
    EXPECT_EQ(ColorHistory::get()->colors.front(), Color(0.25f, 0.5f, 0.75f));
}

// The model passed to setup is filled from the liveControl node: the first currentAB entry becomes
// segment A, and a favourite mode goes to the slot named by its id. randomDuration is not in the
// node and keeps its default of 1. The stored favourite colour matters too: without one no
// favoriteColors node is written, and the comparison of positions further down would have nothing
// to find.
TEST_F(SettingsTest, theLiveControlModelLoadsAfterTheColoursAndIsWrittenLast)
{
    writeFile(R"({"favoriteColors": [{"id": 4, "r": 0, "g": 0, "b": 1}],
        "liveControl": {"brightness": 2, "ABmode": 1, "compactView": true,
                        "currentAB": [{"r": 1, "g": 0, "b": 0, "mode": 9, "speed": 3}],
                        "favoriteModes": [{"id": 6, "segments": [{"r": 0, "g": 1, "b": 0}]}]}})");
    auto live = std::make_shared<LiveControlVariables>();
    Settings settings;
    settings.setup(nullptr, nullptr, nullptr, live);
    EXPECT_EQ(live->brightness, 2);
    EXPECT_EQ(live->ABmode, 1);
    EXPECT_TRUE(live->compactView);
    EXPECT_EQ(*live->segmentA, LiveControlSegment(Color(1, 0, 0), 9, 3));
    EXPECT_TRUE(live->favoriteModes[6].used);
    EXPECT_EQ(live->randomDuration, 1.0f);

    // What the run changed is what the next save writes, after the colour stores.
    live->brightness = 4;
    live->favoriteModes[6].used = false;
    settings.save(false);
    const fw::JsonTree tree = readFile();
    EXPECT_EQ(tree.getValueForKey<int>("liveControl.brightness"), 4);
    EXPECT_EQ(tree.getChild("liveControl.favoriteModes").getNumChildren(), 0u);
    const std::string text = readBytes(file());
    const auto at = [&](const std::string& key) { return text.find("\"" + key + "\""); };
    // A key that is missing gives npos, the largest position, so it fails this comparison instead
    // of slipping through.
    for (const char* key : {"appCrashed", "oscLocalPort", "oscStatus", "displayVideo", "colorHistory", "favoriteColors"})
        EXPECT_LT(at(key), at("liveControl")) << key;
    EXPECT_EQ(text.find("\"liveControl\"", at("liveControl") + 1), std::string::npos) << "written once";

    // A file without the node: the model keeps its defaults and is written with them.
    writeFile("{}");
    // An empty object is a valid settings file, not a broken one. Comparing the whole command
    // string checks the defaults behind it in one go.
    auto fresh = std::make_shared<LiveControlVariables>();
    Settings second;
    second.setup(nullptr, nullptr, nullptr, fresh);
    EXPECT_EQ(fresh->buildProgramCommand(), "mM*B!0*A!0c0x0000ffeCOb5");
    EXPECT_EQ(readFile().getValueForKey<int>("liveControl.brightness"), 5);
}

// The three values start empty and come from the file alone. An unset key is not written, and a
// set one must survive the rewrite, since setup replaces the whole file at each start.
// PatternServiceKey with a capital P is still found and is written back with a small one.
TEST_F(SettingsTest, thePatternServiceIsNamedOnlyByTheFileAndKeptThere)
{
    Settings fresh;
    fresh.setup(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(patternServiceAddress, "");
    EXPECT_EQ(patternServiceKey, "");
    EXPECT_FALSE(readFile().hasChild("patternServiceKey")) << "nothing to write while unset";

    writeFile(R"({"patternServiceAddress": "https://patterns.example.org/api/v1",
                  "PatternServiceKey": "abcdefghijklmnopqrstuvwx", "patternServiceDomain": "patterns.example.org"})");
    Settings settings;
    settings.setup(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(patternServiceAddress, "https://patterns.example.org/api/v1");
    EXPECT_EQ(patternServiceKey, "abcdefghijklmnopqrstuvwx");
    EXPECT_EQ(patternServiceDomain, "patterns.example.org");
    const fw::JsonTree tree = readFile();
    EXPECT_EQ(tree.getValueForKey<std::string>("patternServiceAddress"), "https://patterns.example.org/api/v1");
    EXPECT_EQ(tree.getValueForKey<std::string>("patternServiceKey"), "abcdefghijklmnopqrstuvwx");
    EXPECT_EQ(tree.getValueForKey<std::string>("patternServiceDomain"), "patterns.example.org");
}

// Shows that the stored value 3 itself queues nothing, as opposed to the keys being absent, which
// the first start covers.
TEST_F(SettingsTest, trackViewThreePostsNothing)
{
    writeFile(R"({"trackViewActive": 3, "trackViewOption": 3})");
    Settings settings;
    settings.setup(nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(pendingActions().empty());
}

// A value of the wrong type does not make the file a broken one: it is read as 0 or false, or the
// default is kept where 0 is of no use. Nothing may be logged as a failure, and the other keys are
// still read.
TEST_F(SettingsTest, wrongTypesReadAsZeroOrFalseWithoutLogging)
{
    test::LogCapture log;
    writeFile(R"({"libraryContent": "abc", "realtimeDiplay": {"a": 1}, "connectedDevicesOnly": "true",
                  "discreteColors": "yes", "dontShowUpFwIntro": [true], "trackViewActive": null,
                  "checkVersionTimestamp": "12abc", "recentProjectDir": "notAnArray", "musicDir": 5,
                  "previewFanRpm": "fast"})");
    // These two start away from 0 and false, so the results below show that the wrong values were
    // read as 0 and false and not just skipped.
    libraryContent = 5;
    discreteColors = true;
    Settings settings;
    settings.setup(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(libraryContent, 0);
    EXPECT_EQ(realtimeDisplay, 0);
    EXPECT_FALSE(connectedDevicesOnly);
    EXPECT_FALSE(discreteColors);
    EXPECT_FALSE(dontShowUpFwIntro);
    EXPECT_EQ(globTrackView, 0);
    // Leading digits count: "12abc" gives 12.
    EXPECT_EQ(checkVersionTimestamp, 12);
    EXPECT_TRUE(settings.recentProjectDirs.empty());
    // The number 5 does not name an existing folder, so the default stays, as it does for a folder
    // that has been deleted.
    EXPECT_EQ(musicDir, home);
    EXPECT_EQ(readFile().getValueForKey<float>("previewFanRpm"), 125.0f) << "no usable speed: the fan's default";
    EXPECT_EQ(log.text().find("Failed"), std::string::npos) << log.text();
}

// Each text fails as a whole, so nothing in it may reach the globals: the first one holds a
// complete libraryContent of 2 before it breaks off, and libraryContent must still end up 0. An
// empty file counts as broken too, unlike a missing one. The bytes go unchanged to the damaged
// copy and the file is then written with defaults.
TEST_F(SettingsTest, brokenFileIsKeptAsideThenReplacedByDefaults)
{
    const std::string broken[] = {
        R"({"appCrashed": true, "libraryContent": 2, "recentProj)", "not json at all", "",
        // Deeper than the reader goes.
        std::string(2000, '[') + std::string(2000, ']'),
        // Not an object: nothing in it could be a setting.
        "[1, 2]", "null",
        // Beyond what a double holds.
        R"({"libraryContent": 2, "previewPoiRpm": 1e400})",
    };
    for (const std::string& text : broken) {
        // The trace is cut to 60 characters because the nested text is 4000 characters long.
        SCOPED_TRACE(text.substr(0, 60));
        SetUp();
        // A copy from an earlier failure is replaced: only the newest is kept.
        std::ofstream(damaged()) << "older";
        writeFile(text);
        test::LogCapture log;
        Settings settings;
        settings.setup(nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(log.text().find("Failed to load choreon settings., exception type: ks::fw::JsonTree::ExcParse, what: "),
                  std::string::npos)
            << log.text();
        EXPECT_NE(log.text().find(damaged().string()), std::string::npos) << log.text();
        EXPECT_EQ(readBytes(damaged()), text);
        EXPECT_EQ(libraryContent, 0);
        EXPECT_TRUE(pendingActions().empty());
        fw::JsonTree tree = readFile();
        EXPECT_TRUE(tree.getValueForKey<bool>("appCrashed"));
        EXPECT_EQ(tree.getValueForKey<int>("previewDragonRpm"), 180);
        int copies = 0;
        // rfind with position 0 tests for a prefix. The prefix ends in a dot, so setting.json
        // itself is not counted, while the damaged copy and any other file named after it would
        // be.
        for (const auto& e : fs::directory_iterator(data.appData()))
            copies += e.path().filename().string().rfind("setting.json.", 0) == 0;
        EXPECT_EQ(copies, 1);
    }
}

// A file past the size a settings file has is not read: kept aside whole, as a broken one is;
// one of exactly that size is read.
TEST_F(SettingsTest, aFileLargerThanSettingsCanBeIsKeptAsideUnread)
{
    // The limit is inclusive: a file of exactly maxFileBytes is read, and one byte more is
    // refused.
    for (const std::uintmax_t size : {Settings::maxFileBytes, Settings::maxFileBytes + 1}) {
        SCOPED_TRACE(size);
        SetUp();
        // SetUp does not clear the folder, so a copy left by an earlier round is removed here;
        // otherwise the existence check could see the wrong one.
        fs::remove(damaged());
        const std::string head = R"({"libraryContent": 2, "pad": ")";
        // The padding is worked out so that the text has exactly the wanted length and stays valid
        // JSON: 30 bytes of head, size minus 32 times x, and 2 closing bytes. The size is then the
        // one reason for refusing it.
        const std::string text = head + std::string(size - head.size() - 2, 'x') + "\"}";
        ASSERT_EQ(text.size(), size);
        writeFile(text);
        test::LogCapture log;
        Settings settings;
        settings.setup(nullptr, nullptr, nullptr, nullptr);
        const bool tooLarge = size > Settings::maxFileBytes;
        EXPECT_EQ(libraryContent, tooLarge ? 0 : 2);
        EXPECT_EQ(fs::exists(damaged()), tooLarge);
        if (tooLarge) {
            EXPECT_EQ(fs::file_size(damaged()), size) << "kept whole";
            EXPECT_NE(log.text().find("too large"), std::string::npos) << log.text();
        }
        // The bound is 65536 bytes and holds in both rounds, also where the file was read and then
        // rewritten.
        EXPECT_LT(fs::file_size(file()), std::uintmax_t(1) << 16) << "the defaults written in its place";
    }
}

// When the copy cannot be made, the broken file is the last record of the user's settings. Neither
// setup nor a later save of the same object may write over it, which is why the test changes a
// list and saves once more before comparing the bytes.
TEST_F(SettingsTest, brokenFileThatCannotBeKeptAsideIsNeverOverwritten)
{
    // A folder in the way of the copy.
    fs::create_directories(damaged() / "x");
    const std::string text = R"({"favoriteColors": [1, 2, 3], "broken)";
    writeFile(text);
    test::LogCapture log;
    Settings settings;
    settings.setup(nullptr, nullptr, nullptr, nullptr);
    settings.addRecentProjectDir("/p");
    settings.save(false);
    EXPECT_EQ(readBytes(file()), text);
    EXPECT_NE(log.text().find("will not be overwritten"), std::string::npos) << log.text();
}

// There are two levels of refusal. A number beyond a double, such as 1e400, breaks the whole file,
// as the test of broken files shows; a number that a double holds but the key's own type does not
// is refused for that key, and its neighbours are still read.
TEST_F(SettingsTest, numbersAtTheEdgesAreReadPerKey)
{
    // A number no key can hold is refused for that key alone; the rest of the file still counts.
    struct Case {
        // stored is raw JSON text, so a value with its own quotes reaches the reader as a string.
        // expected is what the file holds after setup has written it back.
        const char* key;
        const char* stored;
        float expected;
    };
    // A float ends near 3.4e38, so -3.5e38 and 1e39 are out of range, and 1e10 is past the
    // 2147483647 of a 32-bit int. Values that are too large and values that read as 0 both end in
    // the default, while 2.5e2 is plain 250.
    const Case cases[] = {
        {"previewPoiRpm", "1e-40", 1e-40f},  // a subnormal float is read as itself
        {"previewHoopRpm", "1e-310", 90},    // below any float: read as 0, so the hoop's default
        {"previewClubRpm", "1.7976931348623157e308", 85},
        {"previewFanRpm", "-3.5e38", 125},
        {"previewWandRpm", "\"1e39\"", 60},
        {"previewWheelRpm", "\"nan\"", 50},
        {"previewMode", "1e10", 0},
        {"oscLocalPort", "-1.7976931348623157e308", 65535},
        {"previewStaffRpm", "2.5e2", 250},
    };
    // The object is left open here: the loop appends pieces such as , "previewMode": 1e10 and the
    // closing brace is added when the file is written.
    std::string text = R"({"libraryContent": 2, "trackViewActive": 1e10, "realtimeDiplay": 1e-310,
                            "checkVersionTimestamp": 4294967296)";
    for (const Case& c : cases)
        text += std::string(", \"") + c.key + "\": " + c.stored;
    writeFile(text + "}");
    test::LogCapture log;
    Settings settings;
    settings.setup(nullptr, nullptr, nullptr, nullptr);

    EXPECT_FALSE(fs::exists(damaged()));
    EXPECT_EQ(log.text().find("Failed"), std::string::npos) << log.text();
    EXPECT_EQ(libraryContent, 2);
    EXPECT_EQ(globTrackView, 3) << "refused: the default stays";
    EXPECT_TRUE(pendingActions().empty());
    // The fixture starts this at 2, so 0 shows that 1e-310 was read and cut to 0, not refused like
    // the track view.
    EXPECT_EQ(realtimeDisplay, 0);
    EXPECT_EQ(checkVersionTimestamp, 0);
    const fw::JsonTree tree = readFile();
    for (const Case& c : cases)
        EXPECT_EQ(tree.getValueForKey<float>(c.key), c.expected) << c.key << " = " << c.stored;
    EXPECT_NE(log.text().find("previewClubRpm"), std::string::npos) << "a refused value is logged";
}

// Folder names are bytes on the file system and need not be valid UTF-8, which JSON text is
// expected to be. Both kinds must return unchanged, or the folder would not be found and the
// default would silently take its place. The folders and the project file are really created,
// because paths that do not exist are dropped on reading.
TEST_F(SettingsTest, foldersComeBackByteForByte)
{
    // A folder name from an older system: Latin-1, not UTF-8.
    const fs::path latin1 = data.root() / "Caf\xe9 m\xfasica";
    const fs::path utf8 = data.root() / "Caf\xc3\xa9";
    fs::create_directories(latin1);
    fs::create_directories(utf8);
    const fs::path project = latin1 / "show.ks3";
    std::ofstream(project) << "x";
    musicDir = latin1;
    videoDir = utf8;
    {
        Settings settings;
        settings.setup(nullptr, nullptr, nullptr, nullptr);
        settings.addRecentProjectDir(project.string());
        settings.save(false);
    }
    // Cleared so that the two folders can only come back from the file.
    musicDir = videoDir = home;
    Settings next;
    next.setup(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(musicDir, latin1);
    EXPECT_EQ(videoDir, utf8);
    EXPECT_EQ(next.recentProjectDirs, std::vector<std::string>{project.string()});
}

TEST_F(SettingsTest, failedWriteIsLoggedAndKeepsTheOldFile)
{
    Settings settings;
    settings.setup(nullptr, nullptr, nullptr, nullptr);
    const std::string before = readBytes(file());
    test::LogCapture log;
    // Changes the content to be saved, so a file that had been replaced after all would differ
    // from the copy taken before.
    libraryContent = 4;
    // Room for the log line, not for the settings.
    const size_t room = 1024;
    // If the settings fitted into the limit, the save would succeed and the test would prove
    // nothing.
    ASSERT_GT(before.size(), room);
    {
        // The limit ends with this block, before the log and the file are examined.
        test::FileSizeLimit diskFull(room);
        settings.save(false);
    }
    EXPECT_NE(log.text().find("Failed to save choreon settings., exception type: ks::fw::JsonTree::Exception, what: "),
              std::string::npos)
        << log.text();
    EXPECT_EQ(readBytes(file()), before);
}

// The lists run from oldest to newest. Adding /p3 again moves it to the end, so there are still
// eight entries; /p9 would be the ninth, so /p1 at the front is dropped. Paths are not checked for
// existence when they are added.
TEST_F(SettingsTest, recentListsKeepEightNewestWithoutDuplicates)
{
    Settings settings;
    int calls = 0;
    settings.callbackRecentPaths = [&] { ++calls; };
    for (int i = 1; i <= 8; ++i)
        settings.addRecentProjectDir("/p" + std::to_string(i));
    settings.addRecentProjectDir("/p3");
    EXPECT_EQ(settings.recentProjectDirs,
              (std::vector<std::string>{"/p1", "/p2", "/p4", "/p5", "/p6", "/p7", "/p8", "/p3"}));
    settings.addRecentProjectDir("/p9");
    EXPECT_EQ(settings.recentProjectDirs,
              (std::vector<std::string>{"/p2", "/p4", "/p5", "/p6", "/p7", "/p8", "/p3", "/p9"}));
    settings.addRecentLibraryDir("/lib");
    settings.addRecentLibraryDir("/lib");
    EXPECT_EQ(settings.recentLibraryDirs, std::vector<std::string>{"/lib"});
    // 8 first adds, /p3 again, /p9 and /lib twice make 12: the callback runs for a repeated path
    // too, and for both lists.
    EXPECT_EQ(calls, 12);
    EXPECT_TRUE(pendingActions().empty()) << "adding does not save or post";
    EXPECT_FALSE(fs::exists(file()));
}

// The record passed in is filled in place and shared, so later changes to it are what save writes.
// Members are given values other than their defaults first: the 61 of previewWandRpm tells a
// missing key, which leaves the member alone, from a stored 0 or a negative speed, which takes the
// default.
TEST_F(SettingsTest, previewKeysAreReadIntoTheGivenRecordAndWrittenInOrder)
{
    writeFile(R"({"previewMode": 2, "previewHoopRpm": 0, "previewClubRpm": -5, "previewFanRpm": 99.5,
                  "previewFlipClub": true, "previewPlay": false, "displayVideo": true,
                  "warpEditing": true, "warpKeepRatio": false})");
    auto preview = std::make_shared<PreviewSettings>();
    preview->warpEditing = true;
    preview->warpKeepRatio = false;
    preview->previewWandRpm = 61;
    Settings settings;
    settings.setup(preview, nullptr, nullptr, nullptr);
    EXPECT_EQ(settings.previewSettings, preview);

    EXPECT_EQ(preview->previewMode, 2);
    EXPECT_EQ(preview->previewHoopRpm, 90.0f) << "0 takes the kind's default";
    EXPECT_EQ(preview->previewClubRpm, 85.0f) << "below 0 takes the kind's default";
    EXPECT_EQ(preview->previewFanRpm, 99.5f);
    EXPECT_EQ(preview->previewWandRpm, 61.0f) << "a missing key leaves the member as it was";
    EXPECT_EQ(preview->previewDragonRpm, 180.0f);
    EXPECT_FALSE(preview->previewFlipBuugeng);
    EXPECT_TRUE(preview->previewFlipClub);
    EXPECT_FALSE(preview->previewPlay);
    EXPECT_TRUE(preview->displayVideo);
    EXPECT_TRUE(preview->warpEditing && !preview->warpKeepRatio) << "the file never sets the warp editor";

    // The fourteen keys follow the OSC status, in this order, and nothing else of the record
    // (the reader sorts keys, so the order is read from the text).
    const std::vector<std::string> order = {
        "oscStatus",         "previewMode",    "previewPoiRpm",      "previewHoopRpm",  "previewClubRpm",
        "previewBuugengRpm", "previewFanRpm",  "previewWandRpm",     "previewWheelRpm", "previewStaffRpm",
        "previewDragonRpm",  "previewFlipBuugeng", "previewFlipClub", "previewPlay",     "displayVideo",
        "colorHistory",
    };
    preview->previewStaffRpm = 121;
    settings.save(false);
    const std::string text = readBytes(file());
    std::size_t last = 0;
    for (const std::string& key : order) {
        // The quotes are part of the search, so a key is not found inside a longer name or a plain
        // value.
        const std::size_t at = text.find("\"" + key + "\"");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    // The input file held both warp keys and the record had them changed, yet neither is written:
    // the state of the warp editor belongs to one run.
    EXPECT_EQ(text.find("warp"), std::string::npos);
    EXPECT_EQ(readFile().getValueForKey<float>("previewStaffRpm"), 121.0f);
    EXPECT_EQ(readFile().getValueForKey<int>("previewMode"), 2);

    // The next start: a new record, with the editor off and the ratio kept.
    auto next = std::make_shared<PreviewSettings>();
    Settings again;
    again.setup(next, nullptr, nullptr, nullptr);
    EXPECT_FALSE(next->warpEditing);
    EXPECT_TRUE(next->warpKeepRatio);
    EXPECT_EQ(next->previewStaffRpm, 121.0f);
    EXPECT_TRUE(next->displayVideo);
}

// Covers the port, the list of allowed senders and whether the receiver listens. io is declared
// first so that it is destroyed last, after the receivers that use it.
TEST_F(SettingsTest, oscValuesGoToTheReceiverAndBack)
{
    asio::io_context io;
    // The status is off in these texts, so no socket is opened and ports such as 1 can be tried
    // without binding them. The port is inserted as raw text, which also allows a quoted string.
    const auto stored = [](const std::string& port) {
        return R"({"oscStatus": false, "oscLocalPort": )" + port + R"(, "oscAllowedSenders": ["10.0.0.0/8", "bad"]})";
    };
    // A port outside 1 to 65535 is refused: the default stays.
    const std::pair<const char*, int> ports[] = {{"70000", 65535}, {"0", 65535}, {"-5", 65535}, {"1", 1},
                                                 {"65535", 65535}, {"\"x\"", 65535}};
    for (const auto& [text, expected] : ports) {
        writeFile(stored(text));
        // A new receiver for each round, so a port accepted in one cannot pass for the default in
        // the next.
        auto receiver = std::make_shared<OscReceiver>(io);
        test::LogCapture log;
        Settings settings;
        settings.setup(nullptr, nullptr, receiver, nullptr);
        EXPECT_EQ(receiver->port, expected) << text;
        EXPECT_EQ(readFile().getValueForKey<int>("oscLocalPort"), expected) << text;
        if (std::string(text) == "70000") {
            EXPECT_TRUE(log.contains("Ignoring setting oscLocalPort = 70000, keeping 65535")) << log.text();
        }
        EXPECT_EQ(receiver->getAllowedSenders(), (std::vector<std::string>{"10.0.0.0/8", "bad"}));
        EXPECT_FALSE(receiver->receiver);
    }
    const fw::JsonTree senders = readFile().getChild("oscAllowedSenders");
    ASSERT_EQ(senders.getNumChildren(), 2u);
    EXPECT_EQ(senders.getChild(1).getValue(), "bad") << "kept as written, for the user to mend";

    // Stored on: the receiver listens on the stored port; without a list the defaults apply.
    const uint16_t port = test::freeUdpPort();
    writeFile(R"({"oscStatus": true, "oscLocalPort": )" + std::to_string(port) + "}");
    auto receiver = std::make_shared<OscReceiver>(io);
    Settings settings;
    settings.setup(nullptr, nullptr, receiver, nullptr);
    ASSERT_TRUE(receiver->receiver);
    EXPECT_EQ(receiver->receiver->getLocalEndpoint().port(), port);
    EXPECT_TRUE(oscStatus);
    EXPECT_EQ(receiver->getAllowedSenders(), SenderRanges::defaults());
    // The defaults are also written out, so after the first start the user finds a list in the
    // file to edit.
    EXPECT_EQ(readFile().getChild("oscAllowedSenders").getNumChildren(), SenderRanges::defaults().size());
}

// A key that is present but not a number is read as 0, which replaces the 3 set beforehand; a
// missing key would have left it. For speeds 0 is not usable, and neither are nan or -0, so those
// two end at their defaults of 140 and 40.
TEST_F(SettingsTest, previewModeThatIsNotANumberReadsAsZero)
{
    writeFile(R"({"previewMode": "side", "previewPoiRpm": "nan", "previewBuugengRpm": "-0"})");
    auto preview = std::make_shared<PreviewSettings>();
    preview->previewMode = 3;
    Settings settings;
    settings.setup(preview, nullptr, nullptr, nullptr);
    EXPECT_EQ(preview->previewMode, 0);
    EXPECT_EQ(preview->previewPoiRpm, 140.0f);
    EXPECT_EQ(preview->previewBuugengRpm, 40.0f);
}

} // namespace
} // namespace ks
