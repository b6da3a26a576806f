// The application asks where to write; the exports and the image store write where they are told.
#include "support/ImageFixtures.h"

#include "app/Cursor.h"
#include "app/ExportDialogs.h"
#include "gui/FileChoosers.h"
#include "core/StatusMessages.h"
#include "core/ViewState.h"
#include "elements/RqSolidElement.h"
#include "export/RqExport.h"
#include "export/ZpoiGenerator.h"
#include "images/ImageBuffer.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "support/LogCapture.h"
#include "support/Waiting.h"

#include "fw/Dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace ks {
namespace {

namespace fs = std::filesystem;

// Takes the queued messages out and keeps only their texts, in order. Later calls see only what
// was posted since the previous one, so each check below covers a single step.
std::vector<std::string> statusTexts()
{
    std::vector<std::string> texts;
    for (const auto& m : takeStatusMessages())
        texts.push_back(m.text);
    return texts;
}

TEST(FileChoosers, saveDialogAnswers)
{
    // Any value other than -1 would do; the check after the call then passes only if the chooser
    // itself reset the pointer.
    Cursor::type = 5;
    std::vector<std::string> asked;
    // The runner stands in for the dialog program and records its arguments, so no window opens
    // during the test.
    fw::dialogs::setRunner([&asked](const std::vector<std::string>& argv) {
        asked = argv;
        // Exit code 0 with a path on the output means a choice. The closing newline must be cut
        // off, while the space inside the file name has to survive.
        return fw::dialogs::RunResult{0, "/home/me/out file.png\n"};
    });
    EXPECT_EQ(utils::getSaveFilePath("/lib/tree.png", {"png", "jpg"}), fs::path("/home/me/out file.png"));
    // The whole list is compared, so argument order counts too. Both extensions share one filter
    // argument: png and jpg become "*.png *.jpg".
    const std::vector<std::string> expected = {"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                               "--title=Save File", "--filename=/lib/tree.png",
                                               "--file-filter=*.png *.jpg"};
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(Cursor::type, -1); // the system pointer for the dialog
    // Exit code 1 is a cancelled dialog, which callers see as an empty path.
    fw::dialogs::setRunner([](const std::vector<std::string>&) { return fw::dialogs::RunResult{1, ""}; });
    EXPECT_TRUE(utils::getSaveFilePath("/lib/tree.png", {}).empty());
}

// Native dialogs need the system pointer: a custom cursor must be gone before any opens.
TEST(FileChoosers, everyChooserShowsTheSystemPointerFirst)
{
    // Declared before the show and the group, which are given their addresses, so both rectangles
    // are destroyed after them.
    Rectf area, clip;
    auto show = std::make_shared<TrackList>();
    show->setup(&area, &clip);
    auto group = std::make_shared<TrackGroup>(&area, &clip, std::make_shared<Track>(&area, &clip, -1.0f));
    show->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups = {group}; });
    // Without a selected group the pixel-prop export returns before asking, and its row in the
    // table would record no dialog at all.
    group->select();
    RqExport rq;
    ZpoiGenerator zpoi;
    ImageBuffer store;
    // Each row opens one chooser through its real entry point. No picture was loaded into the
    // store, so id 3 names none, yet its dialog is still expected to open.
    const std::pair<const char*, std::function<void()>> choosers[] = {
        {"save file", [] { utils::getSaveFilePath("/lib/tree.png", {}); }},
        {"folder", [] { utils::getFolderPath("/lib"); }},
        {"script export", [&] { exportQsfWithDialog(rq, show); }},
        {"pixel-prop export", [&] { exportZpoiWithDialog(zpoi, *show, false); }},
        {"picture copy", [&] { saveImageWithDialog(store, 3); }},
    };
    for (const auto& [name, open] : choosers) {
        SCOPED_TRACE(name);
        Cursor::type = 5;
        std::vector<int> typeAtDialog;
        // The type is read while the dialog runs, not after the call returns, so a reset that came
        // too late would be recorded as 5.
        fw::dialogs::setRunner([&typeAtDialog](const std::vector<std::string>&) {
            typeAtDialog.push_back(Cursor::type);
            return fw::dialogs::RunResult{1, ""};
        });
        open();
        // Comparing with a one-element list also proves that exactly one dialog was opened.
        EXPECT_EQ(typeAtDialog, std::vector<int>{-1});
    }
}

class ExportDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops messages left over from earlier tests, since the tests compare the complete list
        // of texts.
        takeStatusMessages();
        exportFolder = data.root() / "exports";
        fs::create_directories(exportFolder);
    }

    // Answers every dialog with `answer` (cancels for an empty one) and keeps what it was asked.
    void answerDialogs(const fs::path& answer)
    {
        // The answer is captured by value because callers pass temporaries, and the runner is used
        // after this method has returned.
        fw::dialogs::setRunner([this, answer](const std::vector<std::string>& argv) {
            asked = argv;
            return fw::dialogs::RunResult{answer.empty() ? 1 : 0, answer.string() + "\n"};
        });
    }

    test::TempDataDir data;
    fs::path exportFolder;
    // Holds the arguments of the latest dialog only. A test that expects no dialog must start with
    // it empty.
    std::vector<std::string> asked;
    Rectf area, clip;
};

TEST_F(ExportDialogs, theScriptExportStartsInThePreviousFolderAndWritesIntoTheChosenOne)
{
    showStartTime = 0;
    showEndTime = 1000;
    auto show = std::make_shared<TrackList>();
    show->setup(&area, &clip);
    auto group = std::make_shared<TrackGroup>(&area, &clip, std::make_shared<Track>(&area, &clip, -1.0f));
    group->setName("poi");
    show->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups = {group}; });
    // The script export goes by the active flag, whereas the pixel-prop export goes by the
    // selected group.
    group->setActive(true);
    exportDir = data.root();
    RqExport exporter;

    answerDialogs({});
    exportQsfWithDialog(exporter, show);
    ASSERT_FALSE(asked.empty());
    // Joining with an empty name adds a trailing separator, so the argument names the folder
    // itself and not a file called like it.
    EXPECT_EQ(asked.back(), "--filename=" + (data.root() / "").string());
    EXPECT_NE(std::find(asked.begin(), asked.end(), "--title=Export .qsf of poi"), asked.end())
        << "the dialog names the props it is for";
    EXPECT_EQ(statusTexts(), (std::vector<std::string>{"Please select a folder."}));
    EXPECT_EQ(exportDir, data.root()) << "a cancelled export keeps the start folder";
    EXPECT_TRUE(fs::is_empty(exportFolder));

    answerDialogs(exportFolder);
    exportQsfWithDialog(exporter, show);
    EXPECT_TRUE(fs::exists(exportFolder / "poi.qsf"));
    EXPECT_EQ(exportDir, exportFolder);
    // The line for the written file comes first and the summary last.
    EXPECT_EQ(statusTexts(), (std::vector<std::string>{"poi.qsf saved.", "RQ Export done: poi."}));

    // Without an active group there is nothing to write, and nothing is asked.
    group->setActive(false);
    // The arguments of the previous dialog are still stored and would hide that nothing was asked
    // this time.
    asked.clear();
    exportQsfWithDialog(exporter, show);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(statusTexts(), (std::vector<std::string>{"No tracks selected."}));
}

TEST_F(ExportDialogs, thePixelPropExportWritesTheSelectedGroupIntoTheChosenFolder)
{
    showStartTime = 0;
    showEndTime = 2000;
    TrackList show;
    ZpoiGenerator exporter;
    // Without a selected group there is nothing to write, and nothing is asked.
    answerDialogs(exportFolder);
    exportZpoiWithDialog(exporter, show, true);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(statusTexts(), (std::vector<std::string>{"No tracks selected."}));
    EXPECT_TRUE(fs::is_empty(exportFolder));

    auto group = std::make_shared<TrackGroup>(&area, &clip);
    group->setName("Hoop");
    DeviceConfig model;
    model.segments = {DeviceSegment(80, HardwareParams(1840.0, 1000.0, 96.0f, 2))};
    group->setDeviceConfig(model);
    auto solid = std::make_shared<RqSolidElement>(Color(1, 0, 0));
    // The element fills only the first 1000 of the 2000 long show, leaving the second half empty.
    solid->setTimes(0, 1000);
    group->getFirstTrack()->addElement(solid, false);
    show.modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups.push_back(group); });
    group->select();
    answerDialogs({});
    exportZpoiWithDialog(exporter, show, false);
    EXPECT_NE(std::find(asked.begin(), asked.end(), "--title=Export zpoi of Hoop"), asked.end())
        << "the dialog names the prop it is for";
    EXPECT_EQ(statusTexts(), (std::vector<std::string>{"Please select a folder."}));
    // A cancelled dialog must not count as a finished export.
    EXPECT_FALSE(exporter.isDone());

    answerDialogs(exportFolder);
    exportZpoiWithDialog(exporter, show, true);
    EXPECT_NE(std::find(asked.begin(), asked.end(), "--title=Export zpoi2 of Hoop"), asked.end());
    // The export finishes asynchronously, so the folder and the closing message are checked only
    // after it reports done.
    ASSERT_TRUE(test::waitFor([&] { return exporter.isDone(); }));
    // The export creates a single entry in the chosen folder. That entry's name is not checked
    // here, only that it holds show.json.
    ASSERT_EQ(std::distance(fs::directory_iterator(exportFolder), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(fs::directory_iterator(exportFolder)->path() / "show.json"));
    EXPECT_EQ(statusTexts().back(), "Zpoi2 data of Hoop exported.");
}

TEST_F(ExportDialogs, aPictureCopyStartsInTheLibraryUnderThePicturesName)
{
    test::ImagesFolder folder;
    ImageBuffer store;
    const int id = store.loadImg(folder.write("tree.png", test::smoothPicture(10, 10)));
    libraryDir = data.root() / "library";
    const fs::path target = exportFolder / "mine.png";

    answerDialogs(target);
    saveImageWithDialog(store, id);
    // The proposal joins the library folder with the name the picture was loaded under, while the
    // copy goes to the path the dialog answered.
    EXPECT_NE(std::find(asked.begin(), asked.end(), "--filename=" + (libraryDir / "tree.png").string()), asked.end());
    EXPECT_TRUE(fs::exists(target));

    // Capturing starts after the successful copy, so the count below belongs to the cancelled one
    // alone.
    test::LogCapture log;
    answerDialogs({});
    saveImageWithDialog(store, id);
    EXPECT_EQ(log.count("Can't save image , exception type: "), 1) << "a cancelled dialog saves nothing";
}

} // namespace
} // namespace ks
