/*
 * Checks the rotation speed controls of the preview panel: which speed they show, in which colour,
 * and where a typed value is stored. The speed comes from the global hoop setting, from a warped
 * picture's own curvature, or is fixed for a stabilized picture. Typing and clicking change the
 * stored value at once, but colours and visibility follow with the next update, so the tests call
 * frame in between.
 */
#include "PreviewPanelFixture.h"

#include "preview/AnimatedMonitor.h"
#include "ui/ImgButton.h"
#include "ui/SimpleText.h"
#include "ui/TextArrayNumeric.h"

#include <gtest/gtest.h>

namespace ks {
namespace {

// Grey marks the global speed at its default, white a changed global speed, and blue a speed that
// belongs to the picture on show.
const ColorA kGrey(0.442f, 0.442f, 0.458f, 1.0f);
const ColorA kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const ColorA kBlue(0.0f, 0.4765f, 0.7968f, 1.0f);

class PreviewRpmTest : public test::PreviewPanelFixture {
protected:
    // Goes through focus and unfocus, as a user's entry does, so that the text is taken over as a
    // value and not just displayed.
    void type(const std::string& text)
    {
        preview->rpmField->focus();
        preview->rpmField->setText(text);
        preview->rpmField->unfocus();
    }

    // Clicks through the panel's own mouse handling at the button's centre. The button's rect must
    // be laid out and the button shown, so a frame has to come before this call.
    void clickDefault()
    {
        const vec2 c = preview->defaultRpmButton->rect.getCenter();
        auto down = test::leftPressAt(static_cast<int>(c.x), static_cast<int>(c.y));
        preview->mouseDown(down);
        auto up = test::releaseAt(static_cast<int>(c.x), static_cast<int>(c.y));
        preview->mouseUp(up);
    }

    // The field's colour, or what the three controls show.
    ColorA fieldColour() const { return preview->rpmField->format.colorText; }
    bool fieldShown() const { return !preview->rpmField->hidden; }
    bool buttonShown() const { return !preview->defaultRpmButton->hidden; }
    bool stabilizedShown() const { return !preview->stabilizedText->hidden; }
};

TEST_F(PreviewRpmTest, aGlobalSpeedIsGreyAtItsDefaultAndWhiteWithTheResetButtonOtherwise)
{
    showOnly(4, picture(0, 1000));
    makePreview();
    frame();
    EXPECT_EQ(preview->mRpm, 90.0f);
    EXPECT_EQ(fieldColour(), kGrey);
    EXPECT_EQ(preview->rpmField->format.colorLabel, kGrey);
    EXPECT_EQ(preview->rpmField->format.tooltip, "Rotations per minute (Global)");
    EXPECT_TRUE(fieldShown());
    EXPECT_FALSE(buttonShown());
    EXPECT_FALSE(stabilizedShown());

    type("100");
    EXPECT_EQ(settings->previewHoopRpm, 100.0f);
    frame();
    EXPECT_EQ(fieldColour(), kWhite);
    EXPECT_TRUE(buttonShown());

    clickDefault();
    EXPECT_EQ(settings->previewHoopRpm, 90.0f);
    frame();
    EXPECT_EQ(fieldColour(), kGrey);
    EXPECT_FALSE(buttonShown());
}

// Values are held between 40 and 300 and rounded. "123.6" stores 124, so the fraction does reach
// the rounding: cut to the field's three characters it would give 123.
TEST_F(PreviewRpmTest, typedSpeedsAreClampedAndWhole)
{
    showOnly(4, picture(0, 1000));
    makePreview();
    frame();
    const struct {
        const char* text;
        float stored;
    } cases[] = {{"500", 300.0f}, {"5", 40.0f}, {"123.6", 124.0f}};
    for (const auto& c : cases) {
        type(c.text);
        EXPECT_EQ(settings->previewHoopRpm, c.stored) << c.text;
    }
    EXPECT_EQ(preview->rpmField->format.maxLength, 3u);
}

TEST_F(PreviewRpmTest, aWarpedPictureShowsAndTakesItsOwnSpeed)
{
    auto warped = warpedPicture(0, 1000, 120.0f);
    showOnly(4, warped);
    currentTime = 500;
    makePreview();
    // A frame updates before it draws, so whatever the first draw settles reaches the controls in
    // the second frame's update.
    frame();
    frame();
    EXPECT_EQ(preview->mRpm, 120.0f);
    EXPECT_EQ(fieldColour(), kBlue);
    EXPECT_EQ(preview->rpmField->format.tooltip, "Rotations per minute (Local)");

    type("150");
    EXPECT_EQ(warped->curvature.rpm, 150.0f);
    EXPECT_EQ(settings->previewHoopRpm, 90.0f) << "the hoops keep the global speed";
}

// A speed of 0 cannot be used, so the hoop's 90 is shown instead. The field stays blue because it
// still edits the picture: typing 100 goes to its curvature and leaves the global setting at 90.
TEST_F(PreviewRpmTest, aWarpedPictureWithoutAUsableSpeedTurnsAtItsKindsSpeed)
{
    auto warped = warpedPicture(0, 1000, 0.0f);
    showOnly(4, warped);
    currentTime = 500;
    makePreview();
    frame();
    frame();
    EXPECT_EQ(preview->mRpm, 90.0f);
    EXPECT_EQ(fieldColour(), kBlue);

    type("100");
    EXPECT_EQ(warped->curvature.rpm, 100.0f);
    EXPECT_EQ(settings->previewHoopRpm, 90.0f);
}

TEST_F(PreviewRpmTest, aStabilizedPictureShowsStabilizedAndTurnsAt140)
{
    auto still = std::make_shared<ImgElement>();
    still->setTimes(0, 1000);
    still->curvature.stabilize = true;
    still->setModifiers();
    showOnly(4, still);
    currentTime = 500;
    makePreview();
    frame();
    frame();
    EXPECT_TRUE(stabilizedShown());
    EXPECT_FALSE(fieldShown());
    EXPECT_EQ(preview->animatedMonitor->rotationSource.getRpm(), 140.0f);
    EXPECT_EQ(preview->mRpm, 140.0f);

    // Mode 1 hides all three speed controls, including the text. Returning to mode 0 has to bring
    // the text back.
    settings->previewMode = 1;
    preview->update();
    EXPECT_FALSE(stabilizedShown());
    EXPECT_FALSE(fieldShown());
    EXPECT_FALSE(buttonShown());
    settings->previewMode = 0;
    frame();
    frame();
    EXPECT_TRUE(stabilizedShown());
}

// One update without a draw must be enough, even though the setting was changed before the panel
// existed and no change is seen while it runs.
TEST_F(PreviewRpmTest, theFirstUpdateRefreshesTheControls)
{
    showOnly(4, picture(0, 1000));
    settings->previewHoopRpm = 100.0f;
    makePreview();
    preview->update();
    EXPECT_EQ(fieldColour(), kWhite);
    EXPECT_TRUE(buttonShown());
    EXPECT_EQ(preview->mRpm, 100.0f);
}

} // namespace
} // namespace ks
