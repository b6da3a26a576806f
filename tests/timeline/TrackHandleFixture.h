/*
 * Turns points on track handles into mouse and key events and sends them through the composition
 * area, so a test sees what the whole manager chain does. The event helpers return the event
 * afterwards, which lets the caller check whether it was handled. SetUp must run before groups are
 * added, and it puts a fake clock in place of the app's clock. Results are read back as strings of
 * group names in list order.
 */
#pragma once
// Groups A to D of pixel poi in a composition area, with presses, drags and releases on their
// handles and keys sent through the whole chain of managers.
#include "timeline/CompositionFixture.h"

#include "core/AppClock.h"
#include "model/TrackHandle.h"
#include "support/FakeClock.h"
#include "timeline/edit/TrackHandleMoving.h"
#include "timeline/edit/TrackHandleSelection.h"

#include <string>
#include <vector>

namespace ks::test {

class TrackHandleFixture : public CompositionFixture {
protected:
    void SetUp() override
    {
        CompositionFixture::SetUp();
        if (HasFatalFailure())
            return;
        setAppClock(clock.fn());
    }

    void addGroups(const std::string& names)
    {
        // One letter per name lets an order or a set of groups be compared as a short string such
        // as "BDAC".
        for (char c : names)
            groups.push_back(addGroup(136, std::string(1, c)));
    }
    // Relies on the position in the chain: if the managers are reordered, the cast to a reference
    // throws instead of returning the wrong one.
    TrackHandleMoving& moving() { return dynamic_cast<TrackHandleMoving&>(*area->getManagers().at(2)); }
    TrackHandleSelection& selection() { return dynamic_cast<TrackHandleSelection&>(*area->getManagers().at(3)); }

    TrackHandle& handle(size_t i) { return *groups.at(i)->getTrackHandle(); }
    // A point on the handle right of its name field.
    vec2 onHandle(size_t i)
    {
        const Rectf r = handle(i).rect;
        return vec2(r.x1 + 10.0f, r.y1 + 7.0f);
    }
    // A point inside the name field.
    vec2 onName(size_t i)
    {
        const Rectf r = handle(i).rect;
        return vec2(r.x1 + 40.0f, r.y1 + 7.0f);
    }

    static fw::MouseEvent press(vec2 p, unsigned mods = 0)
    {
        return fw::MouseEvent(ivec2(p), fw::MouseEvent::Left, fw::mods::LeftDown | mods);
    }
    fw::MouseEvent down(vec2 p, unsigned mods = 0)
    {
        auto e = press(p, mods);
        area->mouseDown(e);
        return e;
    }
    fw::MouseEvent drag(vec2 p, unsigned mods = 0)
    {
        auto e = press(p, mods);
        area->mouseDrag(e);
        return e;
    }
    fw::MouseEvent up(vec2 p, unsigned mods = 0)
    {
        fw::MouseEvent e(ivec2(p), fw::MouseEvent::Left, mods);
        area->mouseUp(e);
        return e;
    }
    // Returns the release; a test that needs the press event has to call down() itself.
    fw::MouseEvent click(vec2 p, unsigned mods = 0)
    {
        down(p, mods);
        return up(p, mods);
    }
    fw::MouseEvent doubleClick(vec2 p)
    {
        auto e = press(p);
        area->mouseDoubleClick(e);
        return e;
    }
    fw::KeyEvent keyDown(int code, unsigned mods = 0, char32_t ch = 0)
    {
        fw::KeyEvent e(code, ch, mods, 0);
        area->keyDown(e);
        return e;
    }
    fw::KeyEvent keyUp(int code, unsigned mods = 0)
    {
        fw::KeyEvent e(code, 0, mods, 0);
        area->keyUp(e);
        return e;
    }
    void type(const std::string& text)
    {
        // The cast to unsigned char keeps bytes above 127 from becoming negative key codes. Each
        // byte is sent as one key, so the text should be plain ASCII.
        for (char c : text)
            keyDown(static_cast<unsigned char>(c), 0, static_cast<char32_t>(c));
    }

    std::string names()
    {
        std::string s;
        for (const auto& g : trackList->getGroups())
            s += g->getName();
        return s;
    }
    std::string flagged(bool (TrackGroup::*flag)() const)
    {
        std::string s;
        for (const auto& g : trackList->getGroups())
            if (((*g).*flag)())
                s += g->getName();
        return s;
    }

    FakeClock clock{50.0};
    // Keeps the order of creation, so index 1 is still B after the track list has been reordered.
    std::vector<TrackGroupRef> groups;
};

} // namespace ks::test
