// Importing from project archives built by a python script: the offer, the dialog's rows, what
// the ticks bring into the open show and the entries that must not be written.
#include "project/ProjectFixture.h"

#include "core/ViewState.h"
#include "model/TrackFilter.h"
#include "support/LogCapture.h"
#include "support/Waiting.h"
#include "ui/ConfirmDialog.h"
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

    // Starts the import and runs frames until its archive was read (the dialog, if any, is then
    // shown); false when it was refused.
    bool startImport(const fs::path& archive)
    {
        const bool started = tree->importProject(archive);
        EXPECT_TRUE(waitFor([&] {
            tree->update();
            return !tree->loadRunning.load();
        }));
        return started;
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

    ASSERT_TRUE(startImport(archive));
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

// The show's marker at 7000 is the imported one at that time: no second marker stacked on it.
TEST_F(ProjectImport, markersAloneAddNoGroupNoMarkerTwiceAndTheLaterEndWins)
{
    const std::string doc = otherProject();
    fs::path archive = writeArchive("other.ksp", {{"project.ks3", doc}});
    threeGroupsOpen();
    timeMarkers.push_back(Marker{7000});
    ASSERT_TRUE(startImport(archive));
    auto dialog = importDialog();
    ASSERT_TRUE(dialog);
    ASSERT_EQ(dialog->items.size(), 5u); // Markers, Views, X, Y, Z
    confirm(*dialog, {true, false, false, false, false});
    EXPECT_EQ(list->getGroups(true).size(), 3u);
    ASSERT_EQ(timeMarkers.size(), 3u);
    EXPECT_EQ(timeMarkers[0].time, 100);
    EXPECT_EQ(timeMarkers[1].time, 7000);
    EXPECT_EQ(timeMarkers[2].time, 5000);
    EXPECT_EQ(showEndTime, 20000);
    EXPECT_TRUE(list->getFilters().empty());
}

// Nothing to offer, or nothing readable: no dialog and no folder left.
// An archive that offers nothing shows nothing; one that cannot be read says why and names the
// file; one whose groups do not read is logged.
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
        std::string alert; // empty: none
    };
    for (const Case& c : std::vector<Case>{
             {"nodoc.ksp", {{"other.txt", "x"}}, false,
              "Failed to import project.\n\n\"nodoc.ksp\" holds no project document."},
             {"empty.ksp", {{"project.ks3", groupsOnly}}, false, ""},
             {"broken.ksp", {{"project.ks3", "{\"trackGroups\": [{}]"}}, false,
              "Failed to import project.\n\nThe project document in \"broken.ksp\" cannot be read at line 1, column 21."},
             {"nodevice.ksp", {{"project.ks3", "{\"formatVersion\": 5, \"trackGroups\": [{}]}"}}, true, ""}}) {
        SCOPED_TRACE(c.name);
        fs::path archive = writeArchive(c.name, c.entries);
        LogCapture log;
        ASSERT_TRUE(startImport(archive));
        EXPECT_FALSE(importDialog());
        EXPECT_EQ(log.contains("Failed import project., exception type: "), c.logged) << log.text();
        EXPECT_FALSE(fs::exists(tree->importSelection.tmpDir));
        std::vector<std::string> alerts;
        for (const auto& d : Dialog::removeClosed())
            if (auto confirm = std::dynamic_pointer_cast<ConfirmDialog>(d))
                alerts.push_back(confirm->text);
        EXPECT_EQ(alerts, c.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.alert});
        Dialog::clearAll();
    }
}

// Names outside the folder make the archive damaged: it is refused whole, and nothing of it is
// written anywhere.
TEST_F(ProjectImport, hostileEntryNamesRefuseTheArchive)
{
    const std::string doc = otherProject();
    const fs::path outside = folder.sources();
    fs::create_directories(outside / "deep" / "er");
    std::error_code ec;
    fs::remove("/abs.txt", ec);
    const fs::path tmp = fs::temp_directory_path();
    for (const auto& [hostile, probe] : std::vector<std::pair<std::string, std::string>>{
             {"../ksImportProbeX", "ksImportProbeX"},
             {"/abs.txt", ""},
             {"images/../../ksImportProbeY", "ksImportProbeY"},
             {"ksImportProbe\\..\\b", "ksImportProbe\\..\\b"}}) {
        SCOPED_TRACE(hostile);
        if (!probe.empty())
            fs::remove(tmp / probe, ec);
        fs::path archive = writeArchive("deep/er/other.ksp", {{"project.ks3", doc}, {hostile, "a"}, {"kept.txt", "e"}});
        ASSERT_TRUE(startImport(archive));
        EXPECT_FALSE(importDialog());
        EXPECT_FALSE(fs::exists(tree->importSelection.tmpDir));
        EXPECT_EQ(list->getGroups(true).size(), 0u);
        EXPECT_FALSE(fs::exists("/abs.txt"));
        if (!probe.empty()) {
            EXPECT_FALSE(fs::exists(tmp / probe));
        }
        std::vector<std::string> alerts;
        for (const auto& d : Dialog::removeClosed())
            if (auto confirm = std::dynamic_pointer_cast<ConfirmDialog>(d))
                alerts.push_back(confirm->text);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].rfind("Failed to import project.\n\n\"other.ksp\" is damaged: its entry \"", 0), 0u)
            << alerts[0];
        Dialog::clearAll();
    }
}

// Cancelled while it runs: nothing of the other show arrives, the show from before is asked back
// once (no undo, which would go a step further) and the folder the archive was unpacked into is gone.
TEST_F(ProjectImport, cancelAddsNothingAndRemovesTheFolder)
{
    int before = 0;
    int cancelled = 0;
    ProjectTree::Options options;
    options.beforeImport = [&] { ++before; };
    options.importCancelled = [&] { ++cancelled; };
    tree = std::make_shared<ProjectTree>(list, nullptr, preview, options);
    const std::string doc = otherProject();
    fs::path archive = writeArchive("other.ksp", {{"project.ks3", doc}});
    threeGroupsOpen();
    pendingActions().clear();
    ASSERT_TRUE(startImport(archive));
    auto dialog = importDialog();
    ASSERT_TRUE(dialog);
    const fs::path importFolder = tree->importSelection.tmpDir;
    ASSERT_TRUE(fs::exists(importFolder));
    {
        // Held, the guard keeps the worker from adding anything before it sees the cancel.
        std::unique_lock guard(tree->projectMutex);
        dialog->confirm();
        auto control = tree->getLoadControl();
        std::lock_guard lock(control->mutex);
        ASSERT_EQ(control->state, 3);
        control->state = 4;
    }
    ASSERT_TRUE(waitFor([&] {
        tree->update();
        return !tree->loadRunning.load();
    }));
    EXPECT_EQ(list->getGroups(true).size(), 3u);
    EXPECT_TRUE(pendingActions().empty());
    EXPECT_EQ(before, 1);
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(fs::exists(importFolder));
    EXPECT_TRUE(tree->importSelection.tracks.empty());
    EXPECT_EQ(timeMarkers.size(), 1u);
    EXPECT_EQ(showEndTime, 10000);
}

// An older document lists tracks; a group is the track that starts it and those that continue
// it. A ticked group arrives with all its tracks, an unticked one with none; a document whose
// first track says it continues still offers that first group.
TEST_F(ProjectImport, olderDocumentGroupsArriveWithAllTheirTracks)
{
    fw::JsonTree deviceKeys = fw::JsonTree::makeObject();
    model(60).writeJson(deviceKeys);
    std::string device = deviceKeys.serialize();
    device = device.substr(device.find('{') + 1, device.rfind('}') - device.find('{') - 1);
    auto track = [&](bool newGroup, const std::string& name, int elements) {
        std::string list;
        for (int i = 0; i < elements; ++i)
            list += std::string(i ? "," : "") + R"({"type": 2, "startTime": )" + std::to_string(i * 1000)
                    + R"(, "endTime": )" + std::to_string(i * 1000 + 500) + R"(, "color": {"r": 1, "g": 0, "b": 0}})";
        return R"({"newGroup": )" + std::string(newGroup ? "true" : "false") + R"(, "name": ")" + name + R"(", )"
               + device + R"(, "elements": [)" + list + "]}";
    };
    auto older = [&](bool firstStarts) {
        return R"({"formatVersion": 4, "images": [], "tracks": [)" + track(firstStarts, "A", 2) + ","
               + track(false, "A", 1) + "," + track(false, "A", 3) + "," + track(true, "B", 1)
               + R"(], "solution": {"start": 0, "end": 9000, "repeat": false}, "markers": []})";
    };
    struct Case {
        bool firstStarts;
        std::vector<bool> ticks; // A, B
        std::vector<std::vector<size_t>> groups; // element counts per track of each added group
    };
    for (const Case& c : std::vector<Case>{{true, {true, false}, {{2, 1, 3}}},
                                           {false, {true, false}, {{2, 1, 3}}},
                                           {true, {false, true}, {{1}}},
                                           {true, {true, true}, {{2, 1, 3}, {1}}}}) {
        SCOPED_TRACE(std::to_string(c.firstStarts) + " " + std::to_string(c.ticks[0]) + std::to_string(c.ticks[1]));
        resetShow();
        addGroup(model(10), {solid(0, 500)}, "Mine");
        fs::path archive = writeArchive("older.ksp", {{"project.ks3", older(c.firstStarts)}});
        ASSERT_TRUE(startImport(archive));
        auto dialog = importDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(rows(*dialog), (std::vector<std::pair<std::string, bool>>{{"A", true}, {"B", true}}));
        confirm(*dialog, c.ticks);
        auto groups = list->getGroups(true);
        ASSERT_EQ(groups.size(), 1 + c.groups.size());
        for (size_t g = 0; g < c.groups.size(); ++g) {
            const auto& tracks = groups[1 + g]->getTracks();
            ASSERT_EQ(tracks.size(), c.groups[g].size()) << g;
            for (size_t t = 0; t < tracks.size(); ++t)
                EXPECT_EQ(tracks[t]->getElementCount(), c.groups[g][t]) << g << " " << t;
        }
        EXPECT_EQ(groups[0]->getTracks()[0]->getElementCount(), 1u);
        EXPECT_EQ(showEndTime, 9000);
        showEndTime = 0;
    }
}

// A newer document's warning is shown, but under the import dialog the user answers first.
TEST_F(ProjectImport, newerVersionWarningLiesUnderTheImportDialog)
{
    const std::string doc = otherProject([](fw::JsonTree& d) {
        d.removeChild("formatVersion");
        d.addChild(fw::JsonTree("formatVersion", 6));
    });
    fs::path archive = writeArchive("newer.ksp", {{"project.ks3", doc}});
    ASSERT_TRUE(startImport(archive));
    const auto dialogs = Dialog::removeClosed(); // newest first
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<FilterDialog>(dialogs[0]));
    auto warning = std::dynamic_pointer_cast<ConfirmDialog>(dialogs[1]);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->text.rfind("Project was created in a newer version.", 0), 0u);
    // The queue was drained: a frame shows no second warning.
    tree->update();
    EXPECT_EQ(Dialog::removeClosed().size(), 2u);
}

} // namespace
} // namespace ks::test
