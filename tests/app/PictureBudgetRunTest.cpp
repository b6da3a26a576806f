// A project whose pictures do not all fit the image store's memory budget, opened in the running
// application (the budget made small through the application's options).
#include "support/AppFixture.h"
#include "support/ImageFixtures.h"
#include "support/SyntheticInput.h"
#include "support/Waiting.h"

#include "elements/ImgElement.h"
#include "model/Track.h"
#include "model/TrackGroup.h"
#include "model/TrackList.h"
#include "project/ProjectTree.h"
#include "props/DeviceConfig.h"
#include "zip/ZipWriter.h"

#include "fw/Image.h"
#include "fw/JsonTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// Builds a project archive on disk, drops it on the running application and checks what a small
// image budget does to its pictures. writeShow() turns a list of named pictures into project JSON
// plus image files and zips both; the test sets the budget, starts the application, sends the
// archive as a file drop and steps frames until the load has ended. Status texts are gathered on
// the way, since a text may have left the bar by the time it is checked. The order of the list
// ties everything together: a picture's index gives its ids, its second in the show and its place
// in the expected results.
class PictureBudgetRunTest : public AppFixture {
protected:
    // An archive of one group whose track shows each picture once, one second each.
    fs::path writeShow(const std::vector<std::pair<std::string, Surface>>& pictures)
    {
        const fs::path dir = data.root() / "show";
        fs::create_directories(dir);
        fw::JsonTree elements = fw::JsonTree::makeArray("elements");
        fw::JsonTree images = fw::JsonTree::makeArray("images");
        for (size_t i = 0; i < pictures.size(); ++i) {
            // Written to disk first to get encoded image bytes, which are read back further down
            // for the archive.
            fw::writeImage(dir / pictures[i].first, pictures[i].second);
            fw::JsonTree image = fw::JsonTree::makeObject();
            image.addChild(fw::JsonTree("name", pictures[i].first));
            image.addChild(fw::JsonTree("id", static_cast<int>(i)));
            images.addChild(image);
            fw::JsonTree e = fw::JsonTree::makeObject();
            e.addChild(fw::JsonTree("type", 1));
            // Elements follow each other without a gap: index 1 runs from 1000 to 2000 ms, and
            // three pictures end at 3000, the end given to the solution below.
            e.addChild(fw::JsonTree("startTime", static_cast<int>(i) * 1000));
            e.addChild(fw::JsonTree("endTime", static_cast<int>(i + 1) * 1000));
            // The same number as the picture's id in the images list, so element i goes with
            // picture i.
            e.addChild(fw::JsonTree("id", static_cast<int>(i)));
            e.addChild(fw::JsonTree("scale", 1.0));
            e.addChild(fw::JsonTree("spacing", 0.0));
            e.addChild(fw::JsonTree("lockSizing", false));
            elements.addChild(e);
        }
        fw::JsonTree track = fw::JsonTree::makeObject();
        track.addChild(elements);
        fw::JsonTree tracks = fw::JsonTree::makeArray("tracks");
        tracks.addChild(track);
        fw::JsonTree group = fw::JsonTree::makeObject();
        group.addChild(fw::JsonTree("name", "Poi"));
        fw::JsonTree device = fw::JsonTree::makeObject("deviceConfig");
        DeviceConfig(48).writeJson(device);
        group.addChild(device);
        group.addChild(tracks);
        fw::JsonTree groups = fw::JsonTree::makeArray("trackGroups");
        groups.addChild(group);
        fw::JsonTree solution = fw::JsonTree::makeObject("solution");
        solution.addChild(fw::JsonTree("start", 0));
        solution.addChild(fw::JsonTree("end", static_cast<int>(pictures.size()) * 1000));
        solution.addChild(fw::JsonTree("repeat", false));
        fw::JsonTree root = fw::JsonTree::makeObject();
        root.addChild(groups);
        root.addChild(images);
        root.addChild(fw::JsonTree::makeObject("music"));
        root.addChild(fw::JsonTree::makeObject("video"));
        root.addChild(solution);
        root.addChild(fw::JsonTree::makeObject("markers"));
        root.addChild(fw::JsonTree("formatVersion", 5));

        const fs::path archive = data.root() / "pictures.ksp";
        ZipWriter zip;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns a path.
        EXPECT_TRUE(zip.open(archive.string()));
        auto add = [&](const std::string& name, const std::string& bytes) {
            zip.addEntry(name.c_str());
            std::istringstream in(bytes);
            zip.writeEntry(in);
        };
        add("project.ks3", root.serialize());
        for (const auto& [name, picture] : pictures) {
            // Binary mode keeps the encoded bytes unchanged on platforms that translate line
            // endings.
            std::ifstream in(dir / name, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            add("images/" + name, bytes.str());
        }
        zip.close();
        // Asked after close(), so that a failure while the archive is being finished counts too.
        EXPECT_FALSE(zip.failed());
        return archive;
    }
};

// A project of pictures that exceed the budget opens with those pictures shown as the
// placeholder, and the status line names them; their elements keep their pictures' names.
TEST_F(PictureBudgetRunTest, picturesPastTheBudgetOpenAsThePlaceholderNamedInTheStatusLine)
{
    // At three or four bytes a pixel, the 300 by 300 picture needs 270000 or 360000 bytes and
    // exceeds the budget by itself, while the other two together need at most 41600. It stands
    // between them, so d.png also shows that a picture after the refused one still loads.
    options.images.memoryBudget = 250000;
    const fs::path archive = writeShow({{"a.png", smoothPicture(100, 100)},
                                        {"c.png", smoothPicture(300, 300)},
                                        {"d.png", smoothPicture(20, 20)}});
    start();
    runToRunning();
    sendFileDrop({archive});
    const auto tree = app->getProjectTree();
    std::set<std::string> shown;
    ASSERT_TRUE(waitFor([&] {
        app->stepFrame();
        const StatusMessageBar& bar = app->getGui().statusMessageBar;
        shown.insert(bar.currentText());
        shown.insert(bar.waiting().begin(), bar.waiting().end());
        // Taken after stepFrame() has returned, so the frame never runs with this lock held by the
        // test.
        std::lock_guard guard(tree->projectMutex);
        // The group count is needed as well: loadRunning can also be false before the dropped
        // file's load has begun.
        return !tree->loadRunning && app->getTrackList()->countGroups(true) == 1;
    }));
    // A few more frames catch a text that reaches the bar only after the load has ended.
    for (int i = 0; i < 5; ++i) {
        frame();
        shown.insert(app->getGui().statusMessageBar.currentText());
    }
    EXPECT_TRUE(shown.contains("Not enough memory for all pictures, shown as placeholders: c.png"))
        << "status texts seen: " << testing::PrintToString(shown);

    const auto groups = app->getTrackList()->getGroups(true);
    ASSERT_EQ(groups.size(), 1u);
    const auto& elements = groups[0]->getTracks()[0]->getElements();
    ASSERT_EQ(elements.size(), 3u);
    const std::vector<std::pair<std::string, ivec2>> expected{
        {"a.png", {100, 100}}, {"c.png", ImageBuffer::loadPlaceholder()->getSize()}, {"d.png", {20, 20}}};
    for (size_t i = 0; i < 3; ++i) {
        auto image = std::dynamic_pointer_cast<ImgElement>(elements[i]);
        ASSERT_TRUE(image);
        EXPECT_EQ(fs::path(image->getName()).filename(), expected[i].first);
        EXPECT_EQ(image->getSourceSize(), expected[i].second) << expected[i].first;
    }
    // The limit is inclusive, and the placeholder standing in for c.png must not push the store
    // past it.
    EXPECT_LE(app->getTrackList()->imageBuffer.heldBytes(), 250000u);
    // The picture's own file stays for the next save.
    EXPECT_EQ(fw::loadImage(globTmpDir / "images" / "c.png").getSize(), ivec2(300, 300));
}

} // namespace
} // namespace ks::test
