/*
 * Edits the one colour of a solid element: update() loads it from a newly shown element and writes
 * later edits to the selection through updateParam, and draw() paints the editor first, then the
 * swatch and the header above it.
 */
#include "panels/RqSolidOptions.h"

#include "panels/EffectPanelParts.h"

namespace ks {

namespace ep = effectpanel;

RqSolidOptions::RqSolidOptions(Rectf& contentRect_, Rectf& windowRect_, std::shared_ptr<TrackList> trackList,
                               std::shared_ptr<Preview> preview)
    : ElementOptions(contentRect_, windowRect_, std::move(trackList), std::move(preview))
{
    size = vec2(250.0f, 277.0f);
    mColorEdit = ep::makeColorEdit(contentRect, viewRect, vec2(0.0f, 55.0f), mColor, 2);
    components.push_back(mColorEdit);
}

RqSolidOptions::~RqSolidOptions() = default;

void RqSolidOptions::update()
{
    if (!active)
        return;
    takeBaseActions();
    auto element = getElement();
    mWauMode = element->wauMode;
    mHeader = ep::headerText("solid", mIsDefault, mWauMode);
    mColorEdit->wauMode = mWauMode;
    // Compared before updateParam, so the colour of the last element is not written to the new
    // one.
    const bool changed = element != mLastElement;
    if (changed) {
        mLastElement = element;
        dirty = true;
    }
    updateParam<Color>(element->color, mColor, mColorPrevious, changed,
                       [](auto e, auto, Color c) { e->setColor(c); });
    for (const auto& c : components)
        c->update();
}

void RqSolidOptions::draw()
{
    if (!active)
        return;
    ep::drawBackground(viewRect);
    for (const auto& c : components)
        c->draw();
    // The places are worked out from contentRect on each draw, so this panel needs no resize() of
    // its own.
    const vec2 origin = contentRect.getUpperLeft();
    ep::drawSwatch(origin + vec2(40.0f, 62.0f), ep::displayColor(mColor, mWauMode), false);
    ep::drawHeader(mHeader, origin + vec2(25.0f, 32.0f));
}

} // namespace ks
