#pragma once
// Base of the option panels that edit timeline elements. A panel shows the main element of the
// selection when it is of the panel's kind, else the kind's default element (the template new
// elements are copied from). Every frame a concrete panel compares each control value with its
// last applied copy: a new element reloads both, a changed value is written through a setter
// into the default element (while shown) and into every selected element of the kind on every
// track of the current view (updateParam). The base also takes the lock and keep-size actions
// and the repeat-count shortcut, which act on selected elements of every kind, and announces
// edits on onOptionsEditing: true after an applied change of a value that is not a bool, false
// on mouse and key release. Main thread only; panels live as long as the application.
#include "core/Callbacks.h"
#include "elements/CrossfadeElement.h"
#include "model/Track.h"
#include "model/TrackList.h"
#include "preview/Preview.h"
#include "ui/Button.h"
#include "ui/Content.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace ks {

class ElementOptionsBase : public Content {
public:
    ElementOptionsBase(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList,
                       std::shared_ptr<Preview> preview);
    ~ElementOptionsBase() override;

    // Actions 88 and 87 only; concrete panels replace it.
    void update() override;
    // Every component, also while inactive; the content rectangle stays as the window set it.
    void resize() override;
    void mouseUp(fw::MouseEvent& event) override;
    void keyUp(fw::KeyEvent& event) override;

    // Flips the lock state and writes it into every selected element.
    void toggleLockSizing();
    // Flips the keep-original-size state and writes it into every selected element.
    void toggleKeepOrigSize();
    // Fits `count` repeats into every selected element, warped and stabilized images aside.
    void applyRepeatCount(bool lock, double count);
    // The small icon toggles of the element panels.
    static Button::Format makeToggleFormat(const std::string& tooltip);

    // Runs f(element, track) for every selected element of the current tracks, in order.
    void forEachSelected(const std::function<void(const AbstractElementRef&, const TrackRef&)>& f);
    // Show marked changed and preview refreshed, unless the default element is shown.
    void markShowChanged();

    std::shared_ptr<Preview> mPreview;
    std::shared_ptr<TrackList> mTrackList;
    bool mIsDefault = false;
    std::shared_ptr<AbstractElement> mLastElement;
    bool mLockSizing = false;
    bool mLockSizingApplied = false;
    bool mKeepOrigSize = false;
    bool mKeepOrigSizeApplied = false;

protected:
    // Actions 88 then 87, as every concrete panel's update starts.
    void takeBaseActions();

private:
    // The global lists hold the panel weakly through this token: tests drop panels, and the
    // lists have no removal.
    std::shared_ptr<ElementOptionsBase*> self = std::make_shared<ElementOptionsBase*>(this);
};

template <typename T>
class ElementOptions : public ElementOptionsBase {
public:
    template <typename V>
    using Setter = std::function<void(std::shared_ptr<T>, std::shared_ptr<Track>, V)>;

    ElementOptions(Rectf& contentRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList,
                   std::shared_ptr<Preview> preview)
        : ElementOptionsBase(contentRect, windowRect, std::move(trackList), std::move(preview)),
          mDefaultElement(kindDefault())
    {
    }
    ~ElementOptions() override = default;

    // The main element when it is a T, else the default element.
    std::shared_ptr<T> getElement()
    {
        if (auto e = std::dynamic_pointer_cast<T>(mTrackList->getMainElement())) {
            mIsDefault = false;
            return e;
        }
        mIsDefault = true;
        return mDefaultElement;
    }

    // Keeps one control value in step with the model; returns the value the control shows.
    template <typename V>
    V updateParam(const V& elementValue, V& value, V& previous, bool elementChanged, const Setter<V>& setter)
    {
        if (elementChanged) {
            value = previous = elementValue;
            return value;
        }
        if (value == previous)
            return value;
        if (mIsDefault)
            setter(mDefaultElement, std::make_shared<Track>(), value);
        forEachSelectedOfKind([&](const std::shared_ptr<T>& e, const TrackRef& t) { setter(e, t, value); });
        markShowChanged();
        // A toggle is a single click, not a gesture the preview should hold still for.
        if constexpr (!std::is_same_v<V, bool>)
            onOptionsEditing.call(true);
        previous = value;
        return value;
    }

    void forEachSelectedOfKind(const std::function<void(const std::shared_ptr<T>&, const TrackRef&)>& f)
    {
        forEachSelected([&](const AbstractElementRef& e, const TrackRef& t) {
            if (auto typed = std::dynamic_pointer_cast<T>(e))
                f(typed, t);
        });
    }

    std::shared_ptr<T> mDefaultElement;

private:
    static std::shared_ptr<T> kindDefault()
    {
        if constexpr (std::is_same_v<T, CrossfadeElement>)
            return T::getDefault(0);
        else
            return T::getDefault();
    }
};

} // namespace ks
