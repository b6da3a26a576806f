// Copies of the application saving one show file: a save looks at the file once more just before
// it replaces it, under a lock every copy takes, so another copy's save that ended while this one
// copied its archive beside the file is never replaced unseen, nor by a second Ctrl+S given
// meanwhile; a copy killed while it holds that lock keeps nobody waiting. A show opened through a
// link is saved into the file the link names.
#include "app/KsChoreon.h"
#include "app/ProjectManager.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "props/DeviceConfig.h"
#include "support/AppCopyProcess.h"
#include "support/ReadFile.h"
#include "support/ShowArchive.h"
#include "support/ShowFilesFixture.h"
#include "support/SyntheticInput.h"
#include "support/TrackFixtures.h"
#include "support/Waiting.h"
#include "ui/ConfirmDialog.h"

#include "fw/Dialogs.h"
#include "fw/SafeFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class SaveAcrossCopiesRun : public ShowFilesFixture {
protected:
    static constexpr const char* copyTest = "SaveAcrossCopiesRun.DISABLED_anotherCopy";

    void SetUp() override
    {
        ShowFilesFixture::SetUp();
        // The temporary folders of killed copies go with this test's folder.
        setenv("TMPDIR", data.root().c_str(), 1);
        options.project.beforeReplace = [this](const fs::path& target) {
            if (atReplace)
                atReplace(target);
        };
    }

    std::string saveQuestion()
    {
        for (const auto& d : Dialog::openDialogs())
            if (auto c = std::dynamic_pointer_cast<ConfirmDialog>(d);
                c && c->open && c->text.ends_with("\n\n" + ProjectManager::saveElsewhereQuestion))
                return c->text;
        return {};
    }
    size_t openQuestions()
    {
        size_t n = 0;
        for (const auto& d : Dialog::openDialogs())
            n += std::dynamic_pointer_cast<ConfirmDialog>(d) && d->open ? 1 : 0;
        return n;
    }

    // The files a save left beside `file` while it copied.
    static std::vector<std::string> leftBeside(const fs::path& file)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().starts_with(file.filename().string() + ".tmp"))
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Runs on this copy's save threads, once the archive waits beside the file.
    std::function<void(const fs::path&)> atReplace;
};

// Another copy opened the show this copy saved. This copy's save copies its archive beside the
// file; meanwhile the other copy saves its own edit, and a second Ctrl+S is given here. Neither
// save of this copy replaces the other copy's show: one question says why, and its answer leads
// to Save As. Chosen there, the file is written once a third copy, killed while it held the
// lock every copy takes to replace the file, is gone.
TEST_F(SaveAcrossCopiesRun, aSaveByAnotherCopyEndingWhileThisSaveRunsIsNeverReplacedUnseen)
{
    startApp();
    const fs::path live = savedShow("live.ksp");
    AppCopyProcess other(data.root(), copyTest, "saver");
    ASSERT_TRUE(other.waitMark("opened")) << other.log();

    std::atomic<int> reachedReplace{0};
    std::string othersShow;
    atReplace = [&](const fs::path&) {
        if (++reachedReplace > 1)
            return;
        // The first save's archive waits beside the file: the other copy saves now.
        other.tell("go");
        ASSERT_TRUE(other.waitMark("saved")) << other.log();
        othersShow = readFileBytes(live);
    };
    deleteFirstElement();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return reachedReplace > 0; }));
    deleteFirstElement();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return savesEnded() && reachedReplace == 2; })) << other.log();
    // The saves' ends are told in this frame's update; the question they ask takes input from
    // the next frame on, as the window shows it.
    frame();
    frame();

    EXPECT_EQ(elementsInFile(live), (std::vector<size_t>{0, 3})) << "the other copy's edit";
    EXPECT_EQ(readFileBytes(live), othersShow);
    EXPECT_FALSE(projectSaved);
    EXPECT_EQ(saveQuestion(), "live.ksp changed on disk since it was opened or saved here.\n\n" +
                                  ProjectManager::saveElsewhereQuestion);
    EXPECT_EQ(openQuestions(), 1u) << "one question for both saves";
    EXPECT_TRUE(leftBeside(live).empty()) << ::testing::PrintToString(leftBeside(live));

    // A third copy holds the lock and is killed: this copy's save, chosen in Save As, waits for
    // the lock and then writes the file.
    AppCopyProcess locker(data.root(), copyTest, "locker");
    ASSERT_TRUE(locker.waitMark("locked")) << locker.log();
    std::atomic<bool> staged{false};
    atReplace = [&](const fs::path&) { staged = true; };
    answer = live;
    asked.clear();
    press(SDLK_RETURN);
    ASSERT_TRUE(framesUntil([&] { return staged.load(); }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(std::find(asked[0].begin(), asked[0].end(), "--confirm-overwrite"), asked[0].end());
    EXPECT_NE(std::find(asked[0].begin(), asked[0].end(), "--filename=" + live.string()), asked[0].end());
    frame();
    EXPECT_FALSE(savesEnded()) << "the lock is held";
    EXPECT_EQ(readFileBytes(live), othersShow);
    locker.kill();
    ASSERT_TRUE(framesUntil([&] { return savesEnded() && projectSaved; }));
    EXPECT_EQ(elementsInFile(live), (std::vector<size_t>{1, 3})) << "this copy's two edits";
    EXPECT_TRUE(leftBeside(live).empty()) << ::testing::PrintToString(leftBeside(live));
    EXPECT_TRUE(saveQuestion().empty());
}

// Opened through a link, the show is saved into the file the link names: the link stays a link,
// and the file holds the saved show.
TEST_F(SaveAcrossCopiesRun, aShowOpenedThroughALinkIsSavedIntoTheFileItNames)
{
    startApp();
    fs::create_directories(shows / "real");
    const fs::path real = savedShow("real/big.ksp");
    const fs::path link = shows / "big.ksp";
    fs::create_symlink(fs::path("real") / "big.ksp", link);
    press(SDLK_n, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return app->getTrackList()->getGroups(true).empty(); }));

    openWithKeys(link);
    deleteFirstElement();
    asked.clear();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return savesEnded() && projectSaved; }));
    frame();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(saveQuestion().empty());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(elementsInFile(real), (std::vector<size_t>{2, 3}));
    EXPECT_TRUE(leftBeside(real).empty());
    EXPECT_TRUE(leftBeside(link).empty());

    // And again: the file written through the link is the one this copy knows.
    deleteFirstElement();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return savesEnded() && projectSaved; }));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(elementsInFile(real), (std::vector<size_t>{1, 3}));
    EXPECT_TRUE(fs::is_symlink(link));
}

// The other copy for the test above, in a process of its own (AppCopyProcess); skipped when run
// on its own. Roles: "saver" opens live.ksp, and on "go" deletes three elements and saves;
// "locker" holds the lock a save takes to replace a file of the shows folder until it is killed.
TEST_F(SaveAcrossCopiesRun, DISABLED_anotherCopy)
{
    const std::string played = AppCopyProcess::role();
    if (played.empty())
        GTEST_SKIP() << "started by the tests of several copies";
    AppCopyProcess::joinSharedFolder();
    shows = AppCopyProcess::sharedRoot() / "shows";
    if (played == "locker") {
        fw::ReplaceLock lock(shows);
        ASSERT_TRUE(lock.held());
        AppCopyProcess::mark("locked", "locked");
        AppCopyProcess::waitToBeKilled();
    }
    startApp();
    openWithKeys(shows / "live.ksp");
    AppCopyProcess::mark("opened", "opened");
    ASSERT_TRUE(framesUntil([&] { return AppCopyProcess::told("go"); }, std::chrono::seconds(300)));
    for (int i = 0; i < 3; ++i)
        deleteFirstElement();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return projectSaved && savesEnded(); }));
    AppCopyProcess::mark("saved", "saved");
    AppCopyProcess::waitToBeKilled();
}

} // namespace
} // namespace ks::test
