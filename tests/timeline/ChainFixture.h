#pragma once
// The composition area with its whole chain of managers, and mouse and key events sent through
// it the way the window does: the time under the mouse is set by the area itself.
#include "timeline/CompositionFixture.h"

#include "core/Callbacks.h"
#include "core/CursorState.h"
#include "elements/RqSolidElement.h"
#include "library/Thumbnail.h"
#include "model/TrackHandle.h"

#include <string>
#include <vector>

namespace ks::test {

// A library tile that makes a red solid, or nothing.
class SolidTile : public Thumbnail {
public:
    explicit SolidTile(bool makes_ = true) : Thumbnail("Solid", nullptr, 2), makes(makes_) {}
    void draw() override {}
    void drawDragged() override {}
    std::shared_ptr<AbstractElement> createElement(ImageBuffer*) override
    {
        return makes ? std::make_shared<RqSolidElement>(Color(1.0f, 0.0f, 0.0f)) : nullptr;
    }
    bool makes;
};

class ChainFixture : public CompositionFixture {
protected:
    void SetUp() override
    {
        CompositionFixture::SetUp();
        if (HasFatalFailure())
            return;
        cursorType = -1;
        snapToCursor = true;
        snapToShowStart = true;
        snapToShowEnd = true;
        showMarkers = true;
        timeMarkers.clear();
        currentTime = 0;
        onRulerMarkColor.add([this](fw::ColorA c) { lineColors.push_back(c); });
        onRulerMarkTimes.add([this](std::vector<int> t) { snapLists.push_back(std::move(t)); });
    }

    static fw::MouseEvent event(vec2 p, fw::MouseEvent::Button button, unsigned mods)
    {
        return fw::MouseEvent(ivec2(static_cast<int>(p.x), static_cast<int>(p.y)), button, mods);
    }
    fw::MouseEvent move(vec2 p, unsigned mods = 0)
    {
        auto e = event(p, fw::MouseEvent::None, mods);
        area->mouseMove(e);
        return e;
    }
    fw::MouseEvent press(vec2 p, unsigned mods = 0)
    {
        auto e = event(p, fw::MouseEvent::Left, mods | fw::mods::LeftDown);
        area->mouseDown(e);
        return e;
    }
    fw::MouseEvent drag(vec2 p, unsigned mods = 0)
    {
        auto e = event(p, fw::MouseEvent::None, mods | fw::mods::LeftDown);
        area->mouseDrag(e);
        return e;
    }
    fw::MouseEvent release(vec2 p, unsigned mods = 0)
    {
        auto e = event(p, fw::MouseEvent::Left, mods);
        area->mouseUp(e);
        return e;
    }
    fw::MouseEvent doubleClick(vec2 p, unsigned mods = 0)
    {
        auto e = event(p, fw::MouseEvent::Left, mods | fw::mods::LeftDown);
        area->mouseDoubleClick(e);
        return e;
    }
    fw::KeyEvent key(int code, unsigned mods, bool down = true)
    {
        fw::KeyEvent e(code, static_cast<char32_t>(code < 128 ? code : 0), mods, 0);
        if (down)
            area->keyDown(e);
        else
            area->keyUp(e);
        return e;
    }

    // A group of pixel poi with `count` tracks.
    TrackGroupRef addTrackGroup(const std::string& name, size_t count = 1, int32_t type = 136)
    {
        auto group = addGroup(type, name);
        for (size_t i = 1; i < count; ++i) {
            auto added = std::make_shared<Track>(&content, &view, -1.0f);
            added->setDeviceSegment(group->getTracks().front()->getDeviceSegment());
            group->addTrack(added);
        }
        trackList->layoutGroups();
        area->updateSize();
        return group;
    }
    // An element put into a track as it stands (no extension of the show end); the track's other
    // elements end up unselected.
    static AbstractElementRef place(const TrackRef& t, AbstractElementRef e, int32_t start, int32_t end, bool selected)
    {
        put(t, e, start, end);
        e->selected = selected;
        return e;
    }
    // Start and end of every element of a track.
    std::vector<std::pair<int, int>> spans(size_t i)
    {
        std::vector<std::pair<int, int>> result;
        for (const auto& e : track(i)->getElements())
            result.emplace_back(e->startTime, e->endTime);
        return result;
    }
    void clearTracks()
    {
        for (const auto& t : trackList->getTracks()) {
            t->selectAll();
            t->deleteSelectedElements();
        }
    }
    TrackRef track(size_t i) { return trackList->getTracks().at(i); }
    float top(size_t i) { return track(i)->getRect().y1; }
    float bottom(size_t i) { return track(i)->getRect().y2; }
    float middle(size_t i) { return track(i)->getRect().getCenter().y; }

    std::vector<fw::ColorA> lineColors;
    std::vector<std::vector<int>> snapLists;
};

} // namespace ks::test
