/*
 * Carries out the edits that do not depend on an element's kind. Actions, the repeat shortcut and
 * the release events enter here; the edits walk the selection through forEachSelected, then
 * markShowChanged marks the show and refreshes the preview. The state flags live in the panel, so
 * a toggle imposes the panel's state instead of inverting each element's own.
 */
#include "panels/ElementOptions.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "elements/ImgElement.h"

#include "fw/Log.h"

namespace ks {

ElementOptionsBase::ElementOptionsBase(Rectf& contentRect_, Rectf& windowRect_, std::shared_ptr<TrackList> trackList,
                                       std::shared_ptr<Preview> preview)
    : Content(contentRect_, windowRect_), mPreview(std::move(preview)), mTrackList(std::move(trackList))
{
    active = false;
    dirty = true;
    // The lambda captures the token weakly instead of this: once the panel is destroyed, lock()
    // yields null and the shortcut does nothing. A strong copy would keep the token alive and
    // leave a dangling panel pointer in it.
    onScaleShortcut.add([weak = std::weak_ptr<ElementOptionsBase*>(self)](double count) {
        if (auto panel = weak.lock())
            (*panel)->applyRepeatCount(true, count);
    });
}

ElementOptionsBase::~ElementOptionsBase() = default;

void ElementOptionsBase::takeBaseActions()
{
    if (takeAction(action::ToggleKeepOrigSizeCompanion))
        toggleLockSizing();
    if (takeAction(action::ToggleKeepOrigSize))
        toggleKeepOrigSize();
}

void ElementOptionsBase::update()
{
    takeBaseActions();
}

void ElementOptionsBase::resize()
{
    for (const auto& c : components)
        c->resize();
    dirty = true;
}

void ElementOptionsBase::mouseUp(fw::MouseEvent& event)
{
    if (!active)
        return;
    for (const auto& c : components)
        c->mouseUp(event);
    onOptionsEditing.call(false);
}

void ElementOptionsBase::keyUp(fw::KeyEvent& event)
{
    if (!active)
        return;
    for (const auto& c : components)
        c->keyUp(event);
    onOptionsEditing.call(false);
}

void ElementOptionsBase::forEachSelected(const std::function<void(const AbstractElementRef&, const TrackRef&)>& f)
{
    if (!mTrackList)
        return;
    for (const auto& track : mTrackList->getTracks(false))
        for (const auto& e : track->getSelectedElements())
            f(e, track);
}

void ElementOptionsBase::markShowChanged()
{
    // mIsDefault holds the answer of the last getElement call, so the result depends on that
    // having run for the current selection.
    if (mIsDefault)
        return;
    if (mTrackList)
        mTrackList->setDirty();
    if (mPreview)
        mPreview->refresh();
}

void ElementOptionsBase::toggleLockSizing()
{
    // Flipped before the walk, so the lambda writes the new value. With the flag off and one of
    // two selected elements locked, both end up locked.
    mLockSizing = !mLockSizing;
    forEachSelected([&](const AbstractElementRef& e, const TrackRef& t) { e->setKeepOrigSize(mLockSizing, t->getDeviceSegment()); });
    markShowChanged();
}

void ElementOptionsBase::toggleKeepOrigSize()
{
    KS_LOG_I("Toggle original size");
    mKeepOrigSize = !mKeepOrigSize;
    forEachSelected(
        [&](const AbstractElementRef& e, const TrackRef& t) { e->setKeepOrigResolution(mKeepOrigSize, t->getDeviceSegment()); });
    markShowChanged();
}

void ElementOptionsBase::applyRepeatCount(bool lock, double count)
{
    forEachSelected([&](const AbstractElementRef& e, const TrackRef& t) {
        if (auto img = std::dynamic_pointer_cast<ImgElement>(e)) {
            // A warped or stabilized picture has its own column rate; repeats make no sense there.
            if (img->curvature.stabilize)
                return;
            // One CurvatureModifier in the list is enough to skip the picture. The return leaves
            // the lambda for this element; the walk goes on with the next.
            for (const auto& m : img->modifierList.modifiers)
                if (std::dynamic_pointer_cast<CurvatureModifier>(m))
                    return;
        }
        if (lock) {
            e->keepOrigSize = true;
            e->markEdited();
            e->updateScaleForOrigSize(t->getDeviceSegment(), count);
        }
    });
    markShowChanged();
    // Forgetting the last element makes the next comparison see a new one, so the controls reload
    // the changed scale instead of writing their old values back.
    mLastElement.reset();
}

Button::Format ElementOptionsBase::makeToggleFormat(const std::string& tooltip)
{
    // Returned by value, so a caller can adjust its own copy, as the image panel does with size
    // and padding for its keep-resolution toggle.
    Button::Format f;
    f.setText("")
        .setTooltip(tooltip)
        .setAlign(0)
        .setVerticalAlign(0)
        .setTextAlign(2)
        .setFontSize(13.0f)
        .setColor(ColorA(0.08f, 0.08f, 0.08f, 1.0f))
        .setColorPressed(ColorA(0.0f, 0.4765f, 0.7968f, 1.0f))
        .setColorHover(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setColorText(ColorA(1.0f, 1.0f, 1.0f, 1.0f))
        .setSize(vec2(22.0f, 20.0f))
        .setImagePadding(vec2(4.0f, 3.0f))
        .setDrawBackground(true);
    return f;
}

} // namespace ks
