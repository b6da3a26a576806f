// The live control panel against a simulated remote: what each widget sends, the RANDOM state,
// the AB mode, the colour editor's drag, and a burst of clicks against a remote still busy.
#include "LivePanelFixture.h"

#include "ui/ColorWheel.h"

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace ks::test {
namespace {

using State = sim::RemoteSim::State;

class LiveControlContentTest : public LivePanelFixture {};

struct WireCase {
    const char* name;
    State state;
    // Program, brightness, BLACKOUT, STANDBY (two lines), RANDOM.
    std::vector<std::string> lines;
};

State remoteState(const std::string& mode, const std::string& mask, const std::string& date)
{
    State s;
    s.mode = mode;
    s.mask = mask;
    s.date = date;
    return s;
}

TEST_F(LiveControlContentTest, eachActionReachesTheRemoteAsItsCommand)
{
    const WireCase cases[] = {
        {"plain remote", remoteState("P", "1f", "20210803120000"),
         {"lprog 0,mM*B!0*A!0c0x0000ffeCOb5", "lprog 0,b3", "gmute 1", "lstop 0", "gmute 0",
          "lrand 0,B0d1000b3s0m1"}},
        // A group remote is addressed by its group mask, in decimal; the random program never is.
        {"group remote", remoteState("G", "1f", "20210803120000"),
         {"lprog 31,mM*B!0*A!0c0x0000ffeCOb5", "lprog 31,b3", "gmute 1", "lstop 0", "gmute 0",
          "lrand 0,B0d1000b3s0m1"}},
        // Older firmware mutes the group by its mask, without waiting for an answer.
        {"older group remote", remoteState("G", "1f", "20180813120000"),
         {"lprog 31,mM*B!0*A!0c0x0000ffeCOb5", "lprog 31,b3", "gmute 31,1", "lstop 0", "gmute 0",
          "lrand 0,B0d1000b3s0m1"}},
    };
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        build(c.state);
        ASSERT_FALSE(HasFatalFailure());
        // The colour cell of the full mode selector: the fresh program.
        clickCell(Modes, part<ValueSelector>(Modes)->children.size() - 1);
        ASSERT_TRUE(remote->waitSent(1));
        clickCell(Brightness, 3);
        ASSERT_TRUE(remote->waitSent(2));
        clickPart(Blackout);
        ASSERT_TRUE(remote->waitSent(3));
        clickPart(Standby);
        ASSERT_TRUE(remote->waitSent(5));
        clickPart(Random);
        ASSERT_TRUE(remote->waitSent(6));
        EXPECT_EQ(remote->sent(), c.lines);
        // The model keeps what BLACKOUT and STANDBY left alone.
        EXPECT_EQ(variables->brightness, 3);
        EXPECT_EQ(variables->randomActive, 1);
        content.reset();
        remote.reset();
    }
}

TEST_F(LiveControlContentTest, openingAndTickingCompactSendNothing)
{
    build();
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_TRUE(part<UiComponent>(Modes)->isVisible());
    EXPECT_FALSE(part<UiComponent>(CompactModes)->isVisible());
    auto compact = part<CheckBox>(Compact);
    click(compact->box.rect.getCenter());
    frame();
    EXPECT_TRUE(variables->compactView);
    EXPECT_FALSE(part<UiComponent>(Modes)->isVisible());
    EXPECT_TRUE(part<UiComponent>(CompactModes)->isVisible());

    // The compact selector edits the same mode: its "STROBE" row reports the strobe last used.
    clickCell(CompactModes, 1);
    EXPECT_EQ(variables->getCurrentSegment()->mode, 8);
    const auto lines = waitLines(1);
    EXPECT_EQ(lines, std::vector<std::string>{program()}) << "only the mode change is sent";
    expectNothingMoreAfter(1);
}

TEST_F(LiveControlContentTest, abModeSwitchesKeepTheSegmentBeingEdited)
{
    build();
    clickCell(ABmode, 1);  // "A"
    EXPECT_EQ(waitLines(1).back(), "lprog 0,mA*A!0c0x0000ffeCO*B!0c0xff00ffeCOb5");
    clickCell(Modes, 5 + 9);  // STROBE 2 for part A
    EXPECT_EQ(waitLines(2).back(), "lprog 0,mA*A!0c0x0000ffe11s0*B!0c0xff00ffeCOb5");
    clickCell(ABmode, 2);  // "B": the mode selector now edits part B
    clickCell(Modes, 5 + 2);  // DOTS 3
    EXPECT_EQ(waitLines(4).back(), "lprog 0,mA*A!0c0x0000ffe11s0*B!0c0xff00ffe02s0b5");
    EXPECT_EQ(variables->segmentA->mode, 9) << "part A stays";

    clickCell(ABmode, 1);
    clickCell(ABmode, 0);  // "A+B": part A becomes the single segment
    EXPECT_EQ(waitLines(6).back(), "lprog 0,mM*B!0*A!0c0x0000ffe11s0b5");
    EXPECT_EQ(variables->segments, LiveControlSegmentList{variables->segmentA});
    // The widgets edit part A now.
    clickCell(Speed, 4);
    EXPECT_EQ(variables->segmentA->speed, 4);
    EXPECT_EQ(variables->segmentB->speed, 0);
    EXPECT_EQ(waitLines(7).back(), "lprog 0,mM*B!0*A!0c0x0000ffe11s4b5");
}

TEST_F(LiveControlContentTest, randomStaysSelectedUntilAProgramIsSent)
{
    build();
    auto random = part<WindowSwitch>(Random);
    clickPart(Random);
    EXPECT_TRUE(random->isSelected());
    clickCell(Speed, 3);  // "4": a new random text carries the speed
    clickCell(Brightness, 1);  // only the brightness
    EXPECT_TRUE(random->isSelected());
    clickCell(Modes, 5);  // DOTS 1: a program, RANDOM is cleared
    EXPECT_FALSE(random->isSelected());
    EXPECT_EQ(waitLines(4), (std::vector<std::string>{"lrand 0,B0d1000b5s0m1", "lrand 0,B0d1000b5s3m1", "lprog 0,b1",
                                                      "lprog 0,mM*B!0*A!0c0x0000ffe00s3b1"}));

    // "Mixed" sends a random text even while RANDOM is not selected, and selects it.
    auto variant = part<Combobox<int>>(Variant);
    variant->getMenu()->items.at(2)->activate();
    frame();
    EXPECT_EQ(variables->randomVariant, 3);
    EXPECT_TRUE(random->isSelected());
    EXPECT_EQ(waitLines(5).back(), "lrand 0,B0d1000b1s3m3");

    // A duration typed in sends the random text with it, once per change.
    auto duration = part<TextArrayNumeric<float>>(Duration);
    duration->focus();
    duration->setText("0.025");
    duration->unfocus();
    EXPECT_EQ(waitLines(6).back(), "lrand 0,B0d25b1s3m3");
    duration->focus();
    duration->unfocus();
    frame();
    expectNothingMoreAfter(6);
}

TEST_F(LiveControlContentTest, aStandbyAfterABurstOfClicksDropsTheProgramsStillWaiting)
{
    build();
    // The remote answers nothing until the burst is in: what it gets then is what the queue kept.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    remote->sim.watchCommands([&](const std::string&) {
        std::unique_lock lock(mutex);
        released.wait_for(lock, std::chrono::minutes(1), [&] { return release; });
    });
    paced = false;
    const auto cells = part<ValueSelector>(Speed)->children.size() - 1;
    for (size_t cell = 0; cell < cells; ++cell)
        clickCell(Speed, cell);
    clickPart(Standby);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(remote->settle());
    remote->sim.watchCommands({});
    // At most the program the remote was answering when the burst came, then the standby: the
    // programs chosen before it would relight the props, and none of them follows it.
    const auto lines = remote->sent();
    ASSERT_GE(lines.size(), 2u) << testing::PrintToString(lines);
    ASSERT_LE(lines.size(), 3u) << testing::PrintToString(lines);
    if (lines.size() == 3) {
        EXPECT_EQ(lines[0].rfind("lprog 0,m", 0), 0u);
    }
    EXPECT_EQ(lines[lines.size() - 2], "lstop 0");
    EXPECT_EQ(lines.back(), "gmute 0");
}

TEST_F(LiveControlContentTest, stepCellsAtTheirLimitsSendTheSameAgain)
{
    build();
    clickCell(Speed, 7);  // "8"
    const auto speedStep = part<ValueSelector>(Speed)->children.size() - 1;
    clickCell(Speed, speedStep);
    EXPECT_EQ(variables->getCurrentSegment()->speed, 7);
    auto lines = waitLines(2);
    EXPECT_EQ(lines[0], "lprog 0,mM*B!0*A!0c0x0000ffeCOb5");
    EXPECT_EQ(lines[1], lines[0]);

    clickCell(Brightness, 0);  // "10"
    const auto brightnessDown = part<ValueSelector>(Brightness)->children.size() - 2;
    clickCell(Brightness, brightnessDown);
    lines = waitLines(4);
    EXPECT_EQ(lines[2], "lprog 0,b0");
    EXPECT_EQ(lines[3], "lprog 0,b0");
}

TEST_F(LiveControlContentTest, aColourDragSendsOneProgramPerFrameInWhichTheColourChanged)
{
    build();
    auto edit = part<ColorEdit>(Colour);
    auto& wheel = *edit->wheel;
    const float radius = (wheel.innerRadius + wheel.outerRadius) / 2.0f;
    auto onRing = [&](float degrees) {
        const float a = degrees * 3.14159265f / 180.0f;
        return ivec2(wheel.center + radius * vec2(std::cos(a), std::sin(a)));
    };

    // The colour at the start of each frame; the panel compares it with the last one it saw.
    std::vector<std::string> expected;
    Color seen = variables->getCurrentSegment()->color;
    auto step = [&] {
        const Color now = variables->getCurrentSegment()->color;
        if (now != seen)
            expected.push_back("lprog 0,mM*B!0*A!0" + LiveControlSegment(now, 45, 0).toCommand() + "b5");
        seen = now;
        frame();
        keepPace();
    };
    fw::MouseEvent down(onRing(0), fw::MouseEvent::Left, fw::mods::LeftDown);
    content->mouseDown(down);
    step();
    for (int deg = 0; deg <= 120; deg += 8) {
        fw::MouseEvent drag(onRing(static_cast<float>(deg)), fw::MouseEvent::None, fw::mods::LeftDown);
        content->mouseDrag(drag);
        step();
        // A frame without movement sends nothing.
        if (deg % 24 == 0)
            step();
    }
    fw::MouseEvent up(onRing(120), fw::MouseEvent::Left, 0);
    content->mouseUp(up);
    for (int i = 0; i < 3; ++i)
        step();
    ASSERT_GT(expected.size(), 5u);
    const auto lines = waitLines(expected.size());
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(lines.back(), program());
    expectNothingMoreAfter(expected.size());
}

TEST_F(LiveControlContentTest, favouritesApplyAndRebindTheWidgets)
{
    build();
    // The current colour among the favourites: picking it still sends, the next frame does not.
    FavoriteColors::List& colours = FavoriteColors::get()->getColors();
    colours[0] = FavoriteColor{Color(0, 0, 1), true};
    colours[1] = FavoriteColor{Color(1, 0, 0), true};
    clickCell(FavoriteColours, 0);
    frame();
    EXPECT_EQ(waitLines(1).back(), "lprog 0,mM*B!0*A!0c0x0000ffeCOb5");
    clickCell(FavoriteColours, 1);
    frame();
    EXPECT_EQ(waitLines(2).back(), "lprog 0,mM*B!0*A!0c0xff0000eCOb5");
    expectNothingMoreAfter(2);

    // An A and B program kept from "A", then applied while editing "A+B".
    clickCell(ABmode, 1);
    clickCell(Speed, 2);
    clickCell(FavoriteModes, 0);
    const size_t before = waitLines(6).size();
    clickCell(ABmode, 0);
    clickCell(Speed, 6);
    EXPECT_EQ(waitLines(before + 2).size(), before + 2);
    clickCell(FavoriteModes, 0);
    EXPECT_EQ(variables->ABmode, 1);
    const auto lines = waitLines(before + 3);
    EXPECT_EQ(lines.back(), "lprog 0,mA*A!0c0xff0000eCO*B!0c0xff00ffeCOb0");
    EXPECT_EQ(variables->segmentA->speed, 2);
    EXPECT_EQ(variables->favoriteModes[0].segments.size(), 2u);
    EXPECT_NE(variables->favoriteModes[0].segments[0], variables->segmentA);

    // Bound again to the current segment: the speed cells and the colour editor edit part A.
    clickCell(Speed, 5);
    EXPECT_EQ(variables->segmentA->speed, 5);
    EXPECT_EQ(content->colorEdit->wheel->boundColor, &variables->segmentA->color);
}

} // namespace
} // namespace ks::test
