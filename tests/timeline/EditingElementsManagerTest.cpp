// How an editor of element copies shapes what the track list answers while it edits.
#include "support/ShowFixture.h"

#include "timeline/edit/EditingElementsManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ks {
namespace {

using test::solid;

class CopyEditor : public EditingElementsManager {
public:
    explicit CopyEditor(std::shared_ptr<TrackList> list) : EditingElementsManager(std::move(list))
    {
        addCallbacksEditedElements();
    }
    void drawEditedElements() override { ++draws; }
    std::vector<AbstractElementRef> getEditedElements() override { return copies; }

    std::vector<AbstractElementRef> copies;
    int draws = 0;
};

class EditingElementsManagerTest : public test::ShowFixture {
protected:
    void SetUp() override
    {
        ShowFixture::SetUp();
        addGroups({makeGroup("A", {{{1000, 2000}, {3000, 3500}}}), makeGroup("B", {{{500, 4000}}}),
                   makeGroup("C", {{}})});
        first = std::make_shared<CopyEditor>(list);
        second = std::make_shared<CopyEditor>(list);
        // The committed show: 3000-3500 is main, 500-4000 also selected.
        list->setMainElement(element(0, 1));
        element(1, 0)->selected = true;
    }

    struct Answers {
        AbstractElementRef main;
        int start;
        int duration;
    };
    Answers ask() { return {list->getMainElement(), list->getSelectionStart(), list->getMainElementDuration()}; }

    std::shared_ptr<CopyEditor> first;
    std::shared_ptr<CopyEditor> second;
};

TEST_F(EditingElementsManagerTest, disabledEditorsLeaveTheCommittedAnswersAlone)
{
    first->copies = {solid(10, 20)};
    first->copies[0]->mainSelected = true;
    const auto a = ask();
    EXPECT_EQ(a.main, element(0, 1));
    EXPECT_EQ(a.start, 500);
    EXPECT_EQ(a.duration, 500);
    EXPECT_EQ(list->editedElementsCallbacks.size(), 2u);
}

TEST_F(EditingElementsManagerTest, anEnabledEditorAnswersFromItsCopies)
{
    second->setEnabled(true);
    // No copies: everything passes through.
    auto a = ask();
    EXPECT_EQ(a.main, element(0, 1));
    EXPECT_EQ(a.start, 500);
    EXPECT_EQ(a.duration, 500);

    // Copies without a main element: only the start comes from them.
    second->copies = {solid(7000, 8000), solid(6000, 6500)};
    a = ask();
    EXPECT_EQ(a.main, element(0, 1));
    EXPECT_EQ(a.start, 6000);
    EXPECT_EQ(a.duration, 500);

    // A main copy whose end lies before its start still has a positive length.
    auto reversed = second->copies[0];
    reversed->startTime = 9000;
    reversed->endTime = 7500;
    reversed->mainSelected = true;
    a = ask();
    EXPECT_EQ(a.main, reversed);
    EXPECT_EQ(a.start, 6000);
    EXPECT_EQ(a.duration, 1500);
}

TEST_F(EditingElementsManagerTest, theTrackListDrawRunsEveryEditorWhateverItsState)
{
    first->setEnabled(true);
    list->editedElementsCallbacks.call();
    EXPECT_EQ(first->draws, 1);
    EXPECT_EQ(second->draws, 1);
}

} // namespace
} // namespace ks
