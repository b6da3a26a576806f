/*
 * Gives selection tests a laid-out timeline and helpers that turn times and track numbers into
 * mouse events. SetUp adds the groups to the base fixture's track list and fails if a track is out
 * of view, where no click could reach it. A test places elements, gets a point from at and passes
 * it to press, drag, release or click, which hand events to the area. The outcome is read back
 * through manager, origin, elementsNow and the selectedOf and mainOf strings.
 */
#pragma once
// A composition area over four real tracks (group A with two, B and C with one each) at 50 pixels
// a second, with synthetic mouse and key events sent through the whole manager chain.
#include "timeline/CompositionFixture.h"

#include "timeline/edit/SelectionOrigin.h"
#include "ui/Focusable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ks::test {

class SelectionFixture : public CompositionFixture {
protected:
    void SetUp() override
    {
        CompositionFixture::SetUp();
        // A failed ASSERT leaves only the function it is in, so a failure in the base has to be
        // looked for here; derived fixtures need the same check after calling this one.
        if (HasFatalFailure())
            return;
        timelineZoom = 0.05f;
        showEndTime = 60000;
        focusedId = -1;
        isPlaying = false;
        showMarkers = false;
        timeMarkers.clear();
        // Creation order fixes the track numbers: A holds tracks 0 and 1, B track 2 and C track 3.
        groupA = makeGroup("A", 2);
        groupB = makeGroup("B", 1);
        groupC = makeGroup("C", 1);
        area->updateSize();
        ASSERT_EQ(trackList->getTrackCount(), 4u);
        for (size_t i = 0; i < 4; ++i)
            ASSERT_TRUE(view.contains(track(i)->getRect().getCenter())) << "track " << i << " out of view";
        // Emptied last, so a test counts none of the actions that building the groups may have
        // posted.
        pendingActions().clear();
    }

    TrackGroupRef makeGroup(const std::string& name, int trackCount)
    {
        auto group = std::make_shared<TrackGroup>(&content, &view, std::make_shared<Track>(&content, &view, -1.0f));
        group->setDeviceConfig(DeviceConfig(136));
        // The group is constructed with its first track, so the loop adds only the rest.
        for (int i = 1; i < trackCount; ++i)
            group->addTrack(std::make_shared<Track>(&content, &view, -1.0f));
        group->setName(name);
        trackList->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups.push_back(group); });
        return group;
    }

    TrackRef track(size_t i) { return trackList->getTracks().at(i); }
    float yOf(size_t i) { return track(i)->getRect().getCenter().y; }
    // The middle of an element on its track.
    vec2 at(const AbstractElementRef& e, size_t i) { return vec2(xOf((e->startTime + e->endTime) / 2), yOf(i)); }
    vec2 at(int32_t time, size_t i) { return vec2(xOf(time), yOf(i)); }

    // The casts drop the fraction, so an event can land up to a pixel, or 20 ms at this zoom,
    // before the time asked for.
    static ivec2 pixel(vec2 p) { return ivec2(static_cast<int>(p.x), static_cast<int>(p.y)); }

    void move(vec2 p, unsigned mods = 0)
    {
        fw::MouseEvent e(pixel(p), fw::MouseEvent::None, mods);
        area->mouseMove(e);
    }
    fw::MouseEvent press(vec2 p, unsigned mods = 0, fw::MouseEvent::Button button = fw::MouseEvent::Left)
    {
        // The area sees a hover at this point before the button goes down, as with a real mouse.
        move(p, mods);
        fw::MouseEvent e(pixel(p), button, mods | button);
        area->mouseDown(e);
        return e;
    }
    fw::MouseEvent drag(vec2 p, unsigned mods = 0)
    {
        fw::MouseEvent e(pixel(p), fw::MouseEvent::None, mods | fw::mods::LeftDown);
        area->mouseDrag(e);
        return e;
    }
    fw::MouseEvent release(vec2 p, unsigned mods = 0, fw::MouseEvent::Button button = fw::MouseEvent::Left)
    {
        fw::MouseEvent e(pixel(p), button, mods);
        area->mouseUp(e);
        return e;
    }
    void click(vec2 p, unsigned mods = 0)
    {
        press(p, mods);
        release(p, mods);
    }
    fw::KeyEvent keyDown(int code, unsigned mods = 0)
    {
        fw::KeyEvent e(code, 0, mods, 0);
        area->keyDown(e);
        return e;
    }
    fw::KeyEvent keyUp(int code, unsigned mods = 0)
    {
        fw::KeyEvent e(code, 0, mods, 0);
        area->keyUp(e);
        return e;
    }

    template <typename T>
    std::shared_ptr<T> manager()
    {
        // The first match in chain order wins, and a manager derived from T matches too.
        for (const auto& m : area->getManagers())
            if (auto found = std::dynamic_pointer_cast<T>(m))
                return found;
        return nullptr;
    }
    SelectionOrigin& origin() { return *area->getSelectionOrigin(); }

    // The elements of every track in track order: after a move the tracks hold copies.
    std::vector<AbstractElementRef> elementsNow()
    {
        std::vector<AbstractElementRef> list;
        for (const auto& t : trackList->getTracks())
            list.insert(list.end(), t->getElements().begin(), t->getElements().end());
        return list;
    }

    // Which of the given elements are selected, as a string of 0 and 1.
    static std::string selectedOf(const std::vector<AbstractElementRef>& list)
    {
        std::string s;
        for (const auto& e : list)
            s += e->selected ? '1' : '0';
        return s;
    }
    static std::string mainOf(const std::vector<AbstractElementRef>& list)
    {
        std::string s;
        for (const auto& e : list)
            s += e->mainSelected ? '1' : '0';
        return s;
    }

    TrackGroupRef groupA;
    TrackGroupRef groupB;
    TrackGroupRef groupC;
};

} // namespace ks::test
