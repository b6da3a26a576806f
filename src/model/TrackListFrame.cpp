// What the timeline's track area runs every frame: the key and menu actions addressed to the
// show, the group animation, and the drawing of the track area.
#include "model/TrackList.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/Callbacks.h"
#include "core/KeyPriority.h"
#include "core/SettingsValues.h"
#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/DrawRealtime.h"
#include "utils/Geometry.h"
#include "utils/Time.h"

#include <algorithm>
#include <limits>

namespace ks {

namespace {

// Track view modes.
constexpr int viewNone = 0;
// This mode is entered and left by ToggleCollapsedView and is not a stop in the cycle of
// nextTrackView().
constexpr int viewCollapsed = 1;
constexpr int viewAll = 2;
constexpr int viewGroupOnly = 3;

// Cycles 3, 2, 0 and back to 3. Any other mode, collapsed included, also leads to 3.
int nextTrackView(int view)
{
    if (view == viewGroupOnly)
        return viewAll;
    if (view == viewAll)
        return viewNone;
    return viewGroupOnly;
}

// Even rows get 0.11 and odd rows 0.14. The alpha is a parameter so that draw() can paint a
// track's own stripe colour again, partly transparent, over its content.
ColorA stripeColor(size_t index, float alpha)
{
    const float v = index % 2 == 0 ? 0.11f : 0.14f;
    return ColorA(v, v, v, alpha);
}

} // namespace

// The result tells update() whether track heights need a new pass. Actions that do their own work,
// or only post another action, return false.
bool TrackList::runAction(int id)
{
    switch (id) {
    case action::NewTrackGroup:
        // With type -1 there is no device to repeat, so the choice is handed on as another action.
        // Otherwise the device and side stored by the last addNewGroup() or changeSelectedDevice()
        // are used again.
        if (newGroupConfig.getType() == -1)
            postAction(action::NewTrackFromTools);
        else
            addNewGroup(newGroupConfig, newGroupFlag);
        return false;
    case action::DuplicateGroups: duplicateSelectedGroups(true); return false;
    case action::DeleteGroups: deleteActiveGroups(); return false;
    // Selected elements take precedence; the key reaches the markers only when no element is
    // selected. Images are purged after the deletion, so that the elements just removed no longer
    // count as users.
    case action::DeleteElements:
        if (hasSelectedElements()) {
            deleteSelectedElements(false);
            purgeUnusedImages();
        } else {
            postAction(action::DeleteMarkers);
        }
        return false;
    case action::DeselectAll: deselectAll(); return false;
    case action::SelectAll: selectAllByPriority(); return false;
    case action::MergeGroups: groupSelected(); return false;
    case action::UngroupSelected: ungroupSelected(); return false;
    // Nothing is changed here; returning true is enough to make the heights follow the current
    // mode.
    case action::TrackViewChanged: return true;
    // The mode being left is stored so that a second toggle can restore it: from mode 2 the first
    // toggle stores 2 and sets 1, and the next one sets 2 again.
    case action::ToggleCollapsedView:
        if (globTrackView == viewCollapsed) {
            globTrackView = globTrackViewOption;
        } else {
            globTrackViewOption = globTrackView;
            globTrackView = viewCollapsed;
        }
        return true;
    case action::NextTrackView:
        globTrackView = nextTrackView(globTrackView);
        globTrackViewOption = globTrackView;
        return true;
    case action::SplitAtCurrentTime: splitAtCurrentTime(); return false;
    // The deselection is posted, not run directly, so it goes through the same path as the
    // DeselectAll action, one frame later.
    case action::Escape:
        postAction(action::DeselectAll);
        onShowOptions.call(ElementType::Grouped);
        return false;
    default: return false;
    }
}

void TrackList::update()
{
    // In the order they were asked: Select All then Delete, pressed within one frame (a busy
    // machine's frames are long), delete what was selected. What they ask in turn waits for the
    // next frame.
    static const std::vector<int> own = {action::NewTrackGroup,      action::DuplicateGroups,
                                         action::DeleteGroups,       action::DeleteElements,
                                         action::DeselectAll,        action::SelectAll,
                                         action::MergeGroups,        action::UngroupSelected,
                                         action::TrackViewChanged,   action::ToggleCollapsedView,
                                         action::NextTrackView,      action::SplitAtCurrentTime,
                                         action::Escape};
    bool heightsChanged = false;
    // This is a copy, so actions posted while the loop runs neither join it nor disturb the
    // iteration.
    const std::vector<int> asked = pendingActions();
    // The list of own ids is checked before takeAction(), which leaves other ids pending for their
    // handlers. runAction() has to stand left of the ||: on the right it would be skipped once an
    // earlier action had set heightsChanged.
    for (const int id : asked)
        if (std::find(own.begin(), own.end(), id) != own.end() && takeAction(id))
            heightsChanged = runAction(id) || heightsChanged;
    // Each of the three asks once; one pass animates to the final mode.
    if (heightsChanged)
        for (const auto& g : getGroups(true))
            g->updateTrackHeights(true);

    auto& current = getGroups();
    for (const auto& g : current)
        g->update();
    // Groups are advanced first, then the area and layout are recomputed if any of them is still
    // moving. A frame without animation skips that work.
    if (std::any_of(current.begin(), current.end(), [](const TrackGroupRef& g) { return g->isAnimating(); })) {
        updateAreaHeight();
        layoutGroups();
    }
}

// Key priority decides what Select All means: 0 works on elements, 1 on groups, and other values
// do nothing. In both cases a repeat with everything already selected deselects instead.
void TrackList::selectAllByPriority()
{
    const int priority = KeyPriority::get();
    if (priority == 0) {
        if (areAllElementsSelected())
            deselectAllElements();
        else
            selectAllElements();
        selectionChanged = true;
    } else if (priority == 1) {
        auto& current = getGroups();
        // With no groups this is true, so an empty show takes the deselecting branch, where the
        // loop has nothing to do.
        const bool allActive =
            std::all_of(current.begin(), current.end(), [](const TrackGroupRef& g) { return g->isActive(); });
        if (!allActive) {
            for (const auto& g : current)
                g->setActive(true);
            // Being active and being selected are separate states. A group already selected keeps
            // that role; the first group gets it only if none has it.
            if (!current.empty() && !hasSelectedGroup())
                current.front()->select();
        } else {
            for (const auto& g : current)
                g->deselectAll();
        }
        selectionChanged = true;
        dirty = true;
    }
    if (priority == 0 || priority == 1)
        getTrackViewOptions().markChanged();
}

// Layers are painted from back to front: background and stripes, track content, dimming,
// selection, edited elements, handles. Draw and DrawRealtime are flushed separately, so each flush
// has to come before the next layer for the order to hold.
void TrackList::draw()
{
    if (!area || !clip)
        return;
    Draw::rect(*clip, ColorA(0.06f, 0.06f, 0.06f, 1.0f));
    const auto tracks = getTracks();
    for (size_t i = 0; i < tracks.size(); ++i)
        Draw::rect(tracks[i]->getRect(), stripeColor(i, 1.0f));
    Draw::flush();

    const auto visible = getVisibleTracks();
    for (const auto& t : visible)
        t->draw();
    DrawRealtime::flush();

    // Dims the show outside the play range.
    constexpr float far = std::numeric_limits<float>::max();
    // Both edges are measured from the left of the area, in the same coordinates as the track
    // rectangles.
    const float x0 = area->x1 + utils::timeToPixels(showStartTime);
    const float x1 = area->x1 + utils::timeToPixels(showEndTime);
    // Each side is painted only if the range edge lies inside the clip on that side. With clip->x1
    // at 50 and x0 at 100, the part of each track left of 100 is covered with its stripe colour at
    // 0.8, so the content fades but stays visible.
    for (size_t i = 0; i < tracks.size(); ++i) {
        const Rectf& r = tracks[i]->getRect();
        if (x0 > clip->x1)
            Draw::rect(utils::intersectRects(r, Rectf(0.0f, 0.0f, x0, far)), stripeColor(i, 0.8f));
        if (clip->x2 > x1)
            Draw::rect(utils::intersectRects(r, Rectf(x1, 0.0f, far, far)), stripeColor(i, 0.8f));
    }

    // Drawn after the dimming, so a selection outside the play range keeps its full strength.
    for (const auto& t : visible)
        t->drawSelection();
    Draw::flush();

    // These callbacks run on every draw, not only after an edit. The flush after them puts
    // whatever they queued in DrawRealtime beneath the handles.
    editedElementsCallbacks.call();
    DrawRealtime::flush();

    for (const auto& g : getGroups())
        g->getTrackHandle()->drawHandle(g->isActive(), g->isSelected());
    Draw::flush();
}

} // namespace ks
