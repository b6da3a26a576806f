/*
 * Exercises the image panel: default mode, conversion between controls and stored values, header
 * texts, stabilize and warp, and the defaults given to newly placed images. Pictures are written
 * to a test folder, loaded into the list's image buffer and wrapped in elements. update() carries
 * changed controls to the selected images and, when another image becomes the main one or the main
 * one is changed elsewhere, reads its values back into the controls. Modes of the preview live in
 * PreviewSettings, outside the panel, so tests first set the fields they depend on.
 */
#include "PanelFixture.h"

#include "support/ImageFixtures.h"

#include "core/ActionIds.h"
#include "model/ElementList.h"
#include "panels/ImgOptions.h"
#include "props/PreviewSettings.h"
#include "ui/MenuItem.h"

#include <cmath>
#include <string>

namespace ks {
namespace {

class ImgOptionsTest : public test::PanelFixture {
protected:
    // An image element of a w x h picture written under `name`, 1000 ms long.
    std::shared_ptr<ImgElement> image(int w, int h, const std::string& name = "")
    {
        // Without a name the file is called after its size, such as p40x20.png, so two pictures of
        // the same size share one file. Pass a name where a test has to tell them apart.
        const std::string file = name.empty() ? "p" + std::to_string(w) + "x" + std::to_string(h) + ".png" : name;
        const int id = list->imageBuffer.loadImg(folder.write(file, test::smoothPicture(w, h)));
        return std::make_shared<ImgElement>(id, false, list->imageBuffer, 1.0, 0.0);
    }

    // Three images on one track, all selected, the first the main one.
    std::shared_ptr<ImgOptions> selectedPanel()
    {
        a = image(40, 20);
        b = image(30, 20);
        c = image(20, 20);
        addGroup({{a, b, c}});
        select({a, b, c});
        return makePanel<ImgOptions>();
    }

    // Leaving the field is what commits the text, so the order of focus, text and unfocus matters.
    // The element still gets the value only at the next update().
    static void typeInto(TextArray& field, const std::string& text)
    {
        field.focus();
        field.setText(text);
        field.unfocus();
    }

    static std::string shownText(TextArray& field)
    {
        // Brings the field up to date with the value it is bound to; a value changed directly in
        // the panel might otherwise not be in the label yet.
        field.syncFromValue();
        return field.getDisplayLabel().text;
    }

    static void setOwnerModel(ImgElement& e, int type, size_t segments = 1)
    {
        // Copies of the first segment are added until the count is reached, so the model has to
        // bring at least one. A count no higher than what it brings changes nothing.
        e.ownerInfo.deviceConfig = DeviceConfig(type);
        while (e.ownerInfo.deviceConfig.segments.size() < segments)
            e.ownerInfo.deviceConfig.segments.push_back(e.ownerInfo.deviceConfig.segments.front());
    }

    test::ImagesFolder folder;
    std::shared_ptr<ImgElement> a;
    std::shared_ptr<ImgElement> b;
    std::shared_ptr<ImgElement> c;
};

TEST_F(ImgOptionsTest, aFreshPanelEditsTheDefaultImage)
{
    // The only element is a solid and it is not selected, so the panel finds no image and falls
    // back to the default one.
    addGroup({{std::make_shared<RqSolidElement>(test::red())}});
    auto panel = makePanel<ImgOptions>();
    panel->update();

    std::vector<std::string> titles;
    for (const auto& acc : panel->accordions)
        titles.push_back(*acc->title->source);
    EXPECT_EQ(titles, (std::vector<std::string>{"Sizing", "Transformations", "Adjustments", "Stabilize & Warp",
                                                "FPS Settings"}));
    std::vector<bool> open;
    for (const auto& acc : panel->accordions)
        open.push_back(acc->open);
    EXPECT_EQ(open, (std::vector<bool>{true, false, false, false, false}));
    EXPECT_EQ(panel->components.front(), panel->titleLabel);
    EXPECT_LT(panel->titleLabel->rect.y1, panel->accordions.front()->rect.y1);

    ASSERT_TRUE(panel->mIsDefault);
    EXPECT_EQ(panel->titleText, "Image: Set default values");
    // These three repeats belong to kinds of prop, not to one picture; the last test shows them
    // being given to placed images.
    EXPECT_EQ(panel->hoopRepeatVFader->textField->getText(), "3");
    EXPECT_EQ(panel->cyrWheelRepeatVFader->textField->getText(), "5");
    EXPECT_EQ(panel->aerialHoopRepeatVFader->textField->getText(), "8");
    EXPECT_FALSE(panel->nimoStaffMirrorCheckBox->hidden);
    EXPECT_TRUE(panel->nimoStaffMirrorV);
    EXPECT_EQ(panel->linesPerSecondText, "");
    EXPECT_FALSE(panel->repeatsField->enabled);
    EXPECT_TRUE(panel->repeatsField->format.showDisabledText);
    EXPECT_EQ(panel->repeatsField->format.disabledText, "");

    // The sections not drawn in default mode take no clicks either.
    const auto& transformations = panel->accordions[1];
    const vec2 header = transformations->headerRect.getCenter();
    auto press = test::leftPressAt(static_cast<int>(header.x), static_cast<int>(header.y));
    panel->mouseDown(press);
    EXPECT_FALSE(transformations->open);
    auto pressAgain = test::leftPressAt(static_cast<int>(header.x), static_cast<int>(header.y));
    // The qualified call goes past the panel's own mouseDown(). It proves that the point does hit
    // the header, so the section stayed shut above because the panel held the press back and not
    // because the press missed.
    panel->Content::mouseDown(pressAgain); // what every component would have got
    EXPECT_TRUE(transformations->open);
    transformations->setOpen(0, true);

    // Drops what building and clicking left behind, so the last two checks speak of the edit of
    // the default scale alone.
    settle();
    panel->scale = 2.5;
    panel->update();
    EXPECT_EQ(ImgElement::getDefault()->scale, 2.5);
    EXPECT_FALSE(showMarkedChanged());
    EXPECT_FALSE(preview->dirty);
}

TEST_F(ImgOptionsTest, controlValuesConvertBothWays)
{
    auto panel = selectedPanel();
    ASSERT_FALSE(panel->mIsDefault);

    // The limit is stored as a period in microseconds: 250 becomes 1,000,000 / 250 = 4000. 501 is
    // not a rate but the setting for no limit, stored as -1 and shown as a word.
    panel->frameRate = 501;
    panel->update();
    EXPECT_EQ(a->adjFpsLimitMicros, -1.0);
    panel->frameRateFader->textField->syncFromValue();
    EXPECT_EQ(panel->frameRateFader->textField->getDisplayLabel().text, "nolimit");
    panel->frameRate = 250;
    panel->update();
    EXPECT_EQ(a->adjFpsLimitMicros, 4000.0);
    EXPECT_EQ(c->adjFpsLimitMicros, 4000.0);

    // The detour over 90 makes sure that the 0 after it counts as a change, since update() writes
    // only what differs. A shown 0 is stored as 12.2 / 360 = 0.0339, and the edit also turns
    // recolouring on.
    panel->recolorHue = 90.0f;
    panel->update();
    panel->recolorHue = 0.0f;
    panel->update();
    EXPECT_FLOAT_EQ(a->adjRecolorHue, 0.033888888f);
    EXPECT_TRUE(a->adjRecolor);

    // Shown in percent, stored as a factor: 150 becomes 1.5.
    panel->brightness = 150.0f;
    panel->update();
    EXPECT_FLOAT_EQ(a->adjBrightness, 1.5f);
    EXPECT_FLOAT_EQ(b->adjBrightness, 1.5f);

    // Shown again from another element: each conversion read back.
    for (const auto& [period, rate] : std::vector<std::pair<double, int>>{{4000.0, 250}, {-1.0, 501}, {0.0, 501}, {-5.0, 501}}) {
        // b is changed while a is the main image, so making b the main one forces a reload; going
        // back to a prepares the next round. Any period of zero or below reads as 501. The stored
        // hue 0 shows as 347.8, which is 360 - 12.2, the reverse of the shift above.
        b->adjFpsLimitMicros = period;
        b->adjRecolorHue = 0.0f;
        list->setMainElement(b);
        panel->update();
        EXPECT_EQ(panel->frameRate, rate) << period;
        EXPECT_NEAR(panel->recolorHue, 347.8f, 1e-3f);
        list->setMainElement(a);
        panel->update();
    }
}

TEST_F(ImgOptionsTest, typingTheSameScaleAgainStillAppliesIt)
{
    auto panel = selectedPanel();
    typeInto(*panel->scaleFader->textField, "2");
    panel->update();
    EXPECT_EQ(b->scale, 2.0);
    b->scale = 7.0; // changed elsewhere; the field still reads 2
    // The field and the panel already hold 2, so comparing values would find no edit. Typing has
    // to count as an edit by itself, which brings b back from 7.
    typeInto(*panel->scaleFader->textField, "2");
    panel->update();
    EXPECT_EQ(b->scale, 2.0);
}

// An idle panel must not redraw: each redraw counts as activity and keeps the app at full rate.
TEST_F(ImgOptionsTest, anIdlePanelStopsAskingForRedraws)
{
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected ? "selected images" : "default image");
        auto panel = selected ? selectedPanel() : makePanel<ImgOptions>();
        panel->accordions[2]->setOpen(1, false);
        // The first two frames may still ask for redraws while the panel comes to rest, so their
        // answers are ignored. After that, three frames in a row have to stay quiet.
        for (int frame = 0; frame < 2; ++frame) {
            panel->update();
            panel->newRender();
        }
        for (int frame = 0; frame < 3; ++frame) {
            panel->update();
            EXPECT_FALSE(panel->newRender()) << "frame " << frame;
        }
        // A real change still asks for one.
        panel->accordions[2]->setOpen(0, false);
        // Closing the section is the real change; without this check a panel that never asked for
        // a redraw would pass.
        panel->update();
        EXPECT_TRUE(panel->newRender());
    }
}

TEST_F(ImgOptionsTest, headerTextsFollowTheShownImage)
{
    a = image(640, 200);
    auto longName = image(10, 10, std::string(60, 'w') + ".png");
    // The store keeps its copies in the data folder; a user's folder name may be accented.
    globTmpDir = folder.root() / "d\xc3\xa9j\xc3\xa0";
    // Made before cafe.png is loaded, and after the two pictures above, so this one alone is
    // loaded while the accented folder is set.
    std::filesystem::create_directories(globTmpDir / "images");
    auto accented = image(10, 10, "cafe.png");
    // No load returned the id 9999, so this element has no picture behind it; the end of the test
    // expects a substitute name and size instead of an exception.
    auto missing = std::make_shared<ImgElement>(9999, false, list->imageBuffer, 1.0, 0.0);
    addGroup({{a, longName, accented, missing}});
    select({a});
    auto panel = makePanel<ImgOptions>();

    // A 640 x 200 picture: width first.
    EXPECT_EQ(panel->sizeText, "640 x 200 px");
    a->adjFpsEnabled = true;
    // A period of 1000 microseconds per line gives 1,000,000 / 1000 = 1000 lines per second, while
    // the tooltip shows the period itself.
    a->adjFpsLimitMicros = 1000.0;
    a->scale = 0.001;
    panel->update();
    EXPECT_EQ(panel->linesPerSecondText, "1000 lines/s");
    EXPECT_EQ(panel->linesPerSecondLabel->tooltip, "1000 uS");

    list->setMainElement(longName);
    panel->update();
    const std::string& shown = panel->titleLabel->displayText;
    // Taking the last three characters needs a text at least that long, which the name of 60
    // letters ensures. It is too wide for the title, so it must end in dots and still fit into
    // 200.
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_LE(panel->titleLabel->textSize.x, 200.0f);

    // The picture's own name, never the folder its copy lies in.
    list->setMainElement(accented);
    panel->update();
    EXPECT_EQ(panel->titleText, "Image: cafe.png");
    EXPECT_EQ(panel->titleLabel->tooltip, "cafe.png");

    list->setMainElement(missing);
    EXPECT_NO_THROW(panel->update());
    EXPECT_EQ(panel->titleText, "Image: nope.png");
    // The size is asked of the element rather than written here as numbers, so the test does not
    // depend on what the placeholder measures.
    const ivec2 placeholder = missing->getSourceSize();
    EXPECT_EQ(panel->sizeText, std::to_string(placeholder.x) + " x " + std::to_string(placeholder.y) + " px");
}

// The repeats field's words stand beside the lock, not under it, and are never cut at the
// panel's edge.
TEST_F(ImgOptionsTest, theRepeatsWordsFitBesideTheLock)
{
    auto panel = selectedPanel();
    panel->update();
    const auto& sizing = panel->accordions.front();
    expectUnitTextFits(*panel->repeatsField, *panel->repeatsLockToggle, sizing->rect.x2, "Number of repeats");
}

TEST_F(ImgOptionsTest, stabilizeAndWarpDecideWhatCanBeEdited)
{
    auto panel = selectedPanel();
    setOwnerModel(*b, 501);
    b->scale = 3.0;
    b->curvature.stabilize = true;
    list->setMainElement(b);
    panel->update();
    // The scale of 3.0 differs from the 1.0 the image was made with, yet there is no reset button:
    // with stabilize on, scale and repeats cannot be edited. The lock beside the repeats stays
    // usable.
    EXPECT_TRUE(panel->sizingResetButton->hidden);
    EXPECT_FALSE(panel->scaleFader->enabled);
    EXPECT_FALSE(panel->repeatsField->enabled);
    EXPECT_TRUE(panel->repeatsLockToggle->enabled);
    EXPECT_EQ(panel->circleRepeatsFader->textField->format.quasiRoundingFactor, 0);

    setOwnerModel(*c, 48);
    c->curvature.warp = true;
    list->setMainElement(c);
    panel->update();
    // Warp goes further than stabilize, as it disables the lock too, and in return opens the warp
    // controls. The rounding factor of the circle repeats changes from 0 to 100 as well.
    EXPECT_EQ(panel->circleRepeatsFader->textField->format.quasiRoundingFactor, 100);
    EXPECT_FALSE(panel->repeatsLockToggle->enabled);
    for (const auto& control : panel->warpControls)
        EXPECT_TRUE(control->enabled);
    for (const auto& label : panel->warpLabels)
        EXPECT_EQ(label->color, ColorA(1.0f, 1.0f, 1.0f, 1.0f));

    // Which switches a prop model allows.
    struct Case {
        int type;
        size_t segments;
        bool stabilize;
        bool warp;
    };
    for (const Case& k : {Case{1, 1, false, false}, Case{501, 1, true, true}, Case{503, 1, true, true},
                          Case{501, 2, false, false}, Case{48, 1, false, true}, Case{666, 1, false, true}}) {
        // The number of segments counts as much as the model: 501 allows both switches with one
        // segment and neither with two.
        setOwnerModel(*a, k.type, k.segments);
        list->setMainElement(a);
        panel->update();
        EXPECT_EQ(panel->stabilizeSwitch->enabled, k.stabilize) << k.type << " " << k.segments;
        EXPECT_EQ(panel->warpSwitch->enabled, k.warp) << k.type << " " << k.segments;
        EXPECT_EQ(panel->warpLabel->color.r == 1.0f, k.warp);
        // Moves on to b so that the next case, which makes a the main image again, is a change
        // that the panel reloads for. If a stayed the main one, its new model might go unseen.
        list->setMainElement(b);
        panel->update();
    }
}

TEST_F(ImgOptionsTest, theAdjustmentsResetActsOnEverySelectedImage)
{
    auto panel = selectedPanel();
    for (const auto& e : {a, b, c}) {
        e->adjBrightness = 0.5f;
        e->adjContrast = 2.0f;
        e->adjRecolor = true;
        e->adjRecolorHue = 0.5f;
    }
    // Making b the main image loads the changed values into the controls, and the reset button
    // appears because they are off their defaults.
    list->setMainElement(b);
    panel->update();
    EXPECT_FALSE(panel->adjustmentsResetButton->hidden);
    settle();

    // The action is carried out in the next update() and has to reach a and c too, not just the
    // main image b.
    postAction(55);
    panel->update();
    for (const auto& e : {a, b, c}) {
        EXPECT_EQ(e->adjBrightness, 1.0f);
        EXPECT_EQ(e->adjContrast, 1.0f);
        EXPECT_FALSE(e->adjRecolor);
        EXPECT_EQ(e->adjRecolorHue, ImgElement::kDefaultRecolorHue);
    }
    EXPECT_EQ(panel->brightness, 100.0f);
    EXPECT_EQ(panel->contrast, 1.0f);
    EXPECT_EQ(panel->saturation, 1.0f);
    EXPECT_EQ(panel->hueShift, 0.0f);
    // The default hue is the one shown as 0; the tolerance covers the rounding of the conversion
    // between degrees and the stored fraction.
    EXPECT_NEAR(panel->recolorHue, 0.0f, 1e-3f);
    EXPECT_FALSE(panel->recolorFader->enabled);
    EXPECT_TRUE(panel->adjustmentsResetButton->hidden);
    EXPECT_TRUE(showMarkedChanged());
}

TEST_F(ImgOptionsTest, warpControlsWriteTheVariables)
{
    auto panel = selectedPanel();
    for (const auto& e : {a, b, c})
        setOwnerModel(*e, 48);

    // The four wrap options, chosen from the drop-down.
    const std::vector<std::pair<std::string, unsigned int>> wraps{
        {"Repeat", 0x2901}, {"Edge", 0x812F}, {"Black", 0x812D}, {"Mirror", 0x8370}};
    for (const auto& [label, mode] : wraps)
        EXPECT_EQ(panel->wrapXCombobox->labels.at(mode), label);
    std::vector<unsigned int> stored;
    auto menu = panel->wrapYCombobox->getMenu();
    ASSERT_TRUE(menu);
    // The X box is checked by its labels and the Y box by use: each entry is activated in menu
    // order and must store its own mode. Reading c, not the main image a, shows that the choice
    // reaches the rest of the selection.
    for (const auto& item : menu->items) {
        item->activate();
        panel->update();
        stored.push_back(c->curvature.wrapY);
    }
    EXPECT_EQ(stored, (std::vector<unsigned int>{0x2901, 0x812F, 0x812D, 0x8370}));

    auto settings = PreviewSettings::get();
    settings->fixedAspectRatio = false;
    panel->warpVariables.scaleX = 1.2f;
    panel->warpVariables.scaleY = 0.8f;
    // Fixing the aspect ratio brings 1.2 and 0.8 together at 0.8. Releasing it below does not
    // bring the 1.2 back.
    panel->aspectToggle->callbackClick();
    EXPECT_TRUE(settings->fixedAspectRatio);
    EXPECT_EQ(panel->warpVariables.scaleX, 0.8f);
    EXPECT_EQ(panel->warpVariables.scaleY, 0.8f);
    panel->aspectToggle->callbackClick();
    EXPECT_EQ(panel->warpVariables.scaleX, 0.8f);

    // -1 is not a length but the mark for the default, so the field shows a word in place of a
    // number.
    panel->warpVariables.radialLength = -1.0;
    EXPECT_EQ(shownText(*panel->circleRepeatsFader->textField), "default");

    // Moved on the element itself (the preview's handles): shown and passed on.
    panel->update();
    // Set on a alone, past the panel. The update() before this has already applied the panel's own
    // changes, so none of them is left waiting to write over these values; the next one has to
    // show them and hand them to b and c.
    a->curvature.positionY = 0.25f;
    a->curvature.scaleX = 0.5f;
    panel->update();
    EXPECT_EQ(panel->warpVariables.positionY, 0.25f);
    EXPECT_EQ(b->curvature.positionY, 0.25f);
    EXPECT_EQ(c->curvature.scaleX, 0.5f);
}

TEST_F(ImgOptionsTest, theWarpSwitchesAndAWarpedEditDriveThePreview)
{
    auto panel = selectedPanel();
    auto settings = PreviewSettings::get();
    // Mode 2 with playback running is the state to come back to. It differs in both fields from
    // the mode 0 and stopped playback that warp editing sets, so a restore that did nothing would
    // show.
    settings->previewMode = 2;
    settings->previewPlay = true;

    // Warp switched on at the main picture (the preview's handles, another panel) reaches
    // the panel's next update, which starts warp editing.
    a->curvature.warp = true;
    panel->update();
    EXPECT_TRUE(settings->warpEditing);
    EXPECT_EQ(settings->previewMode, 0);
    EXPECT_FALSE(settings->previewPlay);
    EXPECT_TRUE(b->curvature.warp);

    // Stabilize while the warp is edited leaves the mode alone, either way.
    panel->stabilizeSwitch->callbackClick();
    // The second click turns stabilize off again, so the steps below start from the state before
    // the pair.
    panel->stabilizeSwitch->callbackClick();
    EXPECT_EQ(settings->previewMode, 0);
    EXPECT_TRUE(settings->warpEditing);

    panel->editModeToggle->callbackClick();
    EXPECT_FALSE(settings->warpEditing);
    EXPECT_EQ(settings->previewMode, 2);
    EXPECT_TRUE(settings->previewPlay);
    // A second round in and out has to end at mode 2 again: the state to return to must be right
    // for every entry, not just the first.
    panel->editModeToggle->callbackClick();
    EXPECT_TRUE(settings->warpEditing);
    EXPECT_EQ(settings->previewMode, 0);
    panel->editModeToggle->callbackClick();
    EXPECT_EQ(settings->previewMode, 2);

    // Outside warp editing stabilize shows the animated prop, and off goes back.
    panel->stabilizeSwitch->callbackClick();
    EXPECT_EQ(settings->previewMode, 0);
    // Stabilize uses the same mode 0 as warp editing, so the warpEditing flag is what tells the
    // two apart.
    EXPECT_FALSE(settings->warpEditing);
    panel->stabilizeSwitch->callbackClick();
    EXPECT_EQ(settings->previewMode, 2);
}

TEST_F(ImgOptionsTest, placedImagesTakeTheDefaultsOfTheirPropKind)
{
    auto panel = makePanel<ImgOptions>();
    panel->update();
    // No update() follows these changes, so placing an image has to work with what the panel's
    // members hold at that moment.
    panel->hoopRepeatV = 2.0;
    panel->aerialHoopRepeatV = 7.0;
    panel->cyrWheelRepeatV = 4.0;
    panel->nimoStaffMirrorV = false;
    // 1.5 differs from the three repeats above, which shows when a prop kind without a repeat of
    // its own falls back to the default image.
    ImgElement::getDefault()->adjRepeatV = 1.5;
    ImgElement::getDefault()->scale = 3.0;

    // Never passed to the signal. The placings below must leave it alone, though it is an image
    // like the others.
    auto earlier = image(20, 20);
    earlier->adjRepeatV = 1.0;
    struct Case {
        int hwType;
        double repeatV;
        bool mirrorV;
    };
    for (const Case& k : {Case{3, 2.0, true}, Case{7, 7.0, true}, Case{6, 4.0, true}, Case{8, 1.5, false},
                          Case{2, 1.5, true}}) {
        auto placed = image(20, 20);
        // Both fields start away from an expected result. The offset has to go back to 0 for every
        // kind listed, while the mirror turns off for type 8 alone, which takes the panel's
        // nimoStaffMirrorV.
        placed->adjMirrorY = true;
        placed->adjOffsetTop = 0.3f;
        const DeviceSegment segment(60, HardwareParams(1000.0, 1000.0, 96.0f, k.hwType));
        // The kind of prop comes from the segment paired with the element, here through its
        // hardware type. The solid travels along because the signal can carry other kinds, which
        // the image panel has to pass over.
        onElementsPlaced.call({utils::ElementDevicePair{placed, segment},
                               utils::ElementDevicePair{std::make_shared<RqSolidElement>(test::red()), segment}});
        EXPECT_EQ(placed->adjRepeatV, k.repeatV) << k.hwType;
        EXPECT_EQ(placed->adjMirrorY, k.mirrorV) << k.hwType;
        EXPECT_EQ(placed->scale, 3.0);
        EXPECT_EQ(placed->adjOffsetTop, 0.0f);
    }
    EXPECT_EQ(earlier->adjRepeatV, 1.0);
    EXPECT_EQ(earlier->scale, 1.0);

    // A dropped panel no longer answers.
    panel.reset();
    auto after = image(20, 20);
    const DeviceSegment hoop(60, HardwareParams(1000.0, 1000.0, 96.0f, 3));
    onElementsPlaced.call({utils::ElementDevicePair{after, hoop}});
    // A panel still listening would have given this hoop image a repeat of 2.0.
    EXPECT_EQ(after->adjRepeatV, 1.0);
}

} // namespace
} // namespace ks
