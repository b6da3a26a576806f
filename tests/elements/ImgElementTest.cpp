/*
 * Checks how a picture element turns its size, strip, owner and curvature settings into column
 * counts, scales, repeats and a modifier chain. The fixture writes a solid PNG, loads it into a
 * store and hands out an element whose first change is already used up. The tests then write
 * fields directly or call setters and read the result back, so the expected numbers can be worked
 * out by hand from the picture's size and the LED count. Nothing is drawn here; project file
 * records are written and read back in memory.
 */
#include "support/ImageFixtures.h"

#include "elements/ImgElement.h"
#include "images/ImageBuffer.h"
#include "utils/Fbo.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ks {
namespace {

using test::ImagesFolder;

// Both hardware times are 1000 us, which keeps the arithmetic below simple. The hardware type is a
// parameter because compatibility and rows per repeat depend on it.
DeviceSegment strip(int leds, int hwType = 2)
{
    return DeviceSegment(leds, HardwareParams(1000.0, 1000.0, 96.0f, hwType));
}

// The lambda copies `type`, so the callback stays valid after this function returns. The segment
// is merged from the config assigned just before it, so those two lines cannot be swapped.
TrackOwnerInfoCallback ownerOf(int type)
{
    return [type] {
        TrackOwnerInfo info;
        info.deviceConfig = DeviceConfig(type);
        info.segment = info.deviceConfig.mergeSegments();
        return info;
    };
}

class ImgElementTest : public ::testing::Test {
protected:
    // The file name is made from the size, so two calls with one size in a test write the same
    // file. The length of 2000 ms feeds the pass arithmetic of the scale test. checkChanged()
    // takes up what creation and setTimes() left pending, which lets changesAreReportedOnce begin
    // with an unchanged element.
    std::shared_ptr<ImgElement> element(int w, int h)
    {
        const int id = store.loadImg(folder.write("p" + std::to_string(w) + "x" + std::to_string(h) + ".png",
                                                  test::solidPicture(w, h, 9, 9, 9)));
        auto e = std::make_shared<ImgElement>(id, false, store, 1.0, 0.0);
        e->setTimes(0, 2000);
        e->checkChanged();
        return e;
    }

    // Declared before the store, so it is destroyed after it.
    ImagesFolder folder;
    ImageBuffer store;
};

TEST_F(ImgElementTest, templatesAndBinding)
{
    ImgElement plain;
    EXPECT_EQ(plain.getName(), "image");
    EXPECT_TRUE(plain.isTemplate());
    EXPECT_EQ(plain.type, ElementType::Img);
    EXPECT_EQ(ImgElement::getDefault(), ImgElement::getDefault());
    EXPECT_FALSE(plain.isCompatible(strip(10, 0)));
    EXPECT_TRUE(plain.isCompatible(strip(10, 1)));

    auto e = element(100, 50);
    EXPECT_FALSE(e->isTemplate());
    EXPECT_EQ(e->getName(), (folder.images() / "p100x50.png").string());
    EXPECT_EQ(e->getSourceSize(), ivec2(100, 50));
}

TEST_F(ImgElementTest, columnCounts)
{
    auto e = element(100, 50);
    // The picture is stretched to the strip's rows and keeps its aspect: 144 x 100 / 50 = 288
    // columns.
    EXPECT_DOUBLE_EQ(e->getColumnCount(strip(144)), 288.0);
    e->adjOffsetTop = 0.25f; // a quarter of the strip is spacing
    // Spacing leaves 144 x 0.75 = 108 rows for the picture, and 108 x 2 = 216 columns.
    EXPECT_DOUBLE_EQ(e->getColumnCount(strip(144)), 216.0);
    e->adjOffsetTop = 0.0f;
    // A kept size ignores the strip's height: one column per pixel of width, with the picture's 50
    // rows over 144 LEDs as the ratio.
    e->keepOrigSize = true;
    EXPECT_DOUBLE_EQ(e->getColumnCount(strip(144)), 100.0);
    EXPECT_DOUBLE_EQ(e->getVerticalRatio(strip(144)), 50.0 / 144.0);
    e->keepOrigSize = false;

    auto narrow = element(2, 500); // 0.4 columns on 100 LEDs
    EXPECT_NEAR(narrow->getColumnCount(strip(100)), 0.4, 1e-12);
    // 0.4 would round to 0, which is no texture width, so the rounded count is at least 1. At the
    // other end 100 x 9000 / 10 = 90000 columns are cut to maxTextureSize.
    EXPECT_EQ(narrow->getColumnCountRounded(strip(100)), 1);
    auto wide = element(9000, 10);
    EXPECT_EQ(wide->getColumnCountRounded(strip(100)), maxTextureSize);

    // 300000 / (1000 x 1.0) columns per 0.3 s
    EXPECT_EQ(e->getColumnRateInt(strip(144)), 300);
    // The scale is in the divisor of the rate, so 0 needs its own answer, a rate of 0.
    e->scale = 0.0;
    EXPECT_EQ(e->getColumnRateInt(strip(144)), 0);
}

TEST_F(ImgElementTest, keepSizeSetters)
{
    auto e = element(100, 72);
    e->setKeepOrigSize(true, strip(144));
    EXPECT_TRUE(e->keepOrigSize);
    EXPECT_EQ(e->scale, 1.0); // with a repeat of 1 a pass lasts as long either way

    auto f = element(100, 72);
    // 72 picture rows fit twice into 144 LEDs, so the repeat becomes 2.
    f->setKeepOrigResolution(true, strip(144));
    EXPECT_TRUE(f->keepOriginalSize);
    EXPECT_DOUBLE_EQ(f->adjRepeatV, 2.0);
    EXPECT_TRUE(f->checkChanged());
    // A mirrored repeat holds the picture and its reflection, 2 x 72 = 144 rows. One repeat
    // therefore fills 144 LEDs, and two fill the strip of 288 below.
    f->adjMirrorY = true;
    f->setKeepOrigResolution(true, strip(144));
    EXPECT_DOUBLE_EQ(f->adjRepeatV, 1.0);

    // A new strip refits a picture that keeps its rows.
    f->segmentChanged(strip(144), strip(288));
    EXPECT_DOUBLE_EQ(f->adjRepeatV, 2.0);
    EXPECT_TRUE(f->takeOptionsRefresh());
    // The LED count stays the same, so no new refresh is requested; the earlier request was used
    // up by the take above.
    f->segmentChanged(strip(288), strip(288));
    EXPECT_FALSE(f->takeOptionsRefresh());
}

TEST_F(ImgElementTest, scaleForKeptSizeStaysInItsRange)
{
    auto e = element(100, 50);
    e->keepOrigSize = true;
    e->updateScaleForOrigSize(strip(144), 0.0); // no passes: the largest scale
    EXPECT_EQ(e->scale, 10000.0);
    // 1e12 passes would need a scale of about 7e-12, which is raised to the lower limit.
    e->updateScaleForOrigSize(strip(144), 1e12);
    EXPECT_EQ(e->scale, 0.001);
    // 2000000 us / 4 passes / 100 columns = 5000 us per column, 5 times the base of 1000 us. Times
    // 50 / 144 this gives a scale of about 1.736.
    e->updateScaleForOrigSize(strip(144), 4.0);
    // 2 s in 4 passes of 100 columns at 1000 us x V
    EXPECT_NEAR(e->scale, 2000000.0 / 4.0 / 100.0 / 1000.0 * (50.0 / 144.0), 1e-12);
    e->updateScaleForOrigSize(strip(0), 4.0); // no LEDs: no division by zero
    EXPECT_TRUE(std::isfinite(e->scale));

    ImgElement templ; // templates keep their scale
    templ.updateScaleForOrigSize(strip(144), 4.0);
    EXPECT_EQ(templ.scale, 1.0);
}

TEST_F(ImgElementTest, ownerDecidesOnWarpAndStabilize)
{
    struct Case {
        int type;
        bool warp;
        bool stabilize;
    };
    const Case cases[] = {
        {501, true, true},  // V5 pixel poi: both
        {136, true, false}, // pixel poi: warp only
        {4, false, false},  // hoop: neither
    };
    for (const Case& c : cases) {
        auto e = element(100, 50);
        e->curvature.warp = true;
        e->curvature.stabilize = true;
        // The chain is built while both flags are still on. Setting the callback must then clear
        // what the owner's type does not support and bring the chain in line, or the hoop would
        // keep an active warp modifier.
        e->setModifiers();
        e->setTrackOwnerInfoCllbck(ownerOf(c.type));
        EXPECT_EQ(e->curvature.warp, c.warp) << c.type;
        EXPECT_EQ(e->curvature.stabilize, c.stabilize) << c.type;
        EXPECT_EQ(e->modifierList.hasActiveModifiers(), c.warp) << c.type;
        EXPECT_EQ(e->isOwnerZpoiPoi(), c.type != 4);
        EXPECT_EQ(e->isOwnerZpoiV5Poi(), c.type == 501);
        EXPECT_EQ(e->ownerInfo.deviceConfig.getType(), c.type);
    }
}

TEST_F(ImgElementTest, stabilizeFitsWholeRotations)
{
    auto e = element(100, 50);
    const DeviceSegment s = strip(144);
    // Without stabilize there is no rotation to fill, which is reported as 0.
    EXPECT_EQ(e->getRotationColumnCount(s), 0);
    e->scale = 3.0;
    e->spacing = 12.0;
    EXPECT_EQ(e->getRotationColumnCount(s), 0); // whatever the other settings

    // Changes go in through a copy of the element's own record, taken anew before each call,
    // because the setter writes fitted values such as the pass count back into the element.
    CurvatureModifier::Variables v = e->curvature;
    v.stabilize = true;
    e->setCurvatureVariables(v, s);
    const double n = e->curvature.radialLength;
    EXPECT_GE(n, 1.0);
    EXPECT_EQ(n, std::round(n));
    // n passes of (columns + spacing) take one rotation on the device.
    const double pass = e->getDeviceScaleMicroS(s) * (e->getColumnCount(s) + e->spacing);
    // At 140 rotations per minute one rotation lasts 60000000 / 140, about 428571 us. The pass
    // count has to be whole, so the length of a pass must give way; otherwise the picture would
    // drift from one rotation to the next.
    EXPECT_NEAR(n * pass, 60000000.0 / 140.0, 1e-6);
    EXPECT_GT(e->getRotationColumnCount(s), 0);

    e->startTime = 0;
    v = e->curvature;
    v.startAngle = 90.0f;
    e->setCurvatureVariables(v, s);
    v = e->curvature;
    v.stabilize = false; // switching off forgets the angle
    e->setCurvatureVariables(v, s);
    EXPECT_EQ(e->curvature.startAngle, 0.0f);

    // Warp on: scale 1 and a whole pass count.
    v = e->curvature;
    v.warp = true;
    v.stabilize = true;
    v.radialLength = 2.6;
    e->setCurvatureVariables(v, s);
    EXPECT_EQ(e->scale, 1.0);
    EXPECT_EQ(e->curvature.radialLength, 3.0);
    EXPECT_TRUE(e->modifierList.hasActiveModifiers());
    EXPECT_FALSE(e->keepOrigSize);
}

TEST_F(ImgElementTest, stabilizeAndWarpSurviveTheProjectFile)
{
    auto e = element(100, 50);
    CurvatureModifier::Variables v;
    v.stabilize = true;
    v.warp = true;
    v.radialLength = 4.0;
    v.scaleX = 0.5f;
    v.positionY = 0.25f;
    v.wrapX = GL_MIRRORED_REPEAT;
    v.rpm = 120.0f;
    v.startAngle = 45.0f;
    e->setAdjustments(0, 0, 0, 0, false, 1.0f, 0, 0, 1, 1, 1, 0, ImgElement::kDefaultRecolorHue, false, -1.0, v);
    fw::JsonTree json = fw::JsonTree::makeObject();
    // With warp on, the curvature values go below modifier.CurvatureModifier, while stabilize
    // stays at the top level and must not be written twice.
    e->writeStabilizeSettings(json);
    EXPECT_TRUE(json.hasChild("stabilize"));
    EXPECT_TRUE(json.hasChild("modifier.CurvatureModifier.startAngle"));
    EXPECT_FALSE(json.hasChild("modifier.CurvatureModifier.stabilize"));

    ImgElement read(e->imageId, false, store, 1.0, 0.0);
    // Going through text gives the reader the values as parsed from a file, not the nodes just
    // written.
    read.loadStabilizeSettings(fw::JsonTree::parse(json.serialize()));
    EXPECT_EQ(read.curvature, v);
    EXPECT_TRUE(read.modifierList.hasActiveModifiers());

    // Stabilize without warp keeps its pass count and angle at the top level.
    v.warp = false;
    e->setAdjustments(0, 0, 0, 0, false, 1.0f, 0, 0, 1, 1, 1, 0, ImgElement::kDefaultRecolorHue, false, -1.0, v);
    fw::JsonTree flat = fw::JsonTree::makeObject();
    e->writeStabilizeSettings(flat);
    EXPECT_FALSE(flat.hasChild("modifier"));
    EXPECT_EQ(flat.getChild("radialLength").getValue<double>(), 4.0);
    EXPECT_EQ(flat.getChild("startAngle").getValue<float>(), 45.0f);
    // A new element, so nothing left from the warped read can make these checks pass.
    ImgElement flatRead(e->imageId, false, store, 1.0, 0.0);
    flatRead.loadStabilizeSettings(flat);
    EXPECT_TRUE(flatRead.curvature.stabilize);
    EXPECT_FALSE(flatRead.curvature.warp);
    EXPECT_EQ(flatRead.curvature.radialLength, 4.0);
    EXPECT_EQ(flatRead.getStartAngle(), 45);
}

TEST_F(ImgElementTest, curvatureRecordWithoutItsObjectIsAtItsDefaults)
{
    CurvatureModifier::Variables v;
    v.warp = true;
    v.stabilize = true;
    v.scaleX = 3.0f;
    // A missing CurvatureModifier object means warp off and the other values at their defaults.
    // Stabilize is stored outside that object, so read() has to leave it as it was.
    v.read(fw::JsonTree::parse(R"({"other": 1})"));
    CurvatureModifier::Variables expected;
    expected.stabilize = true;
    EXPECT_EQ(v, expected);

    // The presence of the object is enough to turn warp on. The absent radialLength reads as -1.0,
    // the default from which the pass count is computed automatically.
    v.read(fw::JsonTree::parse(R"({"CurvatureModifier": {"scaleX": "wide", "wrapY": 10497}})"));
    EXPECT_TRUE(v.warp);
    EXPECT_EQ(v.scaleX, 0.0f); // text that is no number reads leniently
    EXPECT_EQ(v.wrapY, 10497u);
    EXPECT_EQ(v.radialLength, -1.0);
}

TEST_F(ImgElementTest, comparisonAndModifiedFlags)
{
    auto a = element(100, 50);
    auto b = std::static_pointer_cast<ImgElement>(a->clone());
    EXPECT_TRUE(a->hasSameParams(b.get()));
    EXPECT_TRUE(a->isEqual(b));
    b->adjRecolorHue = 0.5f; // compared even with recolouring off
    EXPECT_FALSE(a->hasSameParams(b.get()));
    // The hue has no effect while recolouring is off, so it does not count as an adjustment,
    // although the comparison above sees it.
    EXPECT_FALSE(b->isAdjustmentModified());
    EXPECT_FALSE(a->hasSameParams(nullptr));

    EXPECT_FALSE(a->isSizingModified());
    a->spacing = 3;
    EXPECT_TRUE(a->isSizingModified());
    a->resetSizing();
    EXPECT_FALSE(a->isSizingModified());

    a->setAdjustments(1, 0, 0, 0, true, 1.0f, 0.1f, 0, 1.5f, 1, 1, 0.2f, 0.3f, true, 2000.0, a->curvature);
    EXPECT_TRUE(a->adjFlipX);
    EXPECT_TRUE(a->isTransformationModified());
    EXPECT_TRUE(a->isAdjustmentModified());
    EXPECT_TRUE(a->isFpsModified());
    EXPECT_TRUE(a->hasFpsOverride());
    EXPECT_EQ(a->getFpsOverride(), 2000.0);
    a->resetImageTransformations();
    a->resetImageColorAdjustments();
    a->resetFpsSettings();
    EXPECT_FALSE(a->isTransformationModified());
    EXPECT_FALSE(a->isAdjustmentModified());
    EXPECT_FALSE(a->isFpsModified());
    EXPECT_EQ(a->adjRecolorHue, ImgElement::kDefaultRecolorHue);

    CurvatureModifier::Variables v;
    // A scale alone counts as a warp change; the warp flag is not set here.
    v.scaleY = 2.0f;
    a->setCurvatureVariables(v, strip(144));
    EXPECT_TRUE(a->isWarpModified());
    a->resetWarp();
    EXPECT_FALSE(a->isWarpModified());
}

TEST_F(ImgElementTest, changesAreReportedOnce)
{
    auto e = element(100, 50);
    int calls = 0;
    e->changeListeners.push_back([&calls] { ++calls; });
    EXPECT_FALSE(e->checkChanged());
    e->setAdjustments(0, 1, 0, 0, false, 1.0f, 0, 0, 1, 1, 1, 0, 0.1f, false, -1.0, e->curvature);
    EXPECT_TRUE(e->dirty);
    EXPECT_TRUE(e->checkChanged());
    EXPECT_FALSE(e->checkChanged());
    // A plain field write runs no setter, so checkChanged() has to find it by comparing with the
    // values it saw last.
    e->scale = 2.0;
    EXPECT_TRUE(e->checkChanged());
    e->curvature.positionX = 0.5f; // a warp handle
    EXPECT_TRUE(e->checkChanged());
    EXPECT_FALSE(e->checkChanged());
    // One call for each of the three reported changes; checks that return false call no listener.
    EXPECT_EQ(calls, 3);

    ImgElement templ; // templates are not marked dirty by setters
    // Cleared by hand, so that a flag set by the setter would show. The change is still found
    // without it.
    templ.dirty = false;
    templ.setAspectScale(2.0);
    EXPECT_FALSE(templ.dirty);
    EXPECT_TRUE(templ.checkChanged());
}

TEST_F(ImgElementTest, rowsPerRepeat)
{
    auto e = element(100, 50);
    e->adjRepeatV = 3.0;
    // 144 / 3 = 48 rows. The cases below fall back to the whole strip: hardware type 1, a repeat
    // below 1, and spacing at the bottom.
    EXPECT_EQ(e->getRowsPerRepeat(strip(144)), 48);
    EXPECT_EQ(e->getRowsPerRepeat(strip(144, 1)), 144);
    e->adjRepeatV = 0.5;
    EXPECT_EQ(e->getRowsPerRepeat(strip(144)), 144);
    e->adjRepeatV = 3.0;
    e->adjOffsetBottom = 0.1f;
    EXPECT_EQ(e->getRowsPerRepeat(strip(144)), 144);
}

TEST_F(ImgElementTest, copiesHaveTheirOwnChain)
{
    auto e = element(100, 50);
    e->curvature.warp = true;
    e->setModifiers();
    // Modifiers hold pointers to their element's fields. A copy that took over the original's
    // modifiers would draw with the original's settings and point at freed memory once that is
    // gone, so the copy constructor and the assignment both have to build a new chain.
    ImgElement copy(*e);
    EXPECT_EQ(copy.modifierList.modifiers.size(), 2u);
    EXPECT_NE(copy.modifierList.modifiers[0], e->modifierList.modifiers[0]);
    ImgElement assigned;
    assigned = *e;
    EXPECT_EQ(assigned.modifierList.modifiers.size(), 2u);
    EXPECT_EQ(assigned.imageId, e->imageId);

    // An export copy starts without GL objects but carries the same source picture.
    auto clone = std::static_pointer_cast<ImgElement>(e->cloneForExport());
    EXPECT_FALSE(clone->fbo);
    EXPECT_FALSE(clone->imageTexture);
    EXPECT_EQ(clone->sourceSurface, e->sourceSurface);
    EXPECT_TRUE(clone->exportCopy);
}

} // namespace
} // namespace ks
