// What lies under a point of the track area, selection by time range, rubber band and group
// range, the texture reset after undo and two developer diagnostics.
#include "model/TrackList.h"

#include "core/ViewState.h"
#include "draw/Draw.h"
#include "draw/ViewStack.h"
#include "fw/Image.h"
#include "fw/Log.h"
#include "utils/Fbo.h"
#include "utils/Time.h"

#include <algorithm>
#include <filesystem>

namespace ks {

// --- hit tests ---------------------------------------------------------------------------------

bool TrackList::hasElementAt(vec2 p)
{
    // Stops at the first track that reports an element at p; with no groups or no tracks the
    // answer is false.
    for (const auto& g : getGroups())
        for (const auto& t : g->getTracks())
            if (t->hasElementAt(p))
                return true;
    return false;
}

AbstractElementRef TrackList::getElementAt(vec2 p)
{
    // The point picks the track, and the time window picks the element: of a track that has
    // something at p, the first element whose isInTimeWindow() holds is returned. A track without
    // such an element does not end the search, which goes on with the next one.
    for (const auto& g : getGroups()) {
        for (const auto& t : g->getTracks()) {
            if (!t->hasElementAt(p))
                continue;
            for (const auto& e : t->getElements())
                if (e->isInTimeWindow())
                    return e;
        }
    }
    return nullptr;
}

bool TrackList::isOverTrack(vec2 p)
{
    return getTrackAt(p) != nullptr;
}

TrackRef TrackList::getTrackAt(vec2 p)
{
    for (const auto& g : getGroups())
        for (const auto& t : g->getTracks())
            if (t->contains(p))
                return t;
    return nullptr;
}

int TrackList::getTrackIndexAtY(vec2 p)
{
    // The index runs on across groups: with groups of 2 and 3 tracks, the first track of the
    // second group is 2. selectTrack() and getSelectedTrackIndex() count the same way, so their
    // indices can be exchanged.
    int index = 0;
    for (const auto& g : getGroups()) {
        for (const auto& t : g->getTracks()) {
            const Rectf& r = t->getRect();
            // Both edges belong to the track, so a y on the shared edge of two touching tracks
            // gives the earlier one. p.x plays no part, and a y outside the tracks ends in -1.
            if (p.y >= r.y1 && p.y <= r.y2)
                return index;
            ++index;
        }
    }
    return -1;
}

TrackGroupRef TrackList::getGroupAt(vec2 p)
{
    for (const auto& g : getGroups())
        if (g->contains(p))
            return g;
    return nullptr;
}

vec2 TrackList::toLocal(vec2 p) const
{
    // Without an area there is no origin to subtract, and the point comes back unchanged.
    return area ? p - vec2(area->x1, area->y1) : p;
}

int TrackList::getGroupIndexAtHandle(vec2 p)
{
    const auto& current = getGroups();
    for (size_t i = 0; i < current.size(); ++i) {
        const auto& handle = current[i]->getTrackHandle();
        // A handle in editing is passed over, so a point on it does not count as a hit on its
        // group.
        if (!handle->isEditing() && UiComponent::contains(handle->rect, p))
            return static_cast<int>(i);
    }
    return -1;
}

TrackGroupRef TrackList::getGroupAtHandle(vec2 p)
{
    const int index = getGroupIndexAtHandle(p);
    // The sign is tested before the cast, since -1 turned into size_t would become a huge index.
    return index < 0 ? nullptr : getGroups()[static_cast<size_t>(index)];
}

TrackHandle* TrackList::getHandleAt(vec2 p)
{
    // The clip comes first, so a handle whose rectangle reaches outside the visible part gives no
    // hit there; without a clip there is no hit at all. The pointer returned is a plain one: the
    // group keeps the handle, the caller does not own it.
    if (!clip || !UiComponent::contains(*clip, p))
        return nullptr;
    const auto group = getGroupAtHandle(p);
    return group ? group->getTrackHandle().get() : nullptr;
}

int TrackList::positionToTime(vec2 p) const
{
    // Pixels count from the left edge of the area: with x1 = 120 and p.x = 200, 80 pixels are
    // converted. Left of the edge the pixel count is negative and is passed on without a clamp.
    return utils::pixelsToTime(p.x - (area ? area->x1 : 0.0f));
}

// --- selection ---------------------------------------------------------------------------------

void TrackList::selectElementsInRange(int trackA, int trackB, int timeA, int timeB)
{
    const int tmin = std::min(timeA, timeB);
    const int tmax = std::max(timeA, timeB);
    // Track indices may come in either order and may be -1 for "no track", which counts as the
    // first track: -1 and 2 select in tracks 0 to 2. An end beyond the last track is cut off by
    // the loop condition below.
    const int first = std::max(std::min(trackA, trackB), 0);
    const int last = std::max(std::max(trackA, trackB), 0);
    const auto tracks = getTracks();
    // Elements overlap the range strictly: with a range of 200 to 300, one that ends at 200 stays
    // out and one from 100 to 201 is taken. Flags are just added here, so an earlier selection
    // stays.
    for (int i = first; i <= last && static_cast<size_t>(i) < tracks.size(); ++i)
        for (const auto& e : tracks[static_cast<size_t>(i)]->getElements())
            if (e->endTime > tmin && e->startTime < tmax)
                e->selected = true;
}

void TrackList::selectElementsInRect(vec2 cornerA, vec2 cornerB)
{
    // Taking the minimum and maximum per coordinate lets the drag go in any direction: corners
    // (300, 200) and (100, 50) give the band from (100, 50) to (300, 200).
    const Rectf band(glm::min(cornerA, cornerB), glm::max(cornerA, cornerB));
    const float offset = area ? area->x1 : 0.0f;
    for (const auto& g : getGroups())
        for (const auto& t : g->getTracks())
            for (const auto& e : t->getElements())
                if (band.intersects(e->getTrackRect(t->getRect(), offset)))
                    e->selected = true;
    dirty = true;
}

void TrackList::selectGroupRange(int anchor, int index)
{
    auto& current = getGroups();
    // Clearing comes before the range check, so a bad anchor or index leaves the groups
    // deselected.
    for (const auto& g : current)
        g->deselectAll();
    const int lo = std::min(anchor, index);
    const int hi = std::max(anchor, index);
    // Checking the lower and the higher end covers index as well, which is one of the two; the
    // accesses below depend on it.
    if (lo < 0 || static_cast<size_t>(hi) >= current.size())
        return;
    for (int i = lo; i <= hi; ++i)
        current[static_cast<size_t>(i)]->setActive(true);
    // With anchor 4 and index 2, groups 2, 3 and 4 become active and group 2, the one just pointed
    // at, is the selected one.
    current[static_cast<size_t>(index)]->select();
}

// --- small queries -----------------------------------------------------------------------------

bool TrackList::hasActiveGroup()
{
    const auto& current = getGroups();
    return std::any_of(current.begin(), current.end(), [](const TrackGroupRef& g) { return g->isActive(); });
}

bool TrackList::isSingleGroupSelected()
{
    const auto& current = getGroups();
    const auto active = std::count_if(current.begin(), current.end(), [](const TrackGroupRef& g) { return g->isActive(); });
    // Fewer than two rather than exactly one: a selected group counts as single also when no group
    // is active.
    return hasSelectedGroup() && active < 2;
}

bool TrackList::isInCurrentView(const TrackGroupRef& group)
{
    if (!activeFilter)
        return true;
    const auto& list = activeFilter->groups;
    return std::find(list.begin(), list.end(), group) != list.end();
}

// --- textures and diagnostics ------------------------------------------------------------------

void TrackList::resetAllTextures()
{
    // Goes through the groups member itself, not through getGroups() as the hit tests do.
    for (const auto& g : groups)
        for (const auto& t : g->getTracks())
            for (const auto& e : t->getElements())
                e->resetTexture();
    dirty = true;
}

void TrackList::checkElementsUseCount()
{
    for (const auto& g : groups) {
        for (const auto& t : g->getTracks()) {
            for (const auto& e : t->getElements()) {
                // The loop variable is a reference and adds no owner of its own, so a count of 1
                // means that the track's list alone holds the element; a higher one shows another
                // holder.
                if (e.use_count() > 1)
                    KS_LOG_I(e->getName() << " element use count: " << e.use_count());
                e->checkFboUseCount();
            }
        }
    }
}

void TrackList::debugSaveMainElementTexture()
{
    const auto element = getMainElement();
    if (!element)
        return;
    KS_LOG_I("Create Fbo");
    const auto texture = element->getTexture();
    if (!texture)
        return;
    const int w = texture->getWidth();
    const int h = texture->getHeight();
    auto fbo = fw::gl::Fbo::create(
        w, h, fw::gl::Fbo::Format().colorTextureFormat(fw::gl::TextureFormat().internal(GL_RGBA8).wrap(GL_REPEAT)));

    KS_LOG_I("Render");
    // The early returns lie before this push, so it is matched by the pop below on each path that
    // reaches it.
    ViewStack::push(vec2(fbo->getSize()), vec2(0.0f));
    {
        utils::ScopedFboDraw bound(fbo);
        Draw::clear(Color(0.0f, 0.0f, 0.0f));
        Draw::texture(texture, Rectf(0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)));
        ViewStack::pop();
    }

    const fw::Surface surface = fbo->readPixels8u(Area(0, 0, fbo->getWidth(), fbo->getHeight()));
    KS_LOG_I("Fbo size " << fbo->getBounds());
    KS_LOG_I("testSurface size " << surface.getBounds());

    // Nothing here creates the folder, so a picture is written just where it already exists. With
    // the error code, a failing lookup reads as "not there" instead of throwing.
    const auto dir = appDataDir / "debugZpoi";
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec))
        return;
    KS_LOG_I("Save");
    fw::writeImage(dir / "texture.png", surface);
}

} // namespace ks
