// A picture element copied in one show and pasted into another brings its picture along: the
// other show's store holds it (under a free name when that show has a different picture of the
// same name), Ctrl+S stores it in the archive, and the show reopens whole.
#include "app/KsChoreon.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "elements/ImgElement.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "props/DeviceConfig.h"
#include "support/ImageFixtures.h"
#include "support/ReadFile.h"
#include "support/ShowFilesFixture.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"
#include "support/ZipEntries.h"
#include "ui/LoadDialog.h"

#include "fw/Dialogs.h"
#include "fw/Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

class PasteAcrossShowsRun : public ShowFilesFixture {
protected:
    void SetUp() override
    {
        ShowFilesFixture::SetUp();
        start();
        runToRunning();
    }

    TrackList& show() { return *app->getTrackList(); }
    vec2 at(const TrackRef& track, int ms)
    {
        return vec2(track->getOffsetX() + utils::timeToPixels(ms), track->getRect().getCenter().y);
    }

    // A show of one group whose picture element (0 to 1000 ms) shows `picture` from a file named
    // "hearts.png", saved as `name` with Ctrl+Shift+S.
    fs::path savedPictureShow(const std::string& name, const Surface& picture)
    {
        const fs::path folder = data.root() / ("pictures-" + name);
        fs::create_directories(folder);
        fw::writeImage(folder / "hearts.png", picture);
        {
            std::lock_guard guard(app->getProjectTree()->projectMutex);
            auto group = show().addGroupFromProject(DeviceConfig(136), name);
            auto e = std::make_shared<ImgElement>(show().imageBuffer.loadImg(folder / "hearts.png"), false,
                                                  show().imageBuffer, 1.0, 0.0);
            e->setTimes(0, 1000);
            group->getTracks()[0]->addElement(e, false);
            group->getTracks()[0]->deselectAll();
        }
        frame();
        return saveAsWithKeys(shows / name);
    }

    struct Shown {
        int32_t start;
        std::string file;
        bool placeholder;
        ImageKey key;
    };
    // Each picture element of the first track: its start, and the picture's name, kind and key.
    std::vector<Shown> pictures()
    {
        std::lock_guard guard(app->getProjectTree()->projectMutex);
        std::vector<Shown> out;
        for (const auto& e : show().getTracks().at(0)->getElements()) {
            const auto* image = dynamic_cast<const ImgElement*>(e.get());
            if (!image)
                continue;
            Shown s{e->startTime, "(not in the store)", false, {}};
            for (const Image& r : show().imageBuffer.getRecords())
                if (r.id == image->imageId)
                    s = {e->startTime, r.path.filename().string(), r.placeholder, r.key};
            out.push_back(s);
        }
        return out;
    }

};

TEST_F(PasteAcrossShowsRun, aPictureCopiedFromAnotherShowIsPastedSavedAndReopenedWhole)
{
    // The other show has a picture of the same name that looks different.
    const fs::path other = savedPictureShow("other.ksp", solidPicture(16, 16, 20, 20, 220));
    const ImageKey othersKey = pictures().at(0).key;
    press(SDLK_n, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return show().getGroups(true).empty(); }));
    savedPictureShow("first.ksp", smoothPicture(24, 16));
    const ImageKey copiedKey = pictures().at(0).key;
    ASSERT_NE(copiedKey, othersKey);

    const TrackRef source = show().getTracks().at(0);
    click(at(source, 500));
    press(SDLK_c, KMOD_LCTRL);
    openWithKeys(other);

    // Pasted at 3 s of the other show's track and dropped there with a click.
    const TrackRef track = show().getTracks().at(0);
    moveTo(at(track, 3500));
    press(SDLK_v, KMOD_LCTRL);
    moveTo(at(track, 3600));
    click(at(track, 3600));
    ASSERT_TRUE(framesUntil([&] { return pictures().size() == 2 && !projectSaved; }));
    const std::vector<Shown> pasted = pictures();
    EXPECT_EQ(pasted[0].file, "hearts.png");
    EXPECT_EQ(pasted[0].key, othersKey);
    EXPECT_EQ(pasted[1].file, "hearts - 01.png");
    EXPECT_FALSE(pasted[1].placeholder);
    EXPECT_EQ(pasted[1].key, copiedKey) << "the copied picture, not the other show's of the same name";

    asked.clear();
    press(SDLK_s, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return projectSaved && app->getProjectTree()->getRunningSaves() == 0; }));
    EXPECT_TRUE(asked.empty()) << "saved into the opened file";
    const ZipEntries entries = readZipEntries(other);
    ASSERT_TRUE(findZipEntry(entries, "images/hearts - 01.png"));
    EXPECT_EQ(*findZipEntry(entries, "images/hearts - 01.png"),
              readFileBytes(data.root() / "pictures-first.ksp" / "hearts.png"))
        << "the picture's own file, as copied";

    // Reopened: both elements, each with its own picture.
    press(SDLK_n, KMOD_LCTRL);
    ASSERT_TRUE(framesUntil([&] { return show().getGroups(true).empty(); }));
    openWithKeys(other);
    const std::vector<Shown> reopened = pictures();
    ASSERT_EQ(reopened.size(), 2u);
    EXPECT_EQ(reopened[0].key, othersKey);
    EXPECT_FALSE(reopened[1].placeholder);
    EXPECT_EQ(reopened[1].key, copiedKey);
    EXPECT_TRUE(projectSaved) << "read whole, nothing to mend";
}

} // namespace
} // namespace ks::test
