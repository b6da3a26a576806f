// The element clipboard: copy, cut, paste and duplicate through the keys and the menu actions,
// and the pictures it keeps alive.
#include "timeline/EditFixture.h"

#include "support/ImageFixtures.h"

#include "elements/ImgElement.h"
#include "timeline/edit/ElementMouseMoving.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ks {
namespace {

using test::Span;
using Spans = std::vector<Span>;

// The manager under test works on the fixture's list directly, with no other managers in between.
// Tracks 0 and 3 stay empty as places to drop on, and the list starts with three elements, the
// number the tests compare against when nothing may be added.
class ElementClipboardTest : public test::EditFixture {
protected:
    void SetUp() override
    {
        EditFixture::SetUp();
        if (HasFatalFailure())
            return;
        moving = std::make_shared<ElementMouseMoving>(list);
        // Track 1: 1000-2000 and 3000-4000; track 2: 1000-2000.
        addTracks({{}, {{1000, 2000}, {3000, 4000}}, {{1000, 2000}}, {}});
    }

public:
    // Public because the lambdas in the copy and cut test call it through a reference to this
    // class, which protected access from the derived test class would not allow.
    void cmdKey(int code) { key(*moving, code, fw::mods::Cmd); }
    // Posting just queues the id; the update() that follows lets the manager act on it.
    void runAction(int id)
    {
        postAction(id);
        moving->update();
    }

protected:
    std::shared_ptr<ElementMouseMoving> moving;
};

TEST_F(ElementClipboardTest, copyAsksForNoUndoStepAndCutForOne)
{
    struct Way {
        const char* name;
        std::function<void(ElementClipboardTest&)> copy;
        std::function<void(ElementClipboardTest&)> cut;
    };
    // 99 and 120 are the character codes of c and x.
    const Way ways[] = {
        {"keys", [](ElementClipboardTest& t) { t.cmdKey(99); }, [](ElementClipboardTest& t) { t.cmdKey(120); }},
        {"actions", [](ElementClipboardTest& t) { t.runAction(action::Copy); },
         [](ElementClipboardTest& t) { t.runAction(action::Cut); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // The cut of the previous round removed 3000-4000 and posted ShowChanged, so the elements
        // and the queue are both reset to give the two ways the same start.
        track(1)->elements.clear();
        track(1)->addElements({test::solid(1000, 2000), test::solid(3000, 4000)});
        list->deselectAllElements();
        pendingActions().clear();
        select(1, 1, true);
        way.copy(*this);
        EXPECT_EQ(countAction(action::ShowChanged), 0u);
        EXPECT_EQ(spansOf(1), (Spans{{1000, 2000}, {3000, 4000}}));
        // The clipboard keeps one entry per track, empty ones included, so index 1 belongs to
        // track 1.
        ASSERT_EQ(moving->getClipboard().size(), 4u);
        EXPECT_EQ(test::spans(moving->getClipboard()[1].second), (Spans{{3000, 4000}}));
        // The clipboard holds a clone, so later edits of the element on the track do not reach it.
        EXPECT_NE(moving->getClipboard()[1].second[0], element(1, 1));

        way.cut(*this);
        EXPECT_EQ(countAction(action::ShowChanged), 1u);
        EXPECT_EQ(spansOf(1), (Spans{{1000, 2000}}));
        EXPECT_EQ(test::spans(moving->getClipboard()[1].second), (Spans{{3000, 4000}}));
    }
}

TEST_F(ElementClipboardTest, copyingNothingEmptiesTheClipboardAndAPasteThenOnlyClearsTheSelection)
{
    select(1, 0, true);
    cmdKey(99);
    ASSERT_FALSE(moving->getClipboard().empty());
    list->deselectAllElements();
    cmdKey(99);
    EXPECT_TRUE(moving->getClipboard().empty());
    // Gives the paste a selection to clear; with an empty clipboard that is its whole effect.
    select(2, 0, true);
    runAction(action::Paste);
    EXPECT_FALSE(moving->isEnabled());
    EXPECT_FALSE(list->hasSelectedElements());
    EXPECT_EQ(list->getElementCount(), 3u);
}

TEST_F(ElementClipboardTest, twoPastesGiveIndependentCopies)
{
    select(1, 0, true);
    cmdKey(99);
    // Kept to compare with the clipboard's object after the pastes.
    const auto clipped = moving->getClipboard()[1].second[0];
    for (int time : {6000, 9000}) {
        // The mouse has to be in place before the key, because the paste positions its copy by it.
        // The 1000 ms element ends up centred: 6000 gives 5500-6500 and 9000 gives 8500-9500.
        move(*moving, at(time, 1));
        cmdKey(118);
        ASSERT_TRUE(moving->isEnabled());
        EXPECT_TRUE(moving->isCopying());
        move(*moving, at(time, 1));
        press(*moving, at(time, 1));
        release(*moving, at(time, 1));
    }
    // The mouse was never over the copied element: the centre of the copy lies under it.
    EXPECT_EQ(spansOf(1), (Spans{{1000, 2000}, {3000, 4000}, {5500, 6500}, {8500, 9500}}));
    EXPECT_NE(element(1, 2), element(1, 3));
    EXPECT_EQ(test::spans(moving->getClipboard()[1].second), (Spans{{1000, 2000}}));
    // Same times but another object than before the pastes, so what was copied first is no longer
    // what the clipboard holds.
    EXPECT_NE(moving->getClipboard()[1].second[0], clipped);
    EXPECT_TRUE(element(1, 3)->selected);
    EXPECT_FALSE(element(1, 2)->selected);
}

TEST_F(ElementClipboardTest, aPasteBetweenTracksDropsOnTheAnchorsRow)
{
    select(2, 0, true);
    cmdKey(99);
    // Open a gap of whole pixels between the tracks.
    track(1)->getRect().y2 -= 10.0f;
    const float gap = track(1)->getRect().y2 + 5.0f;
    // Guards the setup: the point must lie strictly between the tracks, or the test would just
    // repeat a paste onto a track.
    ASSERT_GT(gap, track(1)->getRect().y2);
    ASSERT_LT(gap, track(2)->getRect().y1);
    move(*moving, vec2(xOf(7000), gap));
    cmdKey(118);
    // No press is needed: the release alone drops the copy. It lands on track 2, where the element
    // was copied, centred on 7000.
    release(*moving, vec2(xOf(7000), gap));
    EXPECT_EQ(spansOf(2), (Spans{{1000, 2000}, {6500, 7500}}));
}

TEST_F(ElementClipboardTest, escapeDuringAPasteAddsNothing)
{
    select(1, 0, true);
    cmdKey(99);
    move(*moving, at(6000, 2));
    cmdKey(118);
    // A press without Cmd before the Escape still leaves it a paste.
    press(*moving, at(6000, 2));
    key(*moving, fw::key::Escape, 0);
    EXPECT_FALSE(moving->isEnabled());
    EXPECT_EQ(list->getElementCount(), 3u);
}

// The mouse starts at 1500 on track 1 and ends at 1600 on track 3, so the copies shift by 100 ms
// and two tracks. The main copy becomes 1100-2100, while the row of track 2 would need track 4,
// which does not exist.
TEST_F(ElementClipboardTest, duplicateMakesACopyFollowTheMouseAtOnce)
{
    select(1, 0, true);
    select(2, 0);
    move(*moving, at(1500, 1));
    cmdKey(100);
    ASSERT_TRUE(moving->isEnabled());
    // The anchor is the mouse point over the main element: no threshold holds the time back.
    move(*moving, at(1600, 3));
    EXPECT_EQ(moving->getTargetTime(), 1600);
    EXPECT_EQ(moving->getRows().size(), 4u);
    release(*moving, at(1600, 3));
    EXPECT_EQ(spansOf(1), (Spans{{1000, 2000}, {3000, 4000}}));
    EXPECT_EQ(spansOf(3), (Spans{{1100, 2100}}));
    // The row of track 2 would land below the last track: a copy is then not added.
    EXPECT_EQ(spansOf(2), (Spans{{1000, 2000}}));
    // The copy takes over the main role and the original loses its selection.
    EXPECT_TRUE(element(3, 0)->mainSelected);
    EXPECT_FALSE(element(1, 0)->selected);
}

TEST_F(ElementClipboardTest, purgingKeepsThePictureOfACopiedImageElement)
{
    test::ImagesFolder folder;
    const int id = list->imageBuffer.loadImg(folder.write("p.png", test::solidPicture(4, 4, 9, 9, 9)));
    ASSERT_GE(id, 0);
    auto picture = std::make_shared<ImgElement>(id, false, list->imageBuffer, 1.0, 0.0);
    picture->setTimes(5000, 6000);
    track(0)->addElement(picture, false);
    list->deselectAllElements();
    list->setMainElement(picture);
    cmdKey(99);
    // From here on the clipboard alone refers to the picture, so the purge has to look there as
    // well as on the tracks.
    list->deleteSelectedElements(false);
    list->purgeUnusedImages();
    EXPECT_EQ(list->imageBuffer.size(), 1u);
    // The count alone would not show that the remaining entry can still be used under its id.
    EXPECT_NO_THROW(list->imageBuffer.getTexture(id));

    // Once the clipboard holds something else, the picture goes.
    select(1, 0, true);
    // Copying another element replaces the clipboard's content and with it the last reference to
    // the picture.
    cmdKey(99);
    list->purgeUnusedImages();
    EXPECT_EQ(list->imageBuffer.size(), 0u);
}

} // namespace
} // namespace ks
