/*
 * Edits a rainbow element whose period and repeats depend on each other and on its duration.
 * update() first finds out whether the element is new or was resized, then passes colour, period
 * and repeats through updateParam, where a write to one of the last two refreshes the panel's copy
 * of the other. The lock is handled after them, and the components update last. draw() leaves the
 * hue strip to the element's shader and paints the rest through the shared panel helpers.
 */
#include "panels/RqRainbowOptions.h"

#include "draw/Draw.h"
#include "panels/EffectPanelParts.h"
#include "panels/RepeatsControls.h"
#include "utils/Color.h"

#include "fw/GlDraw.h"
#include "fw/GlState.h"

namespace ks {

namespace ep = effectpanel;

RqRainbowOptions::RqRainbowOptions(Rectf& contentRect_, Rectf& windowRect_, std::shared_ptr<TrackList> trackList,
                                   std::shared_ptr<Preview> preview)
    : ElementOptions(contentRect_, windowRect_, std::move(trackList), std::move(preview))
{
    size = vec2(250.0f, 411.0f);
    mLockToggle = repeats::makeLockToggle(contentRect, viewRect, mLockSizing);
    mLockToggle->name = "lockSizingToogle";
    components.push_back(mLockToggle);
    mRepeatsField = repeats::makeRepeatsField(contentRect, viewRect, mRepeats);
    mRepeatsField->name = "mRepeatsInput";
    components.push_back(mRepeatsField);

    Fader<int>::Format period;
    period.setLabel("Period:")
        .setUnitLabel("ms")
        .setTextMinMax(12.0f, 60000.0f)
        .setScaleBreakpoints({100.0f, 300.0f, 2000.0f, 10000.0f})
        .setRoundingPrecision(0)
        .setDefaultValue(50)
        .setSize(vec2(200.0f, 30.0f))
        .setAlign(0)
        .setVerticalAlign(0);
    mPeriodFader = std::make_shared<Fader<int>>(contentRect, viewRect, vec2(25.0f, 117.0f), mPeriod, period);
    mPeriodFader->name = "periodFader";
    components.push_back(mPeriodFader);
    mColorEdit = ep::makeColorEdit(contentRect, viewRect, vec2(0.0f, 162.0f), mColor, 2);
    mColorEdit->name = "colorStartEdit";
    components.push_back(mColorEdit);
}

RqRainbowOptions::~RqRainbowOptions() = default;

void RqRainbowOptions::update()
{
    if (!active)
        return;
    takeBaseActions();
    auto element = getElement();
    mDuration = static_cast<float>(element->getDuration());
    // Without a selected track the segment read last stays in use.
    if (auto track = mTrackList->getSelectedTrack())
        mSegment = track->getDeviceSegment();
    mHeader = ep::headerText("rainbow", mIsDefault, element->wauMode);
    // The two flags are equal just when the field is in the wrong state, so setEnabled() is called
    // on a change and not on each update. Repeats cannot be edited on the default element.
    if (mRepeatsField->enabled == mIsDefault)
        mRepeatsField->setEnabled(!mIsDefault);
    mWauMode = element->wauMode;
    mColorEdit->wauMode = mWauMode;

    const bool changed = element != mLastElement;
    if (changed) {
        mLastElement = element;
        dirty = true;
        // Taken over here so that selecting an element of another length does not count as a
        // resize below.
        mDurationPrevious = mDuration;
    }
    // Resized on the timeline: period and repeats are read again instead of written.
    const bool resized = !changed && mDuration != mDurationPrevious;
    mDurationPrevious = mDuration;
    const double elementRepeats = element->calcScaleForLength(mSegment);

    updateParam<Color>(element->colorStart, mColor, mColorPrevious, changed, [](auto e, auto, Color c) { e->setColor(c); });
    // The period is assigned directly, so the setter itself has to mark the element dirty and
    // edited. The panel shows the repeats of one element, hence the test; setting the value and
    // its previous one together keeps the result from looking like an edit of the repeats.
    updateParam<int>(element->period, mPeriod, mPeriodPrevious, changed || resized, [&](auto e, auto t, int v) {
        e->period = v;
        e->dirty = true;
        e->markEdited();
        if (e == element)
            mRepeats = mRepeatsPrevious = e->calcScaleForLength(t->getDeviceSegment());
    });
    // The selected elements get the same number of repeats, each with the segment of its own
    // track, so their periods may differ. The panel takes over the period of the element it shows.
    updateParam<double>(elementRepeats, mRepeats, mRepeatsPrevious, changed || resized, [&](auto e, auto t, double v) {
        e->updateScaleForOrigSize(t->getDeviceSegment(), v);
        if (e == element)
            mPeriod = mPeriodPrevious = e->period;
    });

    // A new element sets the toggle. Otherwise a difference from the applied state means a click,
    // which is written once, to selected elements of any kind.
    if (changed) {
        mLockSizing = mLockSizingApplied = element->isKeepOrigSize();
    } else if (mLockSizing != mLockSizingApplied) {
        if (mIsDefault)
            mDefaultElement->keepOrigSize = mLockSizing;
        forEachSelected(
            [&](const AbstractElementRef& e, const TrackRef& t) { e->setKeepOrigSize(mLockSizing, t->getDeviceSegment()); });
        markShowChanged();
        mLockSizingApplied = mLockSizing;
    }
    for (const auto& c : components)
        c->update();
}

void RqRainbowOptions::resize()
{
    const auto l = ep::swatchLayout(contentRect, size.x);
    mHeaderPos = l.header;
    mSwatchCentre = l.swatchCentre;
    mBar = l.bar;
    ElementOptions::resize();
}

void RqRainbowOptions::draw()
{
    if (!active)
        return;
    ep::drawBackground(viewRect);
    const Color shown = ep::displayColor(mColor, mWauMode);
    // The strip is drawn past Draw, so what Draw has pending must go out first or the background
    // could cover it.
    Draw::flush();
    if (auto shader = RqRainbowElement::getHueStripShader()) {
        // The shader gets the stored colour, not the display colour, because it receives wauMode
        // itself. Without a shader the strip alone is left out.
        const glm::vec3 wheel = utils::colorToWheelPos(mColor);
        gl::ScopedGlslProg bind(shader);
        shader->uniform("iHueOffset", wheel.x);
        shader->uniform("iSaturation", wheel.y);
        shader->uniform("iValue", wheel.z);
        shader->uniform("wauMode", mWauMode);
        gl::drawSolidRect(mBar, vec2(0.0f, 1.0f), vec2(1.0f, 0.0f));
    }
    ep::drawSwatch(mSwatchCentre, shown, true);
    ep::drawHeader(mHeader, mHeaderPos);
    for (const auto& c : components)
        c->draw();
}

} // namespace ks
