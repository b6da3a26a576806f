/*
 * Keeps two colour editors at the same place in the panel and lets mShownEdit decide which of them
 * is drawn and gets the mouse. update() takes pending actions first, then brings the element and
 * the panel's copies together through updateParam, which also carries edits to the elements. A
 * click on a stop and the switch action both end in selectStop(), which changes the shown editor
 * and lays the panel out again. While the panel is inactive, update(), the mouse handlers and
 * draw() return at once.
 */
#include "panels/RqGradientOptions.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "draw/Draw.h"
#include "draw/UiTextures.h"
#include "panels/EffectPanelParts.h"
#include "ui/Drawables.h"

namespace ks {

namespace ep = effectpanel;

std::shared_ptr<ImgButton> makeSwapButton(Rectf& parent, Rectf& clip)
{
    Button::Format f;
    f.setAlign(1).setSize(vec2(20.0f, 20.0f)).setImagePadding(vec2(2.0f, 2.0f)).setTooltip("Swap colors");
    std::shared_ptr<DrawableBase> icon = TextureIcon::withTexture(UiTextures::bSwapCols);
    return std::make_shared<ImgButton>(parent, clip, action::SwapColors, vec2(25.0f, 52.0f), icon, f);
}

RqGradientOptions::RqGradientOptions(Rectf& contentRect_, Rectf& windowRect_, std::shared_ptr<TrackList> trackList,
                                     std::shared_ptr<Preview> preview)
    : ElementOptions(contentRect_, windowRect_, std::move(trackList), std::move(preview))
{
    size = vec2(250.0f, 336.0f);
    mStartEdit = ep::makeColorEdit(contentRect, viewRect, vec2(0.0f, 87.0f), mColorStart, 2);
    components.push_back(mStartEdit);
    mEndEdit = ep::makeColorEdit(contentRect, viewRect, vec2(0.0f, 87.0f), mColorEnd, 2);
    components.push_back(mEndEdit);
    auto swap = makeSwapButton(contentRect, viewRect);
    mButtons.push_back(swap);
    components.push_back(swap);
    mShownEdit = mStartEdit;
}

RqGradientOptions::~RqGradientOptions() = default;

// A stop other than 0 shows the end editor. resize() is needed because it places the stops and
// takes the left edge of the bar from the radius of stop 0.
void RqGradientOptions::selectStop(int stop)
{
    mStops.edited = stop;
    mShownEdit = stop == 0 ? mStartEdit : mEndEdit;
    resize();
    dirty = true;
}

void RqGradientOptions::switchStop()
{
    selectStop(mStops.edited == 1 ? 0 : 1);
}

// The panel's copies and their previous values change together, so updateParam does not take the
// swap for an edit made in the colour editor. Each selected gradient then exchanges its own two
// colours, so gradients that differ from the shown one keep their own colours.
void RqGradientOptions::swapColors()
{
    std::swap(mColorStart, mColorEnd);
    mColorStartPrevious = mColorStart;
    mColorEndPrevious = mColorEnd;
    for (const auto& e : mTrackList->getSelectedElements())
        if (auto g = std::dynamic_pointer_cast<RqGradientElement>(e))
            g->setColors(g->colorEnd, g->colorStart);
    mPreview->refresh();
    mTrackList->setDirty();
}

void RqGradientOptions::update()
{
    if (!active)
        return;
    takeBaseActions();
    if (takeAction(action::SwitchColorEditor))
        switchStop();
    auto element = getElement();
    mWauMode = element->wauMode;
    mHeader = ep::headerText("gradient", mIsDefault, mWauMode);
    mStartEdit->wauMode = mWauMode;
    mEndEdit->wauMode = mWauMode;
    // Runs before the updateParam calls, so these read colours that are already swapped.
    if (takeAction(action::SwapColors))
        swapColors();
    const bool changed = element != mLastElement;
    if (changed) {
        mLastElement = element;
        dirty = true;
    }
    // Each setter replaces one colour and passes the other from the element it is given, so
    // selected gradients with different end colours keep them when the start is edited.
    updateParam<Color>(element->colorStart, mColorStart, mColorStartPrevious, changed,
                       [](auto e, auto, Color c) { e->setColors(c, e->colorEnd); });
    updateParam<Color>(element->colorEnd, mColorEnd, mColorEndPrevious, changed,
                       [](auto e, auto, Color c) { e->setColors(e->colorStart, c); });
    for (const auto& c : components)
        c->update();
}

void RqGradientOptions::resize()
{
    const vec2 origin = contentRect.getUpperLeft();
    mHeaderPos = origin + vec2(25.0f, 32.0f);
    mStops.layout(origin);
    // The bar starts one diameter of stop 0 to the right of 25: with a radius of 10 it would run
    // from 45 to 175.
    mBar = Rectf(25.0f + 2.0f * mStops.radius(0), 57.0f, 175.0f, 67.0f).getOffset(origin);
    ElementOptions::resize();
}

void RqGradientOptions::mouseMove(fw::MouseEvent& event)
{
    if (!active)
        return;
    if (mStops.hover(vec2(event.getPos())))
        dirty = true;
    for (const auto& b : mButtons)
        b->mouseMove(event);
    mShownEdit->mouseMove(event);
}

void RqGradientOptions::mouseDrag(fw::MouseEvent& event)
{
    if (!active)
        return;
    for (const auto& b : mButtons)
        b->mouseDrag(event);
    mShownEdit->mouseDrag(event);
}

void RqGradientOptions::mouseDown(fw::MouseEvent& event)
{
    if (!active)
        return;
    const vec2 p(event.getPos());
    if (UiComponent::contains(contentRect, p)) {
        const int stop = mStops.pick(p);
        if (stop >= 0)
            selectStop(stop);
    }
    for (const auto& b : mButtons)
        b->mouseDown(event);
    // A press that has just changed the stop goes on to the editor it made visible.
    mShownEdit->mouseDown(event);
}

void RqGradientOptions::mouseUp(fw::MouseEvent& event)
{
    if (!active)
        return;
    for (const auto& b : mButtons)
        b->mouseUp(event);
    mShownEdit->mouseUp(event);
    // A colour dragged on the wheel is an edit gesture like any other: it ends here.
    onOptionsEditing.call(false);
}

void RqGradientOptions::draw()
{
    if (!active)
        return;
    ep::drawBackground(viewRect);
    mShownEdit->draw();
    const Color start = ep::displayColor(mColorStart, mWauMode);
    const Color end = ep::displayColor(mColorEnd, mWauMode);
    Draw::rectGradient(mBar, ColorA(start, 1.0f), ColorA(end, 1.0f));
    mStops.draw(start, end);
    ep::drawHeader(mHeader, mHeaderPos);
    for (const auto& b : mButtons)
        b->draw();
}

} // namespace ks
