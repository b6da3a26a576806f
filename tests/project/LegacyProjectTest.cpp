// Older project files ("zpp") with their "images" and "music" folders, laid out by a python
// script, read into the show.
#include "project/ProjectFixture.h"

#include "elements/ImgElement.h"
#include "model/TrackList.h"
#include "project/LegacyProjectTree.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace ks::test {
namespace {

namespace fs = std::filesystem;

// Each test lays out a project folder with writeZpp, opens it through `legacy` and checks the
// groups in the inherited `list`, the elements and the show times. The pictures made in SetUp stay
// outside the project folders; a project has just those that writeZpp copies in, which is how a
// test makes one go missing.
class LegacyProject : public ProjectFixture {
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        legacy = std::make_shared<LegacyProjectTree>(list, nullptr);
        // One value differs per picture, 0, 60 and 120, so no two have the same content.
        for (int i = 0; i < 3; ++i)
            pictures.push_back(folder.write("pic" + std::to_string(i) + ".png", solidPicture(4, 4, 60 * i, 0, 0)));
    }

    // Writes `document` (JSON text) as <dir>/<name> and copies the pictures of `present` into
    // <dir>/images under the names "pic<i>.png".
    fs::path writeZpp(const std::string& name, const std::string& document, const std::vector<int>& present)
    {
        // The counter gives each call a new folder, so a second file in one test would not find
        // the first one's pictures.
        const fs::path dir = folder.root() / ("zpp-" + std::to_string(++count));
        fs::create_directories(dir);
        std::string copies;
        // Every path leaves a trailing comma, which a python list allows; with `present` empty the
        // list is empty and nothing is copied.
        for (int i : present)
            copies += "'" + pictures[static_cast<size_t>(i)].string() + "',";
        // The text is parsed before the move, so malformed JSON raises and the file never appears
        // under its final name.
        const std::string script = "import json, os, shutil, sys\n"
                                   "target = sys.argv[1]\n"
                                   "folder = os.path.dirname(target)\n"
                                   "os.makedirs(os.path.join(folder, 'images'), exist_ok=True)\n"
                                   "os.makedirs(os.path.join(folder, 'music'), exist_ok=True)\n"
                                   "for source in [" + copies + "]:\n"
                                   "    shutil.copy(source, os.path.join(folder, 'images'))\n"
                                   "json.loads(open(target + '.in').read())\n"
                                   "shutil.move(target + '.in', target)\n";
        const fs::path file = dir / name;
        // concat adds to the whole name, as in "gap.zpp.in". The stream is a temporary that closes
        // at the end of this statement, so python finds the complete text.
        std::ofstream(fs::path(file).concat(".in")) << document;
        EXPECT_EQ(python(script, file), "");
        return file;
    }

    // Picture elements of all groups, in group, track and element order; elements of other types
    // are passed over.
    std::vector<std::shared_ptr<ImgElement>> elements()
    {
        std::vector<std::shared_ptr<ImgElement>> out;
        for (const auto& group : list->getGroups(true))
            for (const auto& track : group->getTracks())
                for (const auto& e : track->getElements())
                    if (auto img = std::dynamic_pointer_cast<ImgElement>(e))
                        out.push_back(img);
        return out;
    }

    std::shared_ptr<LegacyProjectTree> legacy;
    // `present` in writeZpp holds indexes into this list.
    std::vector<fs::path> pictures;
    int count = 0;
};

// The lists in "compo" run in parallel: entry i of each describes element i, and "sourceId" is a
// position in "buff". Position 5 is past the three names, and the fractions in the times and
// spacing show how they are rounded.
const char* const threePictures = R"({
  "SoundLoaded": false,
  "buff": ["pic0.png", "pic1.png", "pic2.png"],
  "DevType": 136,
  "compo": {
    "sourceId": [0, 1, 5],
    "startTime": [1500.9, 4000, 6000],
    "endTime": [3000.2, 5000, 7000],
    "scale": [1.5, 1, 1],
    "spacing": [2.7, 0, 0],
    "lock": [true, false, false]
  },
  "timeActive": 60000,
  "timeActiveStart": 5000
})";

TEST_F(LegacyProject, readsOneNamedGroupOfPictureElements)
{
    const fs::path file = writeZpp("Fire show.zpp", threePictures, {0, 1, 2});
    LogCapture log;
    EXPECT_TRUE(legacy->openProject(file));
    auto groups = list->getGroups(true);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->getName(), "Fire show");
    EXPECT_EQ(groups[0]->getDeviceConfig().type, 136) << "\"DevType\" reads as \"devType\"";
    EXPECT_TRUE(groups[0]->isSelected());
    auto e = elements();
    ASSERT_EQ(e.size(), 2u) << "sourceId 5 has no picture";
    EXPECT_TRUE(log.contains("Element skipped, picture 5 of 3"));
    // Times and spacing are cut, not rounded: 1500.9 gives 1500 and 2.7 gives 2.0, while the scale
    // keeps its 1.5.
    EXPECT_EQ(e[0]->startTime, 1500);
    EXPECT_EQ(e[0]->endTime, 3000);
    EXPECT_EQ(e[0]->spacing, 2.0);
    EXPECT_DOUBLE_EQ(e[0]->scale, 1.5);
    EXPECT_TRUE(e[0]->keepOrigSize);
    EXPECT_FALSE(e[1]->keepOrigSize);
    EXPECT_EQ(list->imageBuffer.getImagePath(e[1]->imageId).filename(), "pic1.png");
    // The show's range comes from "timeActiveStart" and "timeActive", not from the last element,
    // which would end at 7000.
    EXPECT_EQ(showStartTime, 5000);
    EXPECT_EQ(showEndTime, 60000);
}

// pic1.png is named in "buff" but not copied, so the loaded pictures are pic0 and pic2. Position 1
// then means pic2, and position 2 is past the end, which leaves one element of the two.
TEST_F(LegacyProject, aMissingPictureMovesTheLaterOnesDown)
{
    const fs::path file = writeZpp("gap.zpp", R"({"soundLoaded": false, "buff": ["pic0.png", "pic1.png", "pic2.png"],
        "devType": 136, "compo": {"sourceId": [1, 2], "startTime": [0, 1000], "endTime": [1000, 2000],
        "scale": [1, 1], "spacing": [0, 0]}, "timeActive": 2000, "timeActiveStart": 0})", {0, 2});
    EXPECT_TRUE(legacy->openProject(file));
    auto e = elements();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(list->imageBuffer.getImagePath(e[0]->imageId).filename(), "pic2.png");
    EXPECT_FALSE(e[0]->keepOrigSize) << "no \"lock\": unlocked";
}

// Names from the file reach only the folders beside it; a broken file keeps what was read.
TEST_F(LegacyProject, namesStayInTheirFoldersAndABrokenFileKeepsWhatWasRead)
{
    // From the project's "images" folder, "../../secret.png" leads exactly here. The file exists,
    // so only the check of the name can keep it out.
    const fs::path outside = folder.root() / "secret.png";
    fs::copy_file(pictures[0], outside);
    // Of the three names only pic1.png loads, so position 0 is pic1. "endTime" has one entry for
    // two elements, so the reading breaks off at the second.
    const fs::path file = writeZpp("odd.zpp", R"({"soundLoaded": true, "music": "../../song.wav",
        "buff": ["../../secret.png", "/etc/passwd", "pic1.png"], "devType": 136,
        "compo": {"sourceId": [0, 1], "startTime": [0, 1000], "endTime": [1000], "scale": [1, 1],
        "spacing": [0, 0]}, "timeActive": 9000, "timeActiveStart": 0})", {1});
    LogCapture log;
    // Zeroed so that the last check can tell that "timeActive", 9000, was not reached.
    showEndTime = 0;
    EXPECT_FALSE(legacy->openProject(file));
    EXPECT_EQ(list->imageBuffer.size(), 1u);
    EXPECT_TRUE(log.contains("Music file name is not a plain file name"));
    EXPECT_TRUE(log.contains("Error importing project."));
    ASSERT_EQ(list->getGroups(true).size(), 1u);
    EXPECT_EQ(elements().size(), 1u) << "the element read before the short array";
    // A project read whole has its group selected; one that broke off leaves it unselected.
    EXPECT_FALSE(list->getGroups(true)[0]->isSelected());
    EXPECT_EQ(showEndTime, 0);
}

} // namespace
} // namespace ks::test
