/*
 * Sets up an editing scene and feeds it input events without a window. SetUp fixes the zoom, the
 * clock and an empty track list; a test then calls addTracks, marks elements with select and
 * drives a manager through press, drag, move, release and key. Positions come from times and track
 * indices through at(), so tests can speak in milliseconds. The zoom, the mouse time and the
 * pending actions live outside the fixture object, so SetUp must run before any position is
 * computed.
 */
#pragma once
// A track list of one-track groups with real solid elements, a GL target for the ghosts and
// outlines, a hand-moved application clock and helpers that send mouse and key events to one
// timeline manager the way the composition does (the mouse time set before moves and drags).
#include "draw/DrawFixture.h"
#include "support/FakeClock.h"
#include "support/TrackFixtures.h"

#include "core/ActionIds.h"
#include "core/Actions.h"
#include "core/AppClock.h"
#include "core/ViewState.h"
#include "model/TrackList.h"
#include "timeline/edit/TrackEventManager.h"

#include "fw/Events.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ks::test {

class EditFixture : public DrawFixture {
protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        // A fatal assertion in the base SetUp leaves just that function, so the failure has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;
        timelineZoom = 0.1f; // 10 ms per pixel
        setAppClock(clock.fn());
        list = std::make_shared<TrackList>();
        list->setup(&area, &clip);
    }

    // One one-track group per entry, each track holding unselected elements at the spans.
    void addTracks(const std::vector<std::vector<Span>>& tracks)
    {
        std::vector<TrackGroupRef> add;
        for (const auto& spanList : tracks) {
            auto t = std::make_shared<Track>(&area, &clip, -1.0f);
            for (auto [s, e] : spanList)
                t->addElement(solid(s, e), false);
            t->deselectAll();
            auto g = std::make_shared<TrackGroup>(&area, &clip, t);
            // The size is read before the push, so names run A, B, C and start at A again with
            // another call.
            g->setName(std::string(1, static_cast<char>('A' + add.size())));
            add.push_back(g);
        }
        // Appends, so a second call adds its tracks below those already there.
        list->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups.insert(groups.end(), add.begin(), add.end()); });
        list->layoutGroups();
        // Drops whatever building the tracks has posted, so that countAction sees just what the
        // test causes.
        pendingActions().clear();
    }

    TrackRef track(size_t i) { return list->getTracks().at(i); }
    AbstractElementRef element(size_t t, size_t i) { return track(t)->elements.at(i); }
    std::vector<Span> spansOf(size_t t) { return spans(*track(t)); }
    float yOf(size_t t) { return track(t)->getRect().getCenter().y; }
    float xOf(int ms) const { return area.x1 + utils::timeToPixels(ms); }
    vec2 at(int ms, size_t t) { return vec2(xOf(ms), yOf(t)); }
    // Without main just the flag is set, which leaves the main element and earlier selections as
    // they are.
    void select(size_t t, size_t i, bool main = false)
    {
        if (main)
            list->setMainElement(element(t, i));
        else
            element(t, i)->selected = true;
    }
    static size_t countAction(int id)
    {
        return static_cast<size_t>(std::count(pendingActions().begin(), pendingActions().end(), id));
    }

    // The event carries whole pixels, cut towards zero, whereas setMouseTime works from the uncut
    // x.
    static fw::MouseEvent mouse(vec2 p, fw::MouseEvent::Button button, unsigned mods)
    {
        return fw::MouseEvent(ivec2(static_cast<int>(p.x), static_cast<int>(p.y)), button, mods);
    }
    // The inverse of xOf: x = 150 gives 1500 ms.
    void setMouseTime(vec2 p) { mouseTime = utils::pixelsToTime(p.x - area.x1); }

    fw::MouseEvent press(TrackEventManager& m, vec2 p, unsigned mods = 0)
    {
        setMouseTime(p);
        auto e = mouse(p, fw::MouseEvent::Left, mods | fw::mods::LeftDown);
        m.mouseDown(e);
        return e;
    }
    fw::MouseEvent drag(TrackEventManager& m, vec2 p, unsigned mods = 0)
    {
        setMouseTime(p);
        auto e = mouse(p, fw::MouseEvent::None, mods | fw::mods::LeftDown);
        m.mouseDrag(e);
        return e;
    }
    fw::MouseEvent move(TrackEventManager& m, vec2 p, unsigned mods = 0)
    {
        setMouseTime(p);
        auto e = mouse(p, fw::MouseEvent::None, mods);
        m.mouseMove(e);
        return e;
    }
    // Leaves mouseTime as the last press, drag or move set it, so a release at a new x needs one
    // of those first.
    fw::MouseEvent release(TrackEventManager& m, vec2 p, unsigned mods = 0)
    {
        auto e = mouse(p, fw::MouseEvent::Left, mods);
        m.mouseUp(e);
        return e;
    }
    static fw::KeyEvent key(TrackEventManager& m, int code, unsigned mods, bool down = true)
    {
        // Codes below 128 double as the character; higher ones, such as 303, carry none.
        fw::KeyEvent e(code, static_cast<char32_t>(code < 128 ? code : 0), mods, 0);
        if (down)
            m.keyDown(e);
        else
            m.keyUp(e);
        return e;
    }

    FakeClock clock{10.0};
    Rectf area{0, 0, 3000, 800};
    // Narrower than the area: 900 px show the first 9000 ms of 30000.
    Rectf clip{0, 0, 900, 800};
    std::shared_ptr<TrackList> list;
};

} // namespace ks::test
