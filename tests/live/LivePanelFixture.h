#pragma once
// The live control panel on the headless context over a simulated remote found by a real device
// list, driven with mouse events the way its window hands them on.
#include "ui/UiFixture.h"

#include "live/FavoriteSelector.h"
#include "live/LiveControlContent.h"
#include "live/LiveControlVariables.h"
#include "support/ListedRemote.h"
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/ColorEdit.h"
#include "ui/Combobox.h"
#include "ui/DynamicModeSelector.h"
#include "ui/SetIntSelector.h"
#include "ui/WindowSwitch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ks::test {

class LivePanelFixture : public UiFixture {
protected:
    // The components in the order the panel makes them.
    enum Part : size_t {
        Blackout = 0,
        Standby = 1,
        Random = 3,
        Variant = 5,
        Duration = 6,
        Colour = 7,
        FavoriteColours = 8,
        FavoriteModes = 9,
        Modes = 10,
        CompactModes = 11,
        ABmode = 12,
        Brightness = 13,
        Speed = 14,
        Compact = 15,
    };

    void SetUp() override
    {
        UiFixture::SetUp();
        if (HasFatalFailure())
            return;
        setTarget(ivec2(1000, 610));
    }

    void TearDown() override
    {
        content.reset();
        remote.reset();
        UiFixture::TearDown();
    }

    // The panel over a connected remote of this state; nothing sent so far.
    void build(const sim::RemoteSim::State& state = {})
    {
        remote = std::make_unique<ListedRemote>(state);
        ASSERT_TRUE(remote->connect());
        variables = std::make_shared<LiveControlVariables>();
        content = std::make_shared<LiveControlContent>(area, view, remote->list, variables);
        content->activate();
    }

    void frame()
    {
        content->update();
        content->draw();
    }

    template <typename T>
    std::shared_ptr<T> part(Part index) const
    {
        auto p = std::dynamic_pointer_cast<T>(content->components.at(index));
        EXPECT_TRUE(p) << "component " << index;
        return p;
    }

    void click(vec2 at, fw::MouseEvent::Button button = fw::MouseEvent::Left)
    {
        const ivec2 p(at);
        const unsigned held = button == fw::MouseEvent::Left ? fw::mods::LeftDown : fw::mods::RightDown;
        fw::MouseEvent move(p, fw::MouseEvent::None, 0);
        content->mouseMove(move);
        fw::MouseEvent down(p, button, held);
        content->mouseDown(down);
        fw::MouseEvent up(p, button, 0);
        content->mouseUp(up);
        frame();
        keepPace();
    }
    // At a hand's pace: what a frame sent has reached the remote before the next input, so the
    // queue never replaces a setting still waiting (a test of bursts clears `paced`).
    void keepPace()
    {
        if (paced && remote && remote->remote) {
            EXPECT_TRUE(waitFor([&] { return remote->remote->isIdle(); }, std::chrono::seconds(30)));
        }
    }
    void clickPart(Part index) { click(content->components.at(index)->rect.getCenter()); }
    // Cell `cell` of a value selector.
    void clickCell(Part selector, size_t cell)
    {
        auto s = part<ValueSelector>(selector);
        click(s->children.at(cell)->screenRect().getCenter());
    }

    // The command lines at the remote, once there are `count` of them.
    std::vector<std::string> waitLines(size_t count)
    {
        EXPECT_TRUE(remote->waitSent(count)) << testing::PrintToString(remote->sent());
        return remote->sent();
    }

    // Nothing more was queued: a brightness change sent now is the next line at the remote.
    void expectNothingMoreAfter(size_t count)
    {
        const int next = variables->brightness == 0 ? 1 : 0;
        clickCell(Brightness, static_cast<size_t>(next));
        const auto lines = waitLines(count + 1);
        ASSERT_EQ(lines.size(), count + 1) << testing::PrintToString(lines);
        EXPECT_EQ(lines.back(), "lprog " + remote->remote->groupText() + ",b" + std::to_string(next));
    }

    // The program line of the model as it stands.
    std::string program() const { return "lprog " + remote->remote->groupText() + "," + variables->buildProgramCommand(); }

    bool paced = true;
    Rectf area{0, 0, 1000, 610};
    Rectf view{0, 0, 1000, 610};
    std::unique_ptr<ListedRemote> remote;
    std::shared_ptr<LiveControlVariables> variables;
    std::shared_ptr<LiveControlContent> content;
};

} // namespace ks::test
