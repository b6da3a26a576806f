#pragma once
// One row of the timeline inside a track group: the elements one LED segment of a prop plays,
// ordered by start time and never overlapping. Elements enter only through addElement (or as an
// already ordered list through cloneElementsFrom); every operation that re-times elements takes
// them out and inserts them again, so the order holds without further checks. The order lets
// every lookup by time start at a binary search.
//
// Change check: an element that enters the track gets the track's edit mark, which its setters
// raise; the track's own edits raise it too. Only a raised mark makes the change check ask the
// elements. Code that writes element fields directly calls markEdited.
#include "elements/AbstractElement.h"
#include "elements/EditMark.h"
#include "elements/TrackOwnerInfo.h"
#include "model/ElementList.h"
#include "props/DeviceSegment.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ks {

class Track;
using TrackRef = std::shared_ptr<Track>;

class Track {
public:
    // A timeline row: `area` is the content rectangle of the timeline (its top is the origin of
    // y, its left the x of time 0), `clip` the visible rectangle; neither is owned.
    Track(Rectf* area, Rectf* clip, float y);
    // A temporary track (merged and export tracks, snapshots): never drawn or hit-tested.
    Track();

    // A copy with the same view pointers, segment, selection, height and cloned elements.
    TrackRef clone() const;
    // Appends clones of an ordered, overlap-free list without the insertion rule.
    void cloneElementsFrom(const std::vector<AbstractElementRef>& list);
    std::vector<AbstractElementRef> getClonedElements() const;
    // A copy for a worker thread: export copies of the elements (no GL objects), same segment.
    TrackRef cloneForExport() const;

    // --- segment ---------------------------------------------------------------------------
    void setDeviceSegment(const DeviceSegment& newSegment);
    DeviceSegment& getDeviceSegment() { return segment; }
    const DeviceSegment& getDeviceSegment() const { return segment; }
    void prepareExport(const DeviceSegment& exportSegment);

    // --- elements --------------------------------------------------------------------------
    void addElement(AbstractElementRef element, bool extendShowEnd);
    // As addElement for each in turn, in one pass over the track.
    void addElements(const std::vector<AbstractElementRef>& list, bool extendShowEnd = true);
    void deleteSelectedElements();
    // Shifts the selection; the shift is limited so that no selected element starts before 0.
    void moveSelectedElementsBy(int32_t deltaMs);
    // Gives every selected element the same length; selected elements that touched stay joined.
    void setSelectedElementsDuration(int32_t durationMs);
    // Every crossfade finds its neighbours again.
    void refreshNeighbors();
    // Binds every element to its owner; elements entering later get the same binding.
    void setOwnerInfoCallback(const TrackOwnerInfoCallback& callback);
    // The owner record of the elements changed (a new segment) and the group must bind again.
    bool needsOwnerBinding() const { return ownerBindingStale; }
    // Some element of this track changed in place.
    void markEdited() { editMark->raised = true; }

    size_t getElementCount() const { return elements.size(); }
    AbstractElementRef getElement(int index) const;
    AbstractElementRef getElementAt(int32_t timeMs) const;
    AbstractElementRef getElementAtCurrentTime() const;
    AbstractElementRef getMainElement() const;
    int getMainElementIndex() const;
    bool hasMainElement() const { return getMainElementIndex() >= 0; }
    std::vector<AbstractElementRef> getSelectedElements() const;
    std::vector<AbstractElementRef> getSelectedElementsCloned() const;
    bool hasSelectedElements() const;
    bool areAllSelected() const;
    // The start of the earliest selected element; empty when nothing is selected.
    std::optional<int32_t> getEarliestSelectedStart() const;
    std::vector<AbstractElement*> getVisibleElements() const;
    // Of the selected indices, the one closest to `index` (the lower on a tie); -1 when none.
    int getNearestSelectedIndex(int index) const;
    const std::vector<AbstractElementRef>& getElements() const { return elements; }

    // --- selection -------------------------------------------------------------------------
    void selectAll();
    void deselectAll();
    void clearMainFlags();
    void clearSelection();
    void setSelected() { selected = true; }
    bool isSelected() const { return selected; }

    // --- geometry --------------------------------------------------------------------------
    Rectf& getRect() { return rect; }
    const Rectf& getRect() const { return rect; }
    float getOffsetX() const;
    // Edges count as inside.
    bool contains(const vec2& p) const;
    int getElementIndexAt(const vec2& p) const;
    bool hasElementAt(const vec2& p) const { return getElementIndexAt(p) >= 0; }

    // --- per frame -------------------------------------------------------------------------
    void animateHeight();
    bool updateCurrentElement();
    bool updateMainElement();
    bool checkChanged();
    bool takeDirty();
    // The elements in view, each drawing itself into this track's rectangle.
    void draw();
    void drawSelection();

    // --- state read and written by the group and the track list ------------------------------
    Rectf* clip = nullptr;
    Rectf* area = nullptr;
    Rectf rect;
    float height = 80.0f;
    float targetHeight = 80.0f;
    // Below this distance the animated height jumps to its target.
    float heightSnap = 1.0f;
    // Fraction of the remaining distance covered per animation step.
    float heightRate = 0.2f;
    bool selected = false;
    DeviceSegment segment;
    std::vector<AbstractElementRef> elements;
    // The group's export caches no longer match the elements.
    bool cachesStale = false;
    uint64_t lastElementCount = 0;
    bool dirty = true;
    bool elementsChanged = false;
    int currentIndex = -1;
    int mainIndex = -1;

private:
    std::shared_ptr<EditMark> editMark = std::make_shared<EditMark>();
    TrackOwnerInfoCallback ownerCallback;
    bool ownerBindingStale = true;

    // Takes the selected elements out; `gaps` receives the spans they leave, `times` the times
    // of the elements that stay.
    std::vector<AbstractElementRef> takeSelectedElements(std::vector<utils::TimeSpan>& gaps,
                                                         std::vector<utils::TimeSpan>& times);
    // Gives an element entering the track the track's mark and owner.
    void adopt(const AbstractElementRef& element);
    // Inserts and refreshes the neighbours around what changed, then raises the flags.
    // `times`: the elements' times (utils::getTimes), kept up to date.
    void insertBatch(const std::vector<AbstractElementRef>& batch, bool extendShowEnd,
                     std::vector<utils::TimeSpan>& times, std::vector<utils::TimeSpan> changed);
    // refreshNeighbors for the elements touching the spans and the elements right beside them;
    // `times` are the elements' times.
    void refreshNeighborsAround(std::vector<utils::TimeSpan> spans, const std::vector<utils::TimeSpan>& times);
    // Index of the first element ending at or after `timeMs`.
    size_t firstEndingFrom(int32_t timeMs) const;
    // Index of the element covering `timeMs`, -1 for none.
    int indexAt(int32_t timeMs) const;
};

// The shift that moving the selection of all these tracks by `deltaMs` may apply: limited once
// for all of them, so that every selected element keeps its length and its place relative to
// the others instead of being clipped or dropped at time 0.
int32_t clampSelectionShift(const std::vector<TrackRef>& tracks, int32_t deltaMs);

} // namespace ks
