/*
 * Keeps a tile's own copy of one default crossfade's settings and works from that copy. The
 * constructor fills it, and updateParams compares it with the default again and marks the tile
 * dirty when a setting the picture depends on has moved. Painting and createElement both read the
 * copy, not the default, so they show and build what the last update saw. A click passes on only
 * the index, since the panel edits the default itself.
 */
#include "library/CrossfadeThumbnail.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "draw/Draw.h"
#include "draw/DrawRealtime.h"
#include "elements/CrossfadeElement.h"
#include "elements/ElementType.h"
#include "ui/AssetTexture.h"

namespace ks {

namespace {

// The two pictures are the same for every tile; the asset cache loads each once.
gl::TextureRef pictureA()
{
    // Built on the first call rather than at program start, then shared by later tiles.
    static AssetTexture picture("thumbCrossfadeA.png");
    return picture.get();
}

gl::TextureRef pictureB()
{
    static AssetTexture picture("thumbCrossfadeB.png");
    return picture.get();
}

} // namespace

// The base gets an empty name because the real one comes from the default, which is looked up in
// the body once defaultIndex is set.
CrossfadeThumbnail::CrossfadeThumbnail(const Rectf* visibleRect_, int defaultIndex_)
    : EffectThumbnail("", visibleRect_, static_cast<int>(ElementType::Crossfade)), defaultIndex(defaultIndex_)
{
    copyParams();
    textureA = pictureA();
    textureB = pictureB();
    name = CrossfadeElement::getDefault(defaultIndex)->getTransitionName();
}

void CrossfadeThumbnail::copyParams()
{
    const auto d = CrossfadeElement::getDefault(defaultIndex);
    fadeType = d->fadeType;
    fadeShape = d->fadeShape;
    fadeAmount = d->fadeAmount;
    fadeSmooth = d->fadeSmooth;
    fadeFlip = d->fadeFlip;
    hardLimit = d->hardLimit;
    adjOffsetTop = d->spacingTop;
    adjOffsetBottom = d->spacingBottom;
}

int CrossfadeThumbnail::transitionCode() const
{
    // Three types per shape, nine codes per flip state, counted from 1: shape 1, type 2, flipped
    // gives 3 + 2 + 9 + 1 = 15. This relies on type and shape both staying within 0 to 2; a type
    // of 3 would share its code with the next shape.
    return fadeShape * 3 + fadeType + (fadeFlip ? 9 : 0) + 1;
}

void CrossfadeThumbnail::paint(const Rectf& r, bool)
{
    Draw::texture(textureA, r);
    // Picture A must be down before the effect quad, which the renderer draws first otherwise.
    Draw::flush();
    // The transition code travels negated in a float argument, so code 15 is passed as -15.
    DrawRealtime::draw(textureB, r, false, true, 1.0f, r.getWidth(), 0.0f, 1.0f, 0.0f,
                       -static_cast<float>(transitionCode()), fadeAmount, fadeSmooth, 0.0f);
}

void CrossfadeThumbnail::updateParams()
{
    const auto d = CrossfadeElement::getDefault(defaultIndex);
    // Copied outside follow, so it never sets changed.
    hardLimit = d->hardLimit;
    bool changed = false;
    auto follow = [&changed](auto& stored, const auto& current) {
        if (stored != current) {
            stored = current;
            changed = true;
        }
    };
    follow(fadeType, d->fadeType);
    follow(fadeShape, d->fadeShape);
    follow(fadeAmount, d->fadeAmount);
    follow(fadeSmooth, d->fadeSmooth);
    follow(fadeFlip, d->fadeFlip);
    follow(adjOffsetTop, d->spacingTop);
    follow(adjOffsetBottom, d->spacingBottom);
    if (changed)
        dirty = true;
}

void CrossfadeThumbnail::mouseUp(fw::MouseEvent& event)
{
    if (event.isHandled())
        return;
    // Cleared before the hit test, so letting go outside the tile ends the press without counting
    // as a click.
    pressed = false;
    if (!hitTest(event))
        return;
    postAction(action::DeselectAll);
    onShowOptions.call(ElementType::Crossfade);
    onCrossfadeTypeChosen.call(defaultIndex);
}

std::shared_ptr<AbstractElement> CrossfadeThumbnail::createElement(ImageBuffer*)
{
    return std::make_shared<CrossfadeElement>(fadeType, fadeShape, fadeAmount, fadeSmooth, fadeFlip,
                                              static_cast<float>(hardLimit), adjOffsetTop, adjOffsetBottom);
}

} // namespace ks
