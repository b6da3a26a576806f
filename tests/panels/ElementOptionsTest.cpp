/*
 * Pins down how an edit travels from a panel member through update() to the elements, and what
 * comes with it: the show marked as changed, the preview made dirty, the group's refresh callback,
 * and the editing notices collected in editingCalls. A changed value opens a gesture with true,
 * and a mouse or key release closes it with false. The shortcut tests drive the panel from outside
 * instead, through a signal and through posted actions, against a selection of mixed kinds.
 */
#include "PanelFixture.h"

#include "support/ImageFixtures.h"

#include "core/ActionIds.h"
#include "elements/ImgElement.h"
#include "panels/CrossfadeOptions.h"
#include "panels/RqFlashOptions.h"
#include "panels/RqSolidOptions.h"

namespace ks {
namespace {

class ElementOptionsTest : public test::PanelFixture {};

std::shared_ptr<RqSolidElement> solidOf(Color c)
{
    return std::make_shared<RqSolidElement>(c);
}

TEST_F(ElementOptionsTest, withNothingSelectedAnEditChangesOnlyTheDefaultElement)
{
    auto a = solidOf(test::red());
    auto g = addGroup({{a}});
    int rebuilt = 0;
    // Counts how often the group is told to refresh; an edit of the default element must leave
    // this at 0, though the group exists.
    g->refreshCallback = [&rebuilt] { ++rebuilt; };
    auto panel = makePanel<RqSolidOptions>();
    ASSERT_TRUE(panel->mIsDefault);

    // Stands in for the colour control: the member changes first, and the elements hear of it only
    // when update() finds the difference.
    panel->mColor = test::blue();
    panel->update();
    EXPECT_EQ(RqSolidElement::getDefault()->color, test::blue());
    EXPECT_EQ(a->color, test::red());
    EXPECT_FALSE(showMarkedChanged());
    EXPECT_FALSE(preview->dirty);
    EXPECT_EQ(rebuilt, 0);
    EXPECT_EQ(editingCalls, std::vector<bool>{true});

    // Dereferencing the temporary pointer gives an lvalue that mouseUp() can take, and the event
    // lives until the end of the statement.
    panel->mouseUp(*std::make_unique<fw::MouseEvent>(release()));
    EXPECT_EQ(editingCalls, (std::vector<bool>{true, false}));
}

TEST_F(ElementOptionsTest, anEditOfTheSelectionWritesEveryOneMarksTheShowAndRefreshesThePreview)
{
    auto a = solidOf(test::red());
    auto b = solidOf(test::green());
    // Shares a track with a but is left out of the selection. Being green, it would show a write
    // that went to the whole track.
    auto other = solidOf(test::green());
    auto g = addGroup({{a, other}, {b}});
    select({a, b});
    g->select();
    int rebuilt = 0;
    g->refreshCallback = [&rebuilt] { ++rebuilt; };
    auto panel = makePanel<RqSolidOptions>();
    ASSERT_FALSE(panel->mIsDefault);
    EXPECT_EQ(panel->mColor, test::red());
    // Fetched before the edit, so that the check below can tell a newly built track from this one.
    const auto merged = g->getMergedTrack();

    panel->mColor = test::blue();
    panel->update();
    EXPECT_EQ(a->color, test::blue());
    EXPECT_EQ(b->color, test::blue());
    EXPECT_EQ(other->color, test::green());
    EXPECT_TRUE(showMarkedChanged());
    EXPECT_TRUE(preview->dirty);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_NE(g->getMergedTrack(), merged) << "the preview's merged track is built again";
    EXPECT_EQ(editingCalls, std::vector<bool>{true});

    // Clears the notices of the first edit; whatever is recorded after this comes from the second
    // update(), which finds nothing changed.
    settle();
    panel->update();
    EXPECT_TRUE(editingCalls.empty()) << "an unchanged value is not written again";
}

TEST_F(ElementOptionsTest, selectingAnotherElementOfTheKindReloadsWithoutWriting)
{
    auto a = solidOf(test::red());
    auto b = solidOf(test::green());
    addGroup({{a, b}});
    select({a});
    auto panel = makePanel<RqSolidOptions>();
    EXPECT_EQ(panel->mColor, test::red());

    select({b});
    // a is deselected by hand so that b alone counts as selected. settle() then drops what the
    // selecting itself caused, and the checks below see only the panel's own doing.
    a->selected = false;
    settle();
    panel->update();
    EXPECT_EQ(panel->mColor, test::green());
    // The previous value has to move along with the shown one. Left at red, it would make the
    // reloaded green look like an edit at the next update.
    EXPECT_EQ(panel->mColorPrevious, test::green());
    EXPECT_EQ(a->color, test::red());
    EXPECT_EQ(b->color, test::green());
    EXPECT_TRUE(editingCalls.empty());
    EXPECT_FALSE(preview->dirty);
}

TEST_F(ElementOptionsTest, theCrossfadePanelChangesOnlyCrossfadesAndAToggleIsNoEditGesture)
{
    auto fade = std::make_shared<CrossfadeElement>(1, 0, 0.0f, 0.0f, false, 5000.0f, 0.0f, 0.0f);
    auto fade2 = std::make_shared<CrossfadeElement>(2, 0, 0.0f, 0.0f, false, 5000.0f, 0.0f, 0.0f);
    // The solid is selected together with the two crossfades, so the panel has to pick its own
    // kind out of a mixed selection.
    auto s = solidOf(test::red());
    addGroup({{fade, s}, {fade2}});
    select({fade, s, fade2});
    auto panel = makePanel<CrossfadeOptions>();

    panel->mFadeFlip = true;
    panel->update();
    EXPECT_TRUE(fade->fadeFlip);
    EXPECT_TRUE(fade2->fadeFlip);
    EXPECT_TRUE(editingCalls.empty()) << "a bool is applied without the editing notice";
    EXPECT_TRUE(preview->dirty);

    // Unlike the bool above, a changed number opens an editing gesture, which the key release at
    // the end closes.
    panel->mFadeSmooth = 0.5f;
    panel->update();
    EXPECT_EQ(fade->fadeSmooth, 0.5f);
    EXPECT_EQ(fade2->fadeSmooth, 0.5f);
    EXPECT_EQ(s->color, test::red());
    EXPECT_EQ(editingCalls, std::vector<bool>{true});

    panel->keyUp(*std::make_unique<fw::KeyEvent>());
    EXPECT_EQ(editingCalls, (std::vector<bool>{true, false}));
}

TEST_F(ElementOptionsTest, anInactivePanelNeitherUpdatesNorAnnouncesReleases)
{
    auto a = solidOf(test::red());
    addGroup({{a}});
    select({a});
    auto panel = makePanel<RqSolidOptions>();
    // From here on the edit stays in the panel's member, and the release announces no end of a
    // gesture whose start was never announced.
    panel->deactivate();
    panel->mColor = test::blue();
    panel->update();
    panel->mouseUp(*std::make_unique<fw::MouseEvent>(release()));
    EXPECT_EQ(a->color, test::red());
    EXPECT_TRUE(editingCalls.empty());
}

// ---- shortcuts -------------------------------------------------------------------------------

class ShortcutTest : public test::PanelFixture {
protected:
    // A 2000 ms flash, a 2000 ms solid (the main element), a stabilized picture and a warped
    // picture, all selected.
    void SetUp() override
    {
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // asked for here; going on would use a fixture that is not fully built.
        PanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        flash = std::make_shared<RqFlashElement>(test::red(), test::blue(), 50, 100);
        flash->setTimes(0, 2000);
        solid = solidOf(test::red());
        solid->setTimes(2000, 4000);
        stabilized = picture();
        stabilized->curvature.stabilize = true;
        warped = picture();
        // Warped means here that a CurvatureModifier is in the element's list; curvature.warp is
        // not set. The modifier is given addresses of members of the element it belongs to, so it
        // must not be used beyond that element's life.
        warped->modifierList.modifiers.push_back(
            std::make_shared<CurvatureModifier>(&warped->curvature, &warped->ownerInfo, [] { return 1000.0; }));
        addGroup({{flash, solid}, {stabilized, warped}});
        select({solid, flash, stabilized, warped});
    }

    std::shared_ptr<ImgElement> picture()
    {
        // The counter goes up before it is used, so the files are p1.png and p2.png and the two
        // pictures do not share one.
        const int id = list->imageBuffer.loadImg(folder.write("p" + std::to_string(++pictures) + ".png",
                                                              test::solidPicture(20, 10, 9, 9, 9)));
        auto e = std::make_shared<ImgElement>(id, false, list->imageBuffer, 7.0, 0.0);
        // pictures already counts this one: the first runs from 4000 to 6000 and the second from
        // 8000 to 10000, clear of each other and of the flash and the solid, which end by 4000.
        e->setTimes(4000 * pictures, 4000 * pictures + 2000);
        return e;
    }

    test::ImagesFolder folder;
    int pictures = 0;
    std::shared_ptr<RqFlashElement> flash;
    std::shared_ptr<RqSolidElement> solid;
    std::shared_ptr<ImgElement> stabilized;
    std::shared_ptr<ImgElement> warped;
};

TEST_F(ShortcutTest, aRepeatCountLeavesWarpedAndStabilizedPicturesAlone)
{
    auto panel = makePanel<RqSolidOptions>();
    onScaleShortcut.call(3.0);
    // The flash's 2000 ms split into 3 repeats is 666.67, cut to 666. The pictures below keep the
    // scale of 7.0 that picture() gave them.
    EXPECT_EQ(flash->period, 666);
    EXPECT_TRUE(flash->keepOrigSize);
    EXPECT_TRUE(solid->keepOrigSize);
    for (const auto& img : {stabilized, warped}) {
        EXPECT_FALSE(img->keepOrigSize);
        EXPECT_EQ(img->scale, 7.0);
    }
    EXPECT_TRUE(preview->dirty);
    EXPECT_FALSE(panel->mLastElement) << "the next update reloads the controls";
}

TEST_F(ShortcutTest, aDroppedPanelNoLongerHearsTheRepeatCount)
{
    // Builds the panel and lets go of it in one statement. A subscription that outlived it would
    // set the period to 2000 / 4 = 500 instead of leaving 100.
    makePanel<RqSolidOptions>().reset();
    onScaleShortcut.call(4.0);
    EXPECT_EQ(flash->period, 100);
    EXPECT_FALSE(flash->keepOrigSize);
}

TEST_F(ShortcutTest, theLockTwiceEndsAsItBeganAndWritesTheSelectionTwice)
{
    auto panel = makePanel<RqSolidOptions>();
    std::vector<bool> seen;
    // A posted action waits until update() handles it, so each of the two posts gets its own
    // update().
    postAction(action::ToggleKeepOrigSizeCompanion);
    panel->update();
    seen.push_back(solid->keepOrigSize);
    EXPECT_TRUE(stabilized->keepOrigSize) << "the lock reaches every kind";
    EXPECT_TRUE(preview->dirty);
    postAction(action::ToggleKeepOrigSizeCompanion);
    panel->update();
    seen.push_back(solid->keepOrigSize);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(panel->mLockSizing);
    // A handled action has to leave the queue, or the next update() would flip the lock once more.
    EXPECT_TRUE(pendingActions().empty());
}

TEST_F(ShortcutTest, keepOriginalSizeReachesOnlyPictures)
{
    auto panel = makePanel<RqSolidOptions>();
    postAction(action::ToggleKeepOrigSize);
    panel->update();
    EXPECT_TRUE(panel->mKeepOrigSize);
    // Two fields with similar names are at work: keepOriginalSize, which this action sets on the
    // pictures, and keepOrigSize, the lock of the test above, which must stay off on the solid.
    EXPECT_TRUE(stabilized->keepOriginalSize);
    EXPECT_TRUE(warped->keepOriginalSize);
    EXPECT_FALSE(solid->keepOrigSize);
}

// Needs no fixture, since makeToggleFormat() is called on the class without a panel. The values
// are compared exactly, so a change to the toggles' look has to be made here too.
TEST(ElementOptionsFormat, theIconToggleFormat)
{
    const auto f = ElementOptionsBase::makeToggleFormat("tip");
    EXPECT_EQ(f.tooltip, "tip");
    EXPECT_EQ(f.size, vec2(22.0f, 20.0f));
    EXPECT_EQ(f.imagePadding, vec2(4.0f, 3.0f));
    EXPECT_EQ(f.color, ColorA(0.08f, 0.08f, 0.08f, 1.0f));
    EXPECT_EQ(f.colorPressed, ColorA(0.0f, 0.4765f, 0.7968f, 1.0f));
    EXPECT_EQ(f.colorHover, ColorA(0.159f, 0.159f, 0.159f, 1.0f));
    EXPECT_TRUE(f.text.empty());
}

} // namespace
} // namespace ks
