// Opening and saving project archives in the running application, with the keys and the file
// dialogs a user has: an archive that cannot be read leaves the open show and its file alone and
// says why; a show the reader had to change opens under no name; a missing picture is named and
// never saved as the placeholder; the loading dialog stays until the show is drawn whole.
#include "app/KsChoreon.h"
#include "app/ProjectManager.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "elements/ImgElement.h"
#include "images/ImageBuffer.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "support/FileSizeLimit.h"
#include "support/ImageFixtures.h"
#include "support/ReadFile.h"
#include "support/ShowArchive.h"
#include "support/ShowFilesFixture.h"
#include "support/SyntheticInput.h"
#include "support/TrackFixtures.h"
#include "support/Waiting.h"
#include "support/ZipEntries.h"
#include "timeline/history/History.h"
#include "ui/ConfirmDialog.h"
#include "ui/LoadDialog.h"

#include "fw/Dialogs.h"
#include "fw/Image.h"
#include "fw/JsonTree.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class ProjectOpenRun : public ShowFilesFixture {
protected:
    void SetUp() override
    {
        ShowFilesFixture::SetUp();
        start();
        runToRunning();
    }

    // A frame, noting every text the status line shows or holds.
    void step()
    {
        frame();
        const StatusMessageBar& bar = app->getGui().statusMessageBar;
        std::vector<std::string> texts = bar.waiting();
        texts.push_back(bar.visibleText());
        for (const auto& text : texts)
            if (!text.empty() && std::find(statusSeen.begin(), statusSeen.end(), text) == statusSeen.end())
                statusSeen.push_back(text);
    }

    bool framesUntil(const std::function<bool()>& done)
    {
        return waitFor([&] {
            step();
            return done();
        });
    }

    bool loadDialogOpen()
    {
        for (const auto& d : Dialog::openDialogs())
            if (std::dynamic_pointer_cast<LoadDialog>(d) && d->open)
                return true;
        return false;
    }

    std::vector<std::string> alerts()
    {
        std::vector<std::string> out;
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d); c && c->open)
                out.push_back(c->text);
        return out;
    }

    // Escape closes the alert, as the user would.
    void dismissAlert()
    {
        sendKeyPress(SDLK_ESCAPE);
        step();
        EXPECT_TRUE(alerts().empty());
    }

    // Ctrl+O answered with `file`, then frames until the open, if one started, has ended and its
    // dialog is gone.
    void openWithKeys(const fs::path& file)
    {
        answer = file;
        sendKeyPress(SDLK_o, KMOD_LCTRL);
        step();
        // With unsaved changes the open asks first; Return confirms.
        if (alerts() == std::vector<std::string>{"Any unsaved changes will be lost.\n\nOpen project?"})
            confirmAlert();
        ASSERT_TRUE(framesUntil([&] { return !app->getProjectTree()->loadRunning && !loadDialogOpen(); }));
    }

    // Ctrl+Shift+S answered with `file`, then frames until the save reached it.
    void saveAsWithKeys(const fs::path& file)
    {
        answer = file;
        sendKeyPress(SDLK_s, KMOD_LCTRL | KMOD_LSHIFT);
        step();
        ASSERT_TRUE(framesUntil([&] { return projectSaved && app->getProjectTree()->getRunningSaves() == 0; }));
        // The window takes the saved title in the next frame: the show changed before the save.
        step();
    }

    // Group names with the times of every element of every track, read under the project guard.
    std::vector<std::string> showSummary()
    {
        std::lock_guard guard(app->getProjectTree()->projectMutex);
        std::vector<std::string> out;
        for (const auto& g : app->getTrackList()->getGroups(true)) {
            std::string line = g->getName() + ":";
            for (const auto& t : g->getTracks()) {
                line += " [";
                for (const auto& e : t->getElements())
                    line += std::to_string(e->startTime) + "-" + std::to_string(e->endTime) + " ";
                line += "]";
            }
            out.push_back(line);
        }
        return out;
    }

    // Two groups of solids, saved as `name` with the keys; it is then the current project.
    fs::path savedShow(const std::string& name)
    {
        auto list = app->getTrackList();
        for (const char* group : {"Hoop", "Poi"}) {
            auto g = list->addGroupFromProject(DeviceConfig(136), group);
            g->getTracks()[0]->addElements({solid(0, 1000), solid(1000, 2500), solid(4000, 5000)}, false);
        }
        const fs::path file = shows / name;
        saveAsWithKeys(file);
        return file;
    }

    // The archive's entries with its document changed by `edit`.
    static ZipEntries withDocument(ZipEntries entries, const std::function<void(fw::JsonTree&)>& edit)
    {
        for (auto& [name, bytes] : entries) {
            if (name != "project.ks3")
                continue;
            fw::JsonTree doc = fw::JsonTree::parse(bytes);
            edit(doc);
            bytes = doc.serialize();
        }
        return entries;
    }

    // Element `index` of the first track of group `group`.
    static fw::JsonTree& element(fw::JsonTree& doc, size_t group, size_t index)
    {
        return doc.getChild("trackGroups").getChild(group).getChild("tracks").getChild(0).getChild("elements").getChild(index);
    }

    // The question of an archive whose show reads only in part.
    static std::string readPartAlert(const std::string& problem)
    {
        return "Failed to load project.\n\n" + problem + "\n\nOpen what could be read as a new untitled show?";
    }

    // Return on the alert open since the last frame, as the user confirms it.
    void confirmAlert()
    {
        step(); // the window takes the keys of a dialog from the frame after it opened
        sendKeyPress(SDLK_RETURN);
        step();
    }

    // Save's question why it does not write the show's file is open.
    static bool saveAsks()
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d);
                c && c->open && c->text.ends_with(ProjectManager::saveElsewhereQuestion))
                return true;
        return false;
    }

    std::vector<std::string> statusSeen;
};

// Nothing of these archives can be read: the show that was open stays, still the current
// project under its name, and the alert says what is wrong with which file.
TEST_F(ProjectOpenRun, anArchiveThatCannotBeReadLeavesTheOpenShow)
{
    const fs::path good = savedShow("good.ksp");
    const std::vector<std::string> before = showSummary();
    const std::string title = app->getTitle();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_TRUE(title.ends_with(" - good.ksp")) << title;

    const ZipEntries entries = readZipEntries(good);
    const std::string whole = readFileBytes(good);
    ZipEntries withDocument = {{"project.ks3", *findZipEntry(entries, "project.ks3")}};
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> write;
        std::string problem;
    };
    auto archive = [](ZipEntries list) {
        return [list](const fs::path& file) { ASSERT_TRUE(writeZipEntries(file, list)); };
    };
    auto plus = [&withDocument](const std::string& name) {
        ZipEntries list = withDocument;
        list.emplace_back(name, "x");
        return list;
    };
    // The document alone, saying it unpacks to `size` bytes in both places an archive says so.
    auto declaring = [&withDocument](std::uint32_t size) {
        return [list = withDocument, size](const fs::path& file) {
            ASSERT_TRUE(writeZipEntries(file, list));
            std::string bytes = readFileBytes(file);
            auto put = [&bytes, size](size_t at) {
                for (size_t i = 0; i < 4; ++i)
                    bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
            };
            put(22);
            put(bytes.rfind(std::string("PK\x01\x02", 4)) + 24);
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        };
    };
    const std::vector<Case> cases = {
        {"cut.ksp", [&](const fs::path& f) { std::ofstream(f, std::ios::binary) << whole.substr(0, whole.size() / 2); },
         "\"cut.ksp\" is damaged or incomplete."},
        {"notzip.ksp", [](const fs::path& f) { std::ofstream(f) << "a letter, not a show"; },
         "\"notzip.ksp\" is not a project archive."},
        {"nodocument.ksp", archive({{"images/a.png", "x"}}), "\"nodocument.ksp\" holds no project document."},
        {"notjson.ksp", archive({{"project.ks3", "{\n  \"trackGroups\": [\n    {\"name\": }\n"}}),
         "The project document in \"notjson.ksp\" cannot be read at line 3, column 14."},
        {"nogroups.ksp", archive({{"project.ks3", R"({"formatVersion": 5, "images": []})"}}),
         "The project document in \"nogroups.ksp\" is damaged: Failed to find child: trackGroups."},
        {"checksum.ksp",
         [&](const fs::path& f) {
             std::string bytes = whole;
             // The first entry is the document: its data starts after the 30-byte header and
             // the name "project.ks3".
             bytes[30 + 11 + 4] = static_cast<char>(bytes[30 + 11 + 4] ^ 0x5a);
             std::ofstream(f, std::ios::binary) << bytes;
         },
         "\"checksum.ksp\" is damaged or incomplete."},
        {"up.ksp", archive(plus("../outside.txt")),
         "\"up.ksp\" is damaged: its entry \"../outside.txt\" lies outside the project."},
        {"deepup.ksp", archive(plus("images/../../outside.txt")),
         "\"deepup.ksp\" is damaged: its entry \"images/../../outside.txt\" lies outside the project."},
        {"absolute.ksp", archive(plus("/tmp/outside.txt")),
         "\"absolute.ksp\" is damaged: its entry \"/tmp/outside.txt\" lies outside the project."},
        {"twice.ksp", archive({withDocument[0], {"project.ks3", R"({"formatVersion": 5})"}}),
         "\"twice.ksp\" is damaged: it holds the entry \"project.ks3\" twice."},
        // A document bomb is refused before a byte of it is unpacked; one that unpacks to more
        // than it says is read no further than that.
        {"bomb.ksp", declaring(300u << 20),
         "The project document in \"bomb.ksp\" is too large to open (300 MB; a project document has at most "
         "256 MB)."},
        {"understated.ksp", declaring(10), "\"understated.ksp\" is damaged or incomplete."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = shows / c.name;
        c.write(file);
        const std::string bytes = readFileBytes(file);
        openWithKeys(file);
        EXPECT_EQ(alerts(), std::vector<std::string>{"Failed to load project.\n\n" + c.problem});
        EXPECT_EQ(showSummary(), before);
        EXPECT_EQ(projectPath, good);
        EXPECT_FALSE(projectUntitled);
        EXPECT_TRUE(projectSaved);
        EXPECT_EQ(app->getTitle(), title);
        EXPECT_EQ(readFileBytes(file), bytes);
        EXPECT_FALSE(fs::exists(shows.parent_path() / "outside.txt"));
        dismissAlert();
    }
    // The current project is still the one Save writes, without asking.
    asked.clear();
    sendKeyPress(SDLK_s, KMOD_LCTRL);
    step();
    EXPECT_TRUE(asked.empty());
}

// A show the reader had to change, or could read only in part, opens under no name and unsaved:
// the status line says what happened, and Save asks for a name, so the file keeps its bytes.
TEST_F(ProjectOpenRun, aShowTheReaderChangedOpensUntitled)
{
    const fs::path good = savedShow("good.ksp");
    const ZipEntries entries = readZipEntries(good);
    struct Case {
        std::string name;
        std::function<void(fw::JsonTree&)> edit;
        std::string status;
        // The question before a show that reads only in part; the user takes what reads.
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"soon.ksp", [&](fw::JsonTree& d) { element(d, 1, 1).getChild("startTime") = fw::JsonTree("startTime", "soon"); },
         "Error: Project is incomplete: \"startTime\" is \"soon\", not a number",
         "The project document in \"soon.ksp\" is damaged: \"startTime\" is \"soon\", not a number."},
        {"kind.ksp", [&](fw::JsonTree& d) { element(d, 0, 2).getChild("type") = fw::JsonTree("type", "solid"); },
         "Error: Project is incomplete: \"type\" is \"solid\", not a number",
         "The project document in \"kind.ksp\" is damaged: \"type\" is \"solid\", not a number."},
        {"model.ksp",
         [&](fw::JsonTree& d) {
             d.getChild("trackGroups").getChild(1).getChild("deviceConfig") = fw::JsonTree("deviceConfig", "club");
         },
         "Error: Project is incomplete: \"deviceConfig\" is \"club\", not an object",
         "The project document in \"model.ksp\" is damaged: \"deviceConfig\" is \"club\", not an object."},
        {"overlap.ksp", [&](fw::JsonTree& d) { element(d, 1, 1).getChild("startTime") = fw::JsonTree("startTime", 500); },
         "Read with changes: 1 overlapping element cut", ""},
        {"empty.ksp", [&](fw::JsonTree& d) { element(d, 0, 2).getChild("endTime") = fw::JsonTree("endTime", 4000); },
         "Read with changes: 1 element left out", ""},
        // A kind this version does not know: the user learns that the show is not all there.
        {"unknown.ksp", [&](fw::JsonTree& d) { element(d, 0, 1).getChild("type") = fw::JsonTree("type", 42); },
         "Read with changes: 1 element left out", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = shows / c.name;
        ASSERT_TRUE(writeZipEntries(file, withDocument(entries, c.edit)));
        const std::string bytes = readFileBytes(file);
        statusSeen.clear();
        openWithKeys(file);
        if (!c.problem.empty()) {
            EXPECT_EQ(alerts(), std::vector<std::string>{readPartAlert(c.problem)});
            confirmAlert();
            ASSERT_TRUE(framesUntil([&] { return !app->getProjectTree()->loadRunning && !loadDialogOpen(); }));
        }
        EXPECT_TRUE(alerts().empty()) << ::testing::PrintToString(alerts());
        EXPECT_NE(std::find(statusSeen.begin(), statusSeen.end(), c.status), statusSeen.end())
            << ::testing::PrintToString(statusSeen);
        EXPECT_TRUE(projectUntitled);
        EXPECT_FALSE(projectSaved);
        EXPECT_NE(projectPath, file);
        EXPECT_TRUE(app->getTitle().ends_with(" - newProject.ksp (unsaved)")) << app->getTitle();

        asked.clear();
        answer.clear();
        sendKeyPress(SDLK_s, KMOD_LCTRL);
        step();
        ASSERT_EQ(asked.size(), 1u) << "Save asks for a name";
        EXPECT_NE(std::find(asked[0].begin(), asked[0].end(), "--save"), asked[0].end());
        EXPECT_EQ(readFileBytes(file), bytes);
    }
}

// An archive whose show reads only in part, opened over an edited show: the alert names the file
// and what stops the reading, and the open show stays as it was, unsaved under its own name,
// unless the user takes what could be read, which then opens under no name.
TEST_F(ProjectOpenRun, anArchiveThatReadsInPartLeavesTheEditedShowUnlessAskedFor)
{
    const fs::path good = savedShow("good.ksp");
    const ZipEntries entries = readZipEntries(good);
    app->getTrackList()->getGroups(true)[0]->setName("Hoop edited");
    app->getHistory()->changedSteps = 1;
    projectSaved = false;
    step();
    const std::vector<std::string> edited = showSummary();
    const std::string title = app->getTitle();
    ASSERT_TRUE(title.ends_with(" - good.ksp (unsaved)")) << title;

    auto pulse = [](fw::JsonTree& d) {
        fw::JsonTree e = fw::JsonTree::makeObject();
        e.addChild(fw::JsonTree("type", 7));
        fw::JsonTree color = fw::JsonTree::makeObject("color");
        for (const char* c : {"r", "g", "b"})
            color.addChild(fw::JsonTree(c, 1.0));
        e.addChild(std::move(color));
        e.addChild(fw::JsonTree("period", 12));
        e.addChild(fw::JsonTree("startTime", 1000));
        e.addChild(fw::JsonTree("endTime", 2500));
        element(d, 1, 1) = e;
    };
    struct Case {
        std::string name;
        std::function<void(fw::JsonTree&)> edit;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"soon.ksp", [](fw::JsonTree& d) { element(d, 1, 1).getChild("startTime") = fw::JsonTree("startTime", "soon"); },
         "The project document in \"soon.ksp\" is damaged: \"startTime\" is \"soon\", not a number."},
        {"pulse.ksp", pulse, "The project document in \"pulse.ksp\" is damaged: \"period\" is \"12\", not 24 or more."},
        {"nomarkers.ksp", [](fw::JsonTree& d) { d.removeChild("markers"); },
         "The project document in \"nomarkers.ksp\" is damaged: Failed to find child: markers."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = shows / c.name;
        ASSERT_TRUE(writeZipEntries(file, withDocument(entries, c.edit)));
        openWithKeys(file);
        EXPECT_EQ(alerts(), std::vector<std::string>{readPartAlert(c.problem)});
        dismissAlert();
        EXPECT_FALSE(app->getProjectTree()->loadRunning);
        EXPECT_EQ(showSummary(), edited);
        EXPECT_EQ(projectPath, good);
        EXPECT_FALSE(projectUntitled);
        EXPECT_FALSE(projectSaved);
        EXPECT_EQ(app->getTitle(), title);
    }

    // Taken, what reads opens under no name; the status line says where the reading stopped.
    statusSeen.clear();
    openWithKeys(shows / "soon.ksp");
    confirmAlert();
    ASSERT_TRUE(framesUntil([&] { return !app->getProjectTree()->loadRunning && !loadDialogOpen(); }));
    EXPECT_TRUE(alerts().empty()) << ::testing::PrintToString(alerts());
    EXPECT_EQ(showSummary(), (std::vector<std::string>{"Hoop: [0-1000 1000-2500 4000-5000 ]", "Poi: [0-1000 ]"}));
    EXPECT_NE(std::find(statusSeen.begin(), statusSeen.end(),
                        "Error: Project is incomplete: \"startTime\" is \"soon\", not a number"),
              statusSeen.end())
        << ::testing::PrintToString(statusSeen);
    EXPECT_TRUE(projectUntitled);
    EXPECT_TRUE(app->getTitle().ends_with(" - newProject.ksp (unsaved)")) << app->getTitle();
}

// A picture missing from the archive is drawn as the placeholder under its own name, which the
// status line gives; a save never stores the placeholder's pixels under that name, keeps the
// picture's bytes where the file it replaces holds them, and the picture comes back once an
// archive holds it again.
TEST_F(ProjectOpenRun, aMissingPictureKeepsItsNameAndIsNeverSavedAsThePlaceholder)
{
    auto list = app->getTrackList();
    const fs::path sources = data.root() / "pictures";
    fs::create_directories(sources);
    fw::writeImage(sources / "sun.png", solidPicture(8, 8, 250, 200, 0));
    fw::writeImage(sources / "moon.png", solidPicture(8, 8, 40, 40, 200));
    auto group = list->addGroupFromProject(DeviceConfig(136), "Pictures");
    std::vector<AbstractElementRef> elements;
    int32_t at = 0;
    for (const char* name : {"sun.png", "moon.png"}) {
        auto e = std::make_shared<ImgElement>(list->imageBuffer.loadImg(sources / name), false, list->imageBuffer, 1.0, 0.0);
        e->setTimes(at, at + 1000);
        at += 1000;
        elements.push_back(e);
    }
    group->getTracks()[0]->addElements(elements, false);
    const fs::path whole = shows / "whole.ksp";
    saveAsWithKeys(whole);
    const ZipEntries wholeEntries = readZipEntries(whole);
    const std::string moonBytes = *findZipEntry(wholeEntries, "images/moon.png");

    // The moon is gone and the sun's bytes are not a picture.
    ZipEntries without;
    for (const auto& entry : wholeEntries)
        if (entry.first != "images/moon.png")
            without.push_back(entry);
    for (auto& [name, bytes] : without)
        if (name == "images/sun.png")
            bytes = "not a picture";
    const fs::path lacking = shows / "lacking.ksp";
    ASSERT_TRUE(writeZipEntries(lacking, without));

    statusSeen.clear();
    openWithKeys(lacking);
    EXPECT_TRUE(alerts().empty());
    EXPECT_NE(std::find(statusSeen.begin(), statusSeen.end(), "Pictures missing or unreadable: sun.png, moon.png"),
              statusSeen.end())
        << ::testing::PrintToString(statusSeen);
    EXPECT_EQ(projectPath, lacking);
    auto pictureOf = [&](size_t index) {
        std::lock_guard guard(app->getProjectTree()->projectMutex);
        const auto& e = static_cast<const ImgElement&>(*list->getGroups(true)[0]->getTracks()[0]->getElement(index));
        return std::make_pair(list->imageBuffer.getImagePath(e.imageId).filename().string(),
                              list->imageBuffer.isPlaceholder(e.imageId));
    };
    EXPECT_EQ(pictureOf(0), std::make_pair(std::string("sun.png"), true));
    EXPECT_EQ(pictureOf(1), std::make_pair(std::string("moon.png"), true));

    // Saved in place: the picture has no bytes to store, so it has no entry; the document
    // still names it for its element.
    list->getGroups(true)[0]->setName("Renamed");
    projectSaved = false;
    sendKeyPress(SDLK_s, KMOD_LCTRL);
    step();
    ASSERT_TRUE(framesUntil([&] { return projectSaved && app->getProjectTree()->getRunningSaves() == 0; }));
    ZipEntries saved = readZipEntries(lacking);
    EXPECT_FALSE(findZipEntry(saved, "images/moon.png"));
    ASSERT_TRUE(findZipEntry(saved, "images/sun.png"));
    EXPECT_EQ(*findZipEntry(saved, "images/sun.png"), "not a picture") << "the bytes it had, not the placeholder's";
    const fw::JsonTree doc = fw::JsonTree::parse(*findZipEntry(saved, "project.ks3"));
    std::vector<std::string> names;
    for (const auto& image : doc.getChild("images"))
        names.push_back(image.getValueForKey<std::string>("name"));
    EXPECT_EQ(names, (std::vector<std::string>{"sun.png", "moon.png"}));

    // Saved over the archive that still holds the picture: its bytes stay.
    saveAsWithKeys(whole);
    saved = readZipEntries(whole);
    ASSERT_TRUE(findZipEntry(saved, "images/moon.png"));
    EXPECT_EQ(*findZipEntry(saved, "images/moon.png"), moonBytes);

    // Opened again with the picture there, it is the picture.
    statusSeen.clear();
    openWithKeys(whole);
    EXPECT_EQ(pictureOf(1), std::make_pair(std::string("moon.png"), false));
    EXPECT_NE(std::find(statusSeen.begin(), statusSeen.end(), "Pictures missing or unreadable: sun.png"), statusSeen.end())
        << ::testing::PrintToString(statusSeen);
}

// Save As of a show opened from an archive reads the pictures unpacked from it until the save
// ends: an open started meanwhile waits under the loading dialog, which says so, and only then
// gives up the show; the saved archive holds the pictures' bytes as they came.
TEST_F(ProjectOpenRun, anOpenWaitsForARunningSaveWhosePicturesKeepTheirBytes)
{
    auto list = app->getTrackList();
    const fs::path sources = data.root() / "pictures";
    fs::create_directories(sources);
    auto group = list->addGroupFromProject(DeviceConfig(136), "Pictures");
    std::vector<AbstractElementRef> elements;
    for (int p = 0; p < 4; ++p) {
        const fs::path file = sources / ("pic" + std::to_string(p) + ".jpg");
        fw::writeImage(file, smoothPicture(40 + p, 30));
        auto e = std::make_shared<ImgElement>(list->imageBuffer.loadImg(file), false, list->imageBuffer, 1.0, 0.0);
        e->setTimes(p * 1000, p * 1000 + 900);
        elements.push_back(e);
    }
    group->getTracks()[0]->addElements(elements, false);
    const fs::path archive = shows / "pictures.ksp";
    saveAsWithKeys(archive);
    const fs::path other = shows / "other.ksp";
    fs::copy_file(archive, other);
    openWithKeys(archive);
    ZipEntries pictures;
    for (const auto& entry : readZipEntries(archive))
        if (entry.first.starts_with("images/"))
            pictures.push_back(entry);
    ASSERT_EQ(pictures.size(), 4u);

    // Edited, then saved as a copy; the save is held where it copies its archive to the copy.
    list->getGroups(true)[0]->setName("Edited");
    app->getHistory()->changedSteps = 1;
    projectSaved = false;
    const auto tree = app->getProjectTree();
    const fs::path copy = shows / "copy.ksp";
    tree->lockFile(copy);
    answer = copy;
    sendKeyPress(SDLK_s, KMOD_LCTRL | KMOD_LSHIFT);
    ASSERT_TRUE(framesUntil([&] { return tree->getRunningSaves() == 1 && tree->getBuildingSaves() == 0; }));

    statusSeen.clear();
    answer = other;
    sendKeyPress(SDLK_o, KMOD_LCTRL);
    step();
    ASSERT_EQ(alerts(), std::vector<std::string>{"Any unsaved changes will be lost.\n\nOpen project?"});
    confirmAlert();
    // However long the save takes, the open waits and the show stays.
    for (int i = 0; i < 10; ++i)
        step();
    ASSERT_TRUE(loadDialogOpen());
    EXPECT_EQ(tree->getLoadDialog()->indicator->buildStatus(), "Waiting for the save to end");
    EXPECT_EQ(list->getGroups(true).size(), 1u);
    EXPECT_EQ(list->getGroups(true)[0]->getName(), "Edited");
    EXPECT_EQ(projectPath, copy);

    tree->unlockFile(copy);
    ASSERT_TRUE(framesUntil([&] { return projectPath == other && !tree->loadRunning && !loadDialogOpen(); }));
    EXPECT_NE(std::find(statusSeen.begin(), statusSeen.end(), "Saved copy.ksp"), statusSeen.end())
        << ::testing::PrintToString(statusSeen);
    ZipEntries saved;
    for (const auto& entry : readZipEntries(copy))
        if (entry.first.starts_with("images/"))
            saved.push_back(entry);
    EXPECT_EQ(saved, pictures);
    EXPECT_EQ(showSummary(), (std::vector<std::string>{"Pictures: [0-900 1000-1900 2000-2900 3000-3900 ]"}));
}

// An open waiting for a running save is no load: Ctrl+S, Ctrl+Z and Ctrl+Y meanwhile say that the
// save is awaited; the save that ends meanwhile leaves the show saved, and so it stays when the
// open is then refused.
TEST_F(ProjectOpenRun, anOpenWaitingForASaveSaysSoAndTheSaveThatEndsLeavesTheShowSaved)
{
    const fs::path file = ShowFilesFixture::savedShow("show.ksp");
    const fs::path broken = shows / "broken.ksp";
    std::ofstream(broken) << "no archive";
    deleteFirstElement();
    const auto tree = app->getProjectTree();
    // The save waits where it copies its archive to the file.
    tree->lockFile(file);
    sendKeyPress(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return tree->getRunningSaves() == 1 && tree->getBuildingSaves() == 0; }));

    answer = broken;
    sendKeyPress(SDLK_o, KMOD_LCTRL);
    step();
    ASSERT_EQ(alerts(), std::vector<std::string>{"Any unsaved changes will be lost.\n\nOpen project?"});
    confirmAlert();
    ASSERT_TRUE(loadDialogOpen());
    EXPECT_EQ(tree->getLoadDialog()->indicator->buildStatus(), "Waiting for the save to end");
    EXPECT_FALSE(tree->loadRunning);
    statusSeen.clear();
    for (const SDL_Keycode key : {SDLK_s, SDLK_z, SDLK_y}) {
        sendKeyPress(key, KMOD_LCTRL);
        step();
    }
    EXPECT_EQ(statusSeen, (std::vector<std::string>{"Not saved: waiting for the running save to end",
                                                     "Not undone: waiting for the running save to end",
                                                     "Not redone: waiting for the running save to end"}));

    tree->unlockFile(file);
    ASSERT_TRUE(framesUntil([&] { return !loadDialogOpen() && !alerts().empty(); }));
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_TRUE(alerts()[0].starts_with("Failed to load project.")) << alerts()[0];
    dismissAlert();
    EXPECT_TRUE(projectSaved);
    EXPECT_FALSE(app->getTitle().ends_with(" (unsaved)")) << app->getTitle();
    EXPECT_EQ(projectPath, file);
    EXPECT_EQ(elementsInFile(file), (std::vector<size_t>{2, 3}));
}

// Ctrl+S that cannot write the file says where and why, in the status line as in the log.
TEST_F(ProjectOpenRun, aSaveThatCannotWriteSaysWhereAndWhy)
{
    const fs::path readOnly = shows / "readonly";
    const fs::path gone = shows / "gone";
    std::unique_ptr<FileSizeLimit> limit;
    struct Case {
        std::string name;
        // The project's file, relative to the shows folder.
        std::string file;
        // Makes the write fail; false when it cannot here.
        std::function<bool()> refuse;
        std::function<void()> restore;
        // The status line begins and ends so.
        std::function<std::string()> begins;
        std::string ends;
        // The log file takes the line too (a full disk refuses it).
        bool logged;
    };
    const std::vector<Case> cases = {
        {"read-only folder", "readonly/show.ksp",
         [&] {
             fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
             return ::geteuid() != 0; // root writes into read-only folders
         },
         [&] { fs::permissions(readOnly, fs::perms::owner_all); },
         [&] { return "Error: Project not saved: can't write to " + readOnly.string(); }, ": Permission denied", true},
        {"folder replaced by a file", "gone/show.ksp",
         [&] {
             fs::remove_all(gone);
             std::ofstream(gone) << "a file";
             return true;
         },
         [] {}, [&] { return "Error: Project not saved: can't write to " + gone.string(); }, ": Not a directory", true},
        // The disk fills while the archive is built in the temporary folder: that folder is
        // named, not the show's, which may have room.
        {"full disk", "full.ksp",
         [&] {
             limit = std::make_unique<FileSizeLimit>(64);
             return true;
         },
         [&] { limit.reset(); },
         [&] { return "Error: Project not saved: can't write to the temporary folder " + globTmpDir.string(); },
         ": File too large", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        projectSaved = true;
        sendKeyPress(SDLK_n, KMOD_LCTRL);
        step();
        fs::create_directories((shows / c.file).parent_path());
        savedShow(c.file);
        const bool refused = c.refuse();
        if (!refused) {
            c.restore();
            continue;
        }
        app->getTrackList()->getGroups(true)[0]->setName("Changed");
        app->getHistory()->changedSteps = 1;
        projectSaved = false;
        statusSeen.clear();
        sendKeyPress(SDLK_s, KMOD_LCTRL);
        const auto error = [&] {
            return std::find_if(statusSeen.begin(), statusSeen.end(),
                                [](const std::string& text) { return text.starts_with("Error: Project not saved"); });
        };
        const bool ended = framesUntil([&] {
            // A file that is gone makes Save ask first; its Save As gives the same file.
            if (saveAsks())
                sendKeyPress(SDLK_RETURN);
            return error() != statusSeen.end() && app->getProjectTree()->getRunningSaves() == 0;
        });
        c.restore();
        ASSERT_TRUE(ended) << ::testing::PrintToString(statusSeen);
        const std::string shown = *error();
        EXPECT_TRUE(shown.starts_with(c.begins()) && shown.ends_with(c.ends)) << shown;
        EXPECT_FALSE(projectSaved);
        if (c.logged) {
            const std::string reason = shown.substr(std::string("Error: Project not saved: ").size());
            EXPECT_NE(readFileBytes(logFile).find(reason), std::string::npos) << reason;
        }
    }
}

// The frame that first draws the whole show still shows the loading dialog over it; the next
// one shows the show without it.
TEST_F(ProjectOpenRun, theLoadingDialogStaysUntilTheShowIsDrawnWhole)
{
    auto list = app->getTrackList();
    for (int g = 0; g < 5; ++g) {
        auto group = list->addGroupFromProject(DeviceConfig(136), "Prop " + std::to_string(g));
        std::vector<AbstractElementRef> elements;
        for (int i = 0; i < 224; ++i)
            elements.push_back(solid(i * 1000, i * 1000 + 900));
        group->getTracks()[0]->addElements(elements, false);
    }
    const fs::path file = shows / "large.ksp";
    saveAsWithKeys(file);
    projectSaved = true;
    sendKeyPress(SDLK_n, KMOD_LCTRL);
    step();
    ASSERT_TRUE(showSummary().empty());

    auto elementCount = [&] {
        std::lock_guard guard(app->getProjectTree()->projectMutex);
        size_t n = 0;
        for (const auto& g : list->getGroups(true))
            for (const auto& t : g->getTracks())
                n += t->getElementCount();
        return n;
    };
    answer = file;
    sendKeyPress(SDLK_o, KMOD_LCTRL);
    step();
    ASSERT_TRUE(app->getProjectTree()->loadRunning);
    // Every frame until the load ended drew the dialog.
    ASSERT_TRUE(framesUntil([&] {
        EXPECT_TRUE(loadDialogOpen());
        return !app->getProjectTree()->loadRunning;
    }));
    EXPECT_EQ(elementCount(), 5u * 224u);
    EXPECT_TRUE(loadDialogOpen()) << "the frame of the completion draws the whole show under the dialog";
    step();
    EXPECT_FALSE(loadDialogOpen());
}

} // namespace
} // namespace ks::test
