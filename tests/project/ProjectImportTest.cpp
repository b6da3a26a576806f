// Importing from project archives built by a python script: the offer, the dialog's rows, what
// the ticks bring into the open show and the entries that must not be written.
#include "project/ProjectFixture.h"

#include "core/ViewState.h"
#include "model/TrackFilter.h"
#include "support/LogCapture.h"
#include "support/Waiting.h"
#include "ui/FilterDialog.h"

#include "fw/JsonTree.h"

#include <gtest/gtest.h>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class ProjectImport : public ProjectFixture {
protected:
    void TearDown() override
    {
        Dialog::clearAll();
        ProjectFixture::TearDown();
    }

    std::shared_ptr<FilterDialog> importDialog()
    {
        for (const auto& d : Dialog::removeClosed())
            if (auto f = std::dynamic_pointer_cast<FilterDialog>(d))
                return f;
        return nullptr;
    }

    static std::vector<std::pair<std::string, bool>> rows(const FilterDialog& d)
    {
        std::vector<std::pair<std::string, bool>> out;
        for (const auto& item : d.items)
            out.emplace_back(item.text, item.checked);
        return out;
    }

    // Sets the ticks in row order, confirms and runs frames until the import completed.
    void confirm(FilterDialog& d, const std::vector<bool>& ticks)
    {
        ASSERT_EQ(ticks.size(), d.items.size());
        for (size_t i = 0; i < ticks.size(); ++i)
            d.items[i].checked = ticks[i];
        d.confirm();
        EXPECT_TRUE(waitFor([&] {
            tree->update();
            return !tree->loadRunning.load();
        }));
    }

    // Three groups X, Y, Z with one element each, markers at 5000 and 7000, an end of 20000, a
    // filter over X and Z and one over Y.
    std::string otherProject(const std::function<void(fw::JsonTree&)>& edit = {})
    {
        for (const char* name : {"X", "Y", "Z"})
            addGroup(model(10), {solid(1000, 2000)}, name);
        timeMarkers = {Marker{5000}, Marker{7000}};
        showEndTime = 20000;
        std::string text = documentText([&edit](fw::JsonTree& d) {
            fw::JsonTree filters = fw::JsonTree::makeArray("filters");
            for (const auto& [name, ids] : std::vector<std::pair<std::string, std::vector<int>>>{{"XZ", {0, 2}},
                                                                                                 {"Y", {1}}}) {
                fw::JsonTree f = fw::JsonTree::makeObject();
                f.addChild(fw::JsonTree("name", name));
                fw::JsonTree groups = fw::JsonTree::makeArray("groups");
                for (int id : ids) {
                    fw::JsonTree g = fw::JsonTree::makeObject();
                    g.addChild(fw::JsonTree("id", id));
                    groups.addChild(g);
                }
                f.addChild(groups);
                filters.addChild(f);
            }
            d.removeChild("filters");
            d.addChild(filters);
            withoutFavoriteColors(d);
            if (edit)
                edit(d);
        });
        showEndTime = 0;
        return text;
    }

    static void withoutFavoriteColors(fw::JsonTree& d)
    {
        d.getChild("solution").removeChild("favoriteColors");
    }

    void threeGroupsOpen()
    {
        for (const char* name : {"A", "B", "C"})
            addGroup(model(10), {solid(0, 500)}, name);
        showEndTime = 10000;
        timeMarkers = {Marker{100}};
    }
};

// The must-have path: rows, ticks, groups appended after the show's and selected, the filter
// renumbered, the folder gone afterwards.
TEST_F(ProjectImport, tickedGroupsAndViewsFollowTheShowsGroups)
{
    const std::string doc = otherProject([](fw::JsonTree& d) {
        fw::JsonTree music = fw::JsonTree::makeObject("music");
        music.addChild(fw::JsonTree("filename", std::string("song.wav")));
        d.removeChild("music");
        d.addChild(music);
    });
    fs::path archive = writeArchive("other.ksp", {{"project.ks3", doc}, {"song.wav", "new music"}});
    threeGroupsOpen();
    // A file of the run by that name stays; the imported music takes a free one.
    std::ofstream(globTmpDir / "song.wav") << "old music";

    ASSERT_TRUE(tree->importProject(archive));
    const fs::path importFolder = tree->importSelection.tmpDir;
    EXPECT_EQ(importFolder.filename().string().rfind("KSC-import-", 0), 0u);
    EXPECT_EQ(importFolder.filename().string().size(), 21u);
    auto dialog = importDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title, "Import Project");
    EXPECT_EQ(dialog->label, "Import options & tracks:");
    EXPECT_EQ(dialog->confirmText, "Import");
    EXPECT_EQ(rows(*dialog), (std::vector<std::pair<std::string, bool>>{{"Audio: song.wav", false},
                                                                        {"Markers", false},
                                                                        {"Views", false},
                                                                        {"X", true},
                                                                        {"Y", true},
                                                                        {"Z", true}}));
    // The gap stands between the options and the groups.
    auto& boxes = dialog->listContent->components;
    ASSERT_EQ(boxes.size(), 6u);
    const float rowStep = boxes[1]->offset.y - boxes[0]->offset.y;
    EXPECT_FLOAT_EQ(boxes[3]->offset.y - boxes[2]->offset.y, rowStep + 10.0f);

    confirm(*dialog, {true, false, true, true, false, true});
    auto groups = list->getGroups(true);
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_EQ(groups[3]->getName(), "X");
    EXPECT_EQ(groups[4]->getName(), "Z");
    for (size_t i = 0; i < groups.size(); ++i) {
        const bool imported = i >= 3;
        for (const auto& e : groups[i]->getTracks()[0]->getElements())
            EXPECT_EQ(e->selected, imported) << i;
    }
    EXPECT_EQ(groups[3]->getTracks()[0]->getElements()[0]->startTime, 1000);
    // "XZ" names groups 3 and 4; "Y" named only an unticked group.
    auto& filters = list->getFilters();
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0]->name, "XZ");
    ASSERT_EQ(filters[0]->groups.size(), 2u);
    EXPECT_EQ(filters[0]->groups[0], groups[3]);
    EXPECT_EQ(filters[0]->groups[1], groups[4]);
    EXPECT_EQ(timeMarkers.size(), 1u);
    EXPECT_EQ(showEndTime, 20000);
    EXPECT_EQ(fileText(globTmpDir / "song.wav"), "old music");
    EXPECT_EQ(fileText(globTmpDir / "song-1.wav"), "new music");
    EXPECT_FALSE(fs::exists(importFolder));
    EXPECT_TRUE(tree->importSelection.tracks.empty());
}

TEST_F(ProjectImport, markersAloneAddNoGroupAndTheLaterEndWins)
{
    const std::string doc = otherProject();
    fs::path archive = writeArchive("other.ksp", {{"project.ks3", doc}});
    threeGroupsOpen();
    ASSERT_TRUE(tree->importProject(archive));
    auto dialog = importDialog();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->items.size(), 5u); // Markers, Views, X, Y, Z
    confirm(*dialog, {true, false, false, false, false});
    EXPECT_EQ(list->getGroups(true).size(), 3u);
    ASSERT_EQ(timeMarkers.size(), 3u);
    EXPECT_EQ(timeMarkers[1].time, 5000);
    EXPECT_EQ(timeMarkers[2].time, 7000);
    EXPECT_EQ(showEndTime, 20000);
    EXPECT_TRUE(list->getFilters().empty());
}

// Nothing to offer, or nothing readable: no dialog and no folder left.
TEST_F(ProjectImport, nothingOfferedShowsNothing)
{
    addGroup(model(10), {}, "Only");
    const std::string groupsOnly = documentText([](fw::JsonTree& d) {
        d.removeChild("trackGroups");
        d.removeChild("markers");
        d.addChild(fw::JsonTree::makeArray("markers"));
        withoutFavoriteColors(d);
    });
    struct Case {
        std::string name;
        Entries entries;
        bool logged;
    };
    for (const Case& c : std::vector<Case>{{"nodoc.ksp", {{"other.txt", "x"}}, false},
                                           {"empty.ksp", {{"project.ks3", groupsOnly}}, false},
                                           {"broken.ksp", {{"project.ks3", "{\"trackGroups\": [{}]"}}, true},
                                           {"nodevice.ksp", {{"project.ks3", "{\"formatVersion\": 5, "
                                                                             "\"trackGroups\": [{}]}"}},
                                            true}}) {
        SCOPED_TRACE(c.name);
        fs::path archive = writeArchive(c.name, c.entries);
        LogCapture log;
        ASSERT_TRUE(tree->importProject(archive));
        EXPECT_FALSE(importDialog());
        EXPECT_EQ(log.contains("Failed import project., exception type: "), c.logged) << log.text();
        EXPECT_FALSE(fs::exists(tree->importSelection.tmpDir));
        Dialog::clearAll();
    }
}

TEST_F(ProjectImport, hostileEntriesWriteNothingOutsideTheFolder)
{
    const std::string doc = otherProject();
    const fs::path outside = folder.sources();
    fs::create_directories(outside / "deep" / "er");
    std::error_code ec;
    fs::remove("/abs.txt", ec);
    fs::path archive = writeArchive("deep/er/other.ksp", {{"project.ks3", doc},
                                                          {"../ksImportProbeX", "a"},
                                                          {"/abs.txt", "b"},
                                                          {"images/../../ksImportProbeY", "c"},
                                                          {"ksImportProbe\\..\\b", "d"},
                                                          {"kept.txt", "e"}});
    const fs::path tmp = fs::temp_directory_path();
    for (const char* name : {"ksImportProbeX", "ksImportProbeY", "ksImportProbe\\..\\b"})
        fs::remove(tmp / name, ec);
    ASSERT_TRUE(tree->importProject(archive));
    auto dialog = importDialog();
    ASSERT_TRUE(dialog);
    const fs::path importFolder = tree->importSelection.tmpDir;
    dialog->confirm();
    ASSERT_TRUE(waitFor([&] {
        tree->update();
        return !tree->loadRunning.load();
    }));
    EXPECT_EQ(list->getGroups(true).size(), 3u);
    EXPECT_FALSE(fs::exists("/abs.txt"));
    for (const char* name : {"ksImportProbeX", "ksImportProbeY", "ksImportProbe\\..\\b"}) {
        EXPECT_FALSE(fs::exists(tmp / name)) << name;
        EXPECT_FALSE(fs::exists(importFolder.parent_path() / name)) << name;
    }
}

} // namespace
} // namespace ks::test
