// The open and import readers beside the frame loop, which holds the project guard for each frame
// while a load runs.
#include "project/ProjectFixture.h"

#include "project/DocumentRecords.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace ks::test {
namespace {

class ProjectReaderGuard : public ProjectFixture {};

// A frame that draws a large show holds the guard for a long time. The reader used to take it
// for every element, so each frame held it back; it now fills the groups outside the show and
// takes the guard only to append them, and nothing half-read is shown meanwhile.
TEST_F(ProjectReaderGuard, groupsAreReadWhileAFrameHoldsTheGuard)
{
    std::vector<AbstractElementRef> a, b;
    for (int i = 0; i < 300; ++i) {
        a.push_back(solid(i * 100, i * 100 + 50));
        b.push_back(solid(i * 100 + 50, i * 100 + 100));
    }
    addGroup(model(10), a, "A");
    addGroup(model(20), b, "B");
    const DocumentRecords records = readDocumentRecords(fw::JsonTree::parse(documentText()));
    ASSERT_TRUE(list->getGroups(true).empty());
    tree->countProjectItems(records);

    std::unique_lock frame(tree->projectMutex);
    std::thread reader([&] { tree->loadTrackGroups(records.groups, true, 5); });
    const auto control = tree->getLoadControl();
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard lock(control->mutex);
        return control->done == 600;
    })) << "the reader waited for the frame";
    EXPECT_TRUE(list->getGroups(true).empty());
    frame.unlock();
    reader.join();

    const auto groups = list->getGroups(true);
    ASSERT_EQ(namesOf(groups), "AB");
    EXPECT_EQ(groups[0]->getTracks()[0]->getElements().size(), 300u);
    EXPECT_EQ(groups[1]->getTracks()[0]->getElements().size(), 300u);
    EXPECT_EQ(groups[1]->getDeviceConfig().getTotalResolution(), 20);
}

} // namespace
} // namespace ks::test
