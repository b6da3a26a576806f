#pragma once
// A composition area on its own rectangles over a real track list and time ruler: groups of real
// prop models, real elements, the popup menus opened on a real target, and helpers that read a
// menu tree back.
#include "core/Actions.h"
#include "core/KeyPriority.h"
#include "core/ViewState.h"
#include "elements/RqSolidElement.h"
#include "model/TrackList.h"
#include "timeline/Composition.h"
#include "timeline/TimeRuler.h"
#include "ui/Menu.h"
#include "ui/UiFixture.h"

#include "fw/Events.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ks::test {

class CompositionFixture : public UiFixture {
protected:
    void SetUp() override
    {
        UiFixture::SetUp();
        if (HasFatalFailure())
            return;
        setTarget(ivec2(1200, 800));
        timelineZoom = 0.01f;
        showStartTime = 0;
        showEndTime = 0;
        musicLength = 0;
        currentTime = 0;
        visibleStartTime = 0;
        visibleEndTime = 1000000;
        isShowEndDragged = false;
        KeyPriority::get() = 1;
        trackList = std::make_shared<TrackList>();
        trackList->setup(&content, &view);
        ruler = std::make_shared<TimeRuler>(content, view, trackList);
        makeArea();
    }

    void makeArea()
    {
        area = std::make_shared<Composition>(&content, &view, trackList, ruler);
        area->activate();
        // The window's scroll at its origin: time 0 at the view's left edge.
        content.x1 = view.x1;
        area->updateSize();
    }

    // A group of the model with its tracks empty, appended to the show.
    TrackGroupRef addGroup(int32_t type, const std::string& name)
    {
        auto group = std::make_shared<TrackGroup>(&content, &view, std::make_shared<Track>(&content, &view, -1.0f));
        group->setDeviceConfig(DeviceConfig(type));
        group->setName(name);
        trackList->modifyGroups([&](std::vector<TrackGroupRef>& groups) { groups.push_back(group); });
        area->updateSize();
        pendingActions().clear();
        return group;
    }

    static AbstractElementRef put(const TrackRef& track, AbstractElementRef element, int32_t start, int32_t end)
    {
        element->setTimes(start, end);
        track->addElement(element, false);
        track->deselectAll();
        return element;
    }

    static AbstractElementRef solid(const TrackRef& track, int32_t start, int32_t end)
    {
        return put(track, std::make_shared<RqSolidElement>(), start, end);
    }

    // The chain's manager of that kind, wherever the chain puts it; null without one.
    template <typename T>
    std::shared_ptr<T> findManager()
    {
        for (const auto& m : area->getManagers())
            if (auto found = std::dynamic_pointer_cast<T>(m))
                return found;
        return nullptr;
    }

    // Window x of a show time.
    float xOf(int32_t time) const { return content.x1 + utils::timeToPixels(time); }

    static fw::MouseEvent moveEvent(float x, float y)
    {
        return fw::MouseEvent(ivec2(static_cast<int>(x), static_cast<int>(y)), fw::MouseEvent::None, 0);
    }
    static fw::MouseEvent buttonEvent(float x, float y, fw::MouseEvent::Button button)
    {
        return fw::MouseEvent(ivec2(static_cast<int>(x), static_cast<int>(y)), button, 0);
    }

    // Moves the mouse there (so the time under it is set), then releases the button there.
    fw::MouseEvent releaseAt(float x, float y, fw::MouseEvent::Button button = fw::MouseEvent::Right)
    {
        auto move = moveEvent(x, y);
        area->mouseMove(move);
        auto release = buttonEvent(x, y, button);
        area->mouseUp(release);
        return release;
    }

    // The middle of an element on its track.
    fw::MouseEvent rightClickOn(const AbstractElementRef& element, const TrackRef& track)
    {
        const int32_t t = (element->startTime + element->endTime) / 2;
        return releaseAt(xOf(t), track->getRect().getCenter().y);
    }

    static size_t pendingCount(int id)
    {
        return static_cast<size_t>(std::count(pendingActions().begin(), pendingActions().end(), id));
    }

    // ---- reading menus back ----
    // Labels in order, "-" for a separator.
    static std::vector<std::string> labels(const std::shared_ptr<Menu>& menu)
    {
        std::vector<std::string> result;
        if (!menu)
            return {"no menu"};
        for (const auto& row : menu->items)
            result.push_back(dynamic_cast<SeparatorMenuItem*>(row.get()) ? "-" : row->label.text);
        return result;
    }
    static AbstractMenuItem* row(const std::shared_ptr<Menu>& menu, const std::string& label)
    {
        if (!menu)
            return nullptr;
        for (const auto& r : menu->items)
            if (!dynamic_cast<SeparatorMenuItem*>(r.get()) && r->label.text == label)
                return r.get();
        return nullptr;
    }
    static std::shared_ptr<Menu> submenu(const std::shared_ptr<Menu>& menu, const std::string& label)
    {
        auto* r = row(menu, label);
        return r ? r->getSubmenu() : nullptr;
    }
    // Chooses the row the way a click does.
    static void choose(const std::shared_ptr<Menu>& menu, const std::string& label)
    {
        auto* r = row(menu, label);
        ASSERT_NE(r, nullptr) << label;
        r->activate();
    }
    static std::string iconText(const std::unique_ptr<DrawableBase>& icon)
    {
        auto* text = dynamic_cast<TextDrawable*>(icon.get());
        return text ? text->label.text : "";
    }

    Rectf content{0.0f, 0.0f, 0.0f, 0.0f};
    Rectf view{50.0f, 40.0f, 950.0f, 640.0f};
    std::shared_ptr<TrackList> trackList;
    std::shared_ptr<TimeRuler> ruler;
    std::shared_ptr<Composition> area;
};

} // namespace ks::test
