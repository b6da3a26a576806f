/*
 * Builds the panel that edits a crossfade element and keeps the two in step. The constructor
 * creates the toggles, preview and faders over member values. On each active pass update() finds
 * the element to edit, reloads the member values when that element changes, and hands each value
 * to updateParam() with the setter that stores it. Clicks on the type and shape toggles only write
 * members, so they reach the element through a later update().
 */
#include "panels/CrossfadeOptions.h"

#include "draw/UiTextures.h"
#include "model/Track.h"
#include "model/TrackList.h"
#include "ui/Drawables.h"

#include "fw/Log.h"

namespace ks {

namespace {

const ColorA kBackground(0.08f, 0.08f, 0.08f, 1.0f);
const Color kIconOff(0.442f, 0.442f, 0.458f);
const Color kIconOn(0.074f, 0.549f, 0.87f);

// Shared by Amount and Smooth, which both run from 0 to 1. The default of 0 is replaced for Amount
// by update() while the shape is not 0.
Fader<float>::Format fadeFormat(const std::string& label)
{
    Fader<float>::Format f;
    f.setLabel(label)
        .setSize(vec2(200.0f, 32.0f))
        .setAlign(0)
        .setVerticalAlign(0)
        .setTextMinMax(0.0f, 1.0f)
        .setScaleBreakpoints({0.0f, 1.0f})
        .setQuasiRoundingPrecision(1)
        .setDefaultValue(0.0f);
    return f;
}

Fader<float>::Format spacingFormat(const std::string& label)
{
    Fader<float>::Format f;
    f.setLabel(label)
        .setUnitLabel("%")
        .setSize(vec2(200.0f, 32.0f))
        .setAlign(0)
        .setVerticalAlign(0)
        .setColorHandle(Color(1.0f, 0.0f, 0.8f))
        .setColorHoverHandle(Color(1.0f, 0.2f, 1.0f))
        .setColorFocusHandle(Color(1.0f, 0.2f, 1.0f))
        .setTextMinMax(-1000.0f, 100.0f)
        .setScaleBreakpoints({-100.0f, 0.0f, 50.0f})
        .setQuasiRoundingPrecision(0)
        .setDefaultValue(0.0f);
    return f;
}

} // namespace

CrossfadeOptions::CrossfadeOptions(Rectf& contentRect_, Rectf& windowRect_, std::shared_ptr<TrackList> trackList,
                                   std::shared_ptr<Preview> preview)
    : ElementOptions(contentRect_, windowRect_, std::move(trackList), std::move(preview))
{
    size = vec2(250.0f, 20.0f);
    layoutTop = 20;
    background = kBackground;

    SimpleText::Format title;
    title.color = ColorA(1.0f, 1.0f, 1.0f, 1.0f);
    title.fontSize = 13.0f;
    title.maxWidth = 200;
    title.ellipsize = true;
    addComponent(std::make_shared<SimpleText>(contentRect, viewRect, vec2(25.0f, 0.0f), mTitle, title), 5.0f);
    SimpleText::Format width = title;
    width.color = ColorA(0.442f, 0.442f, 0.458f, 1.0f);
    width.ellipsize = false;
    addComponent(std::make_shared<SimpleText>(contentRect, viewRect, vec2(25.0f, 0.0f), mWidthText, width), 10.0f);

    Button::Format toggleFormat = makeToggleFormat("");
    toggleFormat.setSize(vec2(20.0f, 20.0f)).setImagePadding(vec2(0.0f, 0.0f));
    // Builds one toggle from the shared format, whose tooltip each call overwrites while size and
    // padding carry over. The reference captures serve only while the constructor runs; the click
    // handlers capture this instead.
    auto makeToggle = [&](float x, const std::string& tooltip, const gl::TextureRef& picture, bool& value,
                          std::function<void()> onClick) {
        toggleFormat.setTooltip(tooltip);
        std::shared_ptr<DrawableBase> on = TextureIcon::withTexture(picture, kIconOn);
        std::shared_ptr<DrawableBase> off = TextureIcon::withTexture(picture, kIconOff);
        // An empty onClick selects the constructor without a callback, as Flip needs.
        if (onClick)
            return std::make_shared<ImgToggle>(contentRect, viewRect, value, std::move(onClick), vec2(x, 0.0f), on, off,
                                               toggleFormat);
        return std::make_shared<ImgToggle>(contentRect, viewRect, value, vec2(x, 0.0f), on, off, toggleFormat);
    };
    auto fade = makeToggle(25.0f, "Crossfade", UiTextures::iconTransFade, mTypeToggles[0], [this] {
        // Sets the whole group, so choosing one type clears the other two; mFadeType carries the
        // choice to update().
        setTypeToggles(0);
        mFadeType = 0;
    });
    addComponent(fade, 10.0f);
    // Read only after addComponent() has taken the first toggle. The others get this y and are
    // pushed straight into components, so they share its row instead of each passing through
    // addComponent().
    const float rowY = fade->offset.y;
    auto onRow = [&](const std::shared_ptr<ImgToggle>& t) {
        t->setOffset(vec2(t->offset.x, rowY));
        components.push_back(t);
    };
    onRow(makeToggle(50.0f, "Ramp", UiTextures::iconTransRamp, mTypeToggles[1], [this] {
        setTypeToggles(1);
        mFadeType = 1;
    }));
    onRow(makeToggle(75.0f, "Arrow", UiTextures::iconTransArrow, mTypeToggles[2], [this] {
        setTypeToggles(2);
        mFadeType = 2;
    }));
    // Kept as a member because update() shows or hides it with the type. It has no click handler,
    // since update() forwards mFadeFlip itself.
    mFlipToggle = makeToggle(100.0f, "Flip", UiTextures::iconTransFlip, mFadeFlip, nullptr);
    onRow(mFlipToggle);
    // The shape pair stands apart from the types; the second ends at 205 + 20 = 225, level with
    // the right edge of the 200-wide rows that start at 25.
    onRow(makeToggle(180.0f, "Sine", UiTextures::iconTransSine, mShapeToggles[0], [this] {
        setShapeToggles(0);
        mFadeShape = 0;
    }));
    onRow(makeToggle(205.0f, "Exp", UiTextures::iconTransLog, mShapeToggles[1], [this] {
        setShapeToggles(1);
        mFadeShape = 1;
    }));

    TransitionPreview::Format pf;
    pf.size = vec2(200.0f, 75.0f);
    pf.background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    mTransitionPreview = std::make_shared<TransitionPreview>(contentRect, viewRect, vec2(25.0f, 0.0f), mFadeType,
                                                             mFadeShape, mFadeAmount, mFadeSmooth, mFadeFlip, pf);
    addComponent(mTransitionPreview, 10.0f);

    mPlainAdapter = std::make_shared<const NumericAdapter<float>>();
    auto signedAdapter = std::make_shared<NumericAdapter<float>>();
    // Under Exp the amount bends the curve either way: shown from -1 to 1 around the middle.
    signedAdapter->toDisplay = [](float v) { return 2.0f * v - 1.0f; };
    // Must stay the inverse of toDisplay: a stored 0.75 is shown as 0.5, and entering 0.5 gives
    // 0.75 back.
    signedAdapter->fromDisplay = [](float s) { return (s + 1.0f) * 0.5f; };
    mSignedAdapter = signedAdapter;

    mAmountFader = std::make_shared<Fader<float>>(contentRect, viewRect, vec2(25.0f, 0.0f), mFadeAmount, fadeFormat("Amount:"));
    mAmountFader->name = "fadeAmount";
    addComponent(mAmountFader, 10.0f);
    mAmountFader->textField->adapter = mPlainAdapter;
    mAmountFader->textField->formatValue();
    mSmoothFader = std::make_shared<Fader<float>>(contentRect, viewRect, vec2(25.0f, 0.0f), mFadeSmooth, fadeFormat("Smooth:"));
    mSmoothFader->name = "fadeSmooth";
    addComponent(mSmoothFader, static_cast<float>(mSmallGap));

    Accordion::Format af;
    af.bodyWidth = 210;
    mOptions = std::make_shared<Accordion>(contentRect, viewRect, vec2(20.0f, 0.0f), "Options", af);
    mOptions->onToggle = [this] { layout(); };
    Content& inner = *mOptions->content;
    Fader<double>::Format limit;
    limit.setLabel("Max resolution:")
        .setUnitLabel("px")
        .setSize(vec2(200.0f, 32.0f))
        .setAlign(0)
        .setVerticalAlign(0)
        .setTextMinMax(100.0f, 5000.0f)
        .setScaleBreakpoints({100.0f, 5000.0f, 15000.0f})
        .setDefaultValue(5000.0)
        .setRoundingPrecision(0);
    auto limitFader = std::make_shared<Fader<double>>(inner.contentRect, viewRect, vec2(5.0f, 0.0f), mHardLimit, limit);
    limitFader->name = "limitFader";
    inner.addComponent(limitFader, static_cast<float>(mGap));
    inner.addComponent(std::make_shared<Fader<float>>(inner.contentRect, viewRect, vec2(5.0f, 0.0f), mOffsetTop,
                                                      spacingFormat("Spacing Top:")),
                       static_cast<float>(mGap));
    inner.addComponent(std::make_shared<Fader<float>>(inner.contentRect, viewRect, vec2(5.0f, 0.0f), mOffsetBottom,
                                                      spacingFormat("Spacing Bottom:")),
                       static_cast<float>(mGap));
    addComponent(mOptions, static_cast<float>(mGap));

    // Holds the panel weakly: once self is released the lock fails and the handler does nothing.
    // self shares a pointer to the panel, hence the double dereference below.
    onCrossfadeTypeChosen.add([weak = std::weak_ptr<CrossfadeOptions*>(self)](int n) {
        auto panel = weak.lock();
        if (!panel)
            return;
        CrossfadeOptions& p = **panel;
        KS_LOG_I("Fade type: " << n);
        p.mDefaultElement = CrossfadeElement::getDefault(n);
        // Outside default mode mFadeType belongs to the element being edited, so a newly chosen
        // default leaves it alone.
        if (p.mIsDefault)
            p.mFadeType = n;
    });
}

CrossfadeOptions::~CrossfadeOptions() = default;

// Sets all three flags from the index, so exactly one is true for 0 to 2 and none for another
// value.
void CrossfadeOptions::setTypeToggles(int type)
{
    for (int i = 0; i < 3; ++i)
        mTypeToggles[i] = i == type;
}

void CrossfadeOptions::setShapeToggles(int shape)
{
    for (int i = 0; i < 3; ++i)
        mShapeToggles[i] = i == shape;
}

// Called on each active update(), so it returns early unless the adapter differs, and the text is
// formatted again only on a switch. The stored amount is not converted, just shown another way.
void CrossfadeOptions::useAdapter(const std::shared_ptr<const NumericAdapter<float>>& adapter)
{
    auto& field = mAmountFader->textField;
    if (field->adapter == adapter)
        return;
    field->adapter = adapter;
    field->formatValue();
}

// The order counts: the element is settled first, then its values are loaded and handed to
// updateParam(), and the controls are adapted to the result.
void CrossfadeOptions::update()
{
    if (!active)
        return;
    takeBaseActions();
    // Fetched again on each pass, before getElement() is asked, so that a type picked by toggle is
    // followed by the default element for that type.
    if (mIsDefault)
        mDefaultElement = CrossfadeElement::getDefault(mFadeType);
    auto element = getElement();
    // Worked out for the selected track's prop from the neighbours the crossfade has now, not
    // read from its last texture, which another prop or an earlier neighbour may have sized.
    int width = element->fboSize.x;
    // Default mode and an empty selection keep the width from fboSize. columnTime is only there
    // for the call; the width comes from size.x.
    if (const TrackRef track = mIsDefault ? nullptr : mTrackList->getSelectedTrack()) {
        double columnTime = 0.0;
        ivec2 size(0);
        element->computeColumnLayout(track->getDeviceSegment(), columnTime, size);
        width = size.x;
    }
    if (width != mTextureWidth) {
        mTextureWidth = width;
        dirty = true;
    }
    if (mIsDefault) {
        mTitle = "Set default " + element->getTransitionName();
        mWidthText = "Width: ";
    } else {
        mTitle = element->getTransitionName();
        mWidthText = "Width: " + std::to_string(mTextureWidth) + " px";
    }
    // Compares which element it is, not its settings, so another element with equal values still
    // counts as a change.
    const bool changed = element != mLastElement;
    if (changed) {
        mLastElement = element;
        dirty = true;
        // Loads each value and its previous copy together, so what the panel held for the last
        // element does not look like an edit of this one.
        mHardLimit = mHardLimitPrevious = element->hardLimit;
        mFadeShape = mFadeShapePrevious = element->fadeShape;
        mFadeAmount = mFadeAmountPrevious = element->fadeAmount;
        mFadeSmooth = mFadeSmoothPrevious = element->fadeSmooth;
        mFadeFlip = mFadeFlipPrevious = element->fadeFlip;
        mFadeType = element->fadeType;
        setTypeToggles(element->fadeType);
        setShapeToggles(element->fadeShape);
    }
    // These calls pass the element's value, the panel's value with its previous copy, and a
    // setter, so changes go through the element's own methods rather than its fields.
    updateParam<double>(element->hardLimit, mHardLimit, mHardLimitPrevious, changed,
                        [](auto e, auto, double v) { e->setHardLimit(v); });
    updateParam<int>(element->fadeType, mFadeType, mFadeTypePrevious, changed,
                     [](auto e, auto, int v) { e->setTransitionType(v); });
    updateParam<int>(element->fadeShape, mFadeShape, mFadeShapePrevious, changed,
                     [](auto e, auto, int v) { e->setCurveType(v); });
    updateParam<float>(element->fadeAmount, mFadeAmount, mFadeAmountPrevious, changed,
                       [](auto e, auto, float v) { e->setFadeAmount(v); });
    updateParam<float>(element->fadeSmooth, mFadeSmooth, mFadeSmoothPrevious, changed,
                       [](auto e, auto, float v) { e->setFadeSmooth(v); });
    updateParam<bool>(element->fadeFlip, mFadeFlip, mFadeFlipPrevious, changed,
                      [](auto e, auto, bool v) { e->setFadeFlip(v); });
    // An element value of 0.25 becomes 25 percent here, and the setter turns 25 back into 0.25.
    // The two spacing setters also need the track's device segment, so they use the argument the
    // others ignore.
    updateParam<float>(element->getVerticalStart() * 100.0f, mOffsetTop, mOffsetTopPrevious, changed,
                       [](auto e, auto t, float v) { e->setVerticalStart(t->getDeviceSegment(), v * 0.01f); });
    updateParam<float>(element->getVerticalEnd() * 100.0f, mOffsetBottom, mOffsetBottomPrevious, changed,
                       [](auto e, auto t, float v) { e->setVerticalEnd(t->getDeviceSegment(), v * 0.01f); });

    // Type 0, the plain crossfade, offers neither Flip nor Smooth. The enabled checks limit
    // setEnabled() to real changes.
    if (mFadeType != 0) {
        mFlipToggle->show();
        if (!mSmoothFader->enabled)
            mSmoothFader->setEnabled(true);
    } else {
        mFlipToggle->hide();
        if (mSmoothFader->enabled)
            mSmoothFader->setEnabled(false);
    }
    if (mFadeShape != 0) {
        useAdapter(mSignedAdapter);
        // The signed adapter shows a stored 0.5 as 2 * 0.5 - 1 = 0, so the default still reads 0
        // under Exp.
        mAmountFader->setDefaultValue(0.5f);
    } else {
        useAdapter(mPlainAdapter);
        mAmountFader->setDefaultValue(0.0f);
    }
    // Comes last so that the components update with the texts, visibility and adapters set in this
    // pass.
    for (const auto& c : components)
        c->update();
}

} // namespace ks
