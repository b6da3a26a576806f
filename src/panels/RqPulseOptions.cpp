/*
 * Shows and edits a pulse element with a period fader and a colour editor stacked one below the
 * other. update() reads the element into the panel's copies and sends edits back through
 * updateParam before the components update. resize() works out the places that draw() then uses
 * for the bar, the swatch and the header.
 */
#include "panels/RqPulseOptions.h"

#include "draw/Draw.h"
#include "panels/EffectPanelParts.h"

namespace ks {

namespace ep = effectpanel;

RqPulseOptions::RqPulseOptions(Rectf& contentRect_, Rectf& windowRect_, std::shared_ptr<TrackList> trackList,
                               std::shared_ptr<Preview> preview)
    : ElementOptions(contentRect_, windowRect_, std::move(trackList), std::move(preview))
{
    size = vec2(250.0f, 87.0f);
    Fader<int>::Format f;
    // The gaps between the scale breakpoints double, 2, 4, 8, 16, 32 and 64 ms, while the text
    // range goes on to 1000.
    f.setLabel("Period:")
        .setUnitLabel("ms")
        .setTextMinMax(24.0f, 1000.0f)
        .setDefaultValue(30)
        .setScaleBreakpoints({24.0f, 26.0f, 30.0f, 38.0f, 54.0f, 86.0f, 150.0f})
        .setRoundingPrecision(0)
        .setSize(vec2(200.0f, 30.0f))
        .setAlign(0)
        .setVerticalAlign(0);
    ep::setMagentaHandle<int>(f);
    mPeriodFader = std::make_shared<Fader<int>>(contentRect, viewRect, vec2(25.0f, 0.0f), mPeriod, f);
    addComponent(mPeriodFader, 15.0f);
    mColorEdit = ep::makeColorEdit(contentRect, viewRect, vec2(25.0f, 0.0f), mColor, 0);
    addComponent(mColorEdit, 15.0f);
}

RqPulseOptions::~RqPulseOptions() = default;

void RqPulseOptions::update()
{
    if (!active)
        return;
    takeBaseActions();
    auto element = getElement();
    mWauMode = element->wauMode;
    mHeader = ep::headerText("pulse", mIsDefault, mWauMode);
    mColorEdit->wauMode = mWauMode;
    // For a newly selected element updateParam loads the values into the panel, so those left from
    // the last element are not written to it.
    const bool changed = element != mLastElement;
    if (changed) {
        mLastElement = element;
        dirty = true;
    }
    updateParam<Color>(element->color, mColor, mColorPrevious, changed, [](auto e, auto, Color c) { e->setColor(c); });
    updateParam<int>(element->period, mPeriod, mPeriodPrevious, changed, [](auto e, auto, int v) { e->setPeriod(v); });
    for (const auto& c : components)
        c->update();
}

void RqPulseOptions::resize()
{
    const auto l = ep::swatchLayout(contentRect, size.x);
    mHeaderPos = l.header;
    mSwatchCentre = l.swatchCentre;
    mBar = l.bar;
    ElementOptions::resize();
}

void RqPulseOptions::draw()
{
    if (!active)
        return;
    ep::drawBackground(viewRect);
    const Color shown = ep::displayColor(mColor, mWauMode);
    Draw::rect(mBar, ep::kBlack);
    // With a bar 200 wide the colour covers 0 to 120 and the flash 150 to 170; the black drawn
    // first stays visible between and after them.
    const float w = mBar.getWidth();
    Draw::rect(Rectf(mBar.x1, mBar.y1, mBar.x1 + w * 0.6f, mBar.y2), ColorA(shown, 1.0f));
    const Color flash = ep::displayColor(Color(1.0f, 1.0f, 1.0f), mWauMode);
    Draw::rect(Rectf(mBar.x1 + w * 0.75f, mBar.y1, mBar.x1 + w * 0.85f, mBar.y2), ColorA(flash, 1.0f));
    ep::drawSwatch(mSwatchCentre, shown, true);
    ep::drawHeader(mHeader, mHeaderPos);
    for (const auto& c : components)
        c->draw();
}

} // namespace ks
