#include "support/ImageFixtures.h"

#include "elements/AdjustmentsModifier.h"
#include "elements/ColorInverseModifier.h"
#include "elements/CurvatureModifier.h"
#include "elements/ImgElement.h"
#include "elements/ModifierList.h"
#include "images/ImageBuffer.h"
#include "props/PreviewSettings.h"
#include "support/GlContext.h"
#include "utils/Fbo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace ks {
namespace {

TrackOwnerInfo ownerOf(int type)
{
    TrackOwnerInfo info;
    info.deviceConfig = DeviceConfig(type);
    info.segment = info.deviceConfig.mergeSegments();
    return info;
}

// The fields an adjustments modifier reads, at their defaults.
struct Adjustments {
    float top = 0, bottom = 0;
    bool flipX = false, flipY = false, mirrorX = false, mirrorY = false;
    double repeat = 1.0;
    float contrast = 1, brightness = 1, hue = 0, saturation = 1;
    bool recolor = false;
    float recolorHue = 0;

    std::shared_ptr<AdjustmentsModifier> make()
    {
        return std::make_shared<AdjustmentsModifier>(&top, &bottom, &flipX, &flipY, &mirrorX, &mirrorY, &repeat,
                                                     &contrast, &brightness, &hue, &saturation, &recolor, &recolorHue);
    }
};

TEST(CurvatureModifier, geometryAndSetters)
{
    CurvatureModifier::Variables v;
    TrackOwnerInfo owner = ownerOf(501);
    double columnTime = 500.0;
    CurvatureModifier m(&v, &owner, [&columnTime] { return columnTime; });
    EXPECT_EQ(v.rpm, PreviewSettings::get()->previewPoiRpm); // taken from the preview when made
    EXPECT_EQ(m.getColumnCount(), 1.0);

    // A hoop model spins at the hoop speed.
    CurvatureModifier::Variables hoopVars;
    TrackOwnerInfo hoop = ownerOf(4);
    CurvatureModifier hoopModifier(&hoopVars, &hoop, [] { return 500.0; });
    EXPECT_EQ(hoopVars.rpm, 90.0f);

    // Automatic pass count: computed at the first size request, then kept.
    const ivec2 out = m.getOutputSize(200, 100);
    const double n = v.radialLength;
    EXPECT_GE(n, 1.0);
    EXPECT_EQ(n, std::round(n));
    EXPECT_EQ(n, CurvatureModifier::geometricPassCount(CurvatureModifier::pivotRatio(owner.deviceConfig), 2.0));
    EXPECT_NEAR(m.getColumnCount(), 60000000.0 / v.rpm / 500.0 / n, 1e-9);
    EXPECT_EQ(out, ivec2(static_cast<int>(std::round(m.getColumnCount())), owner.deviceConfig.getTotalResolution()));
    m.getOutputSize(100, 100);
    EXPECT_EQ(v.radialLength, n);

    // Stabilized: 140 rotations per minute whatever rpm holds.
    v.rpm = 30.0f;
    v.stabilize = true;
    m.getOutputSize(200, 100);
    EXPECT_NEAR(m.getColumnCount(), 60000000.0 / 140.0 / 500.0 / n, 1e-9);

    m.setRadialLength(2.5f);
    EXPECT_EQ(v.radialLength, 3.0);
    v.stabilize = false;
    m.setRadialLength(2.5f);
    EXPECT_EQ(v.radialLength, 2.5);

    // Nothing divides by zero: no speed, no column time, no LEDs.
    for (double t : {0.0, -5.0}) {
        columnTime = t;
        const ivec2 size = m.getOutputSize(200, 100);
        EXPECT_EQ(size.x, 1) << t;
        EXPECT_EQ(m.getColumnCount(), 1.0) << t;
    }
    columnTime = 500.0;
    v.rpm = 0.0f;
    EXPECT_EQ(m.getOutputSize(200, 100).x, 1);
    TrackOwnerInfo empty;
    empty.deviceConfig.segments.clear();
    CurvatureModifier::Variables ev;
    CurvatureModifier none(&ev, &empty, [] { return 500.0; });
    EXPECT_EQ(none.getOutputSize(0, 0).y, 1);
    EXPECT_TRUE(std::isfinite(CurvatureModifier::pivotRatio(empty.deviceConfig)));
}

TEST(CurvatureModifier, presetRecords)
{
    TrackOwnerInfo owner = ownerOf(501);
    // A prop whose inner radius is a fifth of the outer one.
    owner.deviceConfig.pivotDistance = 0.25f * (100.0f / owner.deviceConfig.getLedDensity()) *
                                       static_cast<float>(owner.deviceConfig.getTotalResolution());
    EXPECT_NEAR(CurvatureModifier::pivotRatio(owner.deviceConfig), 0.2, 1e-6);
    CurvatureModifier::Variables v;
    v.stabilize = true;
    v.wrapX = GL_REPEAT;
    v.rpm = 100.0f;
    CurvatureModifier m(&v, &owner, [] { return 1000.0; });
    const auto fit = m.getCircleFitVariables();
    EXPECT_NEAR(fit.scaleX, 0.4, 1e-6);
    EXPECT_NEAR(fit.scaleY, 0.4, 1e-6);
    EXPECT_EQ(fit.positionX, 0.0f);
    EXPECT_NEAR(fit.positionY, 0.75, 1e-6);
    EXPECT_EQ(fit.radialLength, 1.0);
    EXPECT_TRUE(fit.stabilize);
    EXPECT_EQ(fit.wrapX, GLenum(GL_REPEAT));
    EXPECT_EQ(fit.rpm, 100.0f);

    v.scaleX = 2.0f;
    v.positionY = 0.3f;
    m.getOutputSize(100, 100); // width ratio 1
    const auto trail = m.getTrailAlignedVariables();
    EXPECT_EQ(trail.scaleX, 1.0f);
    EXPECT_EQ(trail.positionY, 0.0f);
    // A square picture standing on the inner circle: 2 x atan(0.8 x 0.5 / 0.2) of a turn.
    EXPECT_EQ(trail.radialLength, std::round(1.0 / (std::atan(2.0) / M_PI)));
}

TEST(CurvatureModifier, changesAreSeenOnce)
{
    TrackOwnerInfo owner = ownerOf(501);
    CurvatureModifier::Variables v;
    double columnTime = 800.0;
    CurvatureModifier m(&v, &owner, [&columnTime] { return columnTime; });
    EXPECT_TRUE(m.checkChanged()); // new
    EXPECT_FALSE(m.checkChanged());
    m.setPosition(0.1f, 0.2f);
    EXPECT_TRUE(m.checkChanged());
    EXPECT_EQ(v.positionY, 0.2f);
    columnTime = 900.0;
    EXPECT_TRUE(m.checkChanged());
    owner.groupName = "renamed";
    EXPECT_TRUE(m.checkChanged());
    EXPECT_FALSE(m.checkChanged());
    m.setScale(2.0f, 3.0f);
    EXPECT_EQ(v.scaleY, 3.0f);
    EXPECT_TRUE(m.checkChanged());
}

TEST(ModifierList, activeModifiersAndColumnCount)
{
    Adjustments fields;
    ModifierList list;
    EXPECT_FALSE(list.hasActiveModifiers());
    EXPECT_FALSE(list.checkChanged());
    list.add(fields.make());
    EXPECT_FALSE(list.hasActiveModifiers());
    EXPECT_EQ(list.getColumnCount(), 1.0);

    TrackOwnerInfo owner = ownerOf(501);
    CurvatureModifier::Variables v;
    list.add(std::make_shared<CurvatureModifier>(&v, &owner, [] { return 500.0; }));
    EXPECT_TRUE(list.hasActiveModifiers());
    EXPECT_EQ(list.getColumnCount(), 1.0); // not applied yet
    EXPECT_TRUE(list.checkChanged());

    ModifierList inverse;
    inverse.add(std::make_shared<ColorInverseModifier>());
    EXPECT_TRUE(inverse.hasActiveModifiers());
    list.clear();
    EXPECT_TRUE(list.modifiers.empty());
}

class ModifierGpu : public test::GlTest {};

TEST_F(ModifierGpu, colourInverse)
{
    Surface picture(4, 2, false);
    picture.setPixel({0, 0}, {255, 0, 10, 255});
    picture.setPixel({3, 1}, {100, 200, 50, 255});
    ModifierList list;
    list.add(std::make_shared<ColorInverseModifier>());
    gl::FboRef out;
    list.apply(gl::Texture::create(picture), out);
    ASSERT_TRUE(out);
    const Surface s = out->readPixels8u();
    EXPECT_EQ(s.getPixel({0, 0}), ColorA8u(0, 255, 245, 255));
    EXPECT_EQ(s.getPixel({3, 1}), ColorA8u(155, 55, 205, 255));
    EXPECT_EQ(s.getPixel({1, 0}), ColorA8u(255, 255, 255, 255));
    EXPECT_EQ(list.outputSize, ivec2(4, 2));
}

TEST_F(ModifierGpu, emptyChainLeavesTheFramebufferAlone)
{
    ModifierList list;
    gl::FboRef out = utils::createFbo({3, 3});
    const gl::FboRef before = out;
    list.apply(gl::Texture::create(test::solidPicture(8, 8, 1, 2, 3)), out);
    EXPECT_EQ(out, before);
}

TEST_F(ModifierGpu, twoModifierChainEndsInTheCallersFramebuffer)
{
    test::ImagesFolder folder;
    ImageBuffer store;
    // Left half red, right half blue; the top quarter green.
    Surface picture(200, 200, false);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            picture.setPixel({x, y}, y < 50 ? ColorA8u(0, 255, 0, 255)
                                            : x < 100 ? ColorA8u(255, 0, 0, 255) : ColorA8u(0, 0, 255, 255));
    const int id = store.loadImg(folder.write("halves.png", picture));

    ImgElement e(id, false, store, 1.0, 0.0);
    e.setTimes(0, 1000);
    e.setTrackOwnerInfoCllbck([] { return ownerOf(501); });
    CurvatureModifier::Variables v;
    v.warp = true;
    v.rpm = 140.0f;
    e.setCurvatureVariables(v, e.ownerInfo.segment);
    ASSERT_EQ(e.modifierList.modifiers.size(), 2u);

    e.getTexture();
    const auto* curvature = dynamic_cast<CurvatureModifier*>(e.modifierList.modifiers[1].get());
    ASSERT_TRUE(curvature);
    const int leds = e.ownerInfo.deviceConfig.getTotalResolution();
    const int columns = static_cast<int>(std::round(curvature->getColumnCount()));
    EXPECT_EQ(e.fbo->getSize(), ivec2(columns, leds));
    EXPECT_EQ(e.modifierList.fbo->getSize(), ivec2(200, 200)); // the adjusted picture
    EXPECT_EQ(e.getColumnCount(e.ownerInfo.segment), curvature->getColumnCount());
    EXPECT_EQ(e.getColumnCountRounded(e.ownerInfo.segment), columns);
    EXPECT_GE(e.curvature.radialLength, 1.0);

    // Trail aligned: the left of the pass shows the picture's left, the outer end its top.
    const Surface warped = e.fbo->readPixels8u();
    const ColorA8u leftInner = warped.getPixel({columns / 8, leds - 2});
    const ColorA8u rightInner = warped.getPixel({columns - 1 - columns / 8, leds - 2});
    const ColorA8u middleOuter = warped.getPixel({columns / 2, 1});
    EXPECT_GT(leftInner.r, 200);
    EXPECT_LT(leftInner.b, 50);
    EXPECT_GT(rightInner.b, 200);
    EXPECT_LT(rightInner.r, 50);
    EXPECT_GT(middleOuter.g, 200);

    // The export reads back what the card rendered, one row per LED.
    e.prepareExport(e.ownerInfo.segment);
    ASSERT_TRUE(e.exportSurface);
    EXPECT_EQ(e.getSurface(e.ownerInfo.segment), warped.converted(false));
    EXPECT_TRUE(e.hasFboRef());

    // Warp off again: a lone adjustments modifier, the texture at the picture's size.
    v = e.curvature;
    v.warp = false;
    e.setCurvatureVariables(v, e.ownerInfo.segment);
    e.getTexture();
    EXPECT_EQ(e.getRenderedFbo()->getSize(), ivec2(200, 200));
    EXPECT_FALSE(e.fbo);
}

TEST_F(ModifierGpu, aPictureTheStoreLacksRendersThePlaceholder)
{
    test::ImagesFolder folder;
    ImageBuffer store;
    ImgElement e(3, false, store, 1.0, 0.0);
    const gl::TextureRef texture = e.getTexture();
    ASSERT_TRUE(texture);
    EXPECT_FALSE(e.textureReload);
    EXPECT_EQ(texture->getSize(), ImageBuffer::loadPlaceholder()->getSize());

    ImgElement templ; // no picture at all: the placeholder texture, tried again each time
    const gl::TextureRef placeholder = templ.getTexture();
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->getWrapS(), GLenum(GL_REPEAT));
    EXPECT_TRUE(templ.textureReload);
    EXPECT_EQ(templ.getTexture(), placeholder) << "made once, not decoded and uploaded for every frame";
}

TEST_F(ModifierGpu, elementCopiesRenderTheirOwnSettings)
{
    test::ImagesFolder folder;
    ImageBuffer store;
    const int id = store.loadImg(folder.write("s.png", test::smoothPicture(240, 200)));
    ImgElement original(id, false, store, 1.0, 0.0);
    auto copy = std::static_pointer_cast<ImgElement>(original.clone());
    copy->adjFlipX = true;
    copy->dirty = true;
    const Surface a = (original.getTexture(), original.getRenderedFbo()->readPixels8u());
    const Surface b = (copy->getTexture(), copy->getRenderedFbo()->readPixels8u());
    EXPECT_NE(original.getRenderedFbo(), copy->getRenderedFbo());
    // The copy's chain reads the copy's flag: its left edge is the original's right edge.
    EXPECT_NEAR(b.getPixel({0, 100}).r, a.getPixel({239, 100}).r, 2);
    EXPECT_NEAR(a.getPixel({0, 100}).r, 21, 3);
}

} // namespace
// Memory follows the pictures and settings of a show, not its elements: elements with the same
// picture and adjustments draw one texture, made when the first is drawn and freed with the last.
TEST_F(ModifierGpu, elementsOfOnePictureAndSettingsShareOneTexture)
{
    test::ImagesFolder folder;
    ImageBuffer store;
    const int a = store.loadImg(folder.write("a.png", test::smoothPicture(240, 200)));
    const int b = store.loadImg(folder.write("b.png", test::rowPicture(240, 200)));
    auto first = std::make_unique<ImgElement>(a, false, store, 1.0, 0.0);
    auto second = std::make_unique<ImgElement>(a, false, store, 2.0, 300.0);
    ImgElement flipped(a, false, store, 1.0, 0.0);
    flipped.adjFlipX = true;
    ImgElement other(b, false, store, 1.0, 0.0);
    EXPECT_FALSE(first->hasFboRef()); // nothing is made before an element is drawn

    // Raw: the test must not keep the texture alive itself.
    const gl::Texture* shared = first->getTexture().get();
    EXPECT_EQ(second->getTexture().get(), shared);
    EXPECT_NE(flipped.getTexture().get(), shared);
    EXPECT_NE(other.getTexture().get(), shared);
    EXPECT_EQ(first->getRenderedFbo(), second->getRenderedFbo());
    const Surface before = first->getRenderedFbo()->readPixels8u();

    // One element's new settings leave the others' picture alone, and the same settings again
    // share again.
    first->setAdjustments(0, 0, 0, 0, false, 1.0f, 0, 0, 1.0f, 0.5f, 1.0f, 0, 0, false, -1.0, first->curvature);
    EXPECT_NE(first->getTexture().get(), shared);
    EXPECT_EQ(second->getTexture().get(), shared);
    EXPECT_EQ(second->getRenderedFbo()->readPixels8u(), before);
    flipped.adjFlipX = false;
    flipped.dirty = true;
    EXPECT_EQ(flipped.getTexture().get(), shared);

    // Freed when no element uses it any more.
    const std::weak_ptr<gl::Fbo> framebuffer = second->getRenderedFbo();
    const std::weak_ptr<gl::Texture> texture = second->getTexture();
    first.reset();
    second.reset();
    EXPECT_FALSE(framebuffer.expired()); // the formerly flipped element still draws it
    flipped.resetTexture();
    EXPECT_TRUE(framebuffer.expired());
    EXPECT_TRUE(texture.expired());
}

} // namespace ks
