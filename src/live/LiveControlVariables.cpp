/*
 * Keeps the live model and derives the player texts and the saved settings from it. Segments A and
 * B are made once; the segments list only points at one or both of them, as ABmode demands, so
 * setABmode has to change list and mode together. Applying a favourite and loading settings write
 * into these two objects instead of replacing them, which keeps the references held by the panel's
 * widgets valid.
 */
#include "live/LiveControlVariables.h"

#include "utils/SafeGet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace ks {

namespace {

constexpr const char* keyBrightness = "brightness";
constexpr const char* keyABmode = "ABmode";
constexpr const char* keyCompactView = "compactView";
constexpr const char* keyCurrentAB = "currentAB";
constexpr const char* keyFavoriteModes = "favoriteModes";
constexpr const char* keyId = "id";
constexpr const char* keySegments = "segments";

int clampBrightness(int brightness)
{
    return std::clamp(brightness, 0, LiveControlVariables::maxBrightness);
}

// The slot an entry names, or -1 for none: a whole number, also written as text; anything else
// (a word, a boolean) would read as 0 and must name no slot.
long long readSlotId(const fw::JsonTree& entry)
{
    // The caller has checked that the entry has an id. The value's type is tested before its
    // content, so that a wrong type cannot pass for slot 0.
    const fw::JsonTree& id = entry.getChild(keyId);
    switch (id.getValueType()) {
    case fw::JsonTree::ValueType::Int:
    case fw::JsonTree::ValueType::UInt:
    case fw::JsonTree::ValueType::Double: {
        const double v = utils::safeGet(entry, keyId, 99.0);
        // Beyond this no slot can be meant, and converting it would be undefined.
        if (!(std::fabs(v) < 1.0e9))
            return -1;
        return static_cast<long long>(v);
    }
    case fw::JsonTree::ValueType::String: {
        const std::string& text = id.getValue();
        long long v = -1;
        // The whole text has to be a number: 3 names slot 3, while 3x, a leading space or an empty
        // text gives -1.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
        return error == std::errc() && end == text.data() + text.size() ? v : -1;
    }
    default:
        return -1;
    }
}

// Fills the target in place, so that pointers and references to it stay valid and the favourite's
// own segment is not shared with the live program.
void copyValues(LiveControlSegment& to, const LiveControlSegment& from)
{
    to.color = from.color;
    to.mode = from.mode;
    to.speed = from.speed;
}

} // namespace

LiveControlVariables::LiveControlVariables()
    : segmentA(std::make_shared<LiveControlSegment>(Color(0.0f, 0.0f, 1.0f), LiveControlSegment::colourMode, 0)),
      segmentB(std::make_shared<LiveControlSegment>(Color(1.0f, 0.0f, 1.0f), LiveControlSegment::colourMode, 0)),
      favoriteModes(favoriteCount)
{
    // From here on the list is never left empty, which lets the panel use the current segment
    // without a null test.
    segments = {segmentA};
}

void LiveControlVariables::setABmode(int mode)
{
    // The panel needs a current segment at all times.
    if (mode < 0 || mode > 2)
        mode = 0;
    // The old mode and first segment are read before both are overwritten, because a return to a
    // single segment keeps the one that was current: from 2 that is B, from 1 it is A. Setting 0
    // again keeps whichever was there, so after 0, 2, 0, 0 the list still holds B.
    const int oldMode = ABmode;
    const LiveControlSegmentRef oldFirst = segments.empty() ? nullptr : segments.front();
    ABmode = mode;
    segments.clear();
    if (mode != 0)
        segments = {segmentA, segmentB};
    else if (oldMode == 2)
        segments = {segmentB};
    else if (oldMode == 1)
        segments = {segmentA};
    else
        segments = {oldFirst ? oldFirst : segmentA};
}

LiveControlSegmentRef LiveControlVariables::getCurrentSegment() const
{
    // Null comes back only for an empty list or an unknown mode, and setABmode allows neither.
    if (segments.empty())
        return nullptr;
    switch (ABmode) {
    case 0: return segments.front();
    case 1: return segmentA;
    case 2: return segmentB;
    default: return nullptr;
    }
}

std::string LiveControlVariables::buildProgramCommand() const
{
    std::string text;
    // Modes 1 and 2 give the same text, since they differ only in which segment is being edited.
    // For a single blue segment in mode 45 at brightness 0 the result is mM*B!0*A!0c0x0000ffeCOb0.
    if (ABmode == 1 || ABmode == 2)
        text = "mA*A!0" + segmentA->toCommand() + "*B!0" + segmentB->toCommand();
    else if (!segments.empty())
        text = "mM*B!0*A!0" + segments.front()->toCommand();
    return text + "b" + std::to_string(clampBrightness(brightness));
}

std::string LiveControlVariables::applyFavoriteMode(const LiveControlSegmentList& favorite)
{
    std::string text;
    if (favorite.size() == 2 && favorite[0] && favorite[1]) {
        // A pair needs both segments, but if mode 1 or 2 is already set it stays, and with it the
        // choice of the segment being edited.
        if (ABmode == 0)
            setABmode(1);
        copyValues(*segmentA, *favorite[0]);
        copyValues(*segmentB, *favorite[1]);
        text = "mA*A!0" + favorite[0]->toCommand() + "*B!0" + favorite[1]->toCommand();
    } else if (favorite.size() == 1 && favorite[0]) {
        if (ABmode != 0)
            setABmode(0);
        // Must follow setABmode, which decides whether the front of the list is A or B. The values
        // land in the segment that was being edited; the other one keeps its own.
        copyValues(*segments.front(), *favorite[0]);
        text = "mM*B!0*A!0" + favorite[0]->toCommand();
    }
    // A list of another size, or one with a null segment, changes nothing in the model and yields
    // just the brightness part.
    return text + "b" + std::to_string(clampBrightness(brightness));
}

std::string LiveControlVariables::buildRandomCommand() const
{
    const LiveControlSegmentRef current = getCurrentSegment();
    // Single precision, truncated: 0.0125 s is 12 ms.
    const int ms = static_cast<int>(randomDuration * 1000.0f);
    // 2.5 seconds, brightness 0, speed 3 and variant 1 give B0d2500b0s3m1. Of the current segment
    // only the speed is used, not its colour or mode.
    return "B0d" + std::to_string(ms) + "b" + std::to_string(clampBrightness(brightness)) + "s" +
           std::to_string(current ? liveControl::clampSpeed(current->speed) : 0) + "m" +
           std::to_string(randomVariant);
}

fw::JsonTree LiveControlVariables::saveFavoriteModes() const
{
    fw::JsonTree array = fw::JsonTree::makeArray(keyFavoriteModes);
    for (size_t i = 0; i < favoriteModes.size(); ++i) {
        const FavoriteModeSlot& slot = favoriteModes[i];
        if (!slot.used)
            continue;
        fw::JsonTree entry = fw::JsonTree::makeObject();
        // The slot's index is stored because unused slots are left out: with slots 0 and 3 used,
        // the array has two entries, and the ids put them back in their places.
        entry.addChild(fw::JsonTree(keyId, static_cast<int>(i)));
        fw::JsonTree list = fw::JsonTree::makeArray(keySegments);
        for (const auto& segment : slot.segments)
            if (segment)
                list.pushBack(segment->toJson());
        entry.addChild(std::move(list));
        array.pushBack(std::move(entry));
    }
    return array;
}

fw::JsonTree LiveControlVariables::save() const
{
    fw::JsonTree tree = fw::JsonTree::makeObject(key);
    tree.addChild(fw::JsonTree(keyBrightness, brightness));
    tree.addChild(fw::JsonTree(keyABmode, ABmode));
    tree.addChild(fw::JsonTree(keyCompactView, compactView));
    // The entries carry no names; load tells A from B by this order.
    fw::JsonTree current = fw::JsonTree::makeArray(keyCurrentAB);
    current.pushBack(segmentA->toJson());
    current.pushBack(segmentB->toJson());
    tree.addChild(std::move(current));
    tree.addChild(saveFavoriteModes());
    return tree;
}

void LiveControlVariables::load(const fw::JsonTree& settings)
{
    // Without a live section the whole model stays as it is. With one, missing keys mean defaults:
    // full brightness, a single segment, the normal view and no favourites.
    if (!settings.hasChild(key))
        return;
    const fw::JsonTree& liveControl = settings.getChild(key);
    brightness = clampBrightness(utils::safeGet(liveControl, keyBrightness, maxBrightness));
    setABmode(utils::safeGet(liveControl, keyABmode, 0));
    compactView = utils::safeGet(liveControl, keyCompactView, false);
    if (liveControl.hasChild(keyCurrentAB)) {
        bool first = true;
        // The first entry goes into A and later ones into B. Missing entries leave their segment
        // unchanged.
        for (const fw::JsonTree& child : liveControl.getChild(keyCurrentAB)) {
            (first ? segmentA : segmentB)->loadSegment(child);
            first = false;
        }
    }
    loadFavoriteModes(liveControl);
}

void LiveControlVariables::loadFavoriteModes(const fw::JsonTree& liveControl)
{
    // Slots are emptied in place and the vector keeps its size, since the favourite cells hold
    // pointers into it. Slots that no valid entry names remain unused.
    for (FavoriteModeSlot& slot : favoriteModes) {
        slot.segments.clear();
        slot.used = false;
    }
    if (!liveControl.hasChild(keyFavoriteModes))
        return;
    for (const fw::JsonTree& entry : liveControl.getChild(keyFavoriteModes)) {
        if (!entry.hasChild(keyId))
            continue;
        const long long id = readSlotId(entry);
        if (id < 0 || static_cast<unsigned long long>(id) >= favoriteModes.size())
            continue;
        // Checked before the slot is touched, so an entry without segments does not mark its slot
        // as used.
        if (!entry.hasChild(keySegments) || !entry.getChild(keySegments).hasChildren())
            continue;
        FavoriteModeSlot& slot = favoriteModes[static_cast<size_t>(id)];
        slot.used = true;
        for (const fw::JsonTree& child : entry.getChild(keySegments)) {
            // A new segment starts in mode 45 at speed 0, and these values remain where the entry
            // has no mode or speed.
            auto segment = std::make_shared<LiveControlSegment>();
            segment->loadSegment(child);
            slot.segments.push_back(std::move(segment));
        }
    }
}

} // namespace ks
