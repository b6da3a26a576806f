/*
 * Edits flash elements: period, ratio, number of repeats, two colours and the lock that decides
 * what a resize keeps. update() runs the pending actions, loads the panel's copies from the
 * element, then sends edits back through updateParam and applyLock. Period and repeats depend on
 * each other, so an edit of one recalculates the other. The two colour editors share one place,
 * and mShownEdit is the one that is drawn and gets the mouse.
 */
#include "panels/RqFlashOptions.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "draw/Draw.h"
#include "panels/EffectPanelParts.h"
#include "panels/RepeatsControls.h"
#include "panels/RqGradientOptions.h"

namespace ks {

namespace ep = effectpanel;

RqFlashOptions::RqFlashOptions(Rectf& contentRect_, Rectf& windowRect_, std::shared_ptr<TrackList> trackList,
                               std::shared_ptr<Preview> preview)
    : ElementOptions(contentRect_, windowRect_, std::move(trackList), std::move(preview))
{
    size = vec2(250.0f, 449.0f);
    mLockToggle = repeats::makeLockToggle(contentRect, viewRect, mLockSizing);
    mRepeatsField = repeats::makeRepeatsField(contentRect, viewRect, mRepeats);

    Fader<double>::Format period;
    period.setLabel("Period:")
        .setUnitLabel("ms")
        .setTextMinMax(10.0f, 5000.0f)
        .setScaleBreakpoints({10.0f, 80.0f, 300.0f, 1000.0f})
        .setRoundingPrecision(0)
        .setDefaultValue(50.0)
        .setSize(vec2(200.0f, 30.0f))
        .setAlign(0)
        .setVerticalAlign(0);
    mPeriodFader = std::make_shared<Fader<double>>(contentRect, viewRect, vec2(25.0f, 117.0f), mPeriod, period);

    SimpleText::Format text;
    text.color = ColorA(1.0f, 1.0f, 1.0f, 1.0f);
    text.align = 2;
    text.verticalAlign = 0;
    text.textAlign = 1;
    text.maxWidth = 50;
    text.ellipsize = false;
    text.fontSize = 13.0f;
    mFrequencyText = std::make_shared<SimpleText>(contentRect, viewRect, vec2(75.0f, 132.0f), mFrequency, text);

    Fader<double>::Format ratio;
    ratio.setLabel("Ratio:")
        .setUnitLabel("%")
        .setTextMinMax(0.0f, 100.0f)
        .setScaleBreakpoints({10.0f, 90.0f})
        .setRoundingPrecision(0)
        .setDefaultValue(50.0)
        .setSize(vec2(200.0f, 30.0f))
        .setAlign(2)
        .setVerticalAlign(0);
    ep::setMagentaHandle<double>(ratio);
    mRatioFader = std::make_shared<Fader<double>>(contentRect, viewRect, vec2(0.0f, 162.0f), mRatio, ratio);

    // These controls go into both lists: components is what update() walks, mButtons is what the
    // mouse handlers and draw() walk. The colour editors below go into components alone, so the
    // hidden one is kept up to date without being drawn or clicked.
    for (const std::shared_ptr<UiComponent>& c : std::initializer_list<std::shared_ptr<UiComponent>>{
             mLockToggle, mRepeatsField, mPeriodFader, mFrequencyText, mRatioFader}) {
        components.push_back(c);
        mButtons.push_back(c);
    }
    mFirstEdit = ep::makeColorEdit(contentRect, viewRect, vec2(0.0f, 200.0f), mColorFirst, 2);
    components.push_back(mFirstEdit);
    mSecondEdit = ep::makeColorEdit(contentRect, viewRect, vec2(0.0f, 200.0f), mColorSecond, 2);
    components.push_back(mSecondEdit);
    auto swap = makeSwapButton(contentRect, viewRect);
    components.push_back(swap);
    mButtons.push_back(swap);
    mShownEdit = mFirstEdit;
}

RqFlashOptions::~RqFlashOptions() = default;

// Stop 0 is the first colour, any other value the second. Mouse events and drawing go to the
// chosen editor from here on.
void RqFlashOptions::selectStop(int stop)
{
    mStops.edited = stop;
    mShownEdit = stop == 0 ? mFirstEdit : mSecondEdit;
    resize();
    dirty = true;
}

void RqFlashOptions::switchStop()
{
    selectStop(mStops.edited == 1 ? 0 : 1);
}

// Each selected flash element swaps its own two colours and keeps its ratio and period; other
// element types in the selection are skipped.
void RqFlashOptions::swapColors()
{
    for (const auto& e : mTrackList->getSelectedElements())
        if (auto f = std::dynamic_pointer_cast<RqFlashElement>(e))
            f->setParams(f->colorEnd, f->colorStart, f->ratio, f->period);
    // The panel's copies are swapped too and their previous values set to match, which leaves
    // updateParam no difference to take for a colour edit.
    std::swap(mColorFirst, mColorSecond);
    mColorFirstPrevious = mColorFirst;
    mColorSecondPrevious = mColorSecond;
    onTrackListChanged.call();
}

void RqFlashOptions::update()
{
    if (!active)
        return;
    takeBaseActions();
    if (takeAction(action::SwitchColorEditor))
        switchStop();
    auto element = getElement();
    mDuration = static_cast<float>(element->getDuration());
    // With no track selected, mSegment keeps its last value.
    if (auto track = mTrackList->getSelectedTrack())
        mSegment = track->getDeviceSegment();
    mHeader = ep::headerText("flash", mIsDefault, element->wauMode);
    // The two flags are equal just when the field is in the wrong state, so setEnabled is called
    // only on a change. Repeats cannot be edited for the default element.
    if (mRepeatsField->enabled == mIsDefault)
        mRepeatsField->setEnabled(!mIsDefault);
    mWauMode = element->wauMode;
    mFirstEdit->wauMode = mWauMode;
    mSecondEdit->wauMode = mWauMode;
    if (takeAction(action::SwapColors))
        swapColors();

    // On a new element each copy and its previous value are loaded together, so a value left from
    // the last element is not written into this one.
    const bool changed = element != mLastElement;
    if (changed) {
        mLastElement = element;
        dirty = true;
        mColorFirst = mColorFirstPrevious = element->colorStart;
        mColorSecond = mColorSecondPrevious = element->colorEnd;
        mRatio = mRatioPrevious = element->ratio;
        mPeriod = mPeriodPrevious = element->period;
        // Repeats are not read from a field of the element but calculated for the track's device
        // segment, so they must be worked out anew when the period or the duration changes.
        mRepeats = mRepeatsPrevious = element->calcScaleForLength(mSegment);
        mFrequency = repeats::frequencyText(mPeriod);
        mDurationPrevious = mDuration;
    } else {
        // Resized on the timeline: the element kept its period or its repeats; show both anew.
        if (mDuration != mDurationPrevious) {
            mPeriod = mPeriodPrevious = element->period;
            mRepeats = mRepeatsPrevious = element->calcScaleForLength(mSegment);
            mFrequency = repeats::frequencyText(mPeriod);
        }
        mDurationPrevious = mDuration;
    }

    updateParam<Color>(element->colorStart, mColorFirst, mColorFirstPrevious, changed,
                       [](auto e, auto, Color c) { e->setFirstColor(c); });
    updateParam<Color>(element->colorEnd, mColorSecond, mColorSecondPrevious, changed,
                       [](auto e, auto, Color c) { e->setSecondColor(c); });
    updateParam<double>(element->ratio, mRatio, mRatioPrevious, changed,
                        [](auto e, auto, double v) { e->setRatio(static_cast<int>(v)); });
    // The lambda may run for several elements, but the panel shows one, hence the test against
    // element. Repeats and their previous value are set together, or the updateParam call below
    // would take the new number for a typed one and set the period again.
    updateParam<double>(element->period, mPeriod, mPeriodPrevious, changed, [&](auto e, auto t, double v) {
        e->setPeriod(static_cast<int>(v));
        if (e == element) {
            // Reads the period back from the element, since setPeriod was given a whole number and
            // v may have a fraction.
            mFrequency = repeats::frequencyText(e->period);
            mRepeats = mRepeatsPrevious = e->calcScaleForLength(t->getDeviceSegment());
        }
    });
    // Passes mRepeatsPrevious where the other calls pass an element's field, as there is no stored
    // number of repeats to compare with. What remains to react to is a change of mRepeats, and
    // that edit then sets the period.
    updateParam<double>(mRepeatsPrevious, mRepeats, mRepeatsPrevious, changed, [&](auto e, auto t, double v) {
        e->updateScaleForOrigSize(t->getDeviceSegment(), v);
        if (e == element) {
            mPeriod = mPeriodPrevious = e->period;
            mFrequency = repeats::frequencyText(mPeriod);
        }
    });
    applyLock(changed, element);
    for (const auto& c : components)
        c->update();
}

// Compares the toggle's value with the one last applied. A newly shown element supplies both, so
// merely selecting it writes nothing; after that a flipped toggle is written once to the
// selection, and mLockSizingApplied keeps the next update from repeating it.
void RqFlashOptions::applyLock(bool elementChanged, const std::shared_ptr<RqFlashElement>& element)
{
    if (elementChanged) {
        mLockSizing = mLockSizingApplied = element->isKeepOrigSize();
        return;
    }
    if (mLockSizing == mLockSizingApplied)
        return;
    // The default element gets its flag directly, without the device segment the selected elements
    // are given.
    if (mIsDefault)
        mDefaultElement->keepOrigSize = mLockSizing;
    forEachSelected([&](const AbstractElementRef& e, const TrackRef& t) { e->setKeepOrigSize(mLockSizing, t->getDeviceSegment()); });
    markShowChanged();
    mLockSizingApplied = mLockSizing;
}

// The positions are offsets from the content's upper left corner, so they must be worked out again
// whenever contentRect moves.
void RqFlashOptions::resize()
{
    const vec2 origin = contentRect.getUpperLeft();
    mHeaderPos = origin + vec2(25.0f, 32.0f);
    mStops.layout(origin);
    mBar = Rectf(45.0f, 57.0f, 175.0f, 67.0f).getOffset(origin);
    ElementOptions::resize();
}

void RqFlashOptions::mouseMove(fw::MouseEvent& event)
{
    if (!active)
        return;
    if (mStops.hover(vec2(event.getPos())))
        dirty = true;
    for (const auto& b : mButtons)
        b->mouseMove(event);
    mShownEdit->mouseMove(event);
}

void RqFlashOptions::mouseDrag(fw::MouseEvent& event)
{
    if (!active)
        return;
    for (const auto& b : mButtons)
        b->mouseDrag(event);
    mShownEdit->mouseDrag(event);
}

void RqFlashOptions::mouseDown(fw::MouseEvent& event)
{
    if (!active)
        return;
    const vec2 p(event.getPos());
    // A press outside the content picks no stop, and pick() answers with a negative number when
    // none is hit. The stop is chosen before the press is passed on, so the editor that receives
    // it below is already the new one.
    if (UiComponent::contains(contentRect, p)) {
        const int stop = mStops.pick(p);
        if (stop >= 0)
            selectStop(stop);
    }
    for (const auto& b : mButtons)
        b->mouseDown(event);
    mShownEdit->mouseDown(event);
}

void RqFlashOptions::mouseUp(fw::MouseEvent& event)
{
    if (!active)
        return;
    for (const auto& b : mButtons)
        b->mouseUp(event);
    mShownEdit->mouseUp(event);
    // Sent on each release while the panel is active, whether or not a control was being dragged,
    // and after the controls have handled the release.
    onOptionsEditing.call(false);
}

void RqFlashOptions::draw()
{
    if (!active)
        return;
    ep::drawBackground(viewRect);
    mShownEdit->draw();
    const Color first = ep::displayColor(mColorFirst, mWauMode);
    const Color second = ep::displayColor(mColorSecond, mWauMode);
    Draw::rect(mBar, ColorA(second, 1.0f));
    Rectf cut = mBar;
    // The bar is filled with the second colour, then the first is drawn over its left part. The
    // ratio is a percentage: at 30 a bar 130 wide is covered for 39.
    cut.x2 = mBar.x1 + mBar.getWidth() * static_cast<float>(mRatio) * 0.01f;
    Draw::rect(cut, ColorA(first, 1.0f));
    mStops.draw(first, second);
    ep::drawHeader(mHeader, mHeaderPos);
    for (const auto& b : mButtons)
        b->draw();
}

} // namespace ks
