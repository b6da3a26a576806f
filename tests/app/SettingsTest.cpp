#include "app/Actions.h"
#include "app/Settings.h"
#include "app/SettingsValues.h"
#include "app/ViewState.h"
#include "fw/JsonTree.h"
#include "support/LogCapture.h"
#include "support/TempDataDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <unistd.h>

namespace ks {
namespace {

namespace fs = std::filesystem;

// A fresh data folder and fresh process-wide values, as at a first start.
class SettingsTest : public ::testing::Test {
protected:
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
        globTrackView = globTrackViewOption = 3;
        lastAutosaveTime = -1.0;
        lastSaveTime = 0.0;
        projectSaved = true;
        pendingActions().clear();
    }
    void TearDown() override { pendingActions().clear(); }

    fs::path file() const { return data.appData() / "setting.json"; }
    void writeFile(const std::string& text) const
    {
        std::ofstream(file(), std::ios::binary) << text;
    }
    fw::JsonTree readFile() const { return fw::JsonTree::load(file()); }
    static bool pending(int id)
    {
        auto& p = pendingActions();
        return std::find(p.begin(), p.end(), id) != p.end();
    }

    test::TempDataDir data;
    fs::path home;
};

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
    for (auto [key, rpm] : speeds)
        EXPECT_EQ(tree.getValueForKey<float>(key), rpm) << key;
    EXPECT_EQ(tree.getValueForKey<int>("previewMode"), 0);
    EXPECT_TRUE(tree.getValueForKey<bool>("previewPlay"));
    EXPECT_FALSE(tree.getValueForKey<bool>("displayVideo"));
    EXPECT_TRUE(tree.getChild("colorHistory").isArray());
    // No temporary file is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(data.appData()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(SettingsTest, cleanExitClearsTheCrashFlagAndCrashedRunOffersTheAutosave)
{
    {
        Settings settings;
        settings.setup(nullptr, nullptr, nullptr, nullptr);
        settings.save(false);
    }
    EXPECT_FALSE(readFile().getValueForKey<bool>("appCrashed"));
    {
        Settings settings;
        settings.setup(nullptr, nullptr, nullptr, nullptr);
        EXPECT_FALSE(pending(38)) << "a clean exit without unsaved autosave offers nothing";
        EXPECT_TRUE(readFile().getValueForKey<bool>("appCrashed")) << "a run in progress is marked";
        // This run never reaches cleanup: the file stays as setup wrote it.
    }
    Settings next;
    next.setup(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(pendingActions(), std::vector<int>{38});
}

TEST_F(SettingsTest, unsavedAutosaveAtExitOffersItNextTime)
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

    writeFile(R"({"appCrashed": false, "restoreAutosave": true})");
    Settings next;
    next.setup(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(pendingActions(), std::vector<int>{38});
}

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
    EXPECT_EQ(pendingActions(), std::vector<int>{67}) << "the track view is applied once";

    fw::JsonTree tree = readFile();
    EXPECT_EQ(tree.getValueForKey<std::string>("videoDir"), home.string());
    EXPECT_EQ(tree.getChild("recentProjectDir").getNumChildren(), 1u);
    EXPECT_EQ(tree.getValueForKey<int>("libraryContent"), 2);
    EXPECT_TRUE(tree.getValueForKey<bool>("checkDevVersion"));
    EXPECT_EQ(tree.getValueForKey<int>("checkVersionTimestamp"), 19000);
    EXPECT_EQ(tree.getValueForKey<int>("oscLocalPort"), 9000);
    EXPECT_TRUE(tree.getValueForKey<bool>("oscStatus"));
    EXPECT_EQ(tree.getValueForKey<float>("previewPoiRpm"), 77.5f);
    EXPECT_FALSE(tree.getValueForKey<bool>("previewPlay"));
    EXPECT_EQ(tree.getValueForKey<float>("previewHoopRpm"), 90.0f);
    EXPECT_EQ(tree.getChild("colorHistory").getNumChildren(), 1u);
    EXPECT_EQ(tree.getValueForKey<int>("favoriteColors.0.id"), 2);
    EXPECT_EQ(tree.getValueForKey<int>("liveControl.brightness"), 50);

    // Switched off or put back to 0 in memory: neither key is written.
    checkDevVersion = false;
    checkVersionTimestamp = -3;
    settings.save(true);
    tree = readFile();
    EXPECT_FALSE(tree.hasChild("checkDevVersion"));
    EXPECT_FALSE(tree.hasChild("checkVersionTimestamp"));
}

TEST_F(SettingsTest, trackViewThreePostsNothing)
{
    writeFile(R"({"trackViewActive": 3, "trackViewOption": 3})");
    Settings settings;
    settings.setup(nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(pendingActions().empty());
}

TEST_F(SettingsTest, wrongTypesReadAsZeroOrFalseWithoutLogging)
{
    test::LogCapture log;
    writeFile(R"({"libraryContent": "abc", "realtimeDiplay": {"a": 1}, "connectedDevicesOnly": "true",
                  "discreteColors": "yes", "dontShowUpFwIntro": [true], "trackViewActive": null,
                  "checkVersionTimestamp": "12abc", "recentProjectDir": "notAnArray", "musicDir": 5,
                  "previewFanRpm": "fast"})");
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
    EXPECT_EQ(checkVersionTimestamp, 12);
    EXPECT_TRUE(settings.recentProjectDirs.empty());
    EXPECT_EQ(musicDir, home);
    EXPECT_EQ(readFile().getValueForKey<float>("previewFanRpm"), 0.0f);
    EXPECT_EQ(log.text().find("Failed"), std::string::npos) << log.text();
}

TEST_F(SettingsTest, brokenFileIsLoggedAndReplacedByDefaults)
{
    const char* broken[] = {R"({"appCrashed": true, "libraryContent": 2, "recentProj)", "not json at all", ""};
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        SetUp();
        writeFile(text);
        test::LogCapture log;
        Settings settings;
        settings.setup(nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(log.text().find("Failed to load choreon settings., exception type: ks::fw::JsonTree::ExcParse, what: "),
                  std::string::npos)
            << log.text();
        EXPECT_EQ(libraryContent, 0);
        EXPECT_TRUE(pendingActions().empty());
        fw::JsonTree tree = readFile();
        EXPECT_TRUE(tree.getValueForKey<bool>("appCrashed"));
        EXPECT_EQ(tree.getValueForKey<int>("previewDragonRpm"), 180);
    }
}

TEST_F(SettingsTest, failedWriteIsLoggedAndKeepsTheOldFile)
{
    Settings settings;
    settings.setup(nullptr, nullptr, nullptr, nullptr);
    const std::string before = fw::JsonTree::load(file()).serialize();
    // A folder where the temporary file should go makes the write fail.
    fs::path blocker = file();
    blocker += ".tmp" + std::to_string(::getpid());
    fs::create_directories(blocker / "x");
    test::LogCapture log;
    libraryContent = 4;
    settings.save(false);
    EXPECT_NE(log.text().find("Failed to save choreon settings., exception type: ks::fw::JsonTree::Exception, what: "),
              std::string::npos)
        << log.text();
    EXPECT_EQ(fw::JsonTree::load(file()).serialize(), before);
}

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
    EXPECT_EQ(calls, 12);
    EXPECT_TRUE(pendingActions().empty()) << "adding does not save or post";
    EXPECT_FALSE(fs::exists(file()));
}

} // namespace
} // namespace ks
