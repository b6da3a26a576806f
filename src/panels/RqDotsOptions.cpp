/*
 * Edits the spacing and colour of dots elements and draws a small preview above the controls.
 * update() compares the element with the panel's copies through updateParam, whose lambdas write
 * an edit back; resize() places the header, swatch and bar, and draw() paints them from those
 * copies.
 */
#include "panels/RqDotsOptions.h"

#include "draw/Draw.h"
#include "panels/EffectPanelParts.h"

namespace ks {

namespace ep = effectpanel;

RqDotsOptions::RqDotsOptions(Rectf& contentRect_, Rectf& windowRect_, std::shared_ptr<TrackList> trackList,
                             std::shared_ptr<Preview> preview)
    : ElementOptions(contentRect_, windowRect_, std::move(trackList), std::move(preview))
{
    size = vec2(250.0f, 87.0f);
    Fader<float>::Format f;
    f.setLabel("Spacing:")
        .setTextMinMax(1.0f, 100.0f)
        .setScaleBreakpoints({1.0f, 10.0f, 30.0f})
        .setRoundingPrecision(0)
        .setSize(vec2(200.0f, 30.0f))
        .setAlign(0)
        .setVerticalAlign(0);
    ep::setMagentaHandle<float>(f);
    mSpacingFader = std::make_shared<Fader<float>>(contentRect, viewRect, vec2(25.0f, 0.0f), mSpacing, f);
    addComponent(mSpacingFader, 15.0f);
    mColorEdit = ep::makeColorEdit(contentRect, viewRect, vec2(25.0f, 0.0f), mColor, 0);
    addComponent(mColorEdit, 15.0f);
}

RqDotsOptions::~RqDotsOptions() = default;

void RqDotsOptions::update()
{
    if (!active)
        return;
    takeBaseActions();
    auto element = getElement();
    mWauMode = element->wauMode;
    mHeader = ep::headerText("dots", mIsDefault, mWauMode);
    mColorEdit->wauMode = mWauMode;
    const bool changed = element != mLastElement;
    if (changed) {
        mLastElement = element;
        dirty = true;
    }
    updateParam<Color>(element->color, mColor, mColorPrevious, changed, [](auto e, auto, Color c) { e->setColor(c); });
    // The fader works on the stored spacing plus one and the lambda takes the one off again:
    // stored 9 shows as 10, and 10 is written back as 9. Both sides must change together, or
    // values would shift with each edit.
    updateParam<float>(static_cast<float>(element->spacing + 1.0), mSpacing, mSpacingPrevious, changed,
                       [](auto e, auto, float v) {
                           e->spacing = static_cast<double>(v) - 1.0;
                           // The spacing is assigned directly, so the element has to be marked
                           // dirty and edited by hand here.
                           e->dirty = true;
                           e->markEdited();
                       });
    for (const auto& c : components)
        c->update();
}

void RqDotsOptions::resize()
{
    const auto l = ep::swatchLayout(contentRect, size.x);
    mHeaderPos = l.header;
    mSwatchCentre = l.swatchCentre;
    mBar = l.bar;
    ElementOptions::resize();
}

void RqDotsOptions::draw()
{
    if (!active)
        return;
    ep::drawBackground(viewRect);
    const Color shown = ep::displayColor(mColor, mWauMode);
    Draw::rect(mBar, ep::kBlack);
    const float w = mBar.getWidth();
    // Each dot is 2.5% of the bar wide and they start 10% apart: on a bar of 200 that is 5 wide
    // every 20. The tenth ends at 92.5%, inside the bar; a bar of no width gets none. The distance
    // is fixed and does not follow mSpacing.
    Rectf dot(mBar.x1, mBar.y1, mBar.x1 + w * 0.025f, mBar.y2);
    for (int i = 0; i < 10 && dot.x2 < mBar.x2; ++i) {
        Draw::rect(dot, ColorA(shown, 1.0f));
        dot.offset(vec2(w * 0.1f, 0.0f));
    }
    ep::drawSwatch(mSwatchCentre, shown, true);
    ep::drawHeader(mHeader, mHeaderPos);
    for (const auto& c : components)
        c->draw();
}

} // namespace ks
